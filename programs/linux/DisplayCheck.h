#pragma once
// Whether an X display answers, tried before the window toolkit is loaded: the toolkit ends the
// process when its platform cannot connect.
#include <string>

namespace sentor {

// True when a platform plugin was named (QT_QPA_PLATFORM) or the X display answers; otherwise
// `why` says what is missing.
bool WindowDisplayPossible(std::string& why);

}  // namespace sentor
