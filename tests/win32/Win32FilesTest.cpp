// Files, the settings file through the system's profile functions, and the machine figures.
#include <time.h>

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Profile.h"
#include "platform/win32/Win32SystemInfo.h"
#include "tests/sim/HeldFile.h"

namespace sentor {
namespace {

using wintest::ReadBytes;
using wintest::TempFolder;
using wintest::Utf8;

// gtest builds a new fixture for each test, so no test sees files that another one left. At gives
// the UTF-8 path the services take; dir / name gives the wide path for direct system calls.
class Win32FilesTest : public ::testing::Test {
 protected:
  std::string At(const std::wstring& name) { return Utf8(dir / name); }
  TempFolder dir;
  Win32FileSystem files;
};

TEST_F(Win32FilesTest, AppendCreatesTheFileButNeverItsFolder) {
  EXPECT_TRUE(files.AppendExclusive(At(L"day.WLOG"), "one\r\n"));
  EXPECT_TRUE(files.AppendExclusive(At(L"day.WLOG"), "two\r\n"));
  EXPECT_EQ(ReadBytes(dir / L"day.WLOG"), "one\r\ntwo\r\n");

  // The folder Log was never made. The Exists check proves that the failed append did not create
  // it on the way.
  EXPECT_FALSE(files.AppendExclusive(At(L"Log\\day.WLOG"), "lost\r\n"));
  EXPECT_FALSE(files.Exists(At(L"Log")));
  EXPECT_FALSE(files.AppendExclusive(dir.utf8(), "a folder is no file\r\n"));
}

// Another writer, with whatever sharing, makes the append fail until it lets go; a reader that
// follows the file sees each line as it is appended.
TEST_F(Win32FilesTest, AnotherWriterMakesTheAppendFailAReaderDoesNot) {
  ASSERT_TRUE(files.AppendExclusive(At(L"day.WLOG"), "first\r\n"));
  {
    // Each holder lives in its own block, so the writer is gone before the reader's append, which
    // would otherwise fail as well.
    sim::HeldFile writer(At(L"day.WLOG"), sim::HeldFile::Use::Writer);
    ASSERT_TRUE(writer.held());
    EXPECT_FALSE(files.AppendExclusive(At(L"day.WLOG"), "dropped\r\n"));
  }
  {
    sim::HeldFile reader(At(L"day.WLOG"), sim::HeldFile::Use::Reader);
    ASSERT_TRUE(reader.held());
    EXPECT_TRUE(files.AppendExclusive(At(L"day.WLOG"), "second\r\n"));
    // "dropped" is absent: a failed append leaves nothing behind and is not made up for by the
    // next one.
    EXPECT_EQ(ReadBytes(dir / L"day.WLOG"), "first\r\nsecond\r\n");
  }
}

TEST_F(Win32FilesTest, SearchReportsNamesPathsAttributesAndWriteTimes) {
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Dumps").c_str(), nullptr));
  // Five entries, four matches: the name in lower case, the Korean one and the directory count,
  // while 3_VORANX.DMP.bak only begins like a match.
  wintest::WriteBytes(dir / L"Dumps\\1_VORANX.DMP", "d");
  wintest::WriteBytes(dir / L"Dumps\\2_voranx.dmp", "d");
  wintest::WriteBytes(dir / L"Dumps\\3_VORANX.DMP.bak", "d");
  wintest::WriteBytes(dir / L"Dumps\\덤프_VORANX.DMP", "d");
  ::SetFileAttributesW((dir / L"Dumps\\2_voranx.dmp").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Dumps\\9_VORANX.DMP").c_str(), nullptr));

  const std::string pattern = At(L"Dumps\\*_VORANX.DMP");
  std::vector<FoundFile> found = files.FindFiles(pattern);
  // The order of a directory search depends on the file system, so the test sorts. Names compare
  // byte by byte in UTF-8, which puts the Korean name after the digits.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].name, "1_VORANX.DMP");
  EXPECT_EQ(found[0].path, At(L"Dumps\\1_VORANX.DMP"));
  EXPECT_FALSE(found[0].hidden || found[0].directory || found[0].dots);
  // lastWrite is in seconds since 1970, like _time64. Five seconds allow for a slow run and for
  // coarse file times.
  EXPECT_NEAR(static_cast<double>(found[0].lastWrite), static_cast<double>(_time64(nullptr)), 5.0);
  EXPECT_EQ(found[1].name, "2_voranx.dmp");
  EXPECT_TRUE(found[1].hidden);
  EXPECT_EQ(found[2].name, "9_VORANX.DMP");
  // A matching directory is reported, only flagged, so a caller that wants files must check the
  // flag itself.
  EXPECT_TRUE(found[2].directory);
  EXPECT_EQ(found[3].name, "덤프_VORANX.DMP");

  // A missing folder gives the same empty list as a folder without matches.
  EXPECT_TRUE(files.FindFiles(At(L"Missing\\*_VORANX.DMP")).empty());
}

TEST_F(Win32FilesTest, ReplaceSwapsTheWholeContentAndLeavesNoTemporaryFile) {
  EXPECT_FALSE(files.ReadFile(At(L"VoranX.ini")).has_value());
  ASSERT_TRUE(files.ReplaceFile(At(L"VoranX.ini"), "[A]\r\nx=1\r\n"));
  // The second content is shorter, 5 bytes after 10, so an overwrite in place without truncation
  // would leave a visible tail.
  ASSERT_TRUE(files.ReplaceFile(At(L"VoranX.ini"), "[B]\r\n"));
  EXPECT_EQ(files.ReadFile(At(L"VoranX.ini")), "[B]\r\n");
  EXPECT_EQ(files.FindFiles(At(L"*")).size(), 3u);  // ".", ".." and the file
  EXPECT_FALSE(files.ReplaceFile(At(L"Missing\\VoranX.ini"), "x"));
}

// A named pipe nobody writes to would hold a reader for ever: the window reads the metrics
// file's first line, the worker the settings file.
TEST_F(Win32FilesTest, APipeOrDeviceIsNotReadAsAFile) {
  const std::wstring name =
      L"\\\\.\\pipe\\sentor-files-test-" + std::to_wstring(::GetCurrentProcessId());
  // Outbound means that the client end may read, so a plain open could succeed and the read then
  // wait for bytes this test never sends.
  const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 4, 0,
                                         0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(files.ReadFileStart(Utf8(name), 4096).has_value());
  EXPECT_FALSE(files.ReadFile(Utf8(name)).has_value());
  ::CloseHandle(pipe);
  // NUL would not block, but it reads as empty at once and could pass for an empty file.
  EXPECT_FALSE(files.ReadFile("\\\\.\\NUL").has_value());
}

TEST_F(Win32FilesTest, ProfileFunctionsWriteOneKeyAndKeepTheRest) {
  Win32Profile profile;
  const std::string ini = At(L"VoranX.ini");
  // No file exists yet: the integer falls back to the given default, and the section is empty.
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Timeout", 10, ini), 10);
  EXPECT_TRUE(profile.GetProfileSection("Project", ini).empty());

  wintest::WriteBytes(dir / L"VoranX.ini",
                      "[Project]\r\nD:\\Plant\\Line2\r\nPath=D:\\X\r\n"
                      "[WATCHDOG]\r\nEnable=7\r\nTimeout=abc\r\n; note\r\n[Runtime]\r\nPort=80\r\n");
  // The section name matches in any letter case, and a line without an equals sign comes back
  // whole, in file order.
  EXPECT_EQ(profile.GetProfileSection("project", ini),
            (std::vector<std::string>{"D:\\Plant\\Line2", "Path=D:\\X"}));
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Enable", 0, ini), 7);
  // The default 10 stands in only for a missing key. Timeout is there but holds no number, so the
  // result is 0.
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Timeout", 10, ini), 0);

  EXPECT_TRUE(profile.WriteProfileString("WATCHDOG", "Enable", "1", ini));
  EXPECT_TRUE(profile.WriteProfileString("WATCHDOG", "Memory Threshold", "85", ini));
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Enable", 0, ini), 1);
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Memory Threshold", 90, ini), 85);
  EXPECT_EQ(profile.GetProfileInt("Runtime", "Port", 0, ini), 80);
  // The raw bytes show that writing other keys keeps both the unreadable number and the line that
  // has no key.
  const std::string text = ReadBytes(dir / L"VoranX.ini");
  EXPECT_NE(text.find("Timeout=abc"), std::string::npos);
  EXPECT_NE(text.find("D:\\Plant\\Line2"), std::string::npos);
}

TEST_F(Win32FilesTest, LongSectionEntriesComeBackWhole) {
  Win32Profile profile;
  // The entry is 9 + 400 = 409 characters, longer than MAX_PATH (260), so a buffer of path size
  // would cut it.
  const std::string entry = "Project1=" + std::string(400, 'p');
  wintest::WriteBytes(dir / L"VoranD.ini", "[Recent Prject List]\r\n" + entry + "\r\nProject2=q\r\n");
  EXPECT_EQ(profile.GetProfileSection("Recent Prject List", At(L"VoranD.ini")),
            (std::vector<std::string>{entry, "Project2=q"}));
}

TEST(Win32SystemInfoTest, FiguresOfTheMachineAndOfThisProcess) {
  Win32SystemInfo system;
  MemoryStatus memory;
  ASSERT_TRUE(system.GetMemoryStatus(memory));
  // The figures differ from machine to machine, so only their bounds are checked; load is a
  // percentage.
  EXPECT_LE(memory.load, 100u);
  EXPECT_GT(memory.totalPhys, 0u);
  EXPECT_LE(memory.availPhys, memory.totalPhys);
  std::uint64_t workingSet = 0;
  ASSERT_TRUE(system.GetOwnWorkingSet(workingSet));
  EXPECT_GT(workingSet, 0u);
  // This ties the test to the program's file name: renaming the test executable means changing
  // this line too.
  EXPECT_EQ(system.GetModuleFileName(), Utf8(wintest::TestDir()) + "\\sentor_win32_tests.exe");
}

}  // namespace
}  // namespace sentor
