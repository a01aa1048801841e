// Turns SIGINT and SIGTERM into a call on the event loop, so that the program ends through its
// normal end sequence (link released, setup file written) rather than being cut off.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quartell::gui {

class SignalWatcher {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread; call it first in main(), before any other
  // thread exists, so that every thread inherits the mask and the signals wait to be read.
  static void BlockTerminationSignals();

  // Needs a Qt event loop; `on_signal` runs on it with the signal number.
  explicit SignalWatcher(std::function<void(int)> on_signal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  bool Active() const { return fd_ >= 0; }

 private:
  void Drain();
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> on_signal_;
};

}  // namespace quartell::gui
