#include "host/console_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "builtins/console_io.h"
#include "builtins/file_read.h"
#include "codec/base64.h"
#include "codec/snapshot_text.h"
#include "host/boot.h"
#include "host/previous_console.h"
#include "interp/native_forms.h"
#include "split/splitter.h"
#include "value/convert.h"
#include "value/error.h"

namespace drav {

namespace fs = std::filesystem;

namespace {

// The prefix of the folder a restore writes into before it becomes lib; a
// folder of that name left by a restore that was killed is removed by the
// next one.
constexpr std::string_view kRestorePrefix = ".lib.restore.";

std::string shown(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        switch (c) {
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

std::string reason(int error) { return std::strerror(error); }

fs::path native_path(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// ---- savelib ------------------------------------------------------------

// A folder waiting to be listed: its path relative to lib ("" or ending in
// "/") and the folders that hold it, to tell a link back to one of them.
struct Chain {
    dev_t dev;
    ino_t ino;
    std::shared_ptr<const Chain> up;
};
struct Folder {
    std::string path;
    std::shared_ptr<const Chain> chain;
};

bool holds(const std::shared_ptr<const Chain>& chain, const struct stat& st) {
    for (const Chain* c = chain.get(); c; c = c->up.get()) {
        if (c->dev == st.st_dev && c->ino == st.st_ino) return true;
    }
    return false;
}

// The entry names of a folder in the order it lists them, as _listdir
// gives them; "" when it cannot be listed, with the error in `why`.
std::vector<std::string> list_folder(const std::string& path, std::string& why) {
    std::vector<std::string> names;
    const fs::path p = native_path(path);
    std::error_code ec;
    fs::directory_iterator it(p, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::u8string n = it->path().filename().u8string();
        names.emplace_back(n.begin(), n.end());
    }
    if (ec) why = "_listdir: cannot list directory \"" + path + "\": " + ec.message();
    return names;
}

// What a walk of lib found, and what the body leaves in its `temp`.
struct LibWalk {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    std::string temp;
    bool temp_written = false;
};

// How the two releases' bodies differ around the walk.
enum class Walker {
    // The shipped body: a file that cannot be read is saved empty (with a
    // warning), a folder that cannot be listed ends the script as _listdir
    // does, and `temp` ends holding the last entry's path or the Base64 of
    // the last file saved.
    Current,
    // The previous release's body listed lib alone and left in `temp` the
    // Base64 of each entry's content (a folder's being empty); its form
    // takes lib only when every file can be read (a link to nothing is
    // left out, with a warning).
    Previous,
};

// Walks lib breadth first, as the shipped body does: the files of a folder
// in listing order, each subfolder queued behind the folders already
// waiting. Returns "" when lib was walked, otherwise (only for the
// previous release's form) why it could not be read whole.
std::string walk_lib(Walker walker, LibWalk& walk) {
    const bool whole = walker == Walker::Previous;
    struct stat root;
    std::deque<Folder> folders;
    folders.push_back(Folder{"", nullptr});
    if (::stat("lib", &root) == 0) {
        folders.front().chain = std::make_shared<Chain>(Chain{root.st_dev, root.st_ino, nullptr});
    }
    while (!folders.empty()) {
        const Folder folder = std::move(folders.front());
        folders.pop_front();
        std::string why;
        const std::vector<std::string> listed = list_folder("lib/" + folder.path, why);
        if (!why.empty()) {
            if (whole) return why;
            throw DravError(kFileSystemError, why);
        }
        for (const std::string& name : listed) {
            const std::string rel = folder.path + name;
            const bool top = folder.path.empty();
            if (!whole) {
                walk.temp = rel;
                walk.temp_written = true;
            } else if (top) {
                walk.temp.clear();
                walk.temp_written = true;
            }
            const std::string full = "lib/" + rel;
            struct stat st;
            const bool found = ::stat(full.c_str(), &st) == 0;
            const int error = errno;
            if (!found && error != ENOENT && error != ENOTDIR) {
                // What _isdir does when it cannot tell.
                why = "_isdir: cannot get the status of \"" + full + "\": " + reason(error);
                if (whole) return why;
                throw DravError(kFileSystemError, why);
            }
            if (found && S_ISDIR(st.st_mode)) {
                if (holds(folder.chain, st)) {
                    write_warning("savelib: " + shown(full) +
                                  " leads back to a folder that holds it; it is not walked again");
                    continue;
                }
                folders.push_back(
                    Folder{rel + "/", std::make_shared<Chain>(Chain{st.st_dev, st.st_ino, folder.chain})});
                continue;
            }
            if (rel.find_first_of("\"\n\r") != std::string::npos) {
                write_warning("savelib: " + shown(full) +
                              " is not saved: a snapshot cannot hold a name with a quote or a line break");
                continue;
            }
            std::string content;
            if (!read_whole_file(full.c_str(), content)) {
                const int error = errno;
                if (whole && (error == ENOENT || error == ENOTDIR || error == ELOOP)) {
                    // A link to nothing, or a file gone since the listing.
                    write_warning("savelib: " + shown(full) + " is not saved: " + reason(error));
                    continue;
                }
                if (whole) return "cannot read " + shown(full) + " (" + reason(error) + ")";
                write_warning("savelib: cannot read " + shown(full) + " (" + reason(error) +
                              "); it is saved empty");
            }
            if (!content.empty() && content.back() == '\n') content.pop_back();
            walk.names.push_back(rel);
            walk.contents.push_back(base64_encode(content));
            if (!whole || top) walk.temp = walk.contents.back();
        }
    }
    return std::string();
}

// The snapshot text of a walk; the caller's `temp`, when it has one, gets
// what the body leaves there.
Value snapshot_of(LibWalk& walk, Scope& call_scope) {
    std::string text = write_snapshot_text(walk.names, walk.contents);
    if (walk.temp_written) {
        if (Value* caller_temp = call_scope.get("temp")) *caller_temp = Value::string(std::move(walk.temp));
    }
    return Value::string(std::move(text));
}

Value native_savelib(Scope& call_scope) {
    LibWalk walk;
    walk_lib(Walker::Current, walk);
    return snapshot_of(walk, call_scope);
}

// The previous release's console saves lib whenever it exists, writing
// what savelib gives straight over SLB.BUF. When lib is not a folder or
// cannot be read whole, that would put a worse snapshot over a good one,
// so the form gives back what SLB.BUF holds now, and the write leaves it
// as it is.
Value native_previous_savelib(Scope& call_scope) {
    std::string why;
    struct stat st;
    if (::stat("lib", &st) != 0) {
        why = errno == ENOENT ? std::string("there is no lib") : "cannot look at lib: " + reason(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        why = "\"lib\" is a file, not a folder";
    }
    LibWalk walk;
    if (why.empty()) why = walk_lib(Walker::Previous, walk);
    if (why.empty()) return snapshot_of(walk, call_scope);
    std::string kept;
    if (read_whole_file("SLB.BUF", kept) || errno == ENOENT) {
        write_warning("savelib: " + why + "; the snapshot in SLB.BUF is kept as it is");
    } else {
        write_warning("savelib: " + why + ", and SLB.BUF cannot be read (" + reason(errno) +
                      "); the snapshot given is empty");
    }
    return Value::string(std::move(kept));
}

// ---- extractlib ---------------------------------------------------------

// Thrown inside a restore when an entry cannot be written; the restore is
// then undone.
struct RestoreFailed {
    std::string why;
};

void fsync_folder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw RestoreFailed{"cannot open the folder " + shown(path) + ": " + reason(errno)};
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL) {
        throw RestoreFailed{"cannot flush the folder " + shown(path) + ": " + reason(error)};
    }
}

mode_t folder_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0777 & ~mask;
}

// Makes the folders on the way to `name` inside `root`; each made folder
// is noted in `made`.
void make_parents(const std::string& root, std::string_view name, std::set<std::string>& made) {
    for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
        const std::string path = root + "/" + std::string(name.substr(0, slash));
        if (::mkdir(path.c_str(), 0777) == 0) {
            made.insert(path);
            continue;
        }
        struct stat st;
        if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        throw RestoreFailed{
            "cannot make the folder " + shown(path) + ": " +
            (errno == EEXIST ? std::string("a file of that name is in the way") : reason(errno))};
    }
}

// A new file in the restore's own fresh folder: nothing is replaced, so
// open, write, flush and close is all it takes (replacing a file that may
// already hold data is the file-writing built-ins' business).
void write_new_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) throw RestoreFailed{"cannot create " + shown(path) + ": " + reason(errno)};
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw RestoreFailed{"cannot write " + shown(path) + ": " + reason(error)};
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw RestoreFailed{"cannot flush " + shown(path) + ": " + reason(error)};
    }
    if (::close(fd) != 0) throw RestoreFailed{"cannot write " + shown(path) + ": " + reason(errno)};
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(native_path(path), ec);
}

