#pragma once
// Another program's open handle on a file, held for as long as the object lives. Each OS folder
// of tests/sim has its own HeldFile.cpp.
#include <cstdint>
#include <string>

namespace sentor::sim {

class HeldFile {
 public:
  enum class Use {
    Writer,  // opened for writing, allowing others whatever the OS lets a writer allow
    Reader,  // opened for reading, as a log viewer does
  };
  HeldFile(const std::string& path, Use use);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

}  // namespace sentor::sim
