/*
 * Turns the calling thread's last Windows error into one line: the caller's words, the number and,
 * when the system has one, its message.
 */
#include "platform/win32/ErrorText.h"

#include "platform/win32/Windows.h"

#include <string_view>

#include "platform/win32/WideText.h"

namespace sentor::win32 {

std::string LastErrorText(const char* what) {
  // Taken before the string work, whose own calls could overwrite it.
  const DWORD error = ::GetLastError();
  std::string text = std::string(what) + ": error " + std::to_string(error);
  wchar_t* message = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (n > 0) {
    std::wstring_view line(message, n);
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n' || line.back() == L' '))
      line.remove_suffix(1);
    text += " (" + Narrow(line) + ")";
  }
  // The system allocated this buffer, so LocalFree must release it.
  if (message != nullptr) ::LocalFree(message);
  return text;
}

}  // namespace sentor::win32
