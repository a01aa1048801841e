/*
 * Checks a configuration send by comparing what was sent with what the clock kept. SentGroups
 * replays the send plan, legacy when the receiver model is 0, to learn which groups went out.
 * NotKept splits both images, compares them and keeps only differences in those groups that the
 * clock was expected to hold. NotKeptLine and NotKeptSummary word the result.
 */
#include "setup/checked_send.h"

#include "setup/config_file.h"

namespace quartell::setup {

std::set<std::string> SentGroups(const core::AppContext& ctx, std::span<const uint8_t> file,
                                 const std::vector<std::string>& only) {
  const bool network = ctx.setup.connection_mode == core::kModeNetwork;
  // The plan must use the same model choice, variant and network flag as the real send, or the
  // group set would not match what went out.
  const std::vector<OutFrame> frames =
      ctx.receiver_info.model == 0
          ? PlanLegacySend(file, ctx.device_variant, network).frames
          : PlanConfigSend(file, ctx.receiver_info, ctx.string_types, network).frames;
  std::set<std::string> groups;
  for (const OutFrame& f : frames) {
    const std::string g = FrameGroup(f);
    // An empty only takes every group.
    if (only.empty() || GroupSelected(only, g)) groups.insert(g);
  }
  return groups;
}

std::optional<std::vector<ConfigDifference>> NotKept(const core::AppContext& ctx,
                                                     std::span<const uint8_t> sent,
                                                     std::span<const uint8_t> kept,
                                                     const std::vector<std::string>& only,
                                                     bool com0_reset) {
  const bool legacy = ctx.receiver_info.model == 0;
  const bool network = ctx.setup.connection_mode == core::kModeNetwork;
  const ConfigSplit ours = SplitConfig(sent, legacy, ctx.device_variant);
  const ConfigSplit theirs = SplitConfig(kept, legacy, ctx.device_variant);
  // nullopt means an image could not be split; an empty list means everything sent was kept.
  if (ours.verdict != ConfigSplit::Verdict::Ok || theirs.verdict != ConfigSplit::Verdict::Ok)
    return std::nullopt;
  const std::set<std::string> groups = SentGroups(ctx, sent, only);
  std::vector<ConfigDifference> out;
  for (const ConfigDifference& d : CompareConfigs(ours.contents, theirs.contents)) {
    using K = ConfigDifference::Kind;
    if (d.kind == K::Clock) continue;  // the send's own warnings said so
    // Groups the send never touched are not reported.
    if (!groups.count(d.group)) continue;
    // Over a network the LAN module's port is set to its own settings, not the file's; the
    // enforced connection sets it to its own as well.
    if (legacy && (network || com0_reset) && d.field.find("COM0") != std::string::npos) continue;
    out.push_back(d);
  }
  return out;
}

std::string NotKeptLine(const ConfigDifference& d) {
  // For Missing, whether d.file is set picks the wording; other kinds print "-" for an absent
  // side.
  if (d.kind == ConfigDifference::Kind::Missing)
    return d.record +
           (d.file ? ": sent, the clock has no such record" : ": the clock has it, the file not");
  return d.record + ": " + d.field + " sent " + d.file.value_or("-") + ", the clock kept " +
         d.clock.value_or("-");
}

std::string NotKeptSummary(size_t count) {
  // For example, 1 gives "did not keep 1 field as sent", while 0 and 2 take "fields".
  return "the clock did not keep " + std::to_string(count) + (count == 1 ? " field" : " fields") +
         " as sent";
}

}  // namespace quartell::setup
