#pragma once
// The daily log: one UTF-8 line per event in <install>/Log/%Y%m%d.WLOG, opened and closed per line.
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
  void SetEcho(std::function<void(std::string_view)> echo) { echo_ = std::move(echo); }

  // "%s [%s] [WATCHDOG] %s\r\n"
  static std::string ComposeLine(const std::string& timestamp, std::string_view message,
                                 bool isError);

 private:
  Clock& clock_;
  FileSystem& files_;
  std::mutex writers_;
  std::function<void(std::string_view)> echo_;
};

}  // namespace sentor
