#include "host/boot.h"

#include <initializer_list>

#include "host/repl_embedded.h"

namespace drav {

std::string_view resident_repl_script() { return {kResidentRepl, kResidentReplSize}; }

// Every statement after the first compare block is a compare block: the
// Values of a block left for the end of the process go when the next
// compare starts (leave_outermost_blocks_to_exit), before any script code
// could see them.
std::string boot_text() {
    // Each piece is measured up to its terminating zero, so the Base64 array must end in one;
    // resident_repl_script passes an explicit size instead.
    const std::initializer_list<std::string_view> pieces = {
        "\n",
        "$print$(\"Starting DRAV 3\")\n",
        "REPL = \"",
        kResidentReplBase64,
        "\"\n",
        "compare $_exists$(\"main.DRAV\") {\n",
        "        __REPL__ = $_readfile$(\"main.DRAV\")\n",
        "        also \"main\"\n",
        "}\n",
        "compare (not $_exists$(\"main.DRAV\")) {\n",
        "        $print$(\"file main.DRAV not found!\")\n",
        "        $print$(\"restoring file with built-in REPL.\")\n",
        "        $_writefile$(\"main.DRAV\" $_base64decode$(REPL))\n",
        "        $print$(\"press enter to exit. \" \"nah\")\n",
        "        $input\n",
        "}\n",
    };
    // Sized once: the text is a few kilobytes, most of it the Base64 form.
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces) text += piece;
    return text;
}

}  // namespace drav
