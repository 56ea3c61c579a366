// Built-ins over the codecs: list text, byte text, Base64 and LZ77. Each
// reads its argument's text form (or bytes) from a copy and returns a new
// Value; the codecs themselves live in codec/.

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "codec/base64.h"
#include "codec/byte_text.h"
#include "codec/list_text.h"
#include "codec/lz77.h"
#include "value/convert.h"

namespace drav {

void builtin_encodelist(Value& result, Scope& scope) {
    const Value& v = required_arg(scope, 0, "encodelist");
    result = Value::string(encode_list_text(v.items));
}

void builtin_decodelist(Value& result, Scope& scope) {
    std::string text = text_form(required_arg(scope, 0, "decodelist"));
    result.type = Type::List;
    result.items = decode_list_text(text);
}

void builtin_encodebytes(Value& result, Scope& scope) {
    Value copy = required_arg(scope, 0, "encodebytes");
    result = Value::string(encode_byte_text(as_bytes(copy)));
}

void builtin_decodebytes(Value& result, Scope& scope) {
    std::string text = text_form(required_arg(scope, 0, "decodebytes"));
    result.type = Type::Bytes;
    result.bytes = decode_byte_text(text);
}

void builtin_base64encode(Value& result, Scope& scope) {
    result = Value::string(base64_encode(text_form(required_arg(scope, 0, "_base64encode"))));
}

void builtin_base64decode(Value& result, Scope& scope) {
    result = Value::string(base64_decode(text_form(required_arg(scope, 0, "_base64decode"))));
}

void builtin_lz77compress(Value& result, Scope& scope) {
    std::string input = text_form(required_arg(scope, 0, "_lz77compress"));
    result = Value::string(lz77_write(lz77_compress(input)));
}

void builtin_lz77decompress(Value& result, Scope& scope) {
    std::string stream = text_form(required_arg(scope, 0, "_lz77decompress"));
    result = Value::string(lz77_expand(lz77_read(stream)));
}

}  // namespace drav
