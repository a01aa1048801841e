// The password record as the LAN module receives it: the dialog is filled and confirmed as the
// operator does, the frame on the in-memory wire is decrypted by the tests' own parser, and its
// 102 bytes are compared with a record typed byte for byte. The record's own encoder and decoder
// agree with each other whatever offsets they use, so only the bytes sent can show a field moved.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "core/security_panel.h"
#include "link/codes.h"

namespace quartell::core {
namespace {

using Bytes = std::vector<uint8_t>;

// A password change from "tarvenol" to "N3w~Pass!wordXYZ" (16 characters, no terminator left in
// its field's first half).
// clang-format off
const Bytes kChangeRecord = {
    // 0: change flag 1 as a 32-bit word, then zeros up to 38
    /*   0 */ 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /*  16 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 38: the current password "tarvenol", zeros up to 70
    /*  32 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x61, 0x72, 0x76, 0x65, 0x6E, 0x6F, 0x6C, 0x00, 0x00,
    /*  48 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 70: the new password "N3w~Pass!wordXYZ", zeros up to 102
    /*  64 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x33, 0x77, 0x7E, 0x50, 0x61, 0x73, 0x73, 0x21, 0x77,
    /*  80 */ 0x6F, 0x72, 0x64, 0x58, 0x59, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /*  96 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// A login without change with a password of 16 characters: flag 0, the new field all zero.
const Bytes kLoginRecord = {
    /*   0 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /*  16 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 38: "0123456789abcdef"
    /*  32 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
    /*  48 */ 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /*  64 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /*  80 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    /*  96 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// clang-format on

const uint8_t kModuleVector[16] = {0x3C, 0x11, 0x8E, 0x02, 0x5F, 0x90, 0x21, 0xB7,
                                   0x44, 0x0D, 0xE9, 0x73, 0x18, 0xA6, 0x6B, 0xC0};

// The module's acknowledgement under the key of `password`.
Bytes Acknowledgement(const std::string& password) {
  const Bytes key = test::wire::KeyOf(password);
  return test::wire::Sealed(key.data(), kModuleVector, 0x4901, {});
}

// The frames the program sent, decrypted under the key of `password`; every byte on the wire
// must belong to a sound frame.
std::vector<test::wire::Frame> SentUnder(const Bytes& written, const std::string& password) {
  const test::wire::Parsed parsed = test::wire::Parse(written);
  for (const std::string& f : parsed.faults) ADD_FAILURE() << f;
  EXPECT_EQ(parsed.stray, 0u);
  const Bytes key = test::wire::KeyOf(password);
  std::vector<std::string> faults;
  std::vector<test::wire::Frame> out = test::wire::Unseal(parsed.frames, key.data(), &faults);
  return out;
}

// Where two records part, for a message that names the offset.
size_t FirstDifference(const Bytes& a, const Bytes& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

struct Operator {
  std::string current;
  std::string fresh;  // empty: no change
};

// Runs the connect routine's login with the dialog answered by `op`.
void LogIn(test::CoreRig& rig, const Operator& op) {
  rig.host.OnModal("TSecurityPanel", [op](ui::Form& f) {
    f.Get<ui::Edit>("CurrentPassword").Type(op.current);
    if (!op.fresh.empty()) {
      f.Get<ui::CheckBox>("ChangePassword").SetChecked(true);
      f.Get<ui::Edit>("NewPassword").Type(op.fresh);
      f.Get<ui::Edit>("ConfirmNewPassword").Type(op.fresh);
    }
    f.Get<ui::Button>("ConfirmButton").Click();
  });
  RunNetworkLogin(rig.ctx, false);
}

TEST(PasswordRecordOnTheWire, ChangeCarriesFlagCurrentAndNewPasswordAtTheirOffsets) {
  test::CoreRig rig;
  rig.AttachMemoryLink(link::LinkKind::Network);
  rig.StartTimer();
  // One acknowledgement per tick: the first under the old key, the second under the new.
  const Bytes first = Acknowledgement("tarvenol");
  rig.wire->read_limit = static_cast<int>(first.size());
  rig.wire->Feed(first);
  rig.wire->Feed(Acknowledgement("N3w~Pass!wordXYZ"));
  LogIn(rig, {"tarvenol", "N3w~Pass!wordXYZ"});
  ASSERT_TRUE(link::LinkIsOpen(rig.ctx.Link())) << "the change was not acknowledged";

  // The record goes out under the key of the current password, before the key changes.
  const std::vector<test::wire::Frame> sent = SentUnder(rig.wire->written, "tarvenol");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].cmd, 0x0901);
  EXPECT_EQ(sent[0].payload, kChangeRecord)
      << "first difference at offset " << FirstDifference(sent[0].payload, kChangeRecord);
  // From now on the key is the new password's, zero-padded to 16 bytes.
  const std::array<uint8_t, 16> new_key = {'N', '3', 'w', '~', 'P', 'a', 's', 's',
                                           '!', 'w', 'o', 'r', 'd', 'X', 'Y', 'Z'};
  EXPECT_EQ(rig.ctx.Link().Key(), new_key);
}

TEST(PasswordRecordOnTheWire, LoginLeavesTheFlagAndTheNewFieldZero) {
  test::CoreRig rig;
  rig.AttachMemoryLink(link::LinkKind::Network);
  rig.StartTimer();
  rig.wire->Feed(Acknowledgement("0123456789abcdef"));
  LogIn(rig, {"0123456789abcdef", ""});
  ASSERT_TRUE(link::LinkIsOpen(rig.ctx.Link())) << "the login was not acknowledged";

  const std::vector<test::wire::Frame> sent = SentUnder(rig.wire->written, "0123456789abcdef");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].cmd, 0x0901);
  EXPECT_EQ(sent[0].payload, kLoginRecord)
      << "first difference at offset " << FirstDifference(sent[0].payload, kLoginRecord);
}

}  // namespace
}  // namespace quartell::core
