#pragma once
// Value types shared by the core and every platform layer.
#include <cstdint>

namespace sentor {

using ProcessId = std::uint32_t;  // 0 = no process
using Tick = std::uint32_t;       // millisecond tick; wraps modulo 2^32
using Time64 = std::int64_t;      // seconds since 1970-01-01 00:00 UTC
using WindowId = std::uint64_t;   // 0 = no window

// Milliseconds from `earlier` to `later`, right across the wrap of the tick.
constexpr Tick TickDiff(Tick later, Tick earlier) { return later - earlier; }

}  // namespace sentor
