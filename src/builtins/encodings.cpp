// Built-ins over the codecs: list text, byte text, Base64 and LZ77. Each
// reads its argument in place (the characters of a string are not copied;
// other Values are converted to their text form first) and returns a new
// Value; the codecs themselves live in codec/.

#include <string>
#include <string_view>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "codec/base64.h"
#include "codec/byte_text.h"
#include "codec/list_text.h"
#include "codec/lz77.h"
#include "value/convert.h"

namespace drav {

namespace {

// The text form of an argument, read where it lies when the Value already
// holds text.
class TextArg {
public:
    TextArg(const Scope& scope, const char* builtin) {
        const Value& v = required_arg(scope, 0, builtin);
        if (v.type == Type::String || v.type == Type::Func) {
            view_ = v.text();
        } else {
            owned_ = text_form(v);
            view_ = owned_;
        }
    }
    std::string_view view() const { return view_; }

private:
    std::string owned_;
    std::string_view view_;
};

}  // namespace

void builtin_encodelist(Value& result, Scope& scope) {
    const Value& v = required_arg(scope, 0, "encodelist");
    result = Value::string(encode_list_text(v.items()));
}

void builtin_decodelist(Value& result, Scope& scope) {
    const TextArg text(scope, "decodelist");
    result.type = Type::List;
    result.items_mut() = decode_list_text(text.view());
}

void builtin_encodebytes(Value& result, Scope& scope) {
    const Value& v = required_arg(scope, 0, "encodebytes");
    // Only a "bytes" Value has bytes; every other type gives none.
    result = Value::string(v.type == Type::Bytes ? encode_byte_text(v.bytes()) : std::string());
}

void builtin_decodebytes(Value& result, Scope& scope) {
    const TextArg text(scope, "decodebytes");
    result.type = Type::Bytes;
    result.bytes_mut() = decode_byte_text(text.view());
}

void builtin_base64encode(Value& result, Scope& scope) {
    result = Value::string(base64_encode(TextArg(scope, "_base64encode").view()));
}

void builtin_base64decode(Value& result, Scope& scope) {
    result = Value::string(base64_decode(TextArg(scope, "_base64decode").view()));
}

void builtin_lz77compress(Value& result, Scope& scope) {
    result = Value::string(lz77_compress_stream(TextArg(scope, "_lz77compress").view()));
}

void builtin_lz77decompress(Value& result, Scope& scope) {
    result = Value::string(lz77_expand_stream(TextArg(scope, "_lz77decompress").view()));
}

}  // namespace drav
