/*
 * Measures the link's receive engine on a repeating stream of plain or encrypted frames, along
 * with CFB encryption and encrypted sending, using Google Benchmark. WireFrame has a sending
 * Terminal write one frame into a Capture. Receive repeats that frame into a stream that a
 * LoopTransport serves endlessly, polls it in 400-byte steps, and counts the frames delivered
 * through OnFrame. Two transports stand in for the wire: one only reads and one only writes.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "link/cipher.h"
#include "link/terminal.h"

namespace {

using quartell::link::LinkFrame;
using quartell::link::LinkKind;
using quartell::link::Terminal;

constexpr uint8_t kKey[16] = {'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'};

// Hands out the same stream of whole frames over and over, without allocating.
class LoopTransport : public quartell::link::Transport {
 public:
  explicit LoopTransport(std::vector<uint8_t> stream) : stream_(std::move(stream)) {}
  int Read(uint8_t* buf, int max) override {
    for (int i = 0; i < max; ++i) {
      buf[i] = stream_[pos_];
      // Wrapping to zero makes Read always fill all `max` bytes. Because the stream holds whole
      // copies of one frame, the wrap always lands on a frame start.
      if (++pos_ == stream_.size()) pos_ = 0;
    }
    return max;
  }
  // Whatever the link writes back is dropped but reported as fully written, so replies cost the
  // benchmark nothing.
  int Write(const uint8_t*, int count) override { return count; }

 private:
  std::vector<uint8_t> stream_;
  size_t pos_ = 0;
};

// Collects what a link sends.
class Capture : public quartell::link::Transport {
 public:
  int Read(uint8_t*, int) override { return 0; }
  int Write(const uint8_t* buf, int count) override {
    bytes.insert(bytes.end(), buf, buf + count);
    return count;
  }
  std::vector<uint8_t> bytes;
};

// One frame as a sending link puts it on the wire, plain or encrypted.
std::vector<uint8_t> WireFrame(size_t payload, bool encrypted) {
  auto capture = std::make_unique<Capture>();
  Capture* out = capture.get();
  Terminal sender(LinkKind::Network, std::move(capture));
  if (encrypted) sender.SetSessionKey(kKey);
  std::vector<uint8_t> record(payload);
  // The payload is a byte pattern: i times 31, truncated to a byte, so i = 9 gives 279, which
  // becomes 23.
  for (size_t i = 0; i < payload; ++i) record[i] = static_cast<uint8_t>(i * 31);
  sender.SendRecord(0x0303, record);
  return out->bytes;
}

void Receive(benchmark::State& state, bool encrypted) {
  const std::vector<uint8_t> frame = WireFrame(static_cast<size_t>(state.range(0)), encrypted);
  // An empty capture means the sender wrote nothing for this payload size.
  if (frame.empty()) {
    state.SkipWithError("the record does not fit a frame");
    return;
  }
  // The stream holds whole frames until it reaches at least 8192 bytes; a 100-byte frame, for
  // example, is copied 82 times for 8200 bytes.
  std::vector<uint8_t> stream;
  while (stream.size() < 8192) stream.insert(stream.end(), frame.begin(), frame.end());
  Terminal link(LinkKind::Network, std::make_unique<LoopTransport>(stream));
  if (encrypted) link.SetSessionKey(kKey);
  uint64_t frames = 0;
  link.OnFrame = [&](const LinkFrame& f, uint16_t) {
    ++frames;
    benchmark::DoNotOptimize(f.payload.data());
  };
  for (auto _ : state) benchmark::DoNotOptimize(link.Poll(400));
  // Throughput is counted as 400 bytes per iteration, the poll limit used above.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 400);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_ReceivePlain(benchmark::State& state) {
  Receive(state, false);
}
void BM_ReceiveEncrypted(benchmark::State& state) {
  Receive(state, true);
}
BENCHMARK(BM_ReceivePlain)->Arg(24)->Arg(86)->Arg(350)->Arg(388);
BENCHMARK(BM_ReceiveEncrypted)->Arg(24)->Arg(86)->Arg(162)->Arg(376);

void BM_Cfb128Encrypt(benchmark::State& state) {
  const quartell::link::Aes128 cipher(kKey);
  const uint8_t vector[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    // The data is encrypted in place, so each pass encrypts the previous pass's output.
    quartell::link::CfbEncrypt(cipher, vector, data);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Cfb128Encrypt)->Arg(16)->Arg(400)->Arg(4096);

void BM_SendEncrypted(benchmark::State& state) {
  // Only the send path is timed here; this transport discards everything the link writes.
  Terminal link(LinkKind::Network, std::make_unique<LoopTransport>(std::vector<uint8_t>{0}));
  link.SetSessionKey(kKey);
  const std::vector<uint8_t> record(static_cast<size_t>(state.range(0)), 0x33);
  for (auto _ : state) link.SendRecord(0x0100, record);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SendEncrypted)->Arg(0)->Arg(162);

}  // namespace

BENCHMARK_MAIN();
