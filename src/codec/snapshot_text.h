// The snapshot text of the console's lib folder (SLB.BUF): the list text
// of a list of two lists of strings, the entry names and the Base64 texts
// of their contents, in the same order:
//
//   (("a.DRAV" "mymods/b.DRAV") ("JHByaW50" "eA=="))
//
// with "()" for an empty list. Written exactly as encodelist writes such a
// list, so the text also reads with decodelist. The reader here takes
// exactly what the writer writes, in one pass: it never runs or evaluates
// anything, and its time is linear in the text's length at any nesting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drav {

// Views into the text read.
struct SnapshotEntries {
    std::vector<std::string_view> names;
    std::vector<std::string_view> contents;
};

// The text of the two lists. No name or content may hold a quote.
std::string write_snapshot_text(const std::vector<std::string>& names, const std::vector<std::string>& contents);

// Reads a snapshot text into `entries` (views into `text`). Returns what is
// wrong with it ("" when it reads): not two lists of quoted strings, or
// lists of different lengths.
std::string read_snapshot_text(std::string_view text, SnapshotEntries& entries);

// Why an entry name does not name a plain path inside the folder, or "":
// an empty name, a zero byte, an absolute path, or an empty, "." or ".."
// part between slashes.
std::string unsafe_entry_name(std::string_view name);

}  // namespace drav
