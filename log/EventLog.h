#pragma once
// The daily log: one UTF-8 line per event in <install>/Log/%Y%m%d.WLOG, opened and closed per line.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace sentor {

class EventLog {
 public:
  EventLog(Clock& clock, FileSystem& files) : clock_(clock), files_(files) {}

  // Appends one line; false when the day's file could not be opened (the line is lost).
  // Sentor's own threads are serialised here, so they never make each other's open fail;
  // a writer outside Sentor that holds the file still does.
  bool Append(const std::string& installPath, std::string_view message, bool isError);

  // Every composed line (without its CR LF) also goes here, written or not; set before threads run.
  using Echo = std::function<void(std::string_view line, bool isError)>;
  void SetEcho(Echo echo) { echo_ = std::move(echo); }
  void SetEcho(std::function<void(std::string_view)> echo) {
    echo_ = [echo = std::move(echo)](std::string_view line, bool) { echo(line); };
  }

  // The day's file stopped taking lines (`begins`), or takes them again after `lost` lines were
  // lost. Called once per change, on the writing thread right after the failed or successful
  // append, so the platform's error of a failed one is still current. Set before threads run.
  struct Fault {
    bool begins;
    const std::string& path;
    std::uint64_t lost;
  };
  void SetFaultNote(std::function<void(const Fault&)> note) { faultNote_ = std::move(note); }

  // "%s [%s] [WATCHDOG] %s\r\n"
  static std::string ComposeLine(const std::string& timestamp, std::string_view message,
                                 bool isError);

 private:
  Clock& clock_;
  FileSystem& files_;
  std::mutex writers_;
  Echo echo_;
  std::function<void(const Fault&)> faultNote_;
  bool failing_ = false;  // guarded by writers_
  std::uint64_t lost_ = 0;
};

}  // namespace sentor
