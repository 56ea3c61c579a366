// File-system built-ins over std::filesystem and the system's own calls
// for reading (file_read.h) and for replacing files whole (file_write.h).
//
// A path is the text form of arg0 (script_path.h): a text holding a zero
// byte names no file and is answered as a path that cannot be opened, before
// anything is touched. Every std::filesystem call here uses its error_code
// form; a failure that the language reports ends the script as a
// "file-system error" whose message names the built-in and the path. The
// failures the language keeps silent stay silent on standard output: a file
// that _readfile cannot open reads as "", and a file that _writefile or
// _writebinfile cannot write is only named in a warning on standard error.
#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "builtins/console_io.h"
#include "builtins/file_read.h"
#include "builtins/file_write.h"
#include "builtins/script_path.h"
#include "codec/output_buffer.h"
#include "value/convert.h"

namespace drav {

namespace fs = std::filesystem;

namespace {

ScriptPath path_arg(Scope& scope, int i, const char* builtin) {
    return path_of(required_arg(scope, i, builtin));
}

std::string utf8_text(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// `_mkdir: cannot create directory "a/b": No such file or directory`
[[noreturn]] void fail(const char* builtin, const char* what, const ScriptPath& p,
                       const std::string& reason) {
    throw DravError(kFileSystemError,
                    std::string(builtin) + ": " + what + " \"" + p.shown() + "\": " + reason);
}

[[noreturn]] void fail(const char* builtin, const char* what, const ScriptPath& p,
                       const std::error_code& ec) {
    fail(builtin, what, p, ec.message());
}

// A path that names no file ends the built-ins that report failures.
void require_usable(const ScriptPath& p, const char* builtin, const char* what) {
    if (!p.usable()) fail(builtin, what, p, kZeroBytePath);
}

// The status of the path following links; not-found is an answer, any
// other failure ends the script. A path that names no file is not there.
fs::file_status status_of(const ScriptPath& p, const char* builtin) {
    if (!p.usable()) return fs::file_status(fs::file_type::not_found);
    std::error_code ec;
    const fs::file_status st = fs::status(p.path(), ec);
    if (ec && st.type() != fs::file_type::not_found) fail(builtin, "cannot get the status of", p, ec);
    return st;
}

// The console's snapshot of its lib folder is the one file flushed to the
// disk when written: it is the only copy of the folder's last state, and
// it is written once per start. Other files are left to the system's cache,
// which a crash of drav cannot lose; see docs/behaviour.md for the cost.
Durability durability_of(const ScriptPath& p) {
    return p.path().filename() == "SLB.BUF" ? Durability::Flush : Durability::Cached;
}

// Replaces the file's content whole. The script goes on whatever happens,
// but a file that cannot be written is named on standard error with the
// reason, and keeps its old content.
void write_whole_file(const ScriptPath& p, std::string_view bytes, const char* builtin) {
    const std::string reason = [&]() -> std::string {
        if (!p.usable()) return kZeroBytePath;
        const int error = replace_file(p.path().native(), bytes, durability_of(p));
        return error == 0 ? std::string() : std::error_code(error, std::generic_category()).message();
    }();
    if (!reason.empty()) write_warning(std::string(builtin) + ": cannot write \"" + p.shown() + "\": " + reason);
}

}  // namespace

// _readfile: the lines of the file joined by single newlines, which is its
// content less one final newline. A file that cannot be opened or read
// reads as "".
void builtin_readfile(Value& result, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_readfile");
    result = Value::string(std::string());
    std::string& text = result.text_mut();
    if (!p.usable() || !read_whole_file(p.c_str(), text)) return;
    if (!text.empty() && text.back() == '\n') text.pop_back();
}

// _writefile: the file's new content is the text form of arg1.
void builtin_writefile(Value&, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_writefile");
    const std::string text = text_form(required_arg(scope, 1, "_writefile"));
    write_whole_file(p, text, "_writefile");
}

// _readbinfile: the file's bytes; an empty file gives one zero byte. The
// size comes from the file system first (failing loudly when it cannot be
// had); bytes that cannot be read after that stay zero. Files of any size
// are read, in as many reads as it takes.
void builtin_readbinfile(Value& result, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_readbinfile");
    require_usable(p, "_readbinfile", "cannot get the size of");
    std::error_code ec;
    const uintmax_t size = fs::file_size(p.path(), ec);
    if (ec) fail("_readbinfile", "cannot get the size of", p, ec);
    result = Value();
    result.type = Type::Bytes;
    if (size == 0) {
        result.bytes_mut().assign(1, 0);
        return;
    }
    std::vector<uint8_t>& bytes = result.bytes_mut();
    try {
        if (size > bytes.max_size()) throw std::length_error("file size");
        bytes.reserve(static_cast<size_t>(size));
    } catch (const std::exception&) {
        throw DravError(kFileSystemError, "_readbinfile: file \"" + p.shown() +
                                              "\" is too large to hold in memory");
    }
    prefault_buffer(bytes.data(), bytes.capacity());
    read_file_start(p.c_str(), bytes, static_cast<size_t>(size));
    bytes.resize(static_cast<size_t>(size), 0);
}

// _writebinfile: the file's new content is arg1's bytes; any other type
// converts to no bytes and leaves an empty file.
void builtin_writebinfile(Value&, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_writebinfile");
    const Value bytes = convert_value(required_arg(scope, 1, "_writebinfile"), Type::Bytes);
    write_whole_file(p,
                     std::string_view(reinterpret_cast<const char*>(bytes.bytes().data()), bytes.bytes().size()),
                     "_writebinfile");
}

// _mkdir: one directory; its parent must exist. An existing directory is
// fine, anything else in the way is an error.
void builtin_mkdir(Value&, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_mkdir");
    require_usable(p, "_mkdir", "cannot create directory");
    std::error_code ec;
    fs::create_directory(p.path(), ec);
    if (ec) fail("_mkdir", "cannot create directory", p, ec);
}

// _rm: a file, or a directory with everything in it; nothing there is fine.
void builtin_rm(Value&, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_rm");
    require_usable(p, "_rm", "cannot remove");
    std::error_code ec;
    // Not found includes a path running through a file ("file/x").
    const fs::file_status st = fs::symlink_status(p.path(), ec);
    if (st.type() == fs::file_type::not_found) return;
    if (ec) fail("_rm", "cannot get the status of", p, ec);
    fs::remove_all(p.path(), ec);
    if (ec) fail("_rm", "cannot remove", p, ec);
}

// _listdir: the entries' names alone, in the order the directory yields
// them.
void builtin_listdir(Value& result, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_listdir");
    require_usable(p, "_listdir", "cannot list directory");
    result = Value();
    result.type = Type::List;
    std::error_code ec;
    fs::directory_iterator it(p.path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        result.items_mut().push_back(make_value(Value::string(utf8_text(it->path().filename()))));
    }
    if (ec) fail("_listdir", "cannot list directory", p, ec);
}

void builtin_exists(Value& result, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_exists");
    result = Value::integer(fs::exists(status_of(p, "_exists")) ? 1 : 0);
}

void builtin_isdir(Value& result, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_isdir");
    result = Value::integer(fs::is_directory(status_of(p, "_isdir")) ? 1 : 0);
}

void builtin_cd(Value&, Scope& scope) {
    const ScriptPath p = path_arg(scope, 0, "_cd");
    require_usable(p, "_cd", "cannot enter directory");
    std::error_code ec;
    fs::current_path(p.path(), ec);
    if (ec) fail("_cd", "cannot enter directory", p, ec);
}

}  // namespace drav
