#pragma once
#include <string>

namespace sentor::win32 {

// "what: error 2 (The system cannot find the file specified.)", from GetLastError.
std::string LastErrorText(const char* what);

}  // namespace sentor::win32
