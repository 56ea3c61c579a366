// Replacing a file's content whole.
//
// The new content is written to a file of its own in the target's folder
// and renamed over the target only once it is complete, so that at every
// instant the target holds either its whole old content or its whole new
// one: a kill, a crash or a full disk in the middle leaves the old file as
// it was. The new file is made unnamed where the system allows it (a kill
// then leaves nothing behind); elsewhere it is named
// `.<target name>.<random>.tmp` and removed on every failure.
//
// The target keeps its permission bits (and its owner where that can be
// set); a new file gets what creating it with mode 0666 gives under the
// umask. A symbolic link is followed: the file it points to is replaced and
// the link stays. A target that is not a regular file (a device such as
// /dev/null, a FIFO) cannot be renamed over and is written in place, as is
// a writable file in a folder where no new file can be made. A file that may
// not be written (no write permission) is refused as before, though its
// folder would allow the rename.
#pragma once

#include <string>
#include <string_view>

namespace drav {

enum class Durability {
    // Left to the system's cache: survives a crash of the process, not
    // necessarily a power cut.
    Cached,
    // Flushed to the disk before the rename, and the folder after it, so
    // the new content survives a power cut too.
    Flush,
};

// Replaces the content of the file at `path` with `bytes`. Returns 0, or
// the errno value of the step that failed; the target is then untouched
// and nothing is left behind. (With Flush, a failure to flush the folder
// after the rename is reported though the target already holds the new
// content.)
int replace_file(const std::string& path, std::string_view bytes, Durability durability);

// The pure parts, for the tests.
namespace file_write_detail {

// The path a symbolic link at `link` with the content `target` points to.
std::string link_destination(const std::string& link, const std::string& target);

// The folder part of `path` ("." for a bare name) and its last component.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// `.<name>.<tag>.tmp`, the name cut short enough to fit a file name.
std::string temporary_name(const std::string& name, std::string_view tag);

// replace_file, with `unnamed` false taking the way of the file systems
// without unnamed files: a named temporary file from the start.
int replace_file(const std::string& path, std::string_view bytes, Durability durability, bool unnamed);

}  // namespace file_write_detail

}  // namespace drav
