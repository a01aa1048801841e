// The start-up word record=FILE: every frame of the session in a pcapng file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/application.h"
#include "core_rig.h"
#include "link/terminal.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::ScriptedHost;
using test::TempDir;

// Reads every byte of the file in binary mode, so no newline translation touches the recorded
// frames.
Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// True when part appears as one unbroken run anywhere in file, which is how each expected frame is
// looked for inside the capture.
bool Holds(const Bytes& file, const Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

TEST(RecordSwitch, RecordsTheWholeSessionIntoTheFile) {
  TempDir dir;
  const fs::path file = dir.Path() / "my session.pcapng";
  ScriptedHost host;
  {
    // The word's file name is the rest of its argument, blanks included.
    Application app(host, {"commcntl", "Record=" + file.string()}, "/opt/quartell",
                    dir.Path().string());
    EXPECT_EQ(app.RecordError(), "");
    test::MemoryTransport* wire = nullptr;
    // The serial opener is swapped before Start so the link runs over an in-memory transport; the
    // Terminal owns it and wire only keeps a raw pointer for feeding.
    app.Context().open_serial = [&wire](const link::SerialSettings&) {
      auto t = std::make_unique<test::MemoryTransport>();
      wire = t.get();
      return std::make_unique<link::Terminal>(link::LinkKind::Serial, std::move(t));
    };
    app.Start();
    // Start must have opened the link through the hook, or there would be no wire to feed.
    ASSERT_NE(wire, nullptr);
    // The clock's antenna state: 01, cmd 0x020C, len 2, data_csum 0, hdr_csum 0x10, 00 00.
    wire->Feed({0x01, 0x0C, 0x02, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00});
    // Host ticks drive the program's timer; eleven are run so the fed frame is taken in before
    // Exit.
    host.Tick(11);
    app.Exit();
  }
  // No message box was shown, so recording raised no complaint.
  EXPECT_TRUE(host.messages.empty());
  // The file is read only after the application has left scope, so its recording is finished.
  const Bytes recorded = ReadAll(file);
  ASSERT_GE(recorded.size(), 4u);
  // A pcapng file begins with the section header block, whose block type is these four bytes.
  EXPECT_EQ(Bytes(recorded.begin(), recorded.begin() + 4), (Bytes{0x0A, 0x0D, 0x0D, 0x0A}));
  const std::string link = "serial COM1";
  EXPECT_TRUE(Holds(recorded, Bytes(link.begin(), link.end()))) << "the interface names the link";
  EXPECT_TRUE(Holds(recorded, {0x01, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00}))
      << "the poll burst's receiver information request";
  EXPECT_TRUE(Holds(recorded, {0x01, 0x0C, 0x02, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}))
      << "the clock's antenna state";
  EXPECT_TRUE(Holds(recorded, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}))
      << "the link release at the end";
}

TEST(RecordSwitch, AFileThatCannotBeMadeIsToldAndTheSessionGoesOn) {
  TempDir dir;
  ScriptedHost host;
  // Written in lower case here and capitalised above, so the word is matched either way.
  Application app(host, {"record=" + (dir.Path() / "missing" / "x.pcapng").string()},
                  "/opt/quartell", dir.Path().string());
  app.Context().open_serial = [](const link::SerialSettings&) {
    return std::make_unique<link::Terminal>(link::LinkKind::Serial,
                                            std::make_unique<test::MemoryTransport>());
  };
  app.Start();
  ASSERT_FALSE(host.messages.empty());
  // The complaint is the first message the host gets after Start.
  EXPECT_NE(host.messages[0].text.find("cannot record to"), std::string::npos)
      << host.messages[0].text;
  // A failed recording does not stop the link from opening.
  EXPECT_TRUE(app.Context().Link().IsOpen());
  app.Exit();
}

}  // namespace
}  // namespace quartell::core
