#pragma once
// The window lives in a module beside the program, loaded only when the window is shown: a
// headless Sentor never maps the toolkit and stays small.
#include <string>

#include "programs/qt/QtDialogHost.h"

namespace sentor {

using RunWindowFunction = void (*)(CSentorDlg& dlg, const QtHostOptions& options);

// The file name of the module, looked for in the folder of the running program.
inline constexpr const char* kWindowModuleName = "sentor-window.so";
// The function the module exports.
inline constexpr const char* kRunWindowSymbol = "SentorRunWindow";

// Loads the module once and returns its entry, or nullptr with `why` set.
RunWindowFunction LoadWindowModule(std::string& why);

}  // namespace sentor
