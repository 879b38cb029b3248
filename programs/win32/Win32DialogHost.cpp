#include "programs/win32/Win32DialogHost.h"

#include <commctrl.h>

#include <mutex>
#include <string>

#include "programs/win32/StatusReplier.h"
#include "programs/win32/VersionMenu.h"
#include "programs/win32/Win32DialogView.h"
#include "ui/resource.h"
#include "watch/InboundSignals.h"
#include "watch/MessageWire.h"

namespace sentor {
namespace {

struct Host {
  Host(HINSTANCE instance, CSentorDlg& d) : dlg(d), signals(d.supervisor()), view(instance) {}
  CSentorDlg& dlg;
  InboundSignals signals;
  Win32DialogView view;
  StatusReplier replier{[this] { signals.OnReplyDropped(); }};
};

// The host of the dialog running on this thread, for the message filter hook.
thread_local Host* t_host = nullptr;

void Apply(Host& host, WindowAction action) {
  switch (action) {
    case WindowAction::Close:
      host.dlg.CloseRequested();
      ::PostMessageW(host.view.dialog(), WM_CLOSE, 0, 0);
      break;
    case WindowAction::ShowProjectPath: {
      std::string path;
      {
        std::lock_guard hold(host.dlg.state().m_csState);
        path = host.dlg.state().m_strProjectPath;
      }
      host.view.SetText(IDC_PROJECT_PATH, path);
      break;
    }
    case WindowAction::ReportStatus:
    case WindowAction::ReportStatusJson:  // asked and answered as WM_WATCHDOG_STATUS below
    case WindowAction::None:
      break;
  }
}

// A status request: wParam is the asker's window, which gets the reply as WM_COPYDATA with
// dwData WM_WATCHDOG_STATUS and the UTF-8 text; lParam is the StatusFormat.
void TakeStatusRequest(Host& host, WPARAM wParam, LPARAM lParam) {
  const HWND asker = reinterpret_cast<HWND>(wParam);
  // The asker that has a reply on its way already goes first: most requests of a flood are
  // dropped without a call to the system.
  if (asker == nullptr || host.replier.Waiting(asker) || !::IsWindow(asker)) {
    host.signals.OnReplyDropped();
    return;
  }
  const WindowAction request = host.signals.OnWatchdogStatus(static_cast<std::uint64_t>(lParam));
  host.replier.Post(asker, host.view.dialog(),
                    [&host, request] { return host.dlg.StatusReport(ReportFormat(request)); });
}

// The first request of a flood takes the ones queued behind it, the window's and the thread's,
// at once: a thread's queue holds 10,000 posted messages, and requests left there would make
// the runtime's alive messages fail to post. A bounded number a turn, so that a flood that goes
// on cannot keep the window from its other messages.
void OnStatusRequest(Host& host, WPARAM wParam, LPARAM lParam) {
  TakeStatusRequest(host, wParam, lParam);
  constexpr int kTakenAtOnce = 1000;
  MSG queued{};
  for (int i = 0; i < kTakenAtOnce && ::PeekMessageW(&queued, nullptr, WM_WATCHDOG_STATUS,
                                                     WM_WATCHDOG_STATUS, PM_REMOVE | PM_NOYIELD);
       ++i) {
    TakeStatusRequest(host, queued.wParam, queued.lParam);
  }
}

// A close request whose wParam is not 0 counts until that GetTickCount64() value: the asker
// (close-installation) gives up then and reports Sentor still running, so a request that comes
// through only later, to a Sentor that was stopped or hung meanwhile, must not end it after all.
bool CloseRequestExpired(WPARAM validUntil) {
  return validUntil != 0 && ::GetTickCount64() > static_cast<ULONGLONG>(validUntil);
}

// The private messages, as window messages or as thread messages; false for any other.
bool OnWatchdogMessage(Host& host, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_WATCHDOG_CLOSE:
      if (!CloseRequestExpired(wParam)) Apply(host, host.signals.OnWatchdogClose());
      return true;
    case WM_WATCHDOG_ALIVE: Apply(host, host.signals.OnWatchdogAlive(wParam)); return true;
    case WM_WATCHDOG_WEB_ALIVE: Apply(host, host.signals.OnWatchdogWebAlive()); return true;
    case WM_WATCHDOG_STATUS: OnStatusRequest(host, wParam, lParam); return true;
    default: return false;
  }
}

bool DeliverThreadMessage(Host& host, const MSG& msg) {
  return msg.hwnd == nullptr && OnWatchdogMessage(host, msg.message, msg.wParam, msg.lParam);
}

void OnCopyData(Host& host, const COPYDATASTRUCT* data) {
  if (data == nullptr) return;
  // WM_COPYDATA delivers cbData bytes at lpData; the text is never read beyond them.
  const std::u16string_view units(
      data->lpData != nullptr ? static_cast<const char16_t*>(data->lpData) : u"",
      data->lpData != nullptr ? data->cbData / sizeof(char16_t) : 0);
  Apply(host, host.signals.OnCopyDataUtf16(data->dwData, units));
}

void PaintIconic(HWND window, HICON icon) {
  PAINTSTRUCT paint{};
  const HDC dc = ::BeginPaint(window, &paint);
  ::SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cxIcon = ::GetSystemMetrics(SM_CXICON);
  const int cyIcon = ::GetSystemMetrics(SM_CYICON);
  RECT rect{};
  ::GetClientRect(window, &rect);
  const int x = (rect.right - rect.left - cxIcon + 1) / 2;
  const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  ::DrawIcon(dc, x, y, icon);
  ::EndPaint(window, &paint);
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* host = reinterpret_cast<Host*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    host->view.Attach(window);
    ShowVersionInSystemMenu(window);
    return host->dlg.OnInitDialog() ? TRUE : FALSE;
  }
  auto* host = reinterpret_cast<Host*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (host == nullptr) return FALSE;
  switch (message) {
    case WM_PAINT:
      if (!::IsIconic(window)) return FALSE;
      PaintIconic(window, host->view.bigIcon());
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(host->view.bigIcon());
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      // IDCANCEL comes from the dialog manager (Escape, or another program); it ends the
      // dialog only through the close sequence, so the worker is never left running.
      if (LOWORD(wParam) == IDCANCEL) {
        host->dlg.OnClose();
      } else {
        host->dlg.OnCommand(LOWORD(wParam));
      }
      return TRUE;
    case WM_TIMER:
      host->dlg.OnTimer(static_cast<int>(wParam));
      return TRUE;
    case WM_COPYDATA:
      OnCopyData(*host, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return FALSE;  // the sender gets the default result
    case WM_CLOSE:
      host->dlg.OnClose();
      return TRUE;
    default:
      if (!OnWatchdogMessage(*host, message, wParam, lParam)) return FALSE;
      ::SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
      return TRUE;
  }
}

// Message boxes and menus pump messages in loops of their own, where a thread message has no
// window to go to and is dropped; those loops pass every message to the filter hook first.
LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && t_host != nullptr && DeliverThreadMessage(*t_host, *reinterpret_cast<MSG*>(lParam)))
    return TRUE;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class FilterHook {
 public:
  explicit FilterHook(Host& host)
      : hook_(::SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, ::GetCurrentThreadId())) {
    t_host = &host;
  }
  ~FilterHook() {
    t_host = nullptr;
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
  }
  FilterHook(const FilterHook&) = delete;
  FilterHook& operator=(const FilterHook&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace

int RunSentorDialog(HINSTANCE instance, CSentorDlg& dlg) {
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&classes);

  Host host(instance, dlg);
  dlg.SetView(host.view);
  FilterHook hook(host);
  const HWND window = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_SENTOR_DIALOG), nullptr,
                                           DialogProc, reinterpret_cast<LPARAM>(&host));
  if (window == nullptr) return -1;

  bool quit = false;
  WPARAM quitCode = 0;
  MSG msg{};
  while (!host.view.ended()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // WM_QUIT from elsewhere: close as the operator would, then hand the quit on.
      quit = true;
      quitCode = msg.wParam;
      dlg.OnClose();
      break;
    }
    if (DeliverThreadMessage(host, msg)) continue;
    if (dlg.PreTranslateMessage({msg.message, static_cast<std::uint32_t>(msg.wParam)})) continue;
    if (::IsDialogMessageW(window, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  ::DestroyWindow(window);
  if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
  return host.view.result();
}

}  // namespace sentor
