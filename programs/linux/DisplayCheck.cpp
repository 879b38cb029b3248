/*
 * Decides whether a window could be shown. A non-empty QT_QPA_PLATFORM is accepted untested;
 * otherwise DISPLAY must be set and a trial connection to it must succeed.
 */
#include "programs/linux/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace sentor {

bool WindowDisplayPossible(std::string& why) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    why = "DISPLAY is not set";
    return false;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  // xcb_connect returns an object even on failure, so both outcomes must release it.
  xcb_disconnect(connection);
  if (!ok) why = std::string("cannot open display ") + display;
  return ok;
}

}  // namespace sentor
