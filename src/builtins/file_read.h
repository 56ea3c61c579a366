// Reading whole files with the system's own calls into the buffer that
// becomes the result: its pages made present in one go, then filled once,
// a cache-sized chunk at a time (a buffer cleared first and read into
// after would be written twice; mapping the file would end the process
// with a signal if it shrank while being read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drav {

// Reads the whole file at `path` into `out`, which must be empty: room is
// made for as much as the file system says the file holds, and the reading
// goes on to the end whatever it says (a file that grows meanwhile, or one
// whose size is not known in advance). A read that fails ends the reading
// and keeps what was read. Returns false, `out` left empty, when the file
// cannot be opened. May throw std::bad_alloc.
bool read_whole_file(const char* path, std::string& out);

// Appends at most `limit` bytes from the start of the file at `path` to
// `out`, fewer when the file is shorter, a read fails or it cannot be
// opened.
void read_file_start(const char* path, std::vector<uint8_t>& out, size_t limit);

}  // namespace drav
