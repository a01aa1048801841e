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

namespace quartell::test {

// Start byte, header with both checksums, payload.
inline std::vector<uint8_t> ClockFrame(uint16_t cmd, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(9 + payload.size(), 0);
  f[0] = 0x01;
  std::span<uint8_t> h(f.data() + 1, 8);
  link::PutU16(h, 0, cmd);
  link::PutU16(h, 2, static_cast<uint16_t>(payload.size()));
  uint32_t sum = 0;
  for (uint8_t b : payload) sum += b;
  link::PutU16(h, 4, static_cast<uint16_t>(sum));
  link::PutU16(h, 6, link::FrameChecksum(h.data(), 6));
  std::copy(payload.begin(), payload.end(), f.begin() + 9);
  return f;
}

struct SentFrame {
  uint16_t code;
  std::vector<uint8_t> payload;
};

// The plain frames in a byte stream, in order.
inline std::vector<SentFrame> ParseFrames(const std::vector<uint8_t>& bytes) {
  std::vector<SentFrame> out;
  size_t i = 0;
  while (i + 9 <= bytes.size()) {
    if (bytes[i] != 0x01) {
      ++i;
      continue;
    }
    std::span<const uint8_t> h(bytes.data() + i + 1, 8);
    const uint16_t len = link::GetU16(h, 2);
    if (i + 9 + len > bytes.size()) break;
    out.push_back({static_cast<uint16_t>(link::GetU16(h, 0) & 0x0FFF),
                   std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(i + 9),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(i + 9 + len))});
    i += 9 + len;
  }
  return out;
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
  // The codes sent since the last call.
  std::vector<uint16_t> TakeSentCodes() {
    std::vector<uint16_t> codes;
    for (const SentFrame& f : ParseFrames(wire->written)) codes.push_back(f.code);
    wire->ClearWritten();
    return codes;
  }
};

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
