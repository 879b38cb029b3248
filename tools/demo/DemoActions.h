#pragma once
// What the demo runtime can do to itself and to Sentor, free of Qt. The installation folder is
// the folder of the running executable, as it is for the real runtime.
#include <string>

namespace demo {

std::string InstallDir();
// <install>/Project, the folder the demo announces as its project directory.
std::string ProjectDir();

// Each returns 0 when Sentor's socket took the message, or a negative errno value.
int SendAlive();
int SendDumpNotice();
int SendWebAlive();
int AnnounceProject();

// Writes a fresh <install>/Dumps/<time>_VORANX.DMP; its path, or empty on failure.
std::string WriteDump();

// Ends the process the way a crash does, without leaving a core file behind.
[[noreturn]] void Crash();
// The calling thread never returns and handles nothing more.
[[noreturn]] void Hang();

// Starts <install>/WebServer.exe, detached, unless a process of that name runs already.
void StartWebServer();

// Human text for a send result.
std::string Describe(int result);

}  // namespace demo
