// The link object: one transport, the frame assembler, the transmit area and the encryption state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "link/cipher.h"
#include "link/settings.h"
#include "link/transport.h"

namespace quartell::link {

enum class LinkKind { Idle = 0, Serial = 1, Network = 2 };

// A received frame, valid only during the callback: the next bytes overwrite its buffer.
struct LinkFrame {
  uint16_t cmd = 0;  // with its flag bits; the command code is cmd & 0x0FFF
  uint16_t len = 0;
  uint16_t data_csum = 0;
  uint16_t hdr_csum = 0;
  std::span<const uint8_t> payload;  // len bytes
};

using FrameHandler = std::function<void(const LinkFrame& frame, uint16_t code)>;

// Sees every frame the link sends or receives in the clear: its 8-byte header and payload,
// without the start byte (a recording of the session).
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void Frame(bool sent, std::span<const uint8_t> frame) = 0;
  // At every poll of the link, whether bytes came or not.
  virtual void Idle() {}
};
using TextLineHandler = std::function<void(const char* line)>;

class Terminal {
 public:
  struct InitException : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  static constexpr size_t kTxAreaSize = 420;    // outer header 8, vector 16, inner frame 396
  static constexpr size_t kTxInnerOffset = 24;  // where the transmit frame starts
  static constexpr size_t kRxFrameSize = 420;   // header 8 + 412 payload bytes
  static constexpr size_t kTextLineSize = 200;
  static constexpr int kPollBufferSize = 400;
  static constexpr size_t kRxMaxPayload = kRxFrameSize - 8;                       // 412
  static constexpr size_t kTxMaxPlainPayload = kTxAreaSize - kTxInnerOffset - 8;  // 388
  static constexpr size_t kTxMaxEncryptedPayload = 376;  // padded inner frame fits 396 bytes
  static constexpr uint16_t kStartByte = 0x01;

  // The idle link: no transport, never open, every send dropped.
  Terminal();
  // A link over an already opened transport (the serial and network factories and tests use it).
  Terminal(LinkKind kind, std::unique_ptr<Transport> transport);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Opens the named serial port; raises InitException when it cannot be opened.
  static std::unique_ptr<Terminal> OpenSerial(const SerialSettings& settings);
  // Connects to the LAN module; raises InitException when it cannot be reached.
  static std::unique_ptr<Terminal> OpenNetwork(const NetworkSettings& settings);
  // Applies new line settings to a serial link (the clock's port speed changed).
  void ReconfigureSerial(const SerialSettings& settings);

  bool IsOpen() const { return open_; }
  LinkKind Kind() const { return kind_; }
  Transport* GetTransport() const { return transport_.get(); }
  // The transport's descriptor to watch for arriving data; -1 for none (the idle link too).
  int Descriptor() const { return open_ && transport_ ? transport_->Descriptor() : -1; }
  // True while Poll is running (a frame handler may wait in a nested event loop meanwhile, and
  // a second Poll then would feed newer bytes to the assembler before the rest of the first's).
  bool Polling() const { return poll_alive_ != nullptr; }

  // The transmit frame: 8-byte header (cmd, len, data_csum, hdr_csum) then the payload.
  uint8_t* TxFrame() { return tx_.data() + kTxInnerOffset; }
  std::span<uint8_t> TxPayload() { return {TxFrame() + 8, kTxAreaSize - kTxInnerOffset - 8}; }
  void SetTxHeader(uint16_t cmd, uint16_t len);
  // Lays `record` into the payload, sets the header and sends it. A record longer than the
  // transmit frame holds is not sent.
  void SendRecord(uint16_t cmd, std::span<const uint8_t> record);

  void SendFrame();                              // LinkSendFrame
  void Request(uint16_t code);                   // LinkRequest
  void SendWord(uint16_t code, uint16_t value);  // LinkSendWord
  int SendText(const std::string& text);         // LinkSendText
  int Poll(int limit);                           // LinkPoll
  int AliveTick(uint32_t limit);                 // LinkAliveTick
  uint32_t Silence() const { return silence_; }

  // Switches the link to encrypted mode with a fresh random vector.
  void SetSessionKey(const uint8_t key[16]);
  bool Encrypted() const { return encrypted_; }
  const std::array<uint8_t, 16>& Vector() const { return vector_; }
  const std::array<uint8_t, 16>& Key() const { return key_; }

  FrameHandler OnFrame;
  TextLineHandler OnTextLine;
  // Who sees the frames (nobody when null); it must outlive the link or be set back to null.
  void SetObserver(FrameObserver* observer) { observer_ = observer; }
  // Called when the link is destroyed, so that whoever watches its descriptor stops in time.
  std::function<void()> OnDestroy;

 private:
  enum class Step { Consumed, FrameComplete, TextChar };
  Step ByteStep(uint8_t b);
  int Deliver();  // a complete frame is in rx_; returns -1 when unwrapping failed
  void TextChar(uint8_t ch);

  LinkKind kind_ = LinkKind::Idle;
  bool open_ = false;
  std::unique_ptr<Transport> transport_;

  std::array<uint8_t, kTxAreaSize> tx_{};
  std::array<uint8_t, kRxFrameSize> rx_{};
  uint32_t wanted_ = 0;
  uint32_t phase_ = 0;
  size_t write_pos_ = 0;
  std::array<char, kTextLineSize> text_{};
  uint32_t text_len_ = 0;
  uint32_t silence_ = 0;

  bool encrypted_ = false;
  std::array<uint8_t, 16> key_{};
  std::array<uint8_t, 16> vector_{};
  Aes128 cipher_;  // the key schedule of key_

  // Points at a flag of the running Poll, which the destructor clears, so that a handler that
  // replaces the link (a failed login does) does not leave Poll working on a freed object.
  bool* poll_alive_ = nullptr;
  FrameObserver* observer_ = nullptr;
};

// The operation names the rest of the program uses.
inline void LinkSendFrame(Terminal& t) {
  t.SendFrame();
}
inline void LinkRequest(Terminal& t, uint16_t code) {
  t.Request(code);
}
inline void LinkSendWord(Terminal& t, uint16_t code, uint16_t value) {
  t.SendWord(code, value);
}
inline int LinkSendText(Terminal& t, const std::string& text) {
  return t.SendText(text);
}
inline int LinkPoll(Terminal& t, int limit) {
  return t.Poll(limit);
}
inline int LinkAliveTick(Terminal& t, uint32_t limit) {
  return t.AliveTick(limit);
}
inline bool LinkIsOpen(const Terminal& t) {
  return t.IsOpen();
}
inline void SetSessionKey(Terminal& t, const uint8_t key[16]) {
  t.SetSessionKey(key);
}

// The 16-bit sum of the bytes; a count below 1 gives 0.
uint16_t FrameChecksum(const uint8_t* bytes, int16_t count);

}  // namespace quartell::link
