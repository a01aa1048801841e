// The window-less host: its loop reads a watched descriptor as soon as it is readable, keeps the
// timer's ticks coming, and runs modal windows until they are closed.
#include "ui/poll_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ui/form.h"

namespace quartell::ui {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
};

class TestHost : public PollHost {
 public:
  Answer Message(const std::string&, const std::string&, Buttons b, Icon) override {
    return UnattendedAnswer(b);
  }
  std::optional<std::string> OpenFile(const FileDialogSpec&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialogSpec&) override { return std::nullopt; }
};

TEST(PollHost, AReadableDescriptorIsHandledBeforeTheNextTick) {
  TestHost host;
  Pipe p;
  int ticks = 0;
  host.StartTimer(60000, [&] { ++ticks; });  // a tick far away: only the data can wake the loop
  std::string got;
  host.WatchDescriptor(p.fd[0], [&] {
    char buf[16];
    const ssize_t n = ::read(p.fd[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  });
  ASSERT_EQ(::write(p.fd[1], "abc", 3), 3);
  host.ProcessMessages();
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(ticks, 0);

  host.WatchDescriptor(-1, {});  // no longer watched: written data stays unread
  ASSERT_EQ(::write(p.fd[1], "d", 1), 1);
  host.SetTimerInterval(1);
  host.ProcessMessages();
  EXPECT_EQ(got, "abc");
}

TEST(PollHost, TicksComeWhileNothingArrivesAndAStoppedTimerStaysQuiet) {
  TestHost host;
  int ticks = 0;
  host.StartTimer(2, [&] {
    if (++ticks == 3) host.StopTimer();
  });
  host.Run([&] { return ticks >= 3; });
  EXPECT_EQ(ticks, 3);
  host.ProcessMessages();  // waits its 200 ms without a timer and fires nothing
  EXPECT_EQ(ticks, 3);
}

TEST(PollHost, AModalWindowRunsUntilItIsClosed) {
  TestHost host;
  Form form("TTest", "Test", 100, 100);
  bool activated = false;
  form.on_activate = [&] { activated = true; };
  int ticks = 0;
  host.StartTimer(1, [&] {
    if (++ticks == 2) form.Close(ModalResult::Ok);
  });
  EXPECT_EQ(host.ShowModal(form), ModalResult::Ok);
  EXPECT_TRUE(activated);
  EXPECT_EQ(ticks, 2);
}

TEST(PollHost, QuitEndsAModalWindowWithCancel) {
  TestHost host;
  Form form("TTest", "Test", 100, 100);
  host.StartTimer(1, [&] { host.Quit(); });
  EXPECT_EQ(host.ShowModal(form), ModalResult::Cancel);
  EXPECT_TRUE(host.QuitRequested());
}

TEST(PollHost, CommandsRunWithoutAShell) {
  TestHost host;
  EXPECT_EQ(host.RunCommand({"true"}), 0);
  EXPECT_EQ(host.RunCommand({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(host.RunCommand({"no-such-program-here-at-all"}), -1);
  EXPECT_EQ(host.RunCommand({"echo a; false"}), -1);  // one program name, not a command line
  EXPECT_EQ(host.RunCommand({}), -1);
}

}  // namespace
}  // namespace quartell::ui
