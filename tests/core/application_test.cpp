/*
 * Runs the Application on a scripted host in a temporary directory, with links opened through
 * replaceable factories in its context. An ordinary start shows the main form, starts the timer,
 * opens the link and writes the setup file on exit. The connection-check switch runs without a
 * window or message boxes: it reads an address from xptchk.dat, writes its outcome to
 * xptchrslt.txt and quits. The exit code turns to 1 only when that result cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/application.h"
#include "core/setup_file.h"
#include "core_rig.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using test::ScriptedHost;
using test::TempDir;

// Reads the whole file, so the stored setup can be compared byte for byte before and after a run.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Set as open_serial, so the serial link that Start opens runs over an in-memory transport; the
// settings passed in are ignored.
std::unique_ptr<link::Terminal> MemoryLink(const link::SerialSettings&) {
  return std::make_unique<link::Terminal>(link::LinkKind::Serial,
                                          std::make_unique<test::MemoryTransport>());
}

TEST(Application, StartsShowsTheWindowAndEnds) {
  TempDir dir;
  ScriptedHost host;
  Application app(host, {"commcntl", "ALM"}, "/opt/quartell", dir.Path().string());
  app.Context().open_serial = MemoryLink;
  EXPECT_EQ(app.Context().switches, kSwCommCntl | kSwAlm);
  app.Start();
  EXPECT_EQ(host.main_form, &app.MainForm());
  EXPECT_EQ(app.MainForm().Caption(), "QUARTELL v2.28");
  EXPECT_TRUE(host.timer_running);
  EXPECT_TRUE(app.Context().Link().IsOpen());
  EXPECT_FALSE(app.Exited());

  // Eleven timer ticks are enough for the status bar to report the connection on the default port.
  host.Tick(11);
  EXPECT_EQ(app.MainForm().Get<ui::StatusBar>("StatusMain").Text(), "connected to COM1");

  app.Exit();
  EXPECT_TRUE(app.Exited());
  EXPECT_TRUE(host.quit);
  EXPECT_FALSE(host.timer_running);
  // With no stored setup, the data folder and a 154-byte setup file exist only after Exit.
  EXPECT_EQ(fs::file_size(dir.Path() / "data" / kSetupFileName), 154u);
  app.Exit();  // a second time does nothing
}

TEST(Application, ConnectionCheckWaitsForNobodyAndKeepsTheStoredSettings) {
  TempDir dir;
  fs::create_directories(dir.Path() / "data");
  SetupRecord stored = SetupRecord::Defaults();
  stored.connection_mode = kModeSerial;
  stored.serial.port_name = "COM3";
  stored.network.ip = "192.168.1.50";
  ASSERT_EQ(WriteSetup(stored, dir.Path() / "data" / kSetupFileName), 0);
  const std::vector<uint8_t> before = ReadAll(dir.Path() / "data" / kSetupFileName);
  // The address to check; the result file repeats it and appends the outcome.
  std::ofstream(dir.Path() / "data" / "xptchk.dat") << "127.0.0.1";

  ScriptedHost host;
  Application app(host, {"chkxptconn"}, "/opt/quartell", dir.Path().string());
  // Every network open fails, so the check reports a failure without touching a real network.
  app.Context().open_network = [](const link::NetworkSettings&) -> std::unique_ptr<link::Terminal> {
    throw link::Terminal::InitException("refused");
  };
  testing::internal::CaptureStderr();
  app.Start();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(app.Exited());
  EXPECT_TRUE(host.quit);
  EXPECT_EQ(host.main_form, nullptr);
  EXPECT_TRUE(host.messages.empty());  // no message box waits for a person
  EXPECT_NE(err.find(" Init Connection failed"), std::string::npos);
  std::ifstream result(dir.Path() / "data" / "xptchrslt.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), "127.0.0.1failed");
  // The stored setup is left as it was, even though the check used a different address and mode.
  EXPECT_EQ(ReadAll(dir.Path() / "data" / kSetupFileName), before);
}

TEST(Application, ConnectionCheckWithoutItsInputFile) {
  TempDir dir;
  ScriptedHost host;
  Application app(host, {"ChkXptConn"}, "/opt/quartell", dir.Path().string());
  app.Start();
  EXPECT_TRUE(app.Exited());
  EXPECT_TRUE(host.quit);
  std::ifstream result(dir.Path() / "data" / "xptchrslt.txt");
  // A missing input is reported in the result file, and the exit code is still 0.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), "xptchk.dat missing");
  EXPECT_EQ(app.ExitCode(), 0);
}

TEST(Application, ConnectionCheckWhoseResultCannotBeWrittenEndsNonZero) {
  TempDir dir;
  // A folder where the result file should be: the file cannot be written.
  fs::create_directories(dir.Path() / "data" / "xptchrslt.txt");
  ScriptedHost host;
  Application app(host, {"chkxptconn"}, "/opt/quartell", dir.Path().string());
  testing::internal::CaptureStderr();
  app.Start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.Exited());
  EXPECT_TRUE(host.quit);
  // Only a result that cannot be written makes the exit code 1, and stderr names the file.
  EXPECT_EQ(app.ExitCode(), 1);
  EXPECT_NE(err.find("xptchrslt.txt"), std::string::npos) << err;
}

TEST(Application, OrdinaryRunEndsWithZero) {
  TempDir dir;
  ScriptedHost host;
  Application app(host, {}, "/opt/quartell", dir.Path().string());
  app.Context().open_serial = MemoryLink;
  app.Start();
  app.Exit();
  EXPECT_EQ(app.ExitCode(), 0);
}

}  // namespace
}  // namespace quartell::core
