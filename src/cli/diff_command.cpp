/*
 * Compares a configuration file with the one the connected clock sends, for diff-config.
 * DiffConfigCommand waits until the session has described the clock and splits the file in that
 * clock's layout. It then receives the clock's configuration into memory through FileTransfers,
 * splits that too, and passes both contents to CompareConfigs. Each difference is printed as a
 * text line or, with --json, as an Object inside one JSON array. Refuse turns the file's split
 * verdict into a message and kRefused.
 */
#include "cli/diff_command.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/text_out.h"
#include "setup/config_compare.h"
#include "setup/durable_file.h"
#include "setup/file_transfers.h"

namespace quartell::cli {

// Help text for diff-config; the JSON keys it lists must stay in step with those Object writes.
const char* const kDiffHelpNotes =
    "Each difference is one line, named as the windows name it:\n"
    "  serial port COM1: baud rate 19200 (file) / 9600 (clock)\n"
    "Bytes no window shows are compared too and named by record and offset (byte\n"
    "N). A file from a clock of another kind (model, number of ports or outputs,\n"
    "IRIG output, serial string types) says so first, in lines of \"clock kind\".\n"
    "With --json the same comes as one line: a list of objects with group, record,\n"
    "field, file and clock (offset for bytes); group is the name send-config --only\n"
    "takes.\n"
    "\n"
    "Fields the clock may change by itself, and so may differ without anyone having\n"
    "changed them:\n"
    "  initial position: latitude, longitude and altitude, once the receiver has\n"
    "    stored the position it computed itself;\n"
    "  serial port COM0: baud rate and framing, which the enforced connection and\n"
    "    the LAN module set back to 19200 8N1;\n"
    "  serial ports and programmable outputs: the offered choices, after a\n"
    "    firmware update.\n"
    "\n"
    "Exit status 0: equal; 5: different.\n";

namespace {

// Builds one JSON object per difference. Kind is a lowercase word, and offset is added only for a
// byte difference. File or clock is null when that side has no value, so a reader can tell a
// missing value from an empty one. Record, field and values pass through Printable first.
nlohmann::json Object(const setup::ConfigDifference& d) {
  using K = setup::ConfigDifference::Kind;
  nlohmann::json j;
  switch (d.kind) {
    case K::Clock:
      j["kind"] = "clock";
      break;
    case K::Field:
      j["kind"] = "field";
      break;
    case K::Byte:
      j["kind"] = "byte";
      j["offset"] = d.offset;
      break;
    case K::Missing:
      j["kind"] = "missing";
      break;
  }
  j["group"] = d.group;
  j["record"] = Printable(d.record);
  j["field"] = Printable(d.field);
  j["file"] = d.file ? nlohmann::json(Printable(*d.file)) : nlohmann::json(nullptr);
  j["clock"] = d.clock ? nlohmann::json(Printable(*d.clock)) : nlohmann::json(nullptr);
  return j;
}

// The file's refusal, in the words a send uses for it.
int Refuse(CliHost& host, const setup::ConfigSplit& split, size_t size) {
  using V = setup::ConfigSplit::Verdict;
  // The caller passes only non-Ok verdicts; any other than NotSuited and TooShort gets the generic
  // message.
  if (split.verdict == V::NotSuited) {
    host.Say("File is not suited for this target !");
  } else if (split.verdict == V::TooShort) {
    // 160 bytes hold the fixed text with two size_t numbers; snprintf truncates rather than
    // overrun.
    char text[160];
    std::snprintf(
        text, sizeof text,
        "This configuration file is incomplete: its records need %zu bytes, it holds %zu.",
        split.needed, size);
    host.Say(text);
  } else {
    host.Say("This is no valid configuration\n     for the present clock !");
  }
  return kRefused;
}

}  // namespace

int DiffConfigCommand(const Invocation& inv, const std::vector<uint8_t>& file, CliHost& host,
                      Session& s, std::ostream& out) {
  const std::vector<uint8_t>* bytes = &file;
  // The head of the clock's configuration is taken from its string types: one missing would
  // read as a clock of another kind.
  if (!s.WaitUntilDescribed()) {
    // A stop request counts as an interruption, not as silence from the clock.
    if (s.Stopped()) return kInterrupted;
    host.Say("the clock did not identify itself within " + std::to_string(inv.timeout_s) +
             " s; check that it is switched on and connected");
    return kNoAnswer;
  }
  core::AppContext& ctx = s.Ctx();
  // A model of zero means the clock gave no receiver information, so both sides are split in the
  // legacy layout.
  const bool legacy = ctx.receiver_info.model == 0;
  // The file is split first, so a file unfit for this clock is refused before any configuration is
  // requested.
  const setup::ConfigSplit theirs = setup::SplitConfig(*bytes, legacy, ctx.device_variant);
  if (theirs.verdict != setup::ConfigSplit::Verdict::Ok) return Refuse(host, theirs, bytes->size());

  // The clock's configuration, received as receive-config receives it, kept in memory.
  setup::FileTransfers transfers(ctx);
  // If the transfer cannot be started, the command ends with kRefused without waiting.
  if (!transfers.ReceiveConfigurationToMemory()) return kRefused;
  using R = setup::FileTransfers::Result;
  // Waits, within the invocation's timeout, until the transfer leaves Running.
  if (!s.WaitFor([&] { return transfers.LastResult() != R::Running; })) {
    if (s.Stopped()) return kInterrupted;
    host.Say("the clock did not send its configuration within " + std::to_string(inv.timeout_s) +
             " s");
    return kNoAnswer;
  }
  // A failed transfer is blamed on the clock while the link stays open, and on the connection once
  // it has closed.
  if (transfers.LastResult() == R::Failed)
    return link::LinkIsOpen(ctx.Link()) ? kNoAnswer : kNoConnection;
  const setup::ConfigSplit ours =
      setup::SplitConfig(transfers.ReceivedConfiguration(), legacy, ctx.device_variant);
  // The clock's reply must split cleanly too; if it does not fit its own layout, it is reported as
  // no answer.
  if (ours.verdict != setup::ConfigSplit::Verdict::Ok) {
    host.Say("the clock's configuration could not be read in its own layout");
    return kNoAnswer;
  }

  const auto diffs = setup::CompareConfigs(theirs.contents, ours.contents);
  if (inv.Has("--json")) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& d : diffs) list.push_back(Object(d));
    // With --json the whole list goes out as one line, an empty array when nothing differs.
    out << Dump(list) << "\n";
  } else {
    for (const auto& d : diffs) out << Printable(setup::DifferenceLine(d)) << "\n";
  }
  // Flushed before returning, so a script reading the pipe has the output before the status.
  out << std::flush;
  // The status depends only on whether the list is empty.
  return diffs.empty() ? kDone : kDiffer;
}

}  // namespace quartell::cli
