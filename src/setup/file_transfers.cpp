/*
 * Moves clock configurations and almanacs between files and the clock over the context's link,
 * with file names and questions taken from the host's dialogs. A receive runs across many calls.
 * StartReceive puts a reply handler and a tick hook into the context and sends the first request.
 * Each reply goes through OnReply to a ConfigReceiver or AlmanacReceiver, which returns the next
 * request or says it is done. Finish or Fail then calls EndReceive, which clears every hook and
 * piece of state, and after that on_receive_end runs. A send works in one call: it reads and
 * checks the file, plans the frames, optionally keeps only the chosen groups, and writes every
 * frame in a single loop.
 */
#include "setup/file_transfers.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/setup_file.h"
#include "link/codes.h"
#include "link/terminal.h"
#include "setup/config_compare.h"

namespace quartell::setup {

namespace {

// Enough for the largest receiver-info file (255 ports and outputs) with room to spare; the
// bytes beyond a file's records are never sent.
constexpr size_t kConfigReadLimit = 64 * 1024;

// A limited send keeps the frames of the groups named. False when none is left: COM0 carries a
// network link and is not sent over it.
bool LimitToGroups(std::vector<OutFrame>& frames, const std::vector<std::string>& only) {
  // An empty list leaves the frames untouched and returns true, even when there are no frames at
  // all.
  if (only.empty()) return true;
  // Removes each frame whose FrameGroup is not among the names in `only`.
  std::erase_if(frames, [&only](const OutFrame& f) { return !GroupSelected(only, FrameGroup(f)); });
  return !frames.empty();
}

// Shown by SendChecked when the group limit leaves no frame to send.
constexpr const char* kNothingLeft =
    "COM0 carries the network connection: its settings are not sent over it.\nNothing was sent.";

// The prefix of Fail's message; Fail picks it from receiving_ before EndReceive resets that field.
std::string KindText(bool almanac) {
  return almanac ? "Almanac transfer failed: " : "Configuration transfer failed: ";
}

}  // namespace

FileTransfers::FileTransfers(core::AppContext& ctx) : ctx_(ctx) {}

FileTransfers::~FileTransfers() {
  file_.Discard();
}

void FileTransfers::Status(const std::string& text) {
  // set_status may be empty; the text is then dropped without a word.
  if (ctx_.set_status) ctx_.set_status(text);
}

bool FileTransfers::Network() const {
  return ctx_.setup.connection_mode == core::kModeNetwork;
}

// True, after a warning box, while a receive or a send is under way; every entry point returns at
// once on true.
bool FileTransfers::RefuseWhileBusy() {
  if (!Busy()) return false;
  ctx_.host.Message("A configuration or almanac transfer is already running.", "Attention",
                    ui::Buttons::Ok, ui::Icon::Warning);
  return true;
}

bool FileTransfers::ConfigSupported() {
  // A clock with a model number uses the receiver-info path; model 0 is accepted only when its
  // device variant has a legacy layout.
  if (ctx_.receiver_info.model != 0 || HasLegacyLayout(ctx_.device_variant)) return true;
  ctx_.host.Message("The configuration of this clock cannot be saved or restored.", "Error",
                    ui::Buttons::Ok, ui::Icon::Error);
  return false;
}

// Returns nothing when the dialog is cancelled, the name is empty, or the overwrite question is
// not answered Yes. An open dialog never asks. The raw chosen name is returned, and callers put
// the extension on with Named.
std::optional<std::string> FileTransfers::AskFile(bool save, const char* title, const char* filter,
                                                  const char* ext, const char* caption) {
  ui::FileDialogSpec spec;
  spec.title = title;
  spec.filter = filter;
  spec.initial_dir = ctx_.working_dir.string();
  spec.default_ext = ext;
  std::optional<std::string> chosen = save ? ctx_.host.SaveFile(spec) : ctx_.host.OpenFile(spec);
  if (!chosen || chosen->empty()) return std::nullopt;
  if (save) {
    // Asked about the file that will be replaced, which is the chosen name with its extension.
    std::error_code ec;
    // A filesystem error in ec counts as "no such file", so no question is asked.
    if (std::filesystem::exists(Named(*chosen, std::string(".") + ext), ec) &&
        ctx_.host.Message("File exists, overwrite ?", caption, ui::Buttons::YesNo,
                          ui::Icon::Question) != ui::Answer::Yes)
      return std::nullopt;
  }
  return chosen;
}

void FileTransfers::ReceiveConfigurationClick() {
  if (RefuseWhileBusy() || !ConfigSupported()) return;
  // `caption` titles the overwrite question; the send dialogs pass an empty one because they never
  // ask it.
  auto chosen = AskFile(true, "Receive Configuration", kConfigFilter, "cfg", "Read Configuration");
  if (chosen) ReceiveConfiguration(*chosen);
}

void FileTransfers::SendConfigurationClick() {
  if (RefuseWhileBusy() || !ConfigSupported()) return;
  auto chosen = AskFile(false, "Send Configuration", kConfigFilter, "cfg", "");
  if (chosen) SendConfiguration(*chosen);
}

void FileTransfers::ReceiveAlmanacClick() {
  if (RefuseWhileBusy()) return;
  auto chosen = AskFile(true, "Receive Almanac", kAlmanacFilter, "alm", "Read Almanac");
  if (chosen) ReceiveAlmanac(*chosen);
}

void FileTransfers::SendAlmanacClick() {
  if (RefuseWhileBusy()) return;
  auto chosen = AskFile(false, "Send Almanac", kAlmanacFilter, "alm", "");
  if (chosen) SendAlmanac(*chosen);
}

// Returns as soon as the first request is out; the outcome comes later through LastResult and
// on_receive_end.
bool FileTransfers::ReceiveConfiguration(const std::string& chosen) {
  if (!StartConfigReceive()) return false;
  return StartReceive(Kind::Config, Named(chosen, ".cfg"));
}

bool FileTransfers::ReceiveConfigurationToMemory() {
  if (!StartConfigReceive()) return false;
  // An empty target path makes StartReceive keep the bytes in received_ instead of a file.
  return StartReceive(Kind::Config, {});
}

// Builds the ConfigReceiver before StartReceive runs. With a model number, it is seeded with an
// encoded ConfigFileHeader and steps from receiver_info. A legacy clock gets no header and steps
// chosen by its device variant.
bool FileTransfers::StartConfigReceive() {
  if (RefuseWhileBusy() || !ConfigSupported()) return false;
  Status("Reading configuration from GPS...");
  if (ctx_.receiver_info.model != 0) {
    std::vector<uint8_t> head(ConfigFileHeader::kSize);
    ConfigFileHeader::For(ctx_.receiver_info, ctx_.string_types).Encode(head);
    config_.emplace(std::move(head), ReceiverInfoReceiveSteps(ctx_.receiver_info));
  } else {
    config_.emplace(std::vector<uint8_t>{}, LegacyReceiveSteps(ctx_.device_variant));
  }
  return true;
}

bool FileTransfers::ReceiveAlmanac(const std::string& chosen) {
  if (RefuseWhileBusy()) return false;
  Status("Reading Almanac from GPS...");
  // A fresh receiver each time, so no records remain from an earlier receive.
  almanac_.emplace();
  return StartReceive(Kind::Almanac, Named(chosen, ".alm"));
}

bool FileTransfers::StartReceive(Kind kind, const std::filesystem::path& target) {
  to_memory_ = target.empty();
  // Cleared so that ReceivedConfiguration never returns the bytes of an earlier receive.
  received_.clear();
  // When the file cannot be created, the receiver built by the caller is dropped and receiving_
  // stays None, so Busy is false and on_receive_end is not called.
  if (!to_memory_ && !file_.Create(target)) {
    config_.reset();
    almanac_.reset();
    result_ = Result::Failed;
    ctx_.host.Message("Cannot open config", "Error", ui::Buttons::Ok, ui::Icon::Error);
    return false;
  }
  receiving_ = kind;
  result_ = Result::Running;
  // OnReply and Tick compare the context's current link with this pointer to spot a replaced link.
  link_ = ctx_.link.get();
  // The baseline of the 5 s time-out; only a reply that moves the transfer on sets it again.
  last_progress_ = ctx_.host.Now();
  ctx_.poll.exchange_pending = true;
  // The handler captures `this`; EndReceive removes it together with the tick hook.
  core::ReplyHandler handler = [this](const link::LinkFrame& f, uint16_t code) {
    OnReply(f, code);
  };
  // Only the handler for this kind is installed; the other stays as it was.
  if (kind == Kind::Config)
    ctx_.config_transfer = handler;
  else
    ctx_.almanac_transfer = handler;
  ctx_.transfer_tick = [this] { Tick(); };
  // Only the first request is sent here; OnReply sends each one after it.
  Send(kind == Kind::Config ? config_->First() : almanac_->First());
  return true;
}

// An empty payload becomes a bare request for the code; otherwise a record with the code and the
// payload is written.
void FileTransfers::Send(const OutFrame& f) {
  if (f.payload.empty())
    link::LinkRequest(ctx_.Link(), f.code);
  else
    ctx_.Link().SendRecord(f.code, f.payload);
}

void FileTransfers::OnReply(const link::LinkFrame& frame, uint16_t code) {
  // Replies that arrive after the receive ended, or that come over a link other than the one it
  // started on, are dropped.
  if (receiving_ == Kind::None || ctx_.link.get() != link_) return;
  OutFrame next;
  if (receiving_ == Kind::Config) {
    // Ignored replies leave last_progress_ alone, so a stream of unrelated replies still ends in
    // the time-out.
    switch (config_->OnReply(code, frame.payload, next)) {
      case ConfigReceiver::Step::Ignored:
        return;
      case ConfigReceiver::Step::TooShort:
        Fail("a record from the clock was too short");
        return;
      case ConfigReceiver::Step::Next:
        last_progress_ = ctx_.host.Now();
        Send(next);
        return;
      case ConfigReceiver::Step::Done:
        Finish();
        return;
    }
    // Reached only if the receiver returns a step outside the four cases.
    return;
  }
  std::string status;
  // The almanac receiver fills `status` with a progress text, which is shown on each Next step.
  switch (almanac_->OnReply(code, frame.payload, next, status)) {
    case AlmanacReceiver::Step::Ignored:
      return;
    case AlmanacReceiver::Step::Next:
      last_progress_ = ctx_.host.Now();
      Status(status);
      Send(next);
      return;
    case AlmanacReceiver::Step::Done:
      Finish();
      return;
  }
}

void FileTransfers::Finish() {
  const bool almanac = receiving_ == Kind::Almanac;
  // Copied before EndReceive resets config_, which holds the only copy of the bytes.
  if (to_memory_ && !almanac) received_ = config_->Bytes();
  const bool written =
      to_memory_ || (almanac ? file_.Commit(almanac_->Bytes()) : file_.Commit(config_->Bytes()));
  if (!written) {
    Fail("the file could not be written");
    return;
  }
  // The receive ends before result_ is set and the hook runs, so the hook sees Busy false and can
  // start another receive.
  EndReceive();
  result_ = Result::Done;
  Status("...done");
  Ended();
}

void FileTransfers::Fail(const std::string& reason) {
  // The text is built first, because EndReceive sets receiving_ to None and KindText would then
  // always give the configuration prefix.
  const std::string text = KindText(receiving_ == Kind::Almanac) + reason;
  EndReceive();
  result_ = Result::Failed;
  Status(text);
  // The box is shown before on_receive_end runs, so the hook starts after the user has closed it.
  ctx_.host.Message(text, "Error", ui::Buttons::Ok, ui::Icon::Error);
  Ended();
}

void FileTransfers::Ended() {
  // A copy: the hook may replace itself or start the next receive.
  if (on_receive_end) {
    const std::function<void()> hook = on_receive_end;
    hook();
  }
}

// No status text, no message and no on_receive_end call, unlike Finish and Fail.
void FileTransfers::Cancel() {
  if (receiving_ == Kind::None) return;
  EndReceive();
  result_ = Result::Failed;
}

bool FileTransfers::SaveConfigurationAs(const std::vector<uint8_t>& bytes, const char* title) {
  if (RefuseWhileBusy()) return false;
  auto chosen = AskFile(true, title, kConfigFilter, "cfg", "Read Configuration");
  if (!chosen) return false;
  // A local TempFile, separate from file_. A failed Create or Commit discards it and shows the
  // error box.
  TempFile file;
  if (!file.Create(Named(*chosen, ".cfg")) || !file.Commit(bytes)) {
    file.Discard();
    ctx_.host.Message("Cannot open config", "Error", ui::Buttons::Ok, ui::Icon::Error);
    return false;
  }
  return true;
}

// Undoes everything StartReceive set up, both on the object and in the context's hooks and poll
// flag.
void FileTransfers::EndReceive() {
  file_.Discard();
  receiving_ = Kind::None;
  config_.reset();
  almanac_.reset();
  link_ = nullptr;
  ctx_.config_transfer = nullptr;
  ctx_.almanac_transfer = nullptr;
  ctx_.transfer_tick = nullptr;
  ctx_.poll.exchange_pending = false;
}

void FileTransfers::Tick() {
  if (receiving_ == Kind::None) return;
  // A replaced link has a new object (the old one lives until the new one is in place), and a
  // link that closed is not open any more.
  if (ctx_.link.get() != link_ || !link::LinkIsOpen(ctx_.Link())) {
    Fail("the link to the clock was lost");
    return;
  }
  // Uses >=, so a gap of exactly 5 s since the last step already fails.
  if (ctx_.host.Now() - last_progress_ >= kTransferTimeout) Fail("no reply from the clock");
}

std::optional<std::vector<uint8_t>> FileTransfers::ReadConfig(const std::filesystem::path& file) {
  const bool legacy = ctx_.receiver_info.model == 0;
  // A legacy clock reads one byte more than its file size, so an oversized file shows up as longer
  // than it should be; other clocks are capped at kConfigReadLimit.
  const size_t limit = legacy ? LegacyFileSize(ctx_.device_variant) + 1 : kConfigReadLimit;
  auto bytes = ReadFileBytes(file, limit);
  if (!bytes) ctx_.host.Message("Cannot open config", "Error", ui::Buttons::Ok, ui::Icon::Error);
  return bytes;
}

// Ok, or any verdict not named here, shows nothing.
void FileTransfers::RefuseUnfit(ConfigSplit::Verdict verdict, size_t needed, size_t size) {
  using V = ConfigSplit::Verdict;
  if (verdict == V::NotSuited) {
    ctx_.host.Message("File is not suited for this target !", "Error", ui::Buttons::Ok,
                      ui::Icon::Error);
  } else if (verdict == V::TooShort) {
    // snprintf cuts the text at 159 characters plus the terminator.
    char text[160];
    std::snprintf(text, sizeof text,
                  "This configuration file is incomplete: its records need %zu bytes, "
                  "it holds %zu.\nNothing was sent.",
                  needed, size);
    ctx_.host.Message(text, "Error", ui::Buttons::Ok, ui::Icon::Error);
  } else if (verdict == V::NotValid) {
    ctx_.host.Message("This is no valid configuration\n     for the present clock !", "");
  }
}

std::optional<FileTransfers::ChosenFile> FileTransfers::OpenConfiguration(const char* title) {
  if (RefuseWhileBusy() || !ConfigSupported()) return std::nullopt;
  auto chosen = AskFile(false, title, kConfigFilter, "cfg", "");
  if (!chosen) return std::nullopt;
  return ReadConfiguration(*chosen);
}

std::optional<FileTransfers::ChosenFile> FileTransfers::ReadConfiguration(
    const std::string& chosen) {
  if (RefuseWhileBusy() || !ConfigSupported()) return std::nullopt;
  ChosenFile f;
  // path holds the resolved name, with the extension rule applied.
  f.path = Named(chosen, ".cfg");
  auto bytes = ReadConfig(f.path);
  if (!bytes) return std::nullopt;
  f.bytes = std::move(*bytes);
  const ConfigSplit split =
      SplitConfig(f.bytes, ctx_.receiver_info.model == 0, ctx_.device_variant);
  if (split.verdict != ConfigSplit::Verdict::Ok) {
    RefuseUnfit(split.verdict, split.needed, f.bytes.size());
    return std::nullopt;
  }
  return f;
}

bool FileTransfers::SendConfiguration(const std::string& chosen,
                                      const std::vector<std::string>& only) {
  if (RefuseWhileBusy() || !ConfigSupported()) return false;
  Status("Sending configuration to GPS...");
  const auto bytes = ReadConfig(Named(chosen, ".cfg"));
  return bytes && SendChecked(*bytes, only);
}

bool FileTransfers::SendConfigurationBytes(const std::vector<uint8_t>& bytes,
                                           const std::vector<std::string>& only) {
  if (RefuseWhileBusy() || !ConfigSupported()) return false;
  Status("Sending configuration to GPS...");
  return SendChecked(bytes, only);
}

bool FileTransfers::SendChecked(const std::vector<uint8_t>& bytes,
                                const std::vector<std::string>& only) {
  const bool legacy = ctx_.receiver_info.model == 0;
  // Group names are checked only for a limited send and only when the file splits cleanly;
  // otherwise the planners below give the refusal.
  if (!only.empty()) {
    const ConfigSplit split = SplitConfig(bytes, legacy, ctx_.device_variant);
    const auto refused = split.verdict == ConfigSplit::Verdict::Ok
                             ? CheckGroups(only, split.contents)
                             : std::nullopt;  // the file's own refusal follows
    if (refused) {
      ctx_.host.Message(*refused + ".\nNothing was sent.", "Error", ui::Buttons::Ok,
                        ui::Icon::Error);
      return false;
    }
  }
  std::vector<OutFrame> frames;
  bool reconnect_question = false;
  if (legacy) {
    LegacySendPlan plan = PlanLegacySend(bytes, ctx_.device_variant, Network());
    if (!plan.suited) {
      RefuseUnfit(ConfigSplit::Verdict::NotSuited, 0, bytes.size());
      return false;
    }
    // Worked out before LimitToGroups, from the names alone: true for a whole-file send or one
    // that names "serial".
    const bool port_sent = GroupSelected(only, "serial") || only.empty();
    LimitToGroups(plan.frames, only);
    frames = std::move(plan.frames);
    // The reconnect question comes up only over a serial link, only when the plan changed COM0,
    // and only when the port settings were among the frames sent.
    reconnect_question = !Network() && plan.com0_changed && port_sent;
  } else {
    ConfigSendPlan plan = PlanConfigSend(bytes, ctx_.receiver_info, ctx_.string_types, Network());
    // The planner's verdicts are mapped onto RefuseUnfit's messages, so a send and
    // ReadConfiguration report alike.
    if (plan.verdict == ConfigSendPlan::Verdict::NotValid) {
      RefuseUnfit(ConfigSplit::Verdict::NotValid, 0, bytes.size());
      return false;
    }
    if (plan.verdict == ConfigSendPlan::Verdict::TooShort) {
      RefuseUnfit(ConfigSplit::Verdict::TooShort, plan.needed, bytes.size());
      return false;
    }
    // In this branch an empty result after limiting is refused with kNothingLeft, before any frame
    // is sent.
    if (!LimitToGroups(plan.frames, only)) {
      ctx_.host.Message(kNothingLeft, "Error", ui::Buttons::Ok, ui::Icon::Error);
      return false;
    }
    sending_ = true;
    ctx_.poll.exchange_pending = true;
    // These warnings only inform; the send goes on after each one.
    if (plan.com_ports_differ)
      ctx_.host.Message(
          "       Number of Comports doesn't fit !\nPlease check serial settings after "
          "transfer.",
          "");
    if (plan.outputs_differ)
      ctx_.host.Message(
          "Number of programmable outputs doesn't fit !\n      Please check settings after "
          "transfer.",
          "");
    if (plan.string_list_differs)
      ctx_.host.Message(
          "             Serial string list doesn't fit !\nPlease check serial settings after "
          "transfer.",
          "");
    frames = std::move(plan.frames);
  }
  sending_ = true;
  ctx_.poll.exchange_pending = true;
  // Every frame is written in this one loop; no reply from the clock is awaited, so Done only
  // means every frame was handed to Send.
  for (const OutFrame& f : frames) Send(f);
  ctx_.poll.exchange_pending = false;
  sending_ = false;
  result_ = Result::Done;
  Status("Ok!");
  if (reconnect_question &&
      ctx_.host.Message("GPS-COM0 settings have changed, reconnect?", "", ui::Buttons::YesNo,
                        ui::Icon::Question) == ui::Answer::Yes)
    OpenEnforcedConnection();
  return true;
}

void FileTransfers::OpenEnforcedConnection() {
  // The first key with a non-empty opener wins. That opener is called through a copy, so it keeps
  // working even if it changes ctx_.windows.
  for (const char* key : {"TForceConnectionPanel", "ForceGpsConnection"}) {
    auto it = ctx_.windows.find(key);
    if (it != ctx_.windows.end() && it->second) {
      std::function<void()> open = it->second;
      open();
      return;
    }
  }
  ctx_.host.Message(
      "The enforced connection is not available in this version.\nThe clock answers again "
      "once its COM0 runs at the PC's settings.",
      "Attention", ui::Buttons::Ok, ui::Icon::Warning);
}

bool FileTransfers::SendAlmanac(const std::string& chosen) {
  if (RefuseWhileBusy()) return false;
  Status("Sending Almanac to GPS...");
  // Reads at most one byte more than an almanac file holds.
  const auto bytes = ReadFileBytes(Named(chosen, ".alm"), AlmanacFile::kSize + 1);
  if (!bytes) {
    ctx_.host.Message("Cannot open config", "Error", ui::Buttons::Ok, ui::Icon::Error);
    return false;
  }
  const auto frames = PlanAlmanacSend(*bytes);
  if (!frames) {
    // At most one byte more than an almanac file was read: enough to know it is too long.
    char text[160];
    // With no frames from PlanAlmanacSend, the message is chosen by the file's size alone.
    if (bytes->size() > AlmanacFile::kSize)
      std::snprintf(text, sizeof text,
                    "This is no almanac file: it is longer than %zu bytes.\nNothing was sent.",
                    AlmanacFile::kSize);
    else
      std::snprintf(text, sizeof text,
                    "This is no almanac file: it holds %zu bytes, an almanac file %zu.\n"
                    "Nothing was sent.",
                    bytes->size(), AlmanacFile::kSize);
    ctx_.host.Message(text, "Error", ui::Buttons::Ok, ui::Icon::Error);
    return false;
  }
  sending_ = true;
  ctx_.poll.exchange_pending = true;
  // The same single pass as a configuration send, with the same flags around it.
  for (const OutFrame& f : *frames) Send(f);
  ctx_.poll.exchange_pending = false;
  sending_ = false;
  result_ = Result::Done;
  Status("Ok!");
  return true;
}

void AddFileCommands(core::AppContext& ctx) {
  // Each of the four lambdas holds the shared pointer, so the one instance lives as long as any
  // entry stays in ctx.windows. All four entries share it, which is why Busy covers all four
  // commands.
  auto t = std::make_shared<FileTransfers>(ctx);
  ctx.windows["ReceiveConfiguration1"] = [t] { t->ReceiveConfigurationClick(); };
  ctx.windows["SendConfiguration1"] = [t] { t->SendConfigurationClick(); };
  ctx.windows["ReceiveAlmanac"] = [t] { t->ReceiveAlmanacClick(); };
  ctx.windows["SendAlmanac"] = [t] { t->SendAlmanacClick(); };
}

}  // namespace quartell::setup
