#pragma once
// Evidence on Windows: a minidump of the runtime (dbghelp's MiniDumpWriteDump: threads and their
// stacks, modules, handle data), written by a thread of its own. At the deadline the worker goes
// on to the kill; the thread, left behind, then finds the runtime gone, and keeps what it wrote
// under the partial name.
#include <memory>
#include <string>

#include "platform/EvidenceService.h"

namespace sentor {

class Win32Evidence final : public EvidenceService {
 public:
  std::unique_ptr<EvidenceFolder> OpenFolder(const std::string& path, std::string& why) override;
};

}  // namespace sentor
