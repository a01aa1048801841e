// The command line of quartell-cli: options anywhere after the command, every refusal one line.
#include "cli/args.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quartell::cli {
namespace {

// One row of the table: the arguments, then either a fragment the refusal must contain or, with
// error nullptr, the command and operand the accepted parse must give. A command without an
// operand expects the empty string.
struct Case {
  std::vector<std::string> args;
  const char* error;  // a part of the refusal; nullptr: accepted
  const char* command;
  const char* operand;
};

// The accepted rows cover options before and after the command and values both as a separate word
// and after '='. They also cover '--' ending the options, so "--odd.alm" is taken as the operand.
// Each other row triggers one refusal.
TEST(CliArgs, AcceptsAndRefuses) {
  const Case cases[] = {
      {{"receive-config", "a.cfg", "--yes"}, nullptr, "receive-config", "a.cfg"},
      {{"receive-config", "--yes", "a.cfg"}, nullptr, "receive-config", "a.cfg"},
      {{"--net", "10.0.0.5", "status", "--json"}, nullptr, "status", ""},
      {{"status", "--timeout=3", "--net=10.0.0.5"}, nullptr, "status", ""},
      {{"send-almanac", "--", "--odd.alm"}, nullptr, "send-almanac", "--odd.alm"},
      {{"status", "--serial", "COM2", "--baud", "9600", "--framing", "8E1"}, nullptr, "status", ""},
      {{}, "no command", nullptr, nullptr},
      {{"fly"}, "unknown command fly", nullptr, nullptr},
      {{"status", "--bogus"}, "unknown option --bogus", nullptr, nullptr},
      {{"status", "--yes"}, "status does not take --yes", nullptr, nullptr},
      {{"receive-config"}, "needs one FILE", nullptr, nullptr},
      {{"receive-config", "a", "b"}, "more were given", nullptr, nullptr},
      {{"status", "extra"}, "takes no operand", nullptr, nullptr},
      {{"status", "--net", "1.2.3.4", "--serial", "COM1"}, "exclude each other", nullptr, nullptr},
      {{"send-config", "a.cfg", "--yes", "--no"}, "exclude each other", nullptr, nullptr},
      {{"status", "--serial", "COM1", "--baud", "4800"}, "9600 or 19200", nullptr, nullptr},
      {{"status", "--serial", "COM1", "--framing", "7N1"}, "8N1, 8N2 or 8E1", nullptr, nullptr},
      {{"status", "--baud", "9600"}, "go with --serial", nullptr, nullptr},
      {{"status", "--password-file", "p"}, "go with --net", nullptr, nullptr},
      {{"status", "--timeout", "0"}, "--timeout must be", nullptr, nullptr},
      {{"status", "--timeout", "5s"}, "--timeout must be", nullptr, nullptr},
      {{"status", "--net"}, "needs a value", nullptr, nullptr},
      {{"status", "--json=1"}, "takes no value", nullptr, nullptr},
      {{"status", "--json", "--json"}, "given twice", nullptr, nullptr},
      {{"status", "--net", "999.1.1.1"}, "dotted IPv4 address", nullptr, nullptr},
      {{"status", "--net", "localhost"}, "dotted IPv4 address", nullptr, nullptr},
      {{"status", "--net", "127.0.0.1:10001"}, "dotted IPv4 address", nullptr, nullptr},
      {{"status", "--net", "1.2.3"}, "dotted IPv4 address", nullptr, nullptr},
      {{"check", "--warn-sats", "x"}, "--warn-sats must be", nullptr, nullptr},
      {{"check", "--warn-sats", "2", "--crit-sats", "3"}, "not be above", nullptr, nullptr},
      {{"send-config", "a.cfg", "--only", "TimeZone,Serial:1"}, nullptr, "send-config", "a.cfg"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The joined arguments go into the trace, so a failure names the row it came from.
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ParseResult r = Parse(c.args);
    if (c.error) {
      EXPECT_FALSE(r.invocation);
      // A refusal must contain the row's fragment and must have no newline anywhere in the
      // message.
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      EXPECT_EQ(r.error.find('\n'), std::string::npos);
    } else {
      // ASSERT rather than EXPECT, because the lines after it dereference the invocation; the
      // refusal text is printed if there is none.
      ASSERT_TRUE(r.invocation) << r.error;
      EXPECT_EQ(r.invocation->command, c.command);
      EXPECT_EQ(r.invocation->operand, c.operand);
    }
  }
}

TEST(CliArgs, GroupNamesAreTakenInAnyCase) {
  const ParseResult r = Parse({"send-config", "a.cfg", "--only", "TimeZone,SERIAL:1"});
  ASSERT_TRUE(r.invocation);
  // The whole value is lowercased, not only the group names: "TimeZone,SERIAL:1" comes back as
  // "timezone,serial:1".
  EXPECT_EQ(r.invocation->Value("--only"), "timezone,serial:1");
}

TEST(CliArgs, ConnectionValuesAndDefaults) {
  const ParseResult d = Parse({"status", "--serial", "COM1"});
  ASSERT_TRUE(d.invocation);
  // With only --serial given, baud, framing and timeout fall back to 19200, 8N1 and 10 s; the
  // second parse shows each given value replacing its default.
  EXPECT_EQ(d.invocation->baud, 19200);
  EXPECT_EQ(d.invocation->framing, "8N1");
  EXPECT_EQ(d.invocation->timeout_s, 10);
  const ParseResult s = Parse(
      {"status", "--serial", "COM1", "--baud", "9600", "--framing", "8N2", "--timeout", "30"});
  ASSERT_TRUE(s.invocation);
  EXPECT_EQ(s.invocation->baud, 9600);
  EXPECT_EQ(s.invocation->framing, "8N2");
  EXPECT_EQ(s.invocation->timeout_s, 30);
}

TEST(CliArgs, HelpNamesEveryCommandAndExitStatus) {
  const ParseResult h = Parse({"--help"});
  ASSERT_TRUE(h.invocation);
  EXPECT_TRUE(h.invocation->help);
  const std::string text = ProgramHelp();
  // Every command in Commands() must be named in the program's help, and each exit status row must
  // appear verbatim, with its indent and padding.
  for (const CommandSpec& c : Commands()) EXPECT_NE(text.find(c.name), std::string::npos);
  for (const char* status :
       {"  0    done", "  1    refused", "  2    no connection", "  3    the clock",
        "  4    a local file", "  5    differs", "  6    status", "  130  interrupted"})
    EXPECT_NE(text.find(status), std::string::npos) << status;
  // Every line fits 80 columns, in the program's help and in each command's.
  std::string all = text;
  for (const CommandSpec& c : Commands()) all += CommandHelp(c);
  std::istringstream lines(all);
  // getline drops the newline, so a line of at most 79 characters is what counts here as fitting
  // 80 columns.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  // The short form -h sets help just as --help does.
  EXPECT_TRUE(Parse({"-h"}).invocation->help);
  // --help after a command parses as a help request rather than a refusal, and that command's own
  // help lists its --yes option.
  const ParseResult ch = Parse({"send-config", "--help"});
  ASSERT_TRUE(ch.invocation);
  EXPECT_TRUE(ch.invocation->help);
  EXPECT_NE(CommandHelp(*FindCommand("send-config")).find("--yes"), std::string::npos);
}

}  // namespace
}  // namespace quartell::cli
