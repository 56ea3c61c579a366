// The standard library's native forms and the shipped texts they are
// written for: every shipped function has a form for its very text or is
// listed as running as written, every form has its function, and the
// texts the build extracts are those the modules bind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/registry.h"
#include "interp/interp.h"
#include "interp/library_forms.h"
#include "interp/library_modules.h"
#include "split/splitter.h"

namespace {

// Joins three sources on the key "module.name": the extracted functions, the tables of native
// forms and the list of names run as written. The first two tests compare them in both directions,
// so an entry added to or dropped from one source alone fails. The last test runs each module's
// text and compares the functions it binds with the extracted ones.
std::string full_name(std::string_view module, std::string_view name) {
    return std::string(module) + "." + std::string(name);
}

// Gives the first match in table order, or null when no table has the name; a second form under
// the same name would not be compared here.
const drav::LibraryForm* form_of(std::string_view module, std::string_view name) {
    for (std::span<const drav::LibraryForm> table : drav::library_form_tables()) {
        for (const drav::LibraryForm& form : table) {
            if (form.module == module && form.name == name) return &form;
        }
    }
    return nullptr;
}

bool runs_as_written(const std::string& name) {
    auto listed = drav::functions_run_as_written();
    return std::find(listed.begin(), listed.end(), name) != listed.end();
}

TEST(LibraryForms, EveryShippedFunctionHasItsFormOrRunsAsWritten) {
    for (const drav::LibraryFunction& f : drav::library_functions()) {
        const std::string name = full_name(f.module, f.name);
        const drav::LibraryForm* form = form_of(f.module, f.name);
        if (!form) {
            EXPECT_TRUE(runs_as_written(name)) << name << " has no native form: write one or list it";
            continue;
        }
        EXPECT_FALSE(runs_as_written(name)) << name << " has a form and is listed as running as written";
        // The hash covers the body without its outer braces. On a mismatch the message prints the
        // new hash in hex.
        EXPECT_EQ(form->written_for, drav::library_text_hash(f.body))
            << "the form of " << name << " was written for another text (now 0x" << std::hex
            << drav::library_text_hash(f.body) << "): check it against the new text";
    }
}

TEST(LibraryForms, EveryFormAndListedNameIsAShippedFunction) {
    auto shipped = [](const std::string& name) {
        for (const drav::LibraryFunction& f : drav::library_functions()) {
            if (full_name(f.module, f.name) == name) return true;
        }
        return false;
    };
    for (std::span<const drav::LibraryForm> table : drav::library_form_tables()) {
        for (const drav::LibraryForm& form : table) {
            EXPECT_TRUE(shipped(full_name(form.module, form.name))) << full_name(form.module, form.name);
        }
    }
    for (std::string_view name : drav::functions_run_as_written()) {
        EXPECT_TRUE(shipped(std::string(name))) << name << " is listed but not shipped";
    }
}

TEST(LibraryForms, TheExtractedTextsAreWhatTheModulesBind) {
    drav::register_builtins();
    size_t checked = 0;
    for (const drav::LibraryModule& module : drav::library_modules()) {
        // Fresh scopes for each module, so a function bound by an earlier one cannot satisfy the
        // lookups below.
        drav::Scope outer;
        drav::Scope local;
        drav::run_statements(drav::split_statements(std::string(module.text), 0), &outer, &local);
        // The functions it binds itself (a module may load another first).
        auto of_another_module = [&module](std::string_view name) {
            // Compares bare names, so a name shipped by two modules is left out of the bound count
            // of both and the final comparison fails.
            for (const drav::LibraryFunction& f : drav::library_functions()) {
                if (f.module != module.name && f.name == name) return true;
            }
            return false;
        };
        size_t bound_functions = 0;
        for (const auto& entry : local) {
            if (entry.value->type == drav::Type::Func && !of_another_module(entry.name)) ++bound_functions;
        }
        size_t extracted = 0;
        for (const drav::LibraryFunction& f : drav::library_functions()) {
            if (f.module != module.name) continue;
            ++extracted;
            const drav::Value* v = local.get(f.name);
            // Stops the test here, since the next line dereferences the value.
            ASSERT_NE(v, nullptr) << full_name(f.module, f.name);
            // The bound text keeps the braces that the extracted body lacks: "end 1" must match
            // "{end 1}".
            EXPECT_EQ(v->text(), "{" + std::string(f.body) + "}") << full_name(f.module, f.name);
            ++checked;
        }
        // Catches a function that is bound but was not extracted: 5 bound against 4 extracted
        // fails, though all 4 texts match.
        EXPECT_EQ(extracted, bound_functions) << module.name;
    }
    // With empty tables the loops above would pass without comparing anything; at least 41 texts
    // must have been checked.
    EXPECT_GT(checked, 40u);
}

}  // namespace
