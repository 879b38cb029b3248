// The parsers of /proc text on content of any shape (a kernel of another version, a process name
// chosen by its owner): nothing is read outside the text, and every result keeps its promises.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/ProcText.h"

namespace {

using namespace sentor;

bool Inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

std::size_t LongestDigitRun(std::string_view s) {
  std::size_t longest = 0, run = 0;
  for (char c : s) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string first = in.ConsumeRandomLengthString(512);
  const std::string second = in.ConsumeRemainingBytesAsString();

  if (const auto mem = proc::ParseMemInfo(first)) {
    FUZZ_CHECK(mem->load <= 100);
    // The byte counts hold while the kilobytes, times 1024, fit 64 bits, as any machine's do (a
    // kernel counts at most 2^52 bytes); a figure of 17 digits or more is not checked.
    if (LongestDigitRun(first) <= 16) FUZZ_CHECK(mem->availPhys <= mem->totalPhys);
  }
  (void)proc::ParseStatmResidentPages(first);

  if (const auto stat = proc::ParseStat(first)) {
    FUZZ_CHECK(Inside(stat->comm, first));
    // The name sits between the first "(" and the last ")".
    FUZZ_CHECK(stat->comm.data() - first.data() == static_cast<std::ptrdiff_t>(first.find('(')) + 1);
    FUZZ_CHECK(stat->comm.data() + stat->comm.size() - first.data() ==
               static_cast<std::ptrdiff_t>(first.rfind(')')));

    // A process names itself in /proc/PID/stat (comm) and /proc/PID/cmdline (argv[0]).
    const std::string_view name = proc::SnapshotName(stat->comm, second);
    FUZZ_CHECK(Inside(name, first) || Inside(name, second));
    if (stat->comm.size() < proc::kCommMax) FUZZ_CHECK(name == stat->comm);
    FUZZ_CHECK(name.starts_with(stat->comm));
    FUZZ_CHECK(name.find('/') == std::string_view::npos || name == stat->comm);
  }

  const std::string_view exe = proc::ExeFileName(second);
  FUZZ_CHECK(Inside(exe, second));
  FUZZ_CHECK(exe.find('/') == std::string_view::npos);
  FUZZ_CHECK(proc::SameImageName(exe, exe));
  FUZZ_CHECK(proc::SameImageName(first, second) == proc::SameImageName(second, first));

  if (const auto pid = proc::ParsePid(first)) {
    FUZZ_CHECK(*pid != 0);
    FUZZ_CHECK(std::to_string(*pid) == first);
  }
  return 0;
}
