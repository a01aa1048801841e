// Feeds arbitrary bytes to the receive engine of the link.
//
// Input layout:
//   byte 0  flags: bit 0 = gather text lines, bit 1 = the link has a session key,
//           bit 2 = wrap mode (below), bit 3 = the frame handler answers every frame
//   byte 1  poll limit (0 = 400)
//   rest    the byte stream from the clock; in wrap mode a sequence of segments, each a length
//           byte and that many bytes of inner frames, which the harness pads, encrypts under the
//           fixed key and wraps in a 0x0880 frame with correct outer checksums, so that the
//           fuzzer reaches the unwrapping without having to invent cipher text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "link/cipher.h"
#include "link/codes.h"
#include "link/terminal.h"

namespace {

using quartell::link::FrameChecksum;
using quartell::link::LinkFrame;
using quartell::link::LinkKind;
using quartell::link::Terminal;

constexpr uint8_t kKey[16] = {'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'};
constexpr uint8_t kVector[16] = {0x5A, 0x01, 0xC3, 0x7E, 0x10, 0x22, 0x9B, 0x4D,
                                 0xE8, 0x36, 0x71, 0x0F, 0xAA, 0x58, 0x02, 0xD9};

class StreamTransport : public quartell::link::Transport {
 public:
  explicit StreamTransport(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int Read(uint8_t* buf, int max) override {
    if (max < 1) return 0;
    size_t n = bytes_.size() - pos_;
    if (n > static_cast<size_t>(max)) n = static_cast<size_t>(max);
    for (size_t i = 0; i < n; ++i) buf[i] = bytes_[pos_ + i];
    pos_ += n;
    return static_cast<int>(n);
  }
  int Write(const uint8_t*, int count) override { return count; }
  bool Done() const { return pos_ == bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

void Put16(std::vector<uint8_t>& v, size_t off, uint16_t x) {
  v[off] = static_cast<uint8_t>(x);
  v[off + 1] = static_cast<uint8_t>(x >> 8);
}

std::vector<uint8_t> Wrap(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < size) {
    size_t n = data[i++];
    if (n > size - i) n = size - i;
    std::vector<uint8_t> inner(data + i, data + i + n);
    i += n;
    inner.resize((inner.size() + 15) / 16 * 16, 0);
    quartell::link::CfbEncrypt(kKey, kVector, inner);
    std::vector<uint8_t> frame(9 + 16);
    frame[0] = 0x01;
    for (size_t k = 0; k < 16; ++k) frame[9 + k] = kVector[k];
    frame.insert(frame.end(), inner.begin(), inner.end());
    const uint16_t len = static_cast<uint16_t>(16 + inner.size());
    Put16(frame, 1, quartell::link::kCodeEncrypted);
    Put16(frame, 3, len);
    Put16(frame, 5, FrameChecksum(frame.data() + 9, static_cast<int16_t>(len)));
    Put16(frame, 7, FrameChecksum(frame.data() + 1, 6));
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const int limit = data[1] == 0 ? 400 : data[1];
  const bool wrap = (flags & 4) != 0;
  std::vector<uint8_t> stream =
      wrap ? Wrap(data + 2, size - 2) : std::vector<uint8_t>(data + 2, data + size);

  auto transport = std::make_unique<StreamTransport>(std::move(stream));
  StreamTransport* wire = transport.get();
  Terminal link(LinkKind::Network, std::move(transport));
  if ((flags & 2) != 0 || wrap) link.SetSessionKey(kKey);

  unsigned sink = 0;
  link.OnFrame = [&](const LinkFrame& f, uint16_t code) {
    if (f.payload.size() != f.len || code != (f.cmd & quartell::link::kCodeMask)) std::abort();
    for (uint8_t b : f.payload) sink += b;  // touches every byte the view claims
    if ((flags & 8) != 0) link.SendWord(code, f.len);
  };
  if ((flags & 1) != 0) {
    link.OnTextLine = [&](const char* line) {
      size_t n = 0;
      while (line[n] != '\0') ++n;
      if (n > 81) std::abort();
      sink += static_cast<unsigned>(n);
    };
  }
  // Every poll takes at least one byte while any are left, so this ends.
  while (!wire->Done()) {
    const int r = link.Poll(limit);
    if (r != 0 && r != -1) std::abort();
    link.AliveTick(20);
  }
  volatile unsigned keep = sink;
  (void)keep;
  return 0;
}
