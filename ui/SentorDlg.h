#pragma once
// The main window's logic, free of any toolkit. It owns the supervision object that the worker
// shares; hosts (Qt, Win32, headless, tests) show it through a view.
#include "watch/Supervisor.h"

namespace sentor {

class CSentorDlg {
 public:
  explicit CSentorDlg(Platform& platform) : supervisor_(platform) {}
  CSentorDlg(const CSentorDlg&) = delete;
  CSentorDlg& operator=(const CSentorDlg&) = delete;

  Supervisor& supervisor() { return supervisor_; }
  SupervisionState& state() { return supervisor_.state; }
  void WriteLog(std::string_view message, int isError) { supervisor_.WriteLog(message, isError); }

 private:
  Supervisor supervisor_;
};

}  // namespace sentor
