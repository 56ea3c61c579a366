// Code as data: exec (run a text in place), also (load and run a script
// file, from lib/ first), class (run a class body once and keep its
// bindings as an object) and delete (destroy a Value in place).

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "builtins/console_io.h"
#include "builtins/script_path.h"
#include "interp/completion.h"
#include "interp/library_modules.h"
#include "interp/run.h"
#include "interp/typed_entry.h"
#include "split/splitter.h"
#include "value/convert.h"

namespace drav {

namespace {

// Runs a text in the run's own working scopes, as if its statements stood
// in place of the statement; an `end` inside ends only the text. A text
// that may run inside the run does; any other gets a run of its own.
void run_in_place(Run& run, const CompiledBody& body) {
    if (run_exec_inline(run, body)) return;
    run_body(body, &run.outer, &run.outer, &run.local);
    run.scopes_changed();
}

// Whether a script file is there to load. A name the file system refuses
// (too long, a loop of links, a folder on the way that may not be searched,
// a zero byte) names no file that could be loaded, and counts as missing;
// only a failure of the host itself (an I/O error, say) ends the script.
bool file_exists(const ScriptPath& path) {
    if (!path.usable()) return false;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path.path(), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory &&
        ec != std::errc::filename_too_long && ec != std::errc::too_many_symbolic_link_levels &&
        ec != std::errc::permission_denied) {
        throw DravError(kFileSystemError, "also: cannot check \"" + path.shown() + "\": " + ec.message());
    }
    return exists;
}

// Reads a script line by line, printing the loading messages; a carriage
// return before a line feed is dropped.
std::string read_script(std::istream& in) {
    write_output("reading file...\n");
    std::string script;
    std::string line;
    for (long number = 0; in && std::getline(in, line); ++number) {
        write_output("line " + std::to_string(number) + "\r");
        if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
        script += line;
        script += '\n';
    }
    write_output("\nOK.\n");
    return script;
}

// A file that cannot be opened gives the empty text after the same messages.
std::string load_script(const ScriptPath& path) {
    std::ifstream in;
    if (path.usable()) in.open(path.path());
    if (!path.usable() || !in) {
        std::string reason = path.usable() ? std::strerror(errno) : kZeroBytePath;
        write_output("reading file...\n");
        write_warning("also: cannot read \"" + path.shown() + "\": " + reason);
        write_output("\nOK.\n");
        return {};
    }
    return read_script(in);
}

}  // namespace

void statement_exec(Run& run, Operands ops) {
    const Token& expression = operand(ops, 0, "exec", "text");
    std::string text;
    {
        const Scope& visible = run.lookup_view();
        ReadingForExec reading;
        OfferingNames completing(visible);  // Tab while a line is typed for it
        text = text_form(evaluate(expression, visible, true));
    }
    if (take_typed_line(text)) return run_typed_entry(run, std::move(text));
    // A line piped into the console is placed as a typed line (each one
    // new, so it is not kept); any other text is one made at run time.
    if (take_piped_line(text)) return run_in_place(run, *compile_placed(text, typed_place()));
    run_in_place(run, *compile_body_cached(text));
}

void statement_also(Run& run, Operands ops) {
    const Token& expression = operand(ops, 0, "also", "file name");
    std::string module = text_form(evaluate(expression, run.lookup_view(), true));
    std::string name = module + ".DRAV";
    std::string path = file_exists(ScriptPath("lib/" + name)) ? "lib/" + name : name;
    std::string script;
    const LibraryModule* builtin = nullptr;
    if (path == name && !file_exists(ScriptPath(name))) builtin = find_library_module(module);
    if (builtin) {
        // No file of that name: the standard library's own copy, loaded
        // with the same messages a file gets.
        path = "<built-in " + name + ">";
        std::istringstream in{std::string(builtin->text)};
        script = read_script(in);
    } else {
        script = load_script(ScriptPath(path));
    }
    const SourcePlace file = file_place(path);
    run_in_place(run, *compile_body_cached(script, &file));
}

void statement_class(Run& run, Operands ops) {
    std::string_view name = operand(ops, 0, "class", "name").text;
    const Token& body = operand(ops, 1, "class", "body");
    std::string source = text_form(evaluate(body, run.lookup_view(), false));

    // The body sees only the globals; every name it binds is a member.
    Scope outer, members;
    std::string_view inner = source.size() >= 2 ? std::string_view(source).substr(1, source.size() - 2)
                                                : std::string_view();
    auto compiled = compile_body_cached(inner);
    run_body(*compiled, &outer, nullptr, &members);

    ValueRef object = make_value();
    object->type = Type::Scaffold;
    for (const auto& entry : members) {
        if (entry.value->type == Type::Func) {
            entry.value->is_method = true;
            entry.value->set_owner(object);
        }
    }
    members.bind("origin", make_value(Value::string(std::move(source))));
    object->members_mut() = std::move(members);
    run.bind(name, std::move(object));
}

void statement_delete(Run& run, Operands ops) {
    std::string_view name = operand(ops, 0, "delete", "name").text;
    if (const ValueRef* bound = run.find(name)) (*bound)->destroy();
}

}  // namespace drav
