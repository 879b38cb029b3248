#pragma once
// Whether a process is this installation's: the one decision behind every search for the
// installation's programs (the runtime, the web server) and the pop-up check, made on what the
// kernel says of the process, never on a path it shows. ProcessList gathers the facts through the
// process's own /proc directory while a pidfd pins it.
#include <sys/types.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace sentor {

// A file as the kernel knows it: the same pair is the same file, whatever links or bind mounts
// lead to it.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct ProcessFacts {
  bool launched = false;                     // Sentor launched it, and it has not ended
  std::optional<uid_t> user;                 // whom it runs as
  std::optional<FileIdentity> image;         // the file its exe link resolves to
  std::optional<FileIdentity> windowsImage;  // under Wine: the file its Windows path maps to
};

enum class Belonging { Ours, OtherUser, OtherImage };

// The installation's side: whose processes may be its (Sentor's user; for root's Sentor also the
// installation's owner) and the file of the program searched for, with its links resolved
// (nullopt when it cannot be looked at: then no process found is ours, only one Sentor launched).
struct OwnProgram {
  std::vector<uid_t> users;
  std::optional<FileIdentity> file;
};

// A process Sentor launched stays its own whatever it runs later; any other must run as one of
// the users and run the installation's file, natively or under Wine.
inline Belonging Judge(const ProcessFacts& facts, const OwnProgram& own) {
  if (facts.launched) return Belonging::Ours;
  if (!facts.user || std::find(own.users.begin(), own.users.end(), *facts.user) == own.users.end())
    return Belonging::OtherUser;
  if (own.file && (facts.image == own.file || facts.windowsImage == own.file))
    return Belonging::Ours;
  return Belonging::OtherImage;
}

}  // namespace sentor
