/*
 * Runs the profile reader and writer against real files in a temporary folder. Calls go through a
 * file system wrapper that forwards to the native one but counts replacements and can refuse them.
 * Tests seed a file as raw bytes, call the profile, and compare the whole file afterwards, so a
 * stray change in an untouched line also fails. The replacement count tells a skipped write from
 * one that rewrote identical bytes.
 */
#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

#include "ini/IniProfile.h"
#include "platform/NativeFileSystem.h"
#include "tests/sim/TempDir.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using sim::ReadAll;
using sim::WriteAll;

// The real file system, with a replacement that can be made to fail half-way.
class FlakyFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FileSystem> real = MakeNativeFileSystem();
  bool replaceFails = false;
  int replaces = 0;

  char Separator() const override { return real->Separator(); }
  bool Exists(const std::string& p) override { return real->Exists(p); }
  bool AppendExclusive(const std::string& p, std::string_view b) override {
    return real->AppendExclusive(p, b);
  }
  std::vector<FoundFile> FindFiles(const std::string& p) override { return real->FindFiles(p); }
  std::optional<std::string> ReadFile(const std::string& p) override { return real->ReadFile(p); }
  bool ReplaceFile(const std::string& p, std::string_view b) override {
    // Counted before the outcome is known, so a refused replacement counts as well.
    ++replaces;
    // The short circuit keeps a forced failure from reaching the real file system, so the disk
    // stays as it was.
    return !replaceFails && real->ReplaceFile(p, b);
  }
  bool PublishFile(const std::string& p, std::string_view b, std::string& why) override {
    return real->PublishFile(p, b, why);
  }
};

class IniProfileTest : public ::testing::Test {
 protected:
  std::string Ini() const { return (dir / "VoranX.ini").string(); }
  bool Write(const char* key, const char* value) {
    return profile.WriteProfileString("WATCHDOG", key, value, Ini());
  }

  sim::TempDir dir;
  FlakyFileSystem files;
  // Must stay declared after `files`, which has to be built first. The wrapper cannot be copied,
  // as it owns a unique_ptr, so flags a test sets later on `files` do reach the profile.
  IniProfile profile{files};
};

TEST_F(IniProfileTest, WriteKeepsCp949CommentsAndCrLfByteForByte) {
  // "; 와치독 설정" and a project path "D:\프로젝트" in CP949, the runtime's own sections around ours.
  const std::string head =
      "; \xBF\xCD\xC4\xA1\xB5\xB6 \xBC\xB3\xC1\xA4\r\n"
      "[Project]\r\nD:\\\xC7\xC1\xB7\xCE\xC1\xA7\xC6\xAE\r\n\r\n"
      "[WATCHDOG]\r\nEnable=0\r\nTimeout=10\r\n";
  const std::string tail = "\r\n[Display]\r\nWidth=1920\r\n";
  WriteAll(dir / "VoranX.ini", head + tail);

  EXPECT_TRUE(Write("Enable", "1"));
  EXPECT_TRUE(Write("Timeout", "10"));
  EXPECT_TRUE(Write("Memory Check", "1"));
  EXPECT_TRUE(Write("Memory Threshold", "85"));

  // New keys join their section after Timeout=10, ahead of the blank line that opens `tail`.
  std::string expected = head + "Memory Check=1\r\nMemory Threshold=85\r\n" + tail;
  expected.replace(expected.find("Enable=0"), 8, "Enable=1");
  EXPECT_EQ(ReadAll(dir / "VoranX.ini"), expected);
  // The default 90 differs from the stored 85, so a failed case-insensitive lookup cannot pass.
  EXPECT_EQ(profile.GetProfileInt("watchdog", "memory threshold", 90, Ini()), 85);
  // Four writes but three replacements: Timeout already held 10.
  EXPECT_EQ(files.replaces, 3) << "a write of the value already there touches nothing";
}