// A restore holds a lock on its folder while it runs; the lock goes with
// the process, however it ends.
int lock_folder(const std::string& path, bool wait) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Folders left by restores that were killed before they finished (a
// folder still locked belongs to a restore running in another console).
void remove_leftovers() {
    DIR* dir = ::opendir(".");
    if (!dir) return;
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(dir)) {
        if (std::string_view(e->d_name).starts_with(kRestorePrefix)) leftovers.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) {
        const int fd = lock_folder(name, false);
        if (fd < 0) continue;
        remove_tree(name);
        ::close(fd);
    }
}

// Moves the restored files into an existing lib one by one, each by a
// rename, so every file there holds its old or its new content whole.
// Conflicts (a file where a folder is needed, a folder where a file goes)
// are found before anything is moved.
void merge_into_lib(const std::string& staging, const std::vector<std::string>& written) {
    for (const std::string& name : written) {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            struct stat st;
            const std::string path = "lib/" + name.substr(0, slash);
            if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                throw RestoreFailed{"lib already holds a file " + shown(path) +
                                    " where the snapshot has a folder"};
            }
        }
        struct stat st;
        if (::lstat(("lib/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            throw RestoreFailed{"lib already holds a folder " + shown("lib/" + name) +
                                " where the snapshot has a file"};
        }
    }
    std::set<std::string> made;
    std::set<std::string> touched = {"lib"};
    for (const std::string& name : written) {
        make_parents("lib", name, made);
        const std::string to = "lib/" + name;
        if (::rename((staging + "/" + name).c_str(), to.c_str()) != 0) {
            throw RestoreFailed{"cannot move the restored " + shown(to) + " into place: " + reason(errno)};
        }
        const size_t slash = to.rfind('/');
        touched.insert(to.substr(0, slash));
    }
    for (const std::string& path : made) touched.insert(path);
    for (const std::string& path : touched) fsync_folder(path);
}

