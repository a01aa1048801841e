// The simulator's outside: the LAN module (TCP with login and frame encryption, the UDP address
// check), the serial line (a pseudo-terminal), the per-second traffic, the faults and the log.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "clocksim/clock_model.h"
#include "clocksim/frame_reader.h"
#include "clocksim/options.h"
#include "clocksim/replay.h"

namespace quartell::clocksim {

class FdTransport;

class Simulator {
 public:
  // `out` receives the start-up lines, and the log unless the options name a log file.
  Simulator(const Options& options, std::ostream& out);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the sockets and the pseudo-terminal and prints the start-up lines. Throws
  // std::runtime_error when something cannot be opened.
  void Start();

  // Serves until `stop_fd` becomes readable (a signalfd, or a pipe in tests). Returns 0.
  int Run(int stop_fd);

  uint16_t TcpPort() const { return tcp_port_; }
  uint16_t UdpPort() const { return udp_port_; }
  const std::string& SerialDevice() const { return slave_path_; }

 private:
  struct Pending {
    double due = 0;
    Frame frame;
    bool corrupt = false;
  };
  struct Session {
    int fd = -1;
    bool serial = false;
    std::string name;
    std::unique_ptr<FdTransport> transport;
    std::optional<SendKey> send_key;  // set once logged in: what goes out is encrypted
    FrameReader reader;
    bool logged_in = false;
    double quiet_until = 0;  // no unasked traffic before this (while a password change settles)
    long rx_frames = 0;
    long tx_frames = 0;
    long tx_dropped = 0;  // frames dropped since the peer stopped taking data
    bool muted = false;
    bool closing = false;
    std::deque<Pending> pending;
    std::string line_tail;  // the last bytes heard on the serial line (a reset text may straddle)
  };

  static double Now();
  void Log(const std::string& line);
  std::pair<int, uint16_t> BindSocket(int type, uint32_t ip, uint16_t port,
                                      const std::string& what);
  void OpenTcp();
  void OpenUdp();
  void OpenPty();
  Session& AddSession(int fd, bool serial, const std::string& name);
  void Accept();
  void AnswerUdp();
  void Receive(Session& s, double now);
  void NoteResetText(Session& s, const uint8_t* data, size_t size);
  void HandleFrame(Session& s, const RxEvent& ev, double now);
  void Login(Session& s, std::span<const uint8_t> record, double now);
  // The clock's answer to a frame: simulated, or as recorded with --replay.
  void Answer(const RxEvent& ev, double now, std::vector<Frame>& replies);
  void SendClock(Session& s, const Frame& frame, double now);
  void SendLan(Session& s, const Frame& frame);
  void Write(Session& s, const Frame& frame, bool corrupt);
  bool LineSpeedMatches(const Session& s) const;
  void NoteDropped(Session& s, const std::string& what);
  void Drain(Session& s);
  void FlushDue(Session& s, double now);
  void EverySecond(double now);
  void Flood(double now);
  bool Serves(const Session& s, double now) const;
  void CloseSession(Session& s, const std::string& why);
  std::vector<uint8_t> LanIdentity() const;

  Options o_;
  std::ostream& out_;
  std::ofstream log_file_;
  std::ostream* log_ = nullptr;
  std::unique_ptr<ClockModel> model_;
  std::unique_ptr<Replay> replay_;
  std::string password_;

  int listen_fd_ = -1;
  int udp_fd_ = -1;
  int pty_slave_fd_ = -1;  // held open so that the master never sees a hang-up
  uint16_t tcp_port_ = 0;
  uint16_t udp_port_ = 0;
  uint32_t ip_ = 0;  // the listening address, most significant byte first
  std::string slave_path_;
  bool link_made_ = false;
  std::vector<std::unique_ptr<Session>> sessions_;
  int next_tcp_id_ = 1;
  std::vector<uint8_t> lan_ip_;
  double last_second_ = 0;
  double next_flood_ = 0;
  long seconds_ = 0;
};

// The session key of a password: its first 16 characters, zero-padded.
Block PasswordKey(const std::string& password);

}  // namespace quartell::clocksim
