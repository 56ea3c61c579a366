// File-system built-ins over std::filesystem, file streams for writing
// and the system's own calls for reading (file_read.h).
//
// A path is the text form of arg0, taken as UTF-8 and resolved against the
// current working directory. Every std::filesystem call here uses its
// error_code form; a failure that the language reports ends the script as a
// "file-system error" whose message names the built-in and the path. The
// failures the language keeps silent stay silent on standard output: a file
// that _readfile cannot open reads as "", and a file that _writefile or
// _writebinfile cannot write is only named in a warning on standard error.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "builtins/console_io.h"
#include "builtins/file_read.h"
#include "codec/output_buffer.h"
#include "value/convert.h"

namespace drav {

namespace fs = std::filesystem;

namespace {

// The path named by the text form of the argument, read as UTF-8.
fs::path path_arg(Scope& scope, int i, const char* builtin) {
    const std::string text = text_form(required_arg(scope, i, builtin));
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// `_mkdir: cannot create directory "a/b": No such file or directory`
[[noreturn]] void fail(const char* builtin, const char* what, const fs::path& p,
                       const std::error_code& ec) {
    throw DravError(kFileSystemError, std::string(builtin) + ": " + what + " \"" + utf8_text(p) +
                                          "\": " + ec.message());
}

// The status of the path following links; not-found is an answer, any
// other failure ends the script.
fs::file_status status_of(const fs::path& p, const char* builtin) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec && st.type() != fs::file_type::not_found) fail(builtin, "cannot get the status of", p, ec);
    return st;
}

// Writes the file's new content. The script goes on whatever happens, but
// a file that cannot be opened or written in full is named on standard
// error with the reason.
void write_whole_file(const fs::path& p, const char* data, size_t size, std::ios::openmode mode,
                      const char* builtin) {
    errno = 0;
    std::ofstream out(p, mode);
    if (out) {
        out.write(data, static_cast<std::streamsize>(size));
        out.close();
        if (out) return;
    }
    const std::string reason = errno != 0 ? std::strerror(errno) : "write failed";
    write_warning(std::string(builtin) + ": cannot write \"" + utf8_text(p) + "\": " + reason);
}

}  // namespace

// _readfile: the lines of the file joined by single newlines, which is its
// content less one final newline. A file that cannot be opened or read
// reads as "".
void builtin_readfile(Value& result, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_readfile");
    result = Value::string(std::string());
    std::string& text = result.text_mut();
    if (!read_whole_file(p.c_str(), text)) return;
    if (!text.empty() && text.back() == '\n') text.pop_back();
}

// _writefile: the file's new content is the text form of arg1.
void builtin_writefile(Value&, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_writefile");
    const std::string text = text_form(required_arg(scope, 1, "_writefile"));
    write_whole_file(p, text.data(), text.size(), std::ios::out | std::ios::trunc, "_writefile");
}

// _readbinfile: the file's bytes; an empty file gives one zero byte. The
// size comes from the file system first (failing loudly when it cannot be
// had); bytes that cannot be read after that stay zero. Files of any size
// are read, in as many reads as it takes.
void builtin_readbinfile(Value& result, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_readbinfile");
    std::error_code ec;
    const uintmax_t size = fs::file_size(p, ec);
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
        throw DravError(kFileSystemError, "_readbinfile: file \"" + utf8_text(p) +
                                              "\" is too large to hold in memory");
    }
    prefault_buffer(bytes.data(), bytes.capacity());
    read_file_start(p.c_str(), bytes, static_cast<size_t>(size));
    bytes.resize(static_cast<size_t>(size), 0);
}

// _writebinfile: the file's new content is arg1's bytes; any other type
// converts to no bytes and leaves an empty file.
void builtin_writebinfile(Value&, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_writebinfile");
    const Value bytes = convert_value(required_arg(scope, 1, "_writebinfile"), Type::Bytes);
    write_whole_file(p, reinterpret_cast<const char*>(bytes.bytes().data()), bytes.bytes().size(),
                     std::ios::out | std::ios::trunc | std::ios::binary, "_writebinfile");
}

// _mkdir: one directory; its parent must exist. An existing directory is
// fine, anything else in the way is an error.
void builtin_mkdir(Value&, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_mkdir");
    std::error_code ec;
    fs::create_directory(p, ec);
    if (ec) fail("_mkdir", "cannot create directory", p, ec);
}

// _rm: a file, or a directory with everything in it; nothing there is fine.
void builtin_rm(Value&, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_rm");
    std::error_code ec;
    // Not found includes a path running through a file ("file/x").
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found) return;
    if (ec) fail("_rm", "cannot get the status of", p, ec);
    fs::remove_all(p, ec);
    if (ec) fail("_rm", "cannot remove", p, ec);
}

// _listdir: the entries' names alone, in the order the directory yields
// them.
void builtin_listdir(Value& result, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_listdir");
    result = Value();
    result.type = Type::List;
    std::error_code ec;
    fs::directory_iterator it(p, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        result.items_mut().push_back(make_value(Value::string(utf8_text(it->path().filename()))));
    }
    if (ec) fail("_listdir", "cannot list directory", p, ec);
}

void builtin_exists(Value& result, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_exists");
    result = Value::integer(fs::exists(status_of(p, "_exists")) ? 1 : 0);
}

void builtin_isdir(Value& result, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_isdir");
    result = Value::integer(fs::is_directory(status_of(p, "_isdir")) ? 1 : 0);
}

void builtin_cd(Value&, Scope& scope) {
    const fs::path p = path_arg(scope, 0, "_cd");
    std::error_code ec;
    fs::current_path(p, ec);
    if (ec) fail("_cd", "cannot enter directory", p, ec);
}

}  // namespace drav
