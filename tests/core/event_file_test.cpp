// The event file: its lines byte for byte, rotation at the size limit keeping five old files,
// reading back at start with acknowledgements, and a line torn by a crash.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/event_journal.h"
#include "core/event_log.h"

namespace quartell::core {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A fixed instant with a millisecond part, so every time field written to the file is known in
// advance; the expected text of the first test shows how it comes out.
const auto kAt = std::chrono::system_clock::from_time_t(1'797'172'625) + milliseconds(42);

class EventFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test's name, so tests run in parallel or by separate
    // processes never share a file; remove_all first clears whatever an earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("quartell_events_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path File() const { return dir_ / kEventFileName; }
  static std::string Read(const fs::path& p) {
    // Binary mode, so the comparisons see each newline byte exactly as it was written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // Every event built here is a synchronisation alarm with a clock time and clock; tests change
  // the kind, severity or id where they need others.
  static Event Alarm(const std::string& text) {
    Event e;
    e.host_time = kAt;
    e.clock_time = "2026-12-13T14:37:05";
    e.clock = "ZRT701 026120012345";
    e.kind = EventKind::kSync;
    e.severity = Severity::kAlarm;
    e.text = text;
    return e;
  }

  fs::path dir_;
};

TEST_F(EventFile, LinesByteForByte) {
  EventLog log;
  log.Open(File());
  log.Add(Alarm("not synchronised"));
  Event info;
  // 42 ms plus 1958 ms gives exactly 07.000 in the expected text. This event has no clock time and
  // no clock, which are written as null and as an empty string.
  info.host_time = kAt + milliseconds(1958);
  info.kind = EventKind::kLink;
  info.severity = Severity::kInfo;
  // The quotes and the tab must come out escaped as \" and \t, so the line stays one JSON line.
  info.text = "link to \"COM1\" back\tafter 2 attempts";
  log.Add(info);
  // The acknowledgement is appended as a line of its own after the events, at kAt plus one minute;
  // the line of event 1 is not rewritten.
  log.Acknowledge(1, kAt + milliseconds(60'000));
  EXPECT_EQ(
      Read(File()),
      "{\"id\":1,\"time\":\"2026-12-13T14:37:05.042Z\",\"clock_time\":\"2026-12-13T14:37:05\","
      "\"clock\":\"ZRT701 026120012345\",\"kind\":\"sync\",\"severity\":\"alarm\","
      "\"text\":\"not synchronised\"}\n"
      "{\"id\":2,\"time\":\"2026-12-13T14:37:07.000Z\",\"clock_time\":null,\"clock\":\"\","
      "\"kind\":\"link\",\"severity\":\"info\","
      "\"text\":\"link to \\\"COM1\\\" back\\tafter 2 attempts\"}\n"
      "{\"time\":\"2026-12-13T14:38:05.042Z\",\"acknowledged\":1}\n");
}

TEST_F(EventFile, EveryKindAndSeverityReadsBackAsWritten) {
  EventLog log;
  log.Open(File());
  for (EventKind k : kAllKinds)
    for (Severity s : kAllSeverities) {
      Event e = Alarm(std::string(KindName(k)) + " " + SeverityName(s));
      e.kind = k;
      e.severity = s;
      log.Add(e);
    }
  EventLog again;
  again.Open(File());
  // Checked first, so the loop below never indexes past the shorter list.
  ASSERT_EQ(again.Events().size(), log.Events().size());
  for (size_t i = 0; i < log.Events().size(); ++i) EXPECT_EQ(again.Events()[i], log.Events()[i]);
  EXPECT_TRUE(again.Notice().empty());
}

TEST_F(EventFile, ReadBackAtStartKeepsAcknowledgementsAndContinuesTheIds) {
  {
    EventLog log;
    log.Open(File());
    log.Add(Alarm("first"));
    log.Add(Alarm("second"));
    log.Add(Alarm("third"));
    // Event 2 acknowledged leaves 1 and 3 open, hence the count of 2 both before and after reading
    // back.
    log.Acknowledge(2, kAt);
    EXPECT_EQ(log.UnacknowledgedAlarms(), 2);
  }
  EventLog log;
  log.Open(File());
  ASSERT_EQ(log.Events().size(), 3u);
  EXPECT_EQ(log.UnacknowledgedAlarms(), 2);
  EXPECT_FALSE(log.Events()[0].acknowledged);
  EXPECT_TRUE(log.Events()[1].acknowledged);
  // Ids continue from the highest id read back, not from 1.
  EXPECT_EQ(log.Add(Alarm("fourth")).id, 4u);
  EXPECT_FALSE(log.Acknowledge(2, kAt));  // once is enough
  EXPECT_TRUE(log.Acknowledge(4, kAt));
  EXPECT_EQ(log.UnacknowledgedAlarms(), 2);
}

TEST_F(EventFile, TornLastLineIsSkippedWithOneMessageAndTheNextLineStandsAlone) {
  {
    EventLog log;
    log.Open(File());
    log.Add(Alarm("before the crash"));
  }
  const std::string whole = Read(File());
  // Appends the start of a second line with no closing brace and no newline, as a write cut short
  // by a crash leaves it.
  Write(File(), whole + "{\"id\":2,\"time\":\"2026-12-13T13:57:0");
  std::vector<std::string> told;
  EventLog log;
  log.tell = [&told](const std::string& line) { told.push_back(line); };
  log.Open(File());
  ASSERT_EQ(log.Events().size(), 1u);
  EXPECT_EQ(log.Events()[0].text, "before the crash");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0],
            "events.jsonl: its last line was cut off (the program ended while writing it) and was "
            "skipped; the events before it are shown");
  // The next event starts a line of its own, and the file reads back whole again.
  log.Add(Alarm("after the crash"));
  EventLog again;
  again.Open(File());
  ASSERT_EQ(again.Events().size(), 2u);
  EXPECT_EQ(again.Events()[1].text, "after the crash");
  // The torn line counted for nothing, so id 2 is given out again.
  EXPECT_EQ(again.Events()[1].id, 2u);
}

TEST_F(EventFile, RotatesAtTheLimitKeepingFiveOldFiles) {
  // Room for three lines a file, whether their ids have one digit or two.
  const std::string two_digits = EventLine([] {
    Event e = Alarm("x");
    e.id = 10;
    return e;
  }());
  // Each line also needs its newline, hence the +1. A line with a one-digit id is one byte
  // shorter, so three such lines fit as well, and a fourth line never does.
  const uintmax_t limit = 3 * (two_digits.size() + 1);
  EventLog log;
  log.Open(File(), limit);
  // 22 events, ids 1 to 22, fill files of three: 1..3 up to 19..21, and 22 starts a new current
  // file. Only five old files are kept, so the files with 1..3 and 4..6 are gone.
  for (int i = 0; i < 3 * 7 + 1; ++i) log.Add(Alarm("x"));
  // The journal is only asked for the paths of the rotated files here.
  EventJournal j(File(), limit);
  EXPECT_EQ(Read(File()).substr(0, 8), "{\"id\":22");  // alone in a new file
  for (int n = 1; n <= EventJournal::kKeptFiles; ++n) {
    ASSERT_TRUE(fs::exists(j.Rotated(n))) << n;
    EXPECT_LE(fs::file_size(j.Rotated(n)), limit) << n;
  }
  EXPECT_FALSE(fs::exists(j.Rotated(EventJournal::kKeptFiles + 1)));
  // The newest old file holds ids 19..21; the oldest kept, 7..9 (1..6 went with the files
  // beyond the fifth).
  EXPECT_EQ(Read(j.Rotated(1)).substr(0, 8), "{\"id\":19");
  EXPECT_EQ(Read(j.Rotated(5)).substr(0, 7), "{\"id\":7");
  EventLog again;
  again.Open(File(), limit);
  // Five old files of three events plus the one in the current file make 16, ids 7 to 22, read
  // back in order across the files.
  ASSERT_EQ(again.Events().size(), 16u);
  EXPECT_EQ(again.Events().front().id, 7u);
  EXPECT_EQ(again.Events().back().id, 22u);
}

TEST_F(EventFile, AFileThatCannotBeWrittenIsToldOnceAndTheEventsStayInMemory) {
  std::vector<std::string> told;
  EventLog log;
  log.tell = [&told](const std::string& line) { told.push_back(line); };
  // The directory "missing" is never created, so every write to this path fails.
  log.Open(dir_ / "missing" / kEventFileName);
  log.Add(Alarm("one"));
  log.Add(Alarm("two"));
  EXPECT_EQ(log.Events().size(), 2u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot write"), std::string::npos);
  EXPECT_NE(told[0].find("check that the working directory is writable"), std::string::npos);
}

}  // namespace
}  // namespace quartell::core
