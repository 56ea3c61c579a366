#include "host/boot.h"

#include "host/repl_embedded.h"

namespace drav {

std::string_view resident_repl_script() { return {kResidentRepl, kResidentReplSize}; }

std::string boot_text() {
    std::string text;
    text += "\n";
    text += "$print$(\"Starting DRAV 3\")\n";
    text += "REPL = \"";
    text += kResidentReplBase64;
    text += "\"\n";
    text += "compare $_exists$(\"main.DRAV\") {\n";
    text += "        __REPL__ = $_readfile$(\"main.DRAV\")\n";
    text += "        also \"main\"\n";
    text += "}\n";
    text += "compare (not $_exists$(\"main.DRAV\")) {\n";
    text += "        $print$(\"file main.DRAV not found!\")\n";
    text += "        $print$(\"restoring file with built-in REPL.\")\n";
    text += "        $_writefile$(\"main.DRAV\" $_base64decode$(REPL))\n";
    text += "        $print$(\"press enter to exit. \" \"nah\")\n";
    text += "        $input\n";
    text += "}\n";
    return text;
}

}  // namespace drav
