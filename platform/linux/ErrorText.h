#pragma once
#include <string>

namespace sentor {

// "what: ENAME (description)", the system's own name for the error and its English text.
std::string ErrorText(const char* what, int error);

}  // namespace sentor
