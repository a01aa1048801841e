// The link is read as soon as data arrives on its descriptor, not only on the 200 ms tick: the
// scripted host's Arrive() stands for the event loop seeing the descriptor readable.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core_rig.h"

namespace quartell::core {
namespace {

using test::CoreRig;

constexpr int kFd = 42;  // any number: the memory link only reports it

struct ArrivalRig : CoreRig {
  ArrivalRig() {
    AttachMemoryLink();
    wire->descriptor = kFd;
    ctx.reply_handler = [this](const link::LinkFrame& f, uint16_t code) {
      replies.push_back(code);
      sizes.push_back(f.payload.size());
    };
    StartTimer();
    host.Tick();  // the tick starts watching the link it finds
  }
  // A frame the clock sends, with `n` payload bytes.
  void FeedFrame(uint16_t code, size_t n) { Feed(code, std::vector<uint8_t>(n, 0x5A)); }

  std::vector<uint16_t> replies;
  std::vector<size_t> sizes;
};

TEST(ArrivalRead, AFrameIsHandledWhenItArrivesWithoutWaitingForTheTick) {
  ArrivalRig rig;
  ASSERT_EQ(rig.host.watched_fd, kFd);
  const uint64_t ticks = rig.host.ticks_fired;
  rig.FeedFrame(0x0007, 60);
  ASSERT_TRUE(rig.host.Arrive());
  EXPECT_EQ(rig.replies, std::vector<uint16_t>{0x0007});
  EXPECT_EQ(rig.host.ticks_fired, ticks);  // no tick was needed
}

TEST(ArrivalRead, AFrameSplitAcrossArrivalsIsHandledOnceWhole) {
  ArrivalRig rig;
  std::vector<uint8_t> frame = test::ClockFrame(0x0019, std::vector<uint8_t>(82, 1));
  rig.wire->Feed(std::span(frame).first(40));
  rig.host.Arrive();
  EXPECT_TRUE(rig.replies.empty());
  rig.wire->Feed(std::span(frame).subspan(40));
  rig.host.Arrive();
  EXPECT_EQ(rig.replies, std::vector<uint16_t>{0x0019});
  EXPECT_EQ(rig.sizes, std::vector<size_t>{82});
}

// A peer that sends much at once is read one poll buffer per arrival, so that the event loop
// (the windows, the tick) runs between the slices.
TEST(ArrivalRead, AFloodIsReadInSlicesOfOnePollBuffer) {
  ArrivalRig rig;
  for (int i = 0; i < 20; ++i) rig.FeedFrame(0x0209, 91);  // 100 bytes a frame, 2000 in all
  rig.wire->read_requests.clear();
  rig.host.Arrive();
  ASSERT_EQ(rig.wire->read_requests.size(), 1u);
  EXPECT_EQ(rig.wire->read_requests[0], link::Terminal::kPollBufferSize);
  EXPECT_EQ(rig.replies.size(), 4u);  // 400 bytes: four whole frames
  while (rig.wire->Pending() > 0) ASSERT_TRUE(rig.host.Arrive());
  EXPECT_EQ(rig.replies.size(), 20u);
}

TEST(ArrivalRead, ALinkWithoutDescriptorIsLeftToTheTick) {
  CoreRig rig;
  rig.AttachMemoryLink();  // reports no descriptor
  std::vector<uint16_t> replies;
  rig.ctx.reply_handler = [&](const link::LinkFrame&, uint16_t code) { replies.push_back(code); };
  rig.StartTimer();
  rig.host.Tick();
  EXPECT_EQ(rig.host.watched_fd, -1);
  rig.Feed(0x0007, std::vector<uint8_t>(60));
  EXPECT_FALSE(rig.host.Arrive());
  EXPECT_TRUE(replies.empty());
  rig.host.Tick();
  EXPECT_EQ(replies, std::vector<uint16_t>{0x0007});
}

TEST(ArrivalRead, TheWatchFollowsTheLinkAndEndsWithIt) {
  ArrivalRig rig;
  // The link is replaced (a reconnect, a failed login): the old watch ends before its
  // descriptor closes, and the next tick watches the new link.
  auto t = std::make_unique<test::MemoryTransport>();
  t->descriptor = 77;
  test::MemoryTransport* wire = t.get();
  rig.ctx.link = std::make_unique<link::Terminal>(link::LinkKind::Network, std::move(t));
  EXPECT_EQ(rig.host.watched_fd, -1);
  rig.host.Tick();
  EXPECT_EQ(rig.host.watched_fd, 77);

  rig.ctx.InstallIdleLink();
  EXPECT_EQ(rig.host.watched_fd, -1);
  rig.host.Tick();
  EXPECT_EQ(rig.host.watched_fd, -1);  // the idle link has nothing to watch
  (void)wire;
}

TEST(ArrivalRead, NothingIsReadWhileALinkIsBeingMadeTheTickRenewsTheWatch) {
  ArrivalRig rig;
  rig.ctx.poll.link_busy = true;
  rig.FeedFrame(0x0007, 60);
  rig.host.Arrive();
  EXPECT_TRUE(rig.replies.empty());
  EXPECT_EQ(rig.host.watched_fd, -1);  // not called again and again for the unread data
  rig.ctx.poll.link_busy = false;
  rig.host.Tick();  // reads what waited, and watches again
  EXPECT_EQ(rig.replies, std::vector<uint16_t>{0x0007});
  EXPECT_EQ(rig.host.watched_fd, kFd);
}

// A frame handler that waits in a nested event loop (a message box, a modal wait) must not have
// newer bytes read before the rest of the bytes its own poll is still working through.
TEST(ArrivalRead, AnArrivalInsideAFrameHandlerKeepsTheBytesInOrder) {
  ArrivalRig rig;
  std::vector<uint16_t> order;
  rig.ctx.reply_handler = [&](const link::LinkFrame&, uint16_t code) {
    order.push_back(code);
    if (code == 0x0007) {  // the first frame: more arrives while it is handled
      rig.FeedFrame(0x0009, 10);
      rig.host.Arrive();
    }
  };
  rig.FeedFrame(0x0007, 10);
  rig.FeedFrame(0x0008, 10);
  rig.host.Arrive();
  rig.host.Tick();
  rig.host.Tick();
  EXPECT_EQ(order, (std::vector<uint16_t>{0x0007, 0x0008, 0x0009}));
}

// A socket the module closed (or a line that hung up) stays readable with nothing to read: the
// watch ends with the failure instead of calling the program again and again, and no tick
// renews it while the failed link is still in place.
TEST(ArrivalRead, AFailedTransportIsNoLongerWatched) {
  ArrivalRig rig;
  rig.FeedFrame(0x0007, 10);
  rig.wire->failed = true;  // the last frame arrived just before the peer went
  ASSERT_TRUE(rig.host.Arrive());
  EXPECT_EQ(rig.replies, std::vector<uint16_t>{0x0007});
  EXPECT_EQ(rig.host.watched_fd, -1);
  rig.host.Tick();
  EXPECT_EQ(rig.host.watched_fd, -1);
}

// The silence count of "Communication lost !" counts ticks without a frame since the tick
// before: frames read on arrival between the ticks keep the link alive.
TEST(ArrivalRead, FramesReadBetweenTicksKeepTheLinkAlive) {
  ArrivalRig rig;
  for (int i = 0; i < 40; ++i) {
    rig.FeedFrame(0x0002, 4);
    rig.host.Arrive();
    rig.host.Tick();
  }
  EXPECT_NE(rig.form.StatusMain().Text(), "Communication lost !");
  for (int i = 0; i < 25; ++i) rig.host.Tick();
  EXPECT_EQ(rig.form.StatusMain().Text(), "Communication lost !");
}

}  // namespace
}  // namespace quartell::core