TEST_F(IniProfileTest, Utf16FileIsReadAndStaysUtf16) {
  auto utf16 = [](std::string_view ascii) {
    std::string out = "\xFF\xFE";
    // Appends the character, then a zero high byte: little-endian order, valid for ASCII input
    // alone.
    for (char c : ascii) (out += c) += '\0';
    return out;
  };
  WriteAll(dir / "VoranX.ini", utf16("[WATCHDOG]\r\nTimeout=25\r\n[Project]\r\nD:\\Plant\r\n"));
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Timeout", 10, Ini()), 25);
  EXPECT_EQ(profile.GetProfileSection("Project", Ini()), std::vector<std::string>{"D:\\Plant"});

  EXPECT_TRUE(Write("Enable", "1"));
  EXPECT_EQ(ReadAll(dir / "VoranX.ini"),
            utf16("[WATCHDOG]\r\nTimeout=25\r\nEnable=1\r\n[Project]\r\nD:\\Plant\r\n"));
}

TEST_F(IniProfileTest, MissingFileIsCreatedButNeverItsFolder) {
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Timeout", 10, Ini()), 10);
  EXPECT_TRUE(profile.GetProfileSection("WATCHDOG", Ini()).empty());

  EXPECT_TRUE(Write("Enable", "1"));
  EXPECT_EQ(ReadAll(dir / "VoranX.ini"), "[WATCHDOG]\r\nEnable=1\r\n");

  const std::string nested = (dir / "missing" / "VoranX.ini").string();
  EXPECT_FALSE(profile.WriteProfileString("WATCHDOG", "Enable", "1", nested));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(IniProfileTest, FailedReplacementLeavesTheOldFile) {
  const std::string before = "[WATCHDOG]\r\nEnable=0\r\n";
  WriteAll(dir / "VoranX.ini", before);
  files.replaceFails = true;
  EXPECT_FALSE(Write("Enable", "1"));
  EXPECT_EQ(ReadAll(dir / "VoranX.ini"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / ""), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(IniProfileTest, RefusesWhatItCannotWriteSafely) {
  // A path that exists but cannot be read as a file would otherwise be replaced by one key.
  fs::create_directory(dir / "VoranX.ini");
  EXPECT_FALSE(Write("Enable", "1"));
  EXPECT_TRUE(fs::is_directory(dir / "VoranX.ini"));
  // The folder is empty, so remove() succeeds and frees the name for a regular file.
  fs::remove(dir / "VoranX.ini");

  // A line break in a name or value would plant lines of its own in the runtime's file.
  WriteAll(dir / "VoranX.ini", "[WATCHDOG]\r\n");
  EXPECT_FALSE(Write("Enable", "1\r\n[Project]\r\nD:\\Evil"));
  EXPECT_FALSE(profile.WriteProfileString("WATCHDOG\n[X]", "Enable", "1", Ini()));
  EXPECT_EQ(ReadAll(dir / "VoranX.ini"), "[WATCHDOG]\r\n");
  // Covers all three refusals above: each must come before ReplaceFile is called, not from its
  // failure.
  EXPECT_EQ(files.replaces, 0);
}

TEST_F(IniProfileTest, HugeNonIniFileGivesDefaultsAndIsOnlyAppendedTo) {
  std::string junk(8 << 20, '\0');
  // A fixed multiplicative pattern fills 8 MiB with varied bytes, the same on each run, so a
  // failure can be repeated.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 2654435761u >> 13);
  WriteAll(dir / "VoranX.ini", junk);
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Timeout", 10, Ini()), 10);
  // The value equals the default read above, yet it must still be written because the key is
  // absent.
  EXPECT_TRUE(Write("Timeout", "10"));
  const std::string after = ReadAll(dir / "VoranX.ini");
  ASSERT_GT(after.size(), junk.size());
  EXPECT_EQ(after.compare(0, junk.size(), junk), 0);
  // With 0 as the default, the 10 can come from nowhere but the appended section.
  EXPECT_EQ(profile.GetProfileInt("WATCHDOG", "Timeout", 0, Ini()), 10);
}

}  // namespace
}  // namespace sentor
