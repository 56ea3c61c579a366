// Native forms of stdlib/files.DRAV's readlines and writelines: the file
// is read and written by the very built-ins the bodies call, through the
// call path; only the cutting and joining of lines is native.
#include <memory>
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

constexpr LibraryForm kForms[] = {
    {"files", "readlines", 0x723fb38af77dd1c9ull, readlines},
    {"files", "writelines", 0xdea5d3bbedb91602ull, writelines},
};

}  // namespace

std::span<const LibraryForm> files_forms() { return kForms; }

}  // namespace drav
