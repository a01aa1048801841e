#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/security_panel.h"
#include "core/setup_file.h"
#include "core_rig.h"
#include "link/codes.h"
#include "support/memory_transport.h"
#include "support/wire.h"

namespace quartell::core {
namespace {

using test::CoreRig;
using test::MemoryTransport;

constexpr const char* kPassword = "secret";

std::vector<uint8_t> Acknowledgement(const std::string& password) {
  const std::vector<uint8_t> key = test::wire::KeyOf(password);
  const uint8_t vector[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  return test::wire::Sealed(key.data(), vector, 0x4901, {});
}

// The plain frames inside the encrypted frames sent under `password`.
std::vector<test::wire::Frame> Decrypted(const std::vector<uint8_t>& written,
                                         const std::string& password) {
  const std::vector<uint8_t> key = test::wire::KeyOf(password);
  std::vector<test::wire::Frame> wrapped;
  for (const test::wire::Frame& f : test::wire::Parse(written).frames)
    if (f.code == test::wire::kEncrypted) wrapped.push_back(f);
  std::vector<std::string> faults;
  auto out = test::wire::Unseal(wrapped, key.data(), &faults);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  return out;
}

// Keeps what was written where the test can read it after the link (and this transport) is gone.
class KeptTransport : public MemoryTransport {
 public:
  explicit KeptTransport(std::vector<uint8_t>& kept) : kept_(kept) {}
  int Write(const uint8_t* buf, int count) override {
    kept_.insert(kept_.end(), buf, buf + count);
    return MemoryTransport::Write(buf, count);
  }

 private:
  std::vector<uint8_t>& kept_;
};

// A main window logged in to the module at 192.168.1.20 over an in-memory link; the module
// "reboots" by staying silent. Every later connect is recorded; the module is unreachable until
// `reachable` is set, and then acknowledges `module_password`.
struct ReconnectRig : CoreRig {
  std::vector<uint64_t> attempts;  // the tick of every connect
  std::vector<MemoryTransport*> links;
  bool reachable = false;
  std::string module_password = kPassword;
  std::vector<uint8_t> old_written;  // what went over the link that was lost

  ReconnectRig() {
    ctx.setup.connection_mode = kModeNetwork;
    ctx.setup.network.ip = "192.168.1.20";
    ctx.setup.network.flags = 0;
    ctx.session_password = kPassword;
    ctx.open_network = [this](const link::NetworkSettings&) -> std::unique_ptr<link::Terminal> {
      attempts.push_back(host.ticks_fired);
      if (!reachable) throw std::runtime_error("unreachable");
      auto t = std::make_unique<MemoryTransport>();
      t->Feed(Acknowledgement(module_password));
      links.push_back(t.get());
      return std::make_unique<link::Terminal>(link::LinkKind::Network, std::move(t));
    };
    ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Network,
                                                std::make_unique<KeptTransport>(old_written));
    ctx.link->OnFrame = [this](const link::LinkFrame& f, uint16_t code) {
      form.ReplyDispatcher(f, code);
    };
    ctx.poll.exchange_pending = false;
    StartTimer();
    host.Tick();
  }
  std::string Status() { return form.StatusMain().Text(); }
};

TEST(Reconnect, PausesGrowToThirtySeconds) {
  ReconnectRig rig;
  rig.host.Tick(1200);
  ASSERT_GE(rig.attempts.size(), 8u);
  // Ticks of 200 ms: 1, 2, 4, 8, 16 s, then 30 s for good.
  const std::vector<uint64_t> pauses = {10, 20, 40, 80, 150, 150, 150};
  for (size_t i = 0; i < pauses.size(); ++i)
    EXPECT_EQ(rig.attempts[i + 1] - rig.attempts[i], pauses[i]) << "after attempt " << i + 1;
  EXPECT_TRUE(rig.host.messages.empty());
}

TEST(Reconnect, StatusBarCountsDownToTheNextAttempt) {
  ReconnectRig rig;
  while (rig.attempts.size() < 3) rig.host.Tick();
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 8 s (attempt 4)");
  rig.host.Tick(5);
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 7 s (attempt 4)");
  rig.host.Tick(34);
  EXPECT_EQ(rig.Status(), "reconnecting to 192.168.1.20 in 1 s (attempt 4)");
}

TEST(Reconnect, FramesAreThoseOfAConnect) {
  ReconnectRig rig;
  rig.reachable = true;
  while (rig.attempts.empty()) rig.host.Tick();
  // The old link still took bytes: its last frame is the release.
  auto old_frames = test::ParseFrames(rig.old_written);
  ASSERT_FALSE(old_frames.empty());
  EXPECT_EQ(old_frames.back().code, link::kCodeLinkRelease);

  ASSERT_EQ(rig.links.size(), 1u);
  // Long enough for one burst, short of the silence limit of the new link.
  rig.host.Tick(12);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  const auto frames = Decrypted(rig.links[0]->written, kPassword);
  ASSERT_GE(frames.size(), 2u);
  // The login record: no change, the session's password in the current field.
  EXPECT_EQ(frames[0].code, link::kCodePassword);
  ASSERT_EQ(frames[0].payload.size(), 102u);
  EXPECT_EQ(std::vector<uint8_t>(frames[0].payload.begin(), frames[0].payload.begin() + 4),
            (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::string(frames[0].payload.begin() + 38, frames[0].payload.begin() + 44), kPassword);
  EXPECT_EQ(frames[0].payload[44], 0);
  // Then the normal burst.
  EXPECT_EQ(frames[1].code, link::kCodePollLead);
  EXPECT_EQ(rig.attempts.size(), 1u);
  EXPECT_TRUE(rig.host.messages.empty());
}

TEST(Reconnect, RefusedPasswordStopsTheAttempts) {
  ReconnectRig rig;
  rig.reachable = true;
  rig.module_password = "changed";
  rig.host.Tick(1500);
  EXPECT_EQ(rig.host.Count("Incorrect Password, access denied !"), 1u);
  EXPECT_EQ(rig.attempts.size(), 1u);
  EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_FALSE(rig.ctx.reply_handler);
  // What a dropped link has always shown, and no count-down any more.
  EXPECT_EQ(rig.Status(), "Communication lost !");
}

struct HoldCase {
  const char* name;
  std::function<void(ReconnectRig&)> hold;
};

class ReconnectHeld : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ReconnectHeld, NoAttempt) {
  ReconnectRig rig;
  rig.reachable = true;
  GetParam().hold(rig);
  rig.host.Tick(600);
  EXPECT_TRUE(rig.attempts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconnectHeld,
    ::testing::Values(
        HoldCase{"NoReconnectSwitch", [](ReconnectRig& r) { r.ctx.switches |= kSwNoReconnect; }},
        HoldCase{"CheckMode", [](ReconnectRig& r) { r.ctx.switches |= kSwChkXptConn; }},
        HoldCase{"WindowHoldsTheReplySlot",
                 [](ReconnectRig& r) { r.ctx.reply_handler = [](auto&, uint16_t) {}; }},
        HoldCase{"ConfigTransfer",
                 [](ReconnectRig& r) { r.ctx.config_transfer = [](auto&, uint16_t) {}; }},
        HoldCase{"AlmanacTransfer",
                 [](ReconnectRig& r) { r.ctx.almanac_transfer = [](auto&, uint16_t) {}; }},
        HoldCase{"DeliberateWait", [](ReconnectRig& r) { r.ctx.poll.wait_countdown = 100000; }},
        HoldCase{"OperatorDisconnected", [](ReconnectRig& r) { r.form.Disconnect(); }},
        HoldCase{"SerialLink", [](ReconnectRig& r) { r.ctx.setup.connection_mode = kModeSerial; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartell::core
