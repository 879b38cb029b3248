#pragma once
// The file operations of the core: the log's exclusive append, the dump search, and whole-file
// reads and atomic replacement for the settings file. Paths are UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace sentor {

// One match of a file search (CFileFind).
struct FoundFile {
  std::string name;        // file name without directory
  std::string path;        // full path: the pattern's directory part, separator, name
  bool dots = false;       // "." or ".."
  bool directory = false;
  bool hidden = false;
  Time64 lastWrite = 0;    // 0 when it cannot be read
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The separator of the platform's paths ('\\' on Windows, '/' elsewhere).
  virtual char Separator() const = 0;

  // The path names something that exists (_waccess_s with mode 0).
  virtual bool Exists(const std::string& path) = 0;

  // Appends `bytes` to the file, creating it when missing but never its folder. No other writer
  // may have the file while it is written, readers may: false (and nothing written) when it
  // cannot be opened, including when another writer holds it.
  virtual bool AppendExclusive(const std::string& path, std::string_view bytes) = 0;

  // Every entry matching `pattern`: a directory part, the separator, then a wildcard name
  // ("*_VORANX.DMP"), matched the way the platform's own file search matches it.
  virtual std::vector<FoundFile> FindFiles(const std::string& pattern) = 0;

  // Whole content of a file; nullopt when it cannot be read (missing included).
  virtual std::optional<std::string> ReadFile(const std::string& path) = 0;

  // At most the first `limit` bytes of a regular file, without waiting on anything else at the
  // path; nullopt when it cannot be read. The default reads the whole file.
  virtual std::optional<std::string> ReadFileStart(const std::string& path, std::size_t limit) {
    std::optional<std::string> content = ReadFile(path);
    if (content && content->size() > limit) content->resize(limit);
    return content;
  }

  // Both paths name one existing file or folder, however each is spelt. The default compares
  // the texts.
  virtual bool SameFile(const std::string& a, const std::string& b) { return a == b; }

  // Replaces the file's content atomically: readers see the old or the new content, never a mix,
  // and a failure leaves the old file as it was. Creates the file, never its folder.
  virtual bool ReplaceFile(const std::string& path, std::string_view bytes) = 0;

  // Replaces a file of figures that is rewritten again soon: atomically as ReplaceFile, but never
  // waiting for the disk to flush it. Refused (false, nothing written) when the path names
  // something other than a regular file: a FIFO or a device there must not hold the writer up,
  // and a link there (Linux) would be replaced rather than followed. On failure `why` says what
  // failed, in the system's own words.
  virtual bool PublishFile(const std::string& path, std::string_view bytes, std::string& why) = 0;
};

}  // namespace sentor
