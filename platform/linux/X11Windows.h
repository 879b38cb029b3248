#pragma once
// The window operations of the supervision loop on an X11 display: the top-level window of a
// process, the _NET_WM_PING probe and the title. Only the worker thread may call them.
#include <cstdint>
#include <string>

#include "platform/ProcessServices.h"
#include "platform/linux/X11Connection.h"

namespace sentor {

class X11Windows {
 public:
  TopWindow FindTopWindow(ProcessId pid);
  Ping PingWindow(WindowId window, std::uint32_t timeoutMs);
  std::string GetWindowTitle(WindowId window);

 private:
  X11Connection x_;
  std::uint32_t pingSerial_ = 0;
};

}  // namespace sentor
