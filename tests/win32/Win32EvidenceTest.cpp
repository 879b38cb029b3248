// The Windows evidence: a minidump of a hung runtime written by Sentor.exe started for it, read
// back by a reader of the file format's few records a debugger starts from (header, stream
// directory, thread list, module list).
#include "platform/win32/Windows.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Win32TestSupport.h"
#include "platform/win32/Win32Evidence.h"

namespace sentor {
namespace {

using namespace std::chrono_literals;
using wintest::Child;

constexpr UINT kMsgHang = WM_APP + 1;
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::size_t kThreadRecord = 48;   // MINIDUMP_THREAD
constexpr std::size_t kModuleRecord = 108;  // MINIDUMP_MODULE, packed

// Reads 32 bits at a byte offset; memcpy because records in the file need not be aligned. An
// offset whose four bytes don't fit gives 0, so in a file cut short a missing count reads as zero
// and its loop doesn't run.
std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The file as a debugger first reads it.
struct Minidump {
  bool signature = false;
  std::vector<std::uint32_t> threadIds;
  std::vector<std::wstring> moduleNames;  // file names, without folder
};

// The header holds the stream count at byte 8 and the directory's file offset at byte 12.
// Directory entries are 12 bytes: type, size, offset of the data. With the directory at 32, entry
// 2 starts at 56 and its data offset is read at 64.
Minidump Read(const std::string& b) {
  Minidump d;
  d.signature = b.compare(0, 4, "MDMP") == 0;
  const std::uint32_t streams = U32(b, 8), directory = U32(b, 12);
  for (std::uint32_t i = 0; i < streams; ++i) {
    const std::size_t entry = directory + i * 12;
    const std::uint32_t type = U32(b, entry), rva = U32(b, entry + 8);
    if (type == kThreadListStream) {
      // A list is a 32-bit count followed directly by its records, and a thread record begins with
      // the thread id: for a list at 1000, thread 2 is read at 1000 + 4 + 2 * 48 = 1100.
      for (std::uint32_t t = 0; t < U32(b, rva); ++t)
        d.threadIds.push_back(U32(b, rva + 4 + t * kThreadRecord));
    } else if (type == kModuleListStream) {
      for (std::uint32_t m = 0; m < U32(b, rva); ++m) {
        // The name's offset follows the 8-byte base address and three 32-bit fields, hence 20.
        const std::uint32_t nameRva = U32(b, rva + 4 + m * kModuleRecord + 20);
        const std::uint32_t bytes = U32(b, nameRva);
        if (nameRva + 4 + bytes > b.size()) continue;
        // The length before the text counts bytes, not characters: "VoranX.exe" is stored as 20
        // and gives 10 characters.
        std::wstring name(bytes / 2, L'\0');
        std::memcpy(name.data(), b.data() + nameRva + 4, bytes);
        // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name
        // is kept.
        d.moduleNames.push_back(name.substr(name.find_last_of(L"\\/") + 1));
      }
    }
  }
  return d;
}

// A thread snapshot covers the whole system whatever pid is passed to it, so the owner is compared
// for each entry.
std::vector<std::uint32_t> ThreadsOf(DWORD pid) {
  std::vector<std::uint32_t> ids;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL ok = ::Thread32First(snapshot, &entry); ok; ok = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == pid) ids.push_back(entry.th32ThreadID);
  }
  ::CloseHandle(snapshot);
  return ids;
}

TEST(Win32Evidence, MinidumpOfAHungRuntimeHoldsItsThreadsAndNamesIt) {
  Child runtime = Child::Start(wintest::StandIn(L"VoranX"));
  // The hang message needs a window to go to, and the next line takes the first one without
  // checking.
  ASSERT_TRUE(wintest::WaitUntil([&] { return !wintest::WindowsOf(runtime.pid()).empty(); }, 10s));
  ::PostMessageW(wintest::WindowsOf(runtime.pid())[0], kMsgHang, 0, 0);
  wintest::TempFolder folder;
  Win32Evidence service(wintest::TestDir() + L"\\Sentor.exe");
  std::string why;
  const auto evidence = service.OpenFolder(folder.utf8(), why);
  ASSERT_TRUE(evidence) << why;
  EvidenceRequest request;
  request.pid = runtime.pid();
  request.rule = "hang";
  request.baseName = "20261217-041500-hang-VoranX-" + std::to_string(runtime.pid());
  request.deadlineMs = 30000;
  const EvidenceResult result = evidence->Capture(request);
  ASSERT_EQ(result.outcome, EvidenceOutcome::Saved) << result.reason;
  EXPECT_EQ(result.name, request.baseName + ".dmp");
  const Minidump dump = Read(wintest::ReadBytes(folder / wintest::Wide(result.name)));
  EXPECT_TRUE(dump.signature);
  // Listed after the capture, so the runtime must have survived it; an empty list would let the
  // loop below pass without checking anything. Extra threads in the dump are accepted.
  const std::vector<std::uint32_t> threads = ThreadsOf(runtime.pid());
  ASSERT_FALSE(threads.empty());
  for (const std::uint32_t id : threads) {
    EXPECT_NE(std::find(dump.threadIds.begin(), dump.threadIds.end(), id), dump.threadIds.end())
        << id;
  }
  EXPECT_NE(std::find(dump.moduleNames.begin(), dump.moduleNames.end(), L"VoranX.exe"),
            dump.moduleNames.end());
  // Only the file itself is left in the folder.
  const auto listed = evidence->List();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, result.name);
}

TEST(Win32Evidence, ARuntimeThatCannotBeOpenedFailsWithoutAFile) {
  wintest::TempFolder folder;
  Win32Evidence service(wintest::TestDir() + L"\\Sentor.exe");
  std::string why;
  const auto evidence = service.OpenFolder(folder.utf8(), why);
  ASSERT_TRUE(evidence) << why;
  EvidenceRequest request;
  request.pid = 0x7FFFFFF0;  // no such process
  request.baseName = "20261217-041500-hang-VoranX-0";
  request.deadlineMs = 1000;
  const EvidenceResult result = evidence->Capture(request);
  EXPECT_EQ(result.outcome, EvidenceOutcome::Failed);
  // rfind from position 0 tests the prefix only; the error number is left open.
  EXPECT_EQ(result.reason.rfind("minidump writer: error ", 0), 0u) << result.reason;
  EXPECT_TRUE(evidence->List()->empty());
}

}  // namespace
}  // namespace sentor
