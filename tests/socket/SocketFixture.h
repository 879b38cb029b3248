/*
 * The constructor opens the socket and hooks an echo into the log; a test then sends to `path`,
 * and DrainAll hands what arrived to `in`, which works on `sup`. Log lines and window actions
 * gather in vectors for the test to compare. The fixture starts no thread, so a datagram waits in
 * the queue until somebody drains.
 */
#pragma once
// A receiver on a real socket in a temporary folder, feeding a supervisor on the simulated
// platform.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/linux/MessageSocket.h"
#include "sentor_notify.h"
#include "tests/sim/SimPlatform.h"
#include "tests/sim/TempDir.h"
#include "watch/InboundSignals.h"

namespace sentor {

class SocketFixture : public ::testing::Test {
 protected:
  SocketFixture() {
    std::filesystem::create_directories(dir / "install" / "Log");
    sup.state.m_strInstallPath = (dir / "install").string();
    // Cuts what stands before the first " [". A line without one is kept whole, as npos + 1 wraps
    // to 0.
    sup.log.SetEcho([this](std::string_view line) {
      lines.emplace_back(line.substr(line.find(" [") + 1));
    });
    path = (dir / "sentor.sock").string();
    std::string error;
    socket = MessageSocket::Open(path, error);
    EXPECT_TRUE(socket) << error;
  }

  // Drains until nothing has arrived for `quietMs`.
  void DrainAll(int quietMs = 50) {
    pollfd p{socket->fd(), POLLIN, 0};
    // The wait starts anew after each drain; 0 takes just what is queued already.
    while (::poll(&p, 1, quietMs) > 0) {
      socket->Drain(in, [this](WindowAction a) { actions.push_back(a); });
    }
  }

  int SendBytes(const std::string& bytes) {
    return sentor_notify_send_raw(path.c_str(), bytes.data(), bytes.size());
  }

  sim::TempDir dir;
  sim::SimPlatform sim;
  // Built from `sim` and used by `in`, so the order of these members matters.
  Supervisor sup{sim.platform};
  InboundSignals in{sup};
  std::string path;
  std::unique_ptr<MessageSocket> socket;
  std::vector<std::string> lines;
  std::vector<WindowAction> actions;
};

}  // namespace sentor
