// Native forms of stdlib/files.DRAV: the files are read and written by the
// very built-ins the bodies call, in the same order, through the call
// path; only the cutting and joining of lines and texts is native.
#include <initializer_list>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "interp/compiled.h"
#include "interp/library_form_support.h"
#include "interp/library_forms.h"

namespace drav {

namespace {

std::optional<Value> readlines(const NativeCall& call) {
    Scope scope = call.scope;
    scope.bind("arg0", make_value(forms::arg(call, 0)));
    static const std::shared_ptr<const CompiledCall> read = compile_call("$_readfile$(arg0)");
    const std::string text = text_form(call_compiled(*read, scope));
    // Lines end at a line feed; a carriage return before one is dropped,
    // as is one at the very end; any other stays in its line.
    std::vector<Value> out;
    std::string line;
    bool cr = false;
    for (char c : text) {
        if (cr && c != '\n') line += '\r';
        cr = c == '\r';
        if (c == '\n') {
            out.push_back(Value::string(std::move(line)));
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!text.empty()) out.push_back(Value::string(std::move(line)));
    return forms::list_of(std::move(out));
}

std::optional<Value> writelines(const NativeCall& call) {
    const Value& lines = forms::arg(call, 1);
    std::string text;
    if (lines.type == Type::List) {
        for (const ValueRef& e : lines.items()) {
            text += text_form(*e);
            text += '\n';
        }
    } else if (lines.type == Type::String) {
        for (char c : lines.text()) {
            text += c;
            text += '\n';
        }
    } else {
        return std::nullopt;
    }
    Scope scope = call.scope;
    scope.bind("arg0", make_value(forms::arg(call, 0)));
    scope.bind("_text", make_value(Value::string(std::move(text))));
    static const std::shared_ptr<const CompiledCall> write = compile_call("$_writefile$(arg0 _text)");
    call_compiled(*write, scope);
    return Value::integer(0);
}

// Runs one call text of a body in `scope`, with the names given bound.
Value run_call(Scope& scope, const char* text, std::initializer_list<std::pair<const char*, Value>> names) {
    for (const auto& [name, value] : names) scope.bind(name, make_value(value));
    return call_compiled(*compile_call(text), scope);
}

std::optional<Value> appendfile(const NativeCall& call) {
    Scope scope = call.scope;
    const std::string text = text_form(forms::arg(call, 1));
    const Value path = forms::arg(call, 0);
    scope.bind("arg0", make_value(path));
    std::string old;
    if (integer_form(run_call(scope, "$_exists$(arg0)", {})) != 0) {
        old = text_form(run_call(scope, "$encodebytes$($_readbinfile$(arg0))", {}));
        if (old == "000" && forms::size_of(run_call(scope, "$_readfile$(arg0)", {})) == 0) old.clear();
    }
    run_call(scope, "$_writefile$(arg0 _text)", {{"_text", Value::string(text)}});
    std::string added;
    if (!text.empty()) added = text_form(run_call(scope, "$encodebytes$($_readbinfile$(arg0))", {}));
    run_call(scope, "$_writebinfile$(arg0 $decodebytes$(_all))", {{"_all", Value::string(old + added)}});
    return Value::integer(0);
}

std::optional<Value> copyfile(const NativeCall& call) {
    Scope scope = call.scope;
    scope.bind("arg0", make_value(forms::arg(call, 0)));
    const Value bytes = run_call(scope, "$_readbinfile$(arg0)", {});
    bool empty = false;
    if (forms::size_of(run_call(scope, "$_readfile$(arg0)", {})) == 0) {
        empty = text_form(run_call(scope, "$encodebytes$(_b)", {{"_b", bytes}})) == "000";
    }
    scope.bind("arg1", make_value(forms::arg(call, 1)));
    if (empty) run_call(scope, "$_writefile$(arg1 \"\")", {});
    else run_call(scope, "$_writebinfile$(arg1 _b)", {{"_b", bytes}});
    return Value::integer(0);
}

constexpr LibraryForm kForms[] = {
    {"files", "readlines", 0x723fb38af77dd1c9ull, readlines},
    {"files", "writelines", 0xdea5d3bbedb91602ull, writelines},
    {"files", "appendfile", 0xe7c4e29325da13e1ull, appendfile},
    {"files", "copyfile", 0xd8d467d95c1e4698ull, copyfile},
};

}  // namespace

std::span<const LibraryForm> files_forms() { return kForms; }

}  // namespace drav
