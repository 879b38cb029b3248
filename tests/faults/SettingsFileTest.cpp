// The settings file is replaced by garbage, or removed, while the dialog is open; then the operator
// saves. The dialog runs on the real platform (real files, the real profile writer) with the
// in-memory window; the worker is left out, as it plays no part in a save.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ini/IniProfile.h"
#include "platform/Platform.h"
#include "tests/sim/TempDir.h"
#include "ui/MemoryDialogView.h"
#include "ui/SentorDlg.h"
#include "ui/resource.h"

namespace sentor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Every byte of `before`, in order, is in `after`.
bool KeptInOrder(const std::string& before, const std::string& after) {
  std::size_t at = 0;
  for (char c : after) {
    if (at < before.size() && before[at] == c) ++at;
  }
  return at == before.size();
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    fs::create_directories(install / "Log");
    sim::WriteAll(ini, "[WATCHDOG]\r\nEnable=1\r\nTimeout=5\r\nMemory Check=1\r\n"
                       "Memory Threshold=80\r\n");
    SupervisionState& s = dlg.state();
    s.m_strInstallPath = install.str();
    s.m_nEnable = 1;
    s.m_nTimeout = 5;
    s.m_bMemoryCheck = 1;
    s.m_nMemThreshold = 80;
    dlg.SetView(view);
    dlg.SetWorkerStarter([](Supervisor&) { return std::function<void()>(); });
    EXPECT_TRUE(dlg.OnInitDialog());
  }

  // The operator sets Timeout to 7 and saves.
  void Save() {
    view.SetText(IDC_TIMEOUT, "7");
    dlg.OnBnClickedSave();
  }

  // The file holds a [WATCHDOG] section with exactly the four saved values, and nothing of the
  // save is left beside it.
  void ExpectSavedSection() {
    IniProfile profile(native->Get().files);
    EXPECT_THAT(profile.GetProfileSection("WATCHDOG", ini.string()),
                ElementsAre("Enable=1", "Timeout=7", "Memory Check=1", "Memory Threshold=80"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install.str())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("Log", "VoranX.ini"));
  }

  sim::TempDir install;
  fs::path ini = install / "VoranX.ini";
  std::unique_ptr<NativePlatform> native = MakeNativePlatform();
  MemoryDialogView view;
  CSentorDlg dlg{native->Get()};
};

struct Garbage {
  const char* name;
  std::string bytes;
};

TEST_F(SettingsFileTest, GarbageInPlaceOfTheFileKeepsEveryByteAndGainsTheSection) {
  const std::vector<Garbage> cases = {
      {"empty", ""},
      {"random bytes", RandomBytes(4096, 7)},
      {"text without a line end", "nothing but a sentence"},
      {"carriage returns only", "one\rtwo\r[three]\r"},
      {"NUL and DOS end-of-file", std::string("abc\0def\x1a\r\nghi\0", 13)},
      {"a header without its bracket", "[WATCHDOG\r\nTimeout=99\r\n[Project\r\n/srv/x\r\n"},
      {"the header amid junk, unterminated", "[watchdog] \xff\xfe junk"},
      {"UTF-8 byte-order mark and junk", "\xEF\xBB\xBF\xC3\x28\xA0\xA1 \xF0\x28\x8C\x28\n"},
      {"UTF-16 LE mark, odd length", "\xFF\xFE" + RandomBytes(101, 11)},
      {"UTF-16 BE mark, unpaired surrogates", std::string("\xFE\xFF\xD8\x00\x00\x41\xDC\x00", 8)},
      {"one long line", std::string(1 << 20, 'A')},
  };
  for (const Garbage& g : cases) {
    SCOPED_TRACE(g.name);
    sim::WriteAll(ini, g.bytes);
    Save();
    const std::string after = sim::ReadAll(ini);
    EXPECT_TRUE(KeptInOrder(g.bytes, after)) << "a byte of the garbage was lost";
    EXPECT_LT(after.size(), g.bytes.size() + 2 * 96) << "more than the section was added";
    ExpectSavedSection();
  }
}

TEST_F(SettingsFileTest, GarbageReplacedByRenameIsSavedOnTheNewFile) {
  // Someone writes a new file beside and renames it over the old one, as editors do.
  const std::string garbage = RandomBytes(300, 3);
  sim::WriteAll(install / "VoranX.ini.new", garbage);
  fs::rename(install / "VoranX.ini.new", ini);
  Save();
  EXPECT_TRUE(KeptInOrder(garbage, sim::ReadAll(ini)));
  ExpectSavedSection();
}

TEST_F(SettingsFileTest, RemovedFileIsMadeAgainWithTheSectionAlone) {
  fs::remove(ini);
  Save();
  EXPECT_EQ(sim::ReadAll(ini), "[WATCHDOG]\r\nEnable=1\r\nTimeout=7\r\nMemory Check=1\r\n"
                               "Memory Threshold=80\r\n");
  ExpectSavedSection();
}

}  // namespace
}  // namespace sentor
