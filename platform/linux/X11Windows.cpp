#include "platform/linux/X11Windows.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/linux/WindowText.h"

namespace sentor {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// Reparenting window managers put a client inside a frame, sometimes inside a wrapper as well.
constexpr int kClientSearchDepth = 3;

std::uint64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
}

std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
  auto tree = Own(xcb_query_tree_reply(c, cookie, nullptr));
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

// The clients an EWMH window manager lists; empty without one.
std::vector<xcb_window_t> ManagedClients(X11Connection& x) {
  xcb_ewmh_connection_t* ewmh = &x.Ewmh();
  xcb_ewmh_get_windows_reply_t list;
  if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, 0), &list, nullptr))
    return {};
  std::vector<xcb_window_t> clients(list.windows, list.windows + list.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&list);
  return clients;
}

// The root's children in stacking order, each replaced by the client window (the one with
// WM_STATE) found below it under a reparenting manager. Without a manager no window carries
// WM_STATE and the root's children are the top-level windows themselves; a window withdrawn from
// a manager is back among them as well.
std::vector<xcb_window_t> TopLevelClients(X11Connection& x) {
  xcb_connection_t* c = x.Get();
  const std::vector<xcb_window_t> tops = Children(c, xcb_query_tree(c, x.Root()));
  std::vector<xcb_window_t> client(tops.size(), XCB_NONE);

  struct Probe {
    std::size_t top;
    xcb_window_t window;
  };
  std::vector<Probe> level;
  for (std::size_t i = 0; i < tops.size(); ++i) level.push_back({i, tops[i]});
  for (int depth = 0; depth < kClientSearchDepth && !level.empty(); ++depth) {
    // One batch of requests per level, one round trip for the whole level.
    std::vector<xcb_get_property_cookie_t> states;
    for (const auto& p : level)
      states.push_back(xcb_get_property(c, 0, p.window, x.WmState(), XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    std::vector<Probe> deeper;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (std::size_t i = 0; i < level.size(); ++i) {
      auto state = Own(xcb_get_property_reply(c, states[i], nullptr));
      if (client[level[i].top] != XCB_NONE) continue;
      if (state && state->type != XCB_NONE) {
        client[level[i].top] = level[i].window;
      } else if (depth + 1 < kClientSearchDepth) {
        deeper.push_back(level[i]);
        trees.push_back(xcb_query_tree(c, level[i].window));
      }
    }
    level.clear();
    for (std::size_t i = 0; i < deeper.size(); ++i)
      for (const xcb_window_t child : Children(c, trees[i]))
        if (client[deeper[i].top] == XCB_NONE) level.push_back({deeper[i].top, child});
  }
  for (std::size_t i = 0; i < tops.size(); ++i)
    if (client[i] == XCB_NONE) client[i] = tops[i];
  return client;
}

std::string HostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// EWMH: a _NET_WM_PID counts only on the machine named by WM_CLIENT_MACHINE; a client of the same
// display on another host may carry the very same number. Without the property the window is
// taken for a local one.
bool OnThisMachine(const xcb_get_property_reply_t* machine, const std::string& host) {
  if (machine == nullptr || machine->type != XCB_ATOM_STRING || machine->format != 8) return true;
  const std::string_view name(static_cast<const char*>(xcb_get_property_value(machine)),
                              static_cast<std::size_t>(xcb_get_property_value_length(machine)));
  return name == host;
}

// A ping the client sent back: EWMH has it return the event to the root, data[2] naming itself.
bool IsPingAnswer(X11Connection& x, const xcb_generic_event_t* event, std::uint32_t stamp,
                  xcb_window_t window) {
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
  return message->format == 32 && message->type == x.Ewmh().WM_PROTOCOLS &&
         message->data.data32[0] == x.Ewmh()._NET_WM_PING && message->data.data32[1] == stamp &&
         message->data.data32[2] == window;
}

}  // namespace

TopWindow X11Windows::FindTopWindow(ProcessId pid) {
  if (pid == 0) return {};
  std::string reason;
  if (!x_.Ensure(reason)) return {0, reason};
  xcb_connection_t* c = x_.Get();

  // Hidden windows count as they do for EnumWindows: the walk finds the never-mapped ones that
  // a manager does not list, the list adds clients of managers that set no WM_STATE.
  std::vector<xcb_window_t> candidates = TopLevelClients(x_);
  for (const xcb_window_t w : ManagedClients(x_))
    if (std::find(candidates.begin(), candidates.end(), w) == candidates.end())
      candidates.push_back(w);

  std::vector<xcb_get_property_cookie_t> pids, machines;
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  for (const xcb_window_t w : candidates) {
    pids.push_back(xcb_get_property(c, 0, w, x_.Ewmh()._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1));
    machines.push_back(
        xcb_get_property(c, 0, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64));
    attributes.push_back(xcb_get_window_attributes(c, w));
  }
  const std::string host = HostName();
  // Toolkits keep unmapped helpers (a client leader) beside the windows one sees: the last
  // viewable window wins, the last unmapped one only when nothing of the process is viewable.
  xcb_window_t lastViewable = XCB_NONE;
  xcb_window_t lastAny = XCB_NONE;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto property = Own(xcb_get_property_reply(c, pids[i], nullptr));
    auto machine = Own(xcb_get_property_reply(c, machines[i], nullptr));
    auto attr = Own(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
    if (!OnThisMachine(machine.get(), host)) continue;
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32 ||
        xcb_get_property_value_length(property.get()) < 4)
      continue;
    std::uint32_t owner;
    std::memcpy(&owner, xcb_get_property_value(property.get()), sizeof owner);
    if (owner != pid || !attr) continue;
    lastAny = candidates[i];
    if (attr->map_state == XCB_MAP_STATE_VIEWABLE) lastViewable = candidates[i];
  }
  if (x_.Broken(reason)) return {0, reason};
  return {lastViewable != XCB_NONE ? lastViewable : lastAny, {}};
}