// Writes the entries into a fresh folder beside lib and puts it in place.
// Returns false, with the reason on standard error, when lib is not
// restored; nothing the restore wrote is left behind then.
bool restore(const SnapshotEntries& s, bool lib_exists) {
    remove_leftovers();
    std::string staging = std::string(kRestorePrefix) + "XXXXXX";
    if (!::mkdtemp(staging.data())) {
        write_warning("extractlib: cannot make a folder to restore lib into: " + reason(errno) +
                      "; lib is not restored");
        return false;
    }
    const int lock = lock_folder(staging, true);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lock};
    try {
        if (::chmod(staging.c_str(), folder_mode()) != 0) {
            throw RestoreFailed{"cannot set up " + shown(staging) + ": " + reason(errno)};
        }
        std::set<std::string> made = {staging};
        std::vector<std::string> written;
        std::set<std::string_view> seen;
        for (size_t i = 0; i < s.names.size(); ++i) {
            const std::string_view name = s.names[i];
            if (std::string why = unsafe_entry_name(name); !why.empty()) {
                write_warning("extractlib: the snapshot entry " + shown(name) + " is not restored: " + why);
                continue;
            }
            std::string bytes;
            try {
                bytes = base64_decode(s.contents[i]);
            } catch (const DravError& e) {
                throw RestoreFailed{"the content of " + shown(name) + " is not Base64 (" + e.what() + ")"};
            }
            make_parents(staging, name, made);
            write_new_file(staging + "/" + std::string(name), bytes);
            if (seen.insert(name).second) written.emplace_back(name);
        }
        for (const std::string& path : made) fsync_folder(path);
        if (lib_exists) {
            merge_into_lib(staging, written);
            remove_tree(staging);
        } else {
            if (::rename(staging.c_str(), "lib") != 0) {
                throw RestoreFailed{"cannot put the restored folder in place as lib: " + reason(errno)};
            }
            // lib is whole from here on; only its new name may not have
            // reached the disk yet.
            try {
                fsync_folder(".");
            } catch (const RestoreFailed& failed) {
                write_warning("extractlib: " + failed.why);
            }
        }
        return true;
    } catch (const RestoreFailed& failed) {
        remove_tree(staging);
        write_warning("extractlib: " + failed.why + "; lib is not restored");
        return false;
    }
}

