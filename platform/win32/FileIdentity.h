#pragma once
// platform/win32: whether two paths reach one file or folder. The volume serial number and the
// file index name it whatever path reaches it (another drive letter, subst, a junction, case,
// short names, ".."), but only where the file system gives both: a serial number of 0 (Wine's
// tmpfs and bind mounts, some redirectors) or a file index of 0 names nothing, and two folders
// would look the same. There the full path is all there is.
#include <cstdint>
#include <optional>
#include <string>

namespace sentor::win32 {

struct FileId {
  std::uint32_t serial = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file or folder at `path`; none when it cannot be opened or the file
// system gives no identity that can be trusted (serial or index 0).
std::optional<FileId> TrustedFileId(const std::wstring& path);

// `path` made absolute with "." and ".." steps, doubled separators and trailing dots and
// blanks of its steps taken out, as the system itself reads it, in capitals (Windows' names ignore
// case), without a trailing separator.
std::wstring FullPathKey(const std::wstring& path);

// `a` and `b` reach one existing file or folder: by identity where both have a trusted one,
// else by their full paths.
bool SameFileOrFolder(const std::wstring& a, const std::wstring& b);

// `a` and `b` are one folder by a mark: a file made in `a` for the moment shows in `b`. Works
// through every path that reaches the folder (a bind mount, a drive letter mapped later), where
// the identity may differ by the path; false where Sentor may not write into `a`.
bool SameFolderByMark(const std::wstring& a, const std::wstring& b);

}  // namespace sentor::win32
