#pragma once
// Evidence on Windows: a minidump of the runtime (dbghelp's MiniDumpWriteDump: threads and their
// stacks, modules, handle data), written by a second Sentor.exe started for that alone. The dump
// costs its writer far more memory than Sentor's own limit allows itself, and a child can be
// ended at the deadline, after which the kill goes ahead and what was written is kept as partial.
#include <memory>
#include <string>
#include <string_view>

#include "platform/EvidenceService.h"

namespace sentor {

// The words that make Sentor.exe a minidump writer: "--evidence-minidump=PID" first, then
// "--evidence-minidump-file=PATH".
inline constexpr std::wstring_view kMinidumpWord = L"--evidence-minidump=";
inline constexpr std::wstring_view kMinidumpFileWord = L"--evidence-minidump-file=";

// The writer's work: the dump of `pid` into the existing file `path`. 0, or the system's error.
unsigned long WriteMinidump(unsigned long pid, const std::wstring& path);

class Win32Evidence final : public EvidenceService {
 public:
  // `writer`: the Sentor.exe that writes dumps; by default this program.
  explicit Win32Evidence(std::wstring writer = {});
  std::unique_ptr<EvidenceFolder> OpenFolder(const std::string& path, std::string& why) override;

 private:
  std::wstring writer_;
};

}  // namespace sentor
