#pragma once
// platform/win32: text crosses into Win32 as UTF-16 and comes back as UTF-8; nothing else here.
#include <string>
#include <string_view>

namespace sentor::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace sentor::win32
