#pragma once
// The dialog tests' window: the in-memory view plus a journal of what the dialog asked of it,
// and a fixture that runs a dialog on the simulated platform with a real log folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "ui/MemoryDialogView.h"
#include "ui/resource.h"
#include "ui/SentorDlg.h"

namespace sentor::test {

class TestView : public MemoryDialogView {
 public:
  std::vector<std::string> journal;
  std::map<int, int> textWrites;  // control id -> SetText calls

  void SetText(int id, const std::string& text) override {
    ++textWrites[id];
    MemoryDialogView::SetText(id, text);
  }
  void Enable(int id, bool enabled) override {
    journal.push_back("Enable " + std::to_string(id) + (enabled ? " on" : " off"));
    MemoryDialogView::Enable(id, enabled);
  }
  void ComboAddString(int id, const std::string& text) override {
    journal.push_back("AddString " + std::to_string(id));
    MemoryDialogView::ComboAddString(id, text);
  }
  void ComboSetCurSel(int id, int index) override {
    journal.push_back("SetCurSel " + std::to_string(id) + " " + std::to_string(index));
    MemoryDialogView::ComboSetCurSel(id, index);
  }
  void SetUpDownRange(int id, int lower, int upper) override {
    journal.push_back("Range " + std::to_string(id) + " " + std::to_string(lower) + ".." +
                      std::to_string(upper));
    MemoryDialogView::SetUpDownRange(id, lower, upper);
  }
  void SetIcon(int resourceId, bool big) override {
    journal.push_back("Icon " + std::to_string(resourceId) + (big ? " big" : " small"));
    MemoryDialogView::SetIcon(resourceId, big);
  }
  void StartTimer(int timerId, std::uint32_t periodMs) override {
    journal.push_back("Timer " + std::to_string(timerId) + " " + std::to_string(periodMs));
    MemoryDialogView::StartTimer(timerId, periodMs);
  }
  void PostClose() override {
    journal.push_back("PostClose");
    MemoryDialogView::PostClose();
  }
  void EndDialog(int result) override {
    journal.push_back("EndDialog " + std::to_string(result));
    MemoryDialogView::EndDialog(result);
  }
};

// Records every profile write instead of touching a file; writes of the keys in `failing` are
// recorded and reported as failed.
class RecordingProfile final : public ProfileStore {
 public:
  struct Write {
    std::string section, key, value, path;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  std::set<std::string> failing;

  int GetProfileInt(const std::string&, const std::string&, int defaultValue,
                    const std::string&) override {
    return defaultValue;
  }
  std::vector<std::string> GetProfileSection(const std::string&, const std::string&) override {
    return {};
  }
  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override {
    writes.push_back({section, key, value, path});
    return failing.count(key) == 0;
  }
};

class DialogFixture : public ::testing::Test {
 protected:
  DialogFixture() {
    std::filesystem::create_directories(install / "Log");
    dlg.state().m_strInstallPath = install.str();
    dlg.state().m_strProjectPath = "/srv/project";
    dlg.state().m_nMemThreshold = 90;
    dlg.supervisor().log.SetEcho([this](std::string_view line) {
      // "YYYY/MM/DD HH:MM:SS [level] [WATCHDOG] message": keep level and message.
      logged.emplace_back(line.substr(20));
    });
    dlg.SetView(view);
    dlg.SetWorkerStarter([this](Supervisor&) {
      view.journal.push_back("StartWorker");
      return std::function<void()>([this] { view.journal.push_back("StopWorker"); });
    });
  }

  void Init() { ASSERT_TRUE(dlg.OnInitDialog()); }

  sim::TempDir install;
  sim::SimPlatform sim;
  RecordingProfile profile;
  Platform platform{sim.clock, *sim.files, sim.system, sim.processes, profile};
  // The view and the log outlive the dialog, whose destructor may still stop the worker.
  TestView view;
  std::vector<std::string> logged;  // "[보고] [WATCHDOG] ..." per line
  CSentorDlg dlg{platform};
};

inline std::string Report(const std::string& message) { return "[보고] [WATCHDOG] " + message; }
inline std::string Error(const std::string& message) { return "[오류] [WATCHDOG] " + message; }

}  // namespace sentor::test
