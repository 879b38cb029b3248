#pragma once
// Where evidence of a runtime about to be ended goes, and how much of it the folder may hold.
#include <cstdint>
#include <string>

namespace sentor {

struct EvidenceSettings {
  std::string folder;           // empty: no evidence (the default)
  std::uint32_t maxFiles = 20;  // the oldest go first beyond this
  std::uint32_t maxMegabytes = 256;
  std::uint32_t seconds = 5;  // the capture's time before the kill goes ahead

  bool on() const { return !folder.empty(); }
  // A disk with less free space than the folder may hold gets no more evidence.
  std::uint64_t maxBytes() const { return std::uint64_t{maxMegabytes} << 20; }
};

}  // namespace sentor
