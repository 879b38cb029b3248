#include "tests/sim/HeldFile.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace sentor::sim {

HeldFile::HeldFile(const std::string& path, Use use) {
  // The most generous sharing either kind of opener can offer: a writer still keeps the log's
  // writer out, a reader never does.
  const DWORD access = use == Use::Writer ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const HANDLE h = ::CreateFileW(win32::Widen(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(h);
}

HeldFile::~HeldFile() {
  if (held()) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace sentor::sim
