#include "programs/linux/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sentor {
namespace {

// The folder of the running program, with its trailing slash, or empty.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  std::string folder(path, static_cast<size_t>(n));
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

RunWindowFunction LoadWindowModule(std::string& why) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    why = std::string("cannot read /proc/self/exe: ") + std::strerror(errno);
    return nullptr;
  }
  // Only the module beside the program, never one found through a search path.
  const std::string path = folder + kWindowModuleName;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = ::dlerror();
    why = error != nullptr ? error : path + ": cannot be loaded";
    return nullptr;
  }
  // The module stays loaded until the process ends: the toolkit does not unload cleanly.
  auto run = reinterpret_cast<RunWindowFunction>(::dlsym(module, kRunWindowSymbol));
  if (run == nullptr) why = path + ": no " + kRunWindowSymbol;
  return run;
}

}  // namespace sentor
