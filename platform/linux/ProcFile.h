#pragma once
// Reading the small files and links of /proc relative to a directory descriptor, so that a
// process directory opened once is read without walking the path again.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sentor {

// The content of a small file, at most `limit` bytes; nullopt when it cannot be read (the
// process may have vanished or may not be ours to inspect).
std::optional<std::string> ReadSmallFile(int dirFd, const char* name, std::size_t limit = 4096);

// A file the kernel makes whole at its first read, such as a process's stat: one read() into
// `buffer` gives all of it that fits, so no second read is spent on finding the end.
std::optional<std::string_view> ReadRecord(int dirFd, const char* name, std::span<char> buffer);

// The target of a symbolic link; nullopt when it cannot be read.
std::optional<std::string> ReadLink(int dirFd, const char* name);
// The same into `buffer`, a view of it.
std::optional<std::string_view> ReadLink(int dirFd, const char* name, std::span<char> buffer);

}  // namespace sentor
