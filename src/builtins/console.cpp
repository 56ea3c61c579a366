// Console built-ins: printing, reading lines and keys, cursor placement,
// the bell, the current directory and the credit banner, plus chr and
// _USEDMEMORY. All output goes through console_io.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "builtins/console_io.h"
#include "value/convert.h"

namespace drav {

namespace {

// The logo of werhatdasgemacht: three empty lines, then 23 lines of art.
constexpr const char kLogo[] =
    "\n"
    "\n"
    "\n"
    "                      %%%%%%%%%%%%####(\n"
    "               %&&&&&&&&&&&&&&&&%%%%%####(((/*\n"
    "            &&@@@@@@@@@@&&&&&&&&&%%%%%%####(((//*\n"
    "         &&@@@@@@@@@@@@@@&&&&&&&&%%%%%%#####(((///**\n"
    "      &&&@@@@@@@@@@@@@@@@&&&&&&&&%%%%%%#####((((///**,.\n"
    "    %&&@@@@@@@@@@@@@@@@@&&&&&&&&%%%%%%#####((((////**,,..\n"
    "   %&&&@@@@@@@@@@@@@@@&&&&&&&&&%%%%%%%#####((((////***,,..\n"
    "  %&&&&&@@@@@@@@@@&&&&&&&&&&&%%%%%%%######((((////***,,,...\n"
    " %%&&&&&&&&&&&&&&&&&&&&&&&&%%%%%%%######(((((////****,,,....\n"
    "#%%&&&&&&&&&&&&&&&&&&&&&%%%%%%%%#######(((((////****,,,......\n"
    "#%%%%&&&&&&&&&&&&&&%%%%%%%%%%%######((((((/////****,,,.......\n"
    "##%%%%%%%%%%%%%%%%%%%%%%%%########((((((/////****,,,,........\n"
    "(###%%%%%%%%%%%%%%%%%##########((((((//////****,,,,..........\n"
    "/(#########################(((((((//////*****,,,,............\n"
    " /(((################((((((((((//////******,,,,.............\n"
    "  //((((((((((((((((((((((////////******,,,,,..............\n"
    "   */////((((((((((///////////******,,,,,,................\n"
    "    ,***///////////////*********,,,,,,...................\n"
    "      ,,******************,,,,,,,,.....................\n"
    "         .,,,,,,,,,,,,,,,,,,........................\n"
    "            .....................................\n"
    "               ...............................\n"
    "                      .................\n";

constexpr const char kCredit[] = "DRAV 3 was made by Bexmoor.\n";

}  // namespace

// print: the text form of arg0, then the line ending that arg1 selects.
// Only the presence of "arg1" matters, so a variable of that name visible at
// the call site counts as a mode too.
void builtin_print(Value&, Scope& scope) {
    write_output(text_form(required_arg(scope, 0, "print")));
    if (has_arg(scope, 1)) {
        const std::string mode = text_form(required_arg(scope, 1, "print"));
        if (mode == "r") {
            write_output("\r");
            return;
        }
        if (mode == "nah") return;
    }
    write_output("\n");
    flush_output();
}

void builtin_input(Value& result, Scope&) { result = Value::string(read_input_line()); }

void builtin_getchar(Value& result, Scope&) { result = Value::string(read_key()); }

// setcurspos: ESC [ row ; column H, with arg0 the column and arg1 the row,
// passed on as they are. Both numbers are read before anything is written.
void builtin_setcurspos(Value&, Scope& scope) {
    const int64_t row = integer_form(required_arg(scope, 1, "setcurspos"));
    const int64_t column = integer_form(required_arg(scope, 0, "setcurspos"));
    write_output("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

// chr: the byte whose code is the low 8 bits of arg0's integer form.
void builtin_chr(Value& result, Scope& scope) {
    const int64_t code = integer_form(required_arg(scope, 0, "chr"));
    result = Value::string(std::string(1, static_cast<char>(code & 0xFF)));
}

// _USEDMEMORY: despite its name, the byte length of arg0's text form.
void builtin_usedmemory(Value& result, Scope& scope) {
    result = Value::integer(text_length(required_arg(scope, 0, "_USEDMEMORY")));
}

void builtin_werhatdasgemacht(Value&, Scope&) {
    write_output(std::string_view(kLogo, sizeof kLogo - 1));
    write_output("\n");
    write_output(std::string_view(kCredit, sizeof kCredit - 1));
    flush_output();
}

void builtin_beep(Value&, Scope&) { write_output("\a"); }

void builtin_whereami(Value& result, Scope&) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) {
        throw DravError(kFileSystemError,
                        "_whereami: cannot get the current directory: " + ec.message());
    }
    std::u8string utf8;
    try {
        utf8 = here.u8string();
    } catch (const std::exception& e) {
        throw DravError(kFileSystemError,
                        std::string("_whereami: cannot convert the current directory to UTF-8: ") +
                            e.what());
    }
    result = Value::string(std::string(utf8.begin(), utf8.end()));
}

}  // namespace drav