Ping X11Windows::PingWindow(WindowId id, std::uint32_t timeoutMs) {
  std::string reason;
  if (!x_.Ensure(reason)) return {PingResult::CannotJudge, reason};
  xcb_connection_t* c = x_.Get();
  const auto window = static_cast<xcb_window_t>(id);

  xcb_generic_error_t* error = nullptr;
  auto protocols = Own(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, x_.Ewmh().WM_PROTOCOLS, XCB_ATOM_ATOM, 0, 64), &error));
  std::free(error);
  if (x_.Broken(reason)) return {PingResult::CannotJudge, reason};
  if (!protocols) return {PingResult::NotAnswered, {}};  // the window is gone
  bool listsPing = false;
  if (protocols->type == XCB_ATOM_ATOM && protocols->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(protocols.get()));
    const int count = xcb_get_property_value_length(protocols.get()) / 4;
    for (int i = 0; i < count; ++i) listsPing = listsPing || atoms[i] == x_.Ewmh()._NET_WM_PING;
  }
  if (!listsPing) return {PingResult::CannotJudge, "_NET_WM_PING 미지원"};

  const std::uint32_t stamp = ++pingSerial_ == 0 ? ++pingSerial_ : pingSerial_;
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window;
  ping.type = x_.Ewmh().WM_PROTOCOLS;
  ping.data.data32[0] = x_.Ewmh()._NET_WM_PING;
  ping.data.data32[1] = stamp;
  ping.data.data32[2] = window;
  // An empty event mask delivers the event to the client that created the window.
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
  xcb_flush(c);

  const std::uint64_t deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    while (auto event = Own(xcb_poll_for_event(c)))
      if (IsPingAnswer(x_, event.get(), stamp, window)) return {PingResult::Answered, {}};
    if (x_.Broken(reason)) return {PingResult::CannotJudge, reason};
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return {PingResult::NotAnswered, {}};
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(deadline - now));
  }
}

std::string X11Windows::GetWindowTitle(WindowId id) {
  std::string reason;
  if (!x_.Ensure(reason)) return {};
  xcb_connection_t* c = x_.Get();
  const auto window = static_cast<xcb_window_t>(id);
  // 255 UTF-16 units take at most 765 bytes of UTF-8; 256 words leave room.
  constexpr std::uint32_t kWords = 256;
  const auto netName = xcb_get_property(c, 0, window, x_.Ewmh()._NET_WM_NAME,
                                        x_.Ewmh().UTF8_STRING, 0, kWords);
  const auto wmName =
      xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kWords);
  auto utf8 = Own(xcb_get_property_reply(c, netName, nullptr));
  auto legacy = Own(xcb_get_property_reply(c, wmName, nullptr));
  const auto text = [](const xcb_get_property_reply_t* p) {
    return std::string_view(static_cast<const char*>(xcb_get_property_value(p)),
                            static_cast<std::size_t>(xcb_get_property_value_length(p)));
  };
  if (utf8 && utf8->type == x_.Ewmh().UTF8_STRING && utf8->format == 8 &&
      xcb_get_property_value_length(utf8.get()) > 0)
    return LimitUtf16Units(text(utf8.get()), kMaxTitleUnits);
  if (legacy && legacy->format == 8 && xcb_get_property_value_length(legacy.get()) > 0) {
    // Some toolkits store UTF-8 in WM_NAME as well; STRING (and the Latin-1 part of
    // COMPOUND_TEXT) is ISO 8859-1.
    if (legacy->type == x_.Ewmh().UTF8_STRING)
      return LimitUtf16Units(text(legacy.get()), kMaxTitleUnits);
    return LimitUtf16Units(Latin1ToUtf8(text(legacy.get())), kMaxTitleUnits);
  }
  x_.Broken(reason);
  return {};
}

}  // namespace sentor
