#pragma once
// The worker's own connection to the X display, opened on first use and opened again after the
// server went away. It is never shared with a GUI toolkit: the toolkit's connection lives on the
// window's thread, this one on the worker's, and xcb connections are not to be used by both.
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <string>

namespace sentor {

class X11Connection {
 public:
  X11Connection() = default;
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;
  ~X11Connection() { Drop(); }

  // Connects when there is no working connection; false with the reason when no display can be
  // reached.
  bool Ensure(std::string& reason);
  // The connection broke while in use (the server went away): forgets it, gives the reason.
  bool Broken(std::string& reason);
  void Drop();

  xcb_connection_t* Get() const { return conn_; }
  xcb_window_t Root() const { return root_; }
  xcb_ewmh_connection_t& Ewmh() { return ewmh_; }
  xcb_atom_t WmState() const { return wmState_; }

 private:
  bool Open(std::string& reason);

  xcb_connection_t* conn_ = nullptr;
  bool ewmhReady_ = false;
  xcb_ewmh_connection_t ewmh_{};
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t wmState_ = XCB_NONE;
  std::string display_;
};

}  // namespace sentor