// The body's first statement replaces `target` (the caller's own variable
// when the call passes no argument) by the decoded snapshot, and its loop
// takes every content out of the second list.
void leave_decoded(Value& target, const SnapshotEntries& s, bool contents_kept) {
    auto strings = [](const std::vector<std::string_view>& texts) {
        ValueRef list = make_value();
        list->type = Type::List;
        for (std::string_view t : texts) list->items_mut().push_back(make_value(Value::string(std::string(t))));
        return list;
    };
    Value decoded;
    decoded.type = Type::List;
    decoded.items_mut().push_back(strings(s.names));
    decoded.items_mut().push_back(strings(contents_kept ? s.contents : std::vector<std::string_view>()));
    target = std::move(decoded);
}

Value native_extractlib(Scope& call_scope) {
    Value* target = call_scope.get("target");
    if (!target) {
        write_warning("extractlib: no snapshot was given; lib is not restored");
        return Value::integer(0);
    }
    std::string holder;
    std::string_view text;
    if (target->type == Type::String) {
        text = target->text();
    } else {
        holder = text_form(*target);
        text = holder;
    }
    SnapshotEntries snapshot;
    if (std::string why = read_snapshot_text(text, snapshot); !why.empty()) {
        write_warning("extractlib: the snapshot cannot be read (" + why + "); lib is not restored");
        return Value::integer(0);
    }
    std::error_code ec;
    const fs::file_status st = fs::status("lib", ec);
    if (ec && st.type() != fs::file_type::not_found) {
        write_warning("extractlib: cannot look at lib: " + ec.message() + "; lib is not restored");
        return Value::integer(0);
    }
    const bool exists = fs::exists(st);
    if (exists && !fs::is_directory(st)) {
        write_warning(
            "extractlib: \"lib\" is a file, not a folder; it is left as it is, and lib is not restored");
        leave_decoded(*target, snapshot, true);
        return Value::integer(0);
    }
    const bool restored = restore(snapshot, exists);
    leave_decoded(*target, snapshot, false);
    return Value::integer(restored ? 1 : 0);
}

// The previous release's body ends without a value, and its dialogue
// prints "OK" after it whatever happened: standard error alone says when
// lib was not restored.
Value native_previous_extractlib(Scope& call_scope) {
    native_extractlib(call_scope);
    return Value::integer(0);
}

// The text between the braces of the function the shipped script assigns
// to `name`, as the splitter cuts it out of the script.
std::string shipped_body(const StatementList& script, std::string_view name) {
    for (const TokenLine& line : script) {
        if (line.size() >= 3 && line[0] == name && line[1] == "=" && line[2].size() >= 2 &&
            line[2].front() == '{') {
            return line[2].substr(1, line[2].size() - 2);
        }
    }
    return std::string();
}

}  // namespace

void register_console_native_forms() {
    struct Form {
        std::string_view name;
        Value (*run)(Scope&);
        bool previous;
    };
    const Form forms[] = {
        {"savelib", native_savelib, false},
        {"extractlib", native_extractlib, false},
        {"savelib", native_previous_savelib, true},
        {"extractlib", native_previous_extractlib, true},
    };
    const StatementList scripts[] = {split_statements(resident_repl_script(), 0),
                                     split_statements(previous_console_functions(), 0)};
    for (const Form& form : forms) {
        std::string body = shipped_body(scripts[form.previous ? 1 : 0], form.name);
        if (!body.empty()) register_native_form(NativeForm{std::move(body), form.run, {}});
    }
}

}  // namespace drav
