// List text: decoding any text either ends in an orderly way or yields a
// list whose text reads back to the same list (checked for lists of
// integers, strings without quotes and lists of those: other element texts
// do not read back exactly, by design).
#include "codec/list_text.h"
#include "harness.h"
#include "value/convert.h"

namespace {

bool reads_back(const std::vector<drav::ValueRef>& items) {
    for (const drav::ValueRef& e : items) {
        switch (e->type) {
            case drav::Type::Integer: break;
            case drav::Type::String:
                if (e->text().find_first_of("\"") != std::string::npos) return false;
                break;
            case drav::Type::List:
                if (!reads_back(e->items())) return false;
                break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    fuzz::run_guarded([&] {
        fuzz::sandbox_interpreter();
        const std::vector<drav::ValueRef> list = drav::decode_list_text(text);
        const std::string encoded = drav::encode_list_text(list);
        drav::Value whole;
        whole.type = drav::Type::List;
        whole.items_mut() = list;
        drav::text_form(whole);
        if (!reads_back(list)) return;
        if (drav::encode_list_text(drav::decode_list_text(encoded)) != encoded) {
            fuzz::finding("list text does not read back: " + encoded);
        }
    });
    fuzz::check_folder_untouched();
    return 0;
}
