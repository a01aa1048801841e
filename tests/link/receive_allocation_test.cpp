// The receive engine runs in every 200 ms tick and must not allocate; this program counts every
// allocation made while polls run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "link/frame_builder.h"
#include "link/terminal.h"
#include "support/memory_transport.h"

namespace {
// Only this test program's allocation counter; nothing else reads or writes it.
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quartell::link {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace test::frames;

TEST(ReceiveAllocationTest, PollsAllocateNothing) {
  const uint8_t key[16] = {'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'};
  const uint8_t vector[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  auto t = std::make_unique<test::MemoryTransport>();
  test::MemoryTransport* wire = t.get();
  Terminal link(LinkKind::Network, std::move(t));
  link.SetSessionKey(key);
  long frames = 0, lines = 0;
  link.OnFrame = [&](const LinkFrame&, uint16_t) { ++frames; };
  link.OnTextLine = [&](const char*) { ++lines; };

  for (int i = 0; i < 3; ++i) {
    wire->Feed(PlainFrame(0x0303, Bytes(350, 0x11)));
    wire->Feed(EncryptedFrame(key, vector, PadTo16(InnerFrame(0x0100, Bytes(162, 0x22)))));
    const Bytes text = {'o', 'k', '\r', '\n'};
    wire->Feed(text);
  }
  wire->Feed(EncryptedFrame(key, vector, Bytes(20, 0)));  // a failing unwrap, too
  wire->read_requests.reserve(64);  // the recorder of the test transport may not allocate either

  {  // the counter is live: an allocation made here is seen
    const long a = allocations;
    auto probe = std::make_unique<std::vector<int>>(100);
    EXPECT_EQ(probe->size(), 100u);
    EXPECT_GT(allocations, a);
  }

  const long before = allocations;
  int polls = 0;
  while (wire->Pending() > 0 && polls < 64) {
    LinkPoll(link, 400);
    ++polls;
  }
  const long during = allocations - before;
  EXPECT_EQ(during, 0);
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(lines, 3);
}

}  // namespace
}  // namespace quartell::link
