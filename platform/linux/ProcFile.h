#pragma once
// Reading the small files and links of /proc relative to a directory descriptor, so that a
// process directory opened once is read without walking the path again.
#include <cstddef>
#include <optional>
#include <string>

namespace sentor {

// The content of a small file, at most `limit` bytes; nullopt when it cannot be read (the
// process may have vanished or may not be ours to inspect).
std::optional<std::string> ReadSmallFile(int dirFd, const char* name, std::size_t limit = 4096);

// The target of a symbolic link; nullopt when it cannot be read.
std::optional<std::string> ReadLink(int dirFd, const char* name);

}  // namespace sentor
