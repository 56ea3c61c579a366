/*
 * Supplies drav script text in which savelib packs the names and Base64 contents of lib's files
 * into one encoded list and extractlib unpacks it.
 */
#include "host/previous_console.h"

namespace drav {

std::string_view previous_console_functions() {
    // Whitespace between the delimiters is returned too, so reindenting breaks the byte-for-byte
    // match.
    return R"drav(savelib = {
    list names
    list values
    each ($_listdir$("lib")) {
        temp = $_readfile$(("lib/" + element))
        temp = $_base64encode$(temp)
        add values temp
        add names element
    }
    list out
    add out names
    add out values
    end $encodelist$(out)
}
extractlib = {
    target = $decodelist$(target)
    index target 0 names
    index target 1 values
    $_mkdir$("lib")
    $_cd$("lib")
    each (names) {
        index values 0 temp
        $_writefile$(element $_base64decode$(temp))
        remove values 0
    }
    $_cd$("..")
}
)drav";
}

}  // namespace drav
