#include "platform/linux/X11Connection.h"

#include <cstdlib>
#include <memory>

namespace sentor {

bool X11Connection::Ensure(std::string& reason) {
  if (conn_ == nullptr || xcb_connection_has_error(conn_)) {
    Drop();
    if (!Open(reason)) return false;
  }
  // The root's structure events and the errors of requests without replies queue up inside xcb
  // until read; a runtime that never gets pinged must not make that queue grow for days.
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) std::free(event);
  return true;
}

bool X11Connection::Broken(std::string& reason) {
  if (conn_ != nullptr && !xcb_connection_has_error(conn_)) return false;
  reason = "X 디스플레이 " + display_ + " 연결 끊김";
  Drop();
  return true;
}

void X11Connection::Drop() {
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  ewmhReady_ = false;
  if (conn_ != nullptr) xcb_disconnect(conn_);
  conn_ = nullptr;
}

bool X11Connection::Open(std::string& reason) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    reason = "DISPLAY 미설정";
    return false;
  }
  display_ = display;
  int screenNumber = 0;
  conn_ = xcb_connect(display, &screenNumber);
  if (const int error = xcb_connection_has_error(conn_)) {
    reason = "X 디스플레이 " + display_ + " 연결 실패 (xcb 오류 " + std::to_string(error) + ")";
    Drop();
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    reason = "X 디스플레이 " + display_ + " 화면 없음";
    Drop();
    return false;
  }
  root_ = it.data->root;

  xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(conn_, &ewmh_);
  const auto stateCookie = xcb_intern_atom(conn_, 0, 8, "WM_STATE");
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, nullptr) != 0;
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> state(
      xcb_intern_atom_reply(conn_, stateCookie, nullptr), &std::free);
  if (!ewmhReady_ || !state) {
    reason = "X 디스플레이 " + display_ + " 응답 없음";
    Drop();
    return false;
  }
  wmState_ = state->atom;

  // A client answers _NET_WM_PING by sending the event back to the root window with the
  // substructure masks; selecting SubstructureNotify is enough to receive it. Redirection is the
  // window manager's and is never asked for.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(conn_);
  return true;
}

}  // namespace sentor
