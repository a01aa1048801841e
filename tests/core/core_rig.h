// A main window on a scripted host with an in-memory link, for the core's tests: frames the
// clock would send are fed in, and the codes the program sent are read back off the wire.
#pragma once

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_context.h"
#include "core/main_form.h"
#include "link/bytes.h"
#include "link/terminal.h"
#include "support/memory_transport.h"
#include "support/scripted_host.h"
#include "support/wire.h"

namespace quartell::test {

// A frame as the clock sends it (start byte, header with both checksums, payload), built by the
// tests' own frame builder.
inline std::vector<uint8_t> ClockFrame(uint16_t cmd, const std::vector<uint8_t>& payload) {
  return wire::Plain(cmd, payload);
}

// The clock's current-time record laid out by hand: channel 0xFFFF at 0, the time from 12
// (13.12.2026 10:11:`second`), status at 30.
inline std::vector<uint8_t> CurrentTimeBytes(uint16_t status, uint8_t second) {
  std::vector<uint8_t> b(32, 0);
  b[0] = 0xFF;
  b[1] = 0xFF;
  b[12] = 0xEA;  // 2026
  b[13] = 0x07;
  b[14] = 12;
  b[15] = 13;
  b[19] = 10;
  b[20] = 11;
  b[21] = second;
  b[30] = static_cast<uint8_t>(status & 0xFF);
  b[31] = static_cast<uint8_t>(status >> 8);
  return b;
}

struct SentFrame {
  uint16_t code;  // without the flag bits
  std::vector<uint8_t> payload;
  uint16_t cmd = 0;  // as sent, flag bits included
};

// The frames in a byte stream, in order, read by the tests' own parser. A frame whose checksums
// do not hold fails the test; bytes outside frames are passed over.
inline std::vector<SentFrame> ParseFrames(const std::vector<uint8_t>& bytes) {
  const wire::Parsed parsed = wire::Parse(bytes);
  for (const std::string& fault : parsed.faults) ADD_FAILURE() << "frame on the wire: " << fault;
  std::vector<SentFrame> out;
  for (const wire::Frame& f : parsed.frames) out.push_back({f.code, f.payload, f.cmd});
  return out;
}

// The first frame with `code`, or null: check it with ASSERT_NE(..., nullptr).
inline const SentFrame* FindFrame(const std::vector<SentFrame>& frames, uint16_t code) {
  for (const SentFrame& f : frames)
    if (f.code == code) return &f;
  return nullptr;
}

struct CoreRig {
  ScriptedHost host;
  core::AppContext ctx{host};
  core::TMainForm form{ctx};
  MemoryTransport* wire = nullptr;

  // Puts an in-memory link in place, with the dispatcher installed as Connect would.
  void AttachMemoryLink(link::LinkKind kind = link::LinkKind::Serial) {
    auto t = std::make_unique<MemoryTransport>();
    wire = t.get();
    ctx.link = std::make_unique<link::Terminal>(kind, std::move(t));
    ctx.link->OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
      form.ReplyDispatcher(f, code);
    };
  }
  void StartTimer() {
    host.StartTimer(core::kTimerIntervalMs, [this] { form.MyTimerHandler(); });
  }
  void Feed(uint16_t cmd, const std::vector<uint8_t>& payload) {
    wire->Feed(ClockFrame(cmd, payload));
  }
  // The frames sent since the last call.
  std::vector<SentFrame> TakeSent() {
    std::vector<SentFrame> sent = ParseFrames(wire->written);
    wire->ClearWritten();
    return sent;
  }
  // The codes sent since the last call.
  std::vector<uint16_t> TakeSentCodes() {
    std::vector<uint16_t> codes;
    for (const SentFrame& f : TakeSent()) codes.push_back(f.code);
    return codes;
  }
};

// Hands a window a reply of the clock as the dispatcher would: `code` with `payload`.
template <class Window>
void ReplyTo(Window& window, uint16_t code, const std::vector<uint8_t>& payload) {
  link::LinkFrame frame;
  frame.cmd = code;
  frame.len = static_cast<uint16_t>(payload.size());
  frame.payload = payload;
  window.OnReply(frame, code);
}

// A fresh directory under the build tree, and back to the old current directory afterwards.
class TempDir {
 public:
  // One per test: the directory is named after the running test.
  TempDir() {
    namespace fs = std::filesystem;
    old_cwd_ = fs::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::path(QUARTELL_BINARY_DIR) / "test-tmp" / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_cwd_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path old_cwd_;
  std::filesystem::path path_;
};

}  // namespace quartell::test
