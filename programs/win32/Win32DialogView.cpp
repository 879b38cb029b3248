#include "programs/win32/Win32DialogView.h"

#include <commctrl.h>

#include "platform/win32/WideText.h"

namespace sentor {

using win32::Narrow;
using win32::Widen;

Win32DialogView::~Win32DialogView() {
  // Icons from LoadImageW without LR_SHARED belong to us; the big one from LoadIconW is shared.
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
}

void Win32DialogView::SetText(int id, const std::string& text) {
  ::SetWindowTextW(Item(id), Widen(text).c_str());
}

std::string Win32DialogView::GetText(int id) {
  const HWND item = Item(id);
  const int length = ::GetWindowTextLengthW(item);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int n = ::GetWindowTextW(item, text.data(), length + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return Narrow(text);
}

void Win32DialogView::SetCheck(int id, bool checked) {
  ::CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool Win32DialogView::GetCheck(int id) {
  return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) != BST_UNCHECKED;
}

void Win32DialogView::Enable(int id, bool enabled) { ::EnableWindow(Item(id), enabled); }

void Win32DialogView::ComboAddString(int id, const std::string& text) {
  const std::wstring wide = Widen(text);
  ::SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void Win32DialogView::ComboSetCurSel(int id, int index) {
  ::SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32DialogView::ComboGetCurSel(int id) {
  return static_cast<int>(::SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
}

void Win32DialogView::SetUpDownRange(int id, int lower, int upper) {
  // UDM_SETRANGE: the upper bound in the low word, the lower bound in the high word.
  ::SendMessageW(Item(id), UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
}

void Win32DialogView::SetFocus(int id) {
  // WM_NEXTDLGCTL moves the focus the dialog manager's way, default button included.
  ::SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

void Win32DialogView::ShowMessageBox(const std::string& text) {
  if (ended_) return;  // nobody is left to read it, and it would hold the closing window open
  ::MessageBoxW(dialog_, Widen(text).c_str(), Widen(kMessageBoxCaption).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

void Win32DialogView::SetIcon(int resourceId, bool big) {
  if (big) {
    if (bigIcon_ == nullptr) bigIcon_ = ::LoadIconW(instance_, MAKEINTRESOURCEW(resourceId));
    ::SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    return;
  }
  // The caption and task bar draw the small icon at SM_CXSMICON; scaling the 48-pixel image
  // once here looks better than letting every draw shrink it.
  if (smallIcon_ == nullptr) {
    smallIcon_ = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(resourceId),
                                                 IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));
  }
  ::SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

void Win32DialogView::StartTimer(int timerId, std::uint32_t periodMs) {
  ::SetTimer(dialog_, static_cast<UINT_PTR>(timerId), periodMs, nullptr);
}

void Win32DialogView::PostClose() { ::PostMessageW(dialog_, WM_CLOSE, 0, 0); }

void Win32DialogView::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  // A close request can come while a message box is open (the box's own loop delivers it). The
  // box goes with the window; left open, it would hold Sentor half-closed, supervision stopped
  // and the installation still locked, until someone pressed OK.
  if (dialog_ == nullptr) return;
  // So does any other loop of the window's thread: a menu (the system menu opened with
  // Alt+Space) ends when it is cancelled, a move or size loop when the capture is taken from it;
  // Wine's move and size loop ends only on the button's release, Return or Escape, so an Escape
  // cancels the move as the operator's would. The loop is asked for first, since the cancel
  // takes the capture and with it the sign of the loop.
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (::GetGUIThreadInfo(::GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMOVESIZE) != 0) {
    ::PostMessageW(dialog_, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  ::EndMenu();
  ::SendMessageW(dialog_, WM_CANCELMODE, 0, 0);
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM owner) {
        if (::GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner)) ::EndDialog(window, IDOK);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(dialog_));
}

}  // namespace sentor
