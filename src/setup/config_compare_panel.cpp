/*
 * Compares a configuration file with what the connected clock holds now, lists the differences,
 * and sends the groups the operator ticks, then reads the clock back to report what it did not
 * keep. The constructor splits the file once and builds one check box per group. Activation starts
 * a receive, and OnReceiveEnd either compares (first receive) or reports the read-back (phase
 * ReadingBack). `phase_` gates every button and box; `restoring_` and `com0_reset_` carry the
 * restore's groups and COM0 state from RestoreSelectedClick to the read-back. The two Open
 * functions build the panel from a named file or from a file dialog.
 */
#include "setup/config_compare_panel.h"

#include <algorithm>
#include <utility>

#include "core/parameter_panel.h"
#include "link/terminal.h"
#include "setup/checked_send.h"

namespace quartell::setup {

namespace {

constexpr int kWidth = 600;
constexpr int kListTop = 52;
constexpr int kListHeight = 220;
// Check boxes wrap after four per row: six groups give rows = (6 + 3) / 4 = 2.
constexpr int kChecksPerRow = 4;
constexpr int kCheckWidth = 140;
constexpr int kCheckHeight = 21;
constexpr int kButtonWidth = 128;
constexpr int kResultHeight = 84;

constexpr const char* kReceiving = "Receiving the clock's configuration...";
constexpr const char* kNoDifferences = "no differences";

// Where a difference stands: its record and field as the windows name them.
std::string FieldText(const ConfigDifference& d) {
  // A Missing difference names a whole record and has no field, so only the record is shown.
  if (d.kind == ConfigDifference::Kind::Missing) return d.record;
  return d.record + ": " + d.field;
}

std::string ValueText(const std::optional<std::string>& v) {
  // "-" marks the side that lacks the value, e.g. the clock side of a record only the file holds.
  return v ? *v : std::string("-");
}

// A check box's caption: the record the group holds, short enough for its column ("COM1",
// "PORT 2", "time zone"); the older clocks keep both ports in one group.
std::string GroupCaption(const std::string& group, const std::string& record) {
  // The older clocks keep both ports in the single "serial" group, so its caption cannot name one
  // record.
  if (group == "serial") return "serial ports";
  // "serial port COM1" gives "COM1"; a record with neither prefix keeps its whole name.
  for (const std::string prefix : {"serial port ", "programmable output "})
    if (record.compare(0, prefix.size(), prefix) == 0) return record.substr(prefix.size());
  return record;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  // The separator goes only before the second and later names: {"timezone", "serial:1"} gives
  // "timezone, serial:1".
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

TConfigComparePanel::TConfigComparePanel(core::AppContext& ctx, std::filesystem::path file,
                                         std::vector<uint8_t> bytes)
    : ui::Form("TConfigComparePanel", kCompareTitle, kWidth, 400),
      ctx_(ctx),
      transfers_(ctx),
      file_(std::move(file)),
      bytes_(std::move(bytes)) {
  // Model 0 selects the legacy layout; the clock side is split with the same test, so both sides
  // are cut alike.
  const bool legacy = ctx_.receiver_info.model == 0;
  // Only the contents are kept; they decide the check boxes and the file side of every comparison.
  file_contents_ = SplitConfig(bytes_, legacy, ctx_.device_variant).contents;

  Add<ui::Label>("FileLabel", nullptr, ui::Rect{8, 8, 40, 16}, "File:");
  Add<ui::Label>("FileName", nullptr, ui::Rect{52, 8, kWidth - 60, 16}, file_.string());
  Add<ui::Label>("Status", nullptr, ui::Rect{8, 30, kWidth - 16, 16}, kReceiving);
  Add<ui::ListView>("Differences", nullptr, ui::Rect{8, kListTop, kWidth - 16, kListHeight},
                    std::vector<std::string>{"Group", "Field", "Value in file", "Value in clock"});

  // One check box per group of the file, in the file's order.
  std::vector<std::pair<std::string, std::string>> groups;  // group, caption
  // A group appears once even when several records share it; its caption comes from its first
  // record.
  for (const ConfigRecord& r : file_contents_.records)
    if (std::none_of(groups.begin(), groups.end(),
                     [&r](const auto& g) { return g.first == r.group; }))
      groups.emplace_back(r.group, GroupCaption(r.group, r.name));
  const int rows = static_cast<int>((groups.size() + kChecksPerRow - 1) / kChecksPerRow);
  int y = kListTop + kListHeight + 8;
  // The box's height is 24 for its caption plus 23 per row of check boxes.
  auto& box = Add<ui::GroupBox>("GroupsBox", nullptr,
                                ui::Rect{8, y, kWidth - 16, 24 + rows * (kCheckHeight + 2)},
                                "Groups to restore from the file");
  for (size_t i = 0; i < groups.size(); ++i) {
    const int col = static_cast<int>(i % kChecksPerRow);
    const int row = static_cast<int>(i / kChecksPerRow);
    std::string name = "Restore_" + groups[i].first;
    // "serial:1" becomes the control name "Restore_serial_1"; the exact group name stays in the
    // hint and in `checks_`.
    std::replace(name.begin(), name.end(), ':', '_');
    auto& check = Add<ui::CheckBox>(name, &box,
                                    ui::Rect{8 + col * kCheckWidth, 20 + row * (kCheckHeight + 2),
                                             kCheckWidth - 4, kCheckHeight},
                                    groups[i].second);
    check.SetHint(groups[i].first);
    // The boxes stay disabled until a comparison exists; SetPhase enables them.
    check.SetEnabled(false);
    checks_.emplace_back(groups[i].first, &check);
  }
  y += box.Geometry().height + 8;

  // `y` is captured by value here, so the three buttons share one row below the group box.
  const auto button = [this, y](const char* name, int index, const char* caption) -> ui::Button& {
    return Add<ui::Button>(name, nullptr,
                           ui::Rect{8 + index * (kButtonWidth + 8), y, kButtonWidth, 25}, caption);
  };
  auto& restore = button("RestoreSelected", 0, "Restore Selected");
  auto& save = button("SaveClockAs", 1, "Save Clock As...");
  auto& copy = button("CopyButton", 2, "Copy");
  auto& close = Add<ui::Button>("CloseButton", nullptr,
                                ui::Rect{kWidth - 8 - kButtonWidth, y, kButtonWidth, 25}, "Close");
  close.SetCancel(true);
  restore.on_click = [this] { RestoreSelectedClick(); };
  save.on_click = [this] { SaveClockAsClick(); };
  copy.on_click = [this] { CopyButtonClick(); };
  close.on_click = [this] { CloseButtonClick(); };
  y += 25 + 8;

  Add<ui::Label>("ResultLabel", nullptr, ui::Rect{8, y, kWidth - 16, 16},
                 "What the clock did not take:");
  y += 18;
  auto& result = Add<ui::RichText>("NotKept", nullptr, ui::Rect{8, y, kWidth - 16, kResultHeight});
  result.SetFollowsEnd(false);
  SetClientSize(kWidth, y + kResultHeight + 8);

  // SetPhase looks the buttons up by name, so it must follow their creation; Receiving keeps every
  // action disabled.
  SetPhase(Phase::Receiving);
  on_activate = [this] { OnActivate(); };
  // Closing the window stops a receive or send still running.
  on_close = [this] { transfers_.Cancel(); };
  transfers_.on_receive_end = [this] { OnReceiveEnd(); };
}

TConfigComparePanel::~TConfigComparePanel() {
  // The handler is cleared before Cancel, so a receive ended by Cancel does not reach OnReceiveEnd
  // of a panel being destroyed.
  transfers_.on_receive_end = nullptr;
  transfers_.Cancel();
}

// Linear search by group name; nullptr when the file holds no such group.
ui::CheckBox* TConfigComparePanel::GroupCheck(const std::string& group) const {
  for (const auto& [g, check] : checks_)
    if (g == group) return check;
  return nullptr;
}

// Ticked groups come out in the file's order, as `checks_` was filled.
std::vector<std::string> TConfigComparePanel::SelectedGroups() const {
  std::vector<std::string> out;
  for (const auto& [g, check] : checks_)
    if (check->Checked()) out.push_back(g);
  return out;
}

void TConfigComparePanel::SetPhase(Phase p) {
  phase_ = p;
  const bool compared = p == Phase::Compared;
  // Restore also needs at least one group to choose from.
  Get<ui::Button>("RestoreSelected").SetEnabled(compared && !checks_.empty());
  Get<ui::Button>("SaveClockAs").SetEnabled(compared);
  Get<ui::Button>("CopyButton").SetEnabled(compared);
  for (const auto& [g, check] : checks_) check->SetEnabled(compared);
}

void TConfigComparePanel::OnActivate() {
  SetHelpContext(kCompareHelpContext);
  StartReceive();
}

void TConfigComparePanel::StartReceive() {
  Get<ui::Label>("Status").SetCaption(
      phase_ == Phase::ReadingBack ? "Reading the configuration back..." : kReceiving);
  // True means the receive has started; its outcome arrives later through on_receive_end.
  if (transfers_.ReceiveConfigurationToMemory()) return;
  // Refused at once (another transfer runs, or the clock has no configuration to give), after
  // its message.
  SetPhase(Phase::ReceiveFailed);
  Get<ui::Label>("Status").SetCaption(
      "The clock's configuration could not be received; close the window and try again.");
}

void TConfigComparePanel::OnReceiveEnd() {
  // The same handler ends both the first receive and the read-back after a restore; `phase_` tells
  // them apart.
  const bool done = transfers_.LastResult() == FileTransfers::Result::Done;
  auto& status = Get<ui::Label>("Status");
  auto& result = Get<ui::RichText>("NotKept");
  if (phase_ == Phase::ReadingBack) {
    // Taking the groups out empties `restoring_`, so a later receive is not taken for another
    // read-back.
    const std::vector<std::string> sent = std::exchange(restoring_, {});
    if (!done) {
      // What the clock has now is not known: the list stays as it was compared.
      SetPhase(Phase::Compared);
      result.Append("Sent " + Joined(sent) +
                        "; the clock did not give its configuration back, so what it kept is "
                        "not known. Compare again once it answers.",
                    ui::kClDefault);
      status.SetCaption("The read-back after the restore failed; compare again.");
      return;
    }
    clock_ = transfers_.ReceivedConfiguration();
    // NotKept checks the sent groups of the file against the read-back, taking the COM0 reset into
    // account; nothing comes back when the read-back cannot be compared.
    const auto not_kept = NotKept(ctx_, bytes_, clock_, sent, com0_reset_);
    if (!not_kept) {
      result.Append("Sent " + Joined(sent) +
                        "; the configuration read back could not be compared in the clock's "
                        "layout.",
                    ui::kClDefault);
    } else if (not_kept->empty()) {
      result.Append("Sent " + Joined(sent) + "; the clock kept everything sent.", ui::kClDefault);
    } else {
      result.Append("Sent " + Joined(sent) + "; " + NotKeptSummary(not_kept->size()) + ":",
                    ui::kClDefault);
      for (const ConfigDifference& d : *not_kept) result.Append(NotKeptLine(d), ui::kClDefault);
    }
    SetPhase(Phase::Compared);
    // The list is rebuilt from the read-back, so it shows what still differs after the restore.
    ShowComparison();
    return;
  }
  if (!done) {
    SetPhase(Phase::ReceiveFailed);
    status.SetCaption(
        "The clock's configuration could not be received; close the window and try again.");
    return;
  }
  clock_ = transfers_.ReceivedConfiguration();
  SetPhase(Phase::Compared);
  ShowComparison();
  // The groups that differ are offered for the restore; the operator takes out what should stay.
  for (const auto& entry : checks_) {
    const auto& group = entry.first;
    entry.second->SetChecked(
        std::any_of(differences_.begin(), differences_.end(),
                    [&group](const ConfigDifference& d) { return d.group == group; }));
  }
}

void TConfigComparePanel::ShowComparison() {
  const bool legacy = ctx_.receiver_info.model == 0;
  const ConfigSplit theirs = SplitConfig(clock_, legacy, ctx_.device_variant);
  auto& status = Get<ui::Label>("Status");
  auto& list = Get<ui::ListView>("Differences");
  // The list is emptied so that Copy and the ticks do not rest on an earlier comparison.
  if (theirs.verdict != ConfigSplit::Verdict::Ok) {
    differences_.clear();
    list.Clear();
    status.SetCaption("The clock's configuration could not be read in its own layout.");
    return;
  }
  differences_ = CompareConfigs(file_contents_, theirs.contents);
  std::vector<ui::ListView::Item> items;
  for (const ConfigDifference& d : differences_)
    items.push_back({{d.group, FieldText(d), ValueText(d.file), ValueText(d.clock)}, -1});
  list.SetItems(std::move(items));
  const size_t n = differences_.size();
  // Zero gives "no differences", one "1 difference", seven "7 differences".
  status.SetCaption(n == 0   ? std::string(kNoDifferences)
                    : n == 1 ? std::string("1 difference")
                             : std::to_string(n) + " differences");
}

std::string TConfigComparePanel::ListText() const {
  // Clipboard text: a heading line, then one DifferenceLine per difference, or "no differences".
  std::string text = "The clock compared with " + file_.string() + ":\n";
  if (differences_.empty()) return text + kNoDifferences + "\n";
  for (const ConfigDifference& d : differences_) text += DifferenceLine(d) + "\n";
  return text;
}

void TConfigComparePanel::RestoreSelectedClick() {
  // The buttons are disabled outside Compared; the check repeats that rule for any other caller.
  if (phase_ != Phase::Compared) return;
  const std::vector<std::string> groups = SelectedGroups();
  if (groups.empty()) {
    ctx_.host.Message("No group is ticked; tick the groups to restore from the file.", "Attention",
                      ui::Buttons::Ok, ui::Icon::Warning);
    return;
  }
  const bool legacy = ctx_.receiver_info.model == 0;
  // Only a legacy clock reached over a serial connection, with the "serial" group ticked, can have
  // COM0 reset; the flag waits for NotKept at the read-back.
  const bool network = ctx_.setup.connection_mode == core::kModeNetwork;
  // The older clocks' COM0 at other settings than the PC's: Send asks to reconnect, after which
  // the enforced connection has set COM0 to its own settings.
  com0_reset_ = legacy && !network && GroupSelected(groups, "serial") &&
                PlanLegacySend(bytes_, ctx_.device_variant, false).com0_changed;
  // When the send is refused, no read-back starts and the phase stays Compared.
  if (!transfers_.SendConfigurationBytes(bytes_, groups)) {
    Get<ui::RichText>("NotKept").Append("Nothing was sent of " + Joined(groups) + ".",
                                        ui::kClDefault);
    return;
  }
  // With the link gone, no read-back is tried; `restoring_` stays unset and the phase stays
  // Compared.
  if (!link::LinkIsOpen(ctx_.Link())) {
    Get<ui::RichText>("NotKept").Append(
        "Sent " + Joined(groups) +
            "; the connection was lost during the send. Compare again once the clock answers.",
        ui::kClDefault);
    return;
  }
  // Held until OnReceiveEnd reports what the clock kept of these groups.
  restoring_ = groups;
  SetPhase(Phase::ReadingBack);
  StartReceive();
}

void TConfigComparePanel::SaveClockAsClick() {
  if (phase_ != Phase::Compared) return;
  // Saves the bytes last received, which after a read-back are the clock's configuration after the
  // restore.
  transfers_.SaveConfigurationAs(clock_, "Save Clock As");
}

void TConfigComparePanel::CopyButtonClick() {
  if (phase_ != Phase::Compared) return;
  ctx_.host.SetClipboardText(ListText());
}

// The panel is destroyed when this function returns, and its destructor cancels any transfer still
// running.
void OpenConfigCompareFile(core::AppContext& ctx, const std::string& chosen) {
  FileTransfers transfers(ctx);
  // Reads the named file; when nothing comes back, no panel is opened.
  auto file = transfers.ReadConfiguration(chosen);
  if (!file) return;
  TConfigComparePanel window(ctx, std::move(file->path), std::move(file->bytes));
  core::OpenWindow(ctx, window, nullptr);
}

void OpenConfigCompare(core::AppContext& ctx) {
  FileTransfers transfers(ctx);
  // Lets the operator pick the file in a dialog under the compare window's title.
  auto file = transfers.OpenConfiguration(kCompareTitle);
  if (!file) return;
  TConfigComparePanel window(ctx, std::move(file->path), std::move(file->bytes));
  core::OpenWindow(ctx, window, nullptr);
}

}  // namespace quartell::setup
