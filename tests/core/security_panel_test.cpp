/*
 * Tests the network password dialog that logs in to the LAN module: each test fills the dialog's
 * edits, clicks Confirm, then checks what the program wrote to an in-memory wire, which message
 * boxes the host showed, and whether the link stayed open and encrypted. The fixture attaches a
 * network memory link, starts the timer, marks a poll exchange pending and routes every reply
 * frame to the dialog's OnReply, so the module's reply fed onto the wire reaches the dialog.
 * Acknowledgement builds that reply sealed under a password's key, and Decrypted unseals what the
 * program sent. The RunNetworkLogin tests reach the same dialog through the host's modal hook.
 */
#include "core/security_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/core_rig.h"
#include "link/cipher.h"
#include "link/codes.h"

namespace quartell::core {
namespace {

using test::CoreRig;

// The LAN module's acknowledgement: an encrypted frame around an empty 0x0901 with bit 14 set.
std::vector<uint8_t> Acknowledgement(const std::string& password) {
  // The key is derived from the password by the wire helpers; the dialog has to reach the same key
  // for the seal to open.
  const std::vector<uint8_t> key = test::wire::KeyOf(password);
  // A fixed 16-byte vector makes the acknowledgement the same bytes on every run.
  const uint8_t vector[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  return test::wire::Sealed(key.data(), vector, 0x4901, {});
}

// The plain frames inside the encrypted frames the program sent under `password`.
std::vector<test::SentFrame> Decrypted(const std::vector<uint8_t>& written,
                                       const std::string& password) {
  const std::vector<uint8_t> key = test::wire::KeyOf(password);
  std::vector<std::string> faults;
  std::vector<test::wire::Frame> wrapped;
  // Only frames with the encrypted code are kept for unsealing; any plain frame in the written
  // bytes is skipped.
  for (const test::wire::Frame& f : test::wire::Parse(written).frames)
    if (f.code == test::wire::kEncrypted) wrapped.push_back(f);
  std::vector<test::SentFrame> out;
  for (const test::wire::Frame& f : test::wire::Unseal(wrapped, key.data(), &faults))
    out.push_back({f.code, f.payload, f.cmd});
  // A frame that could not be unsealed is turned into a test failure rather than silently dropped.
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  return out;
}

class SecurityPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.ctx.setup.network.ip = "192.168.10.20";
    rig.AttachMemoryLink(link::LinkKind::Network);
    rig.StartTimer();
    rig.ctx.poll.exchange_pending = true;  // as the connect routine leaves it
    // The dialog is built after the link and timer exist because its constructor already reads the
    // context, as the address label in LayoutAtStart shows.
    owned = std::make_unique<TSecurityPanel>(rig.ctx);
    // Replies the link delivers reach the dialog through reply_handler; the RunNetworkLogin tests
    // show the handler is cleared again once the login is over.
    rig.ctx.reply_handler = [this](const link::LinkFrame& f, uint16_t code) {
      dialog().OnReply(f, code);
    };
  }
  TSecurityPanel& dialog() { return *owned; }
  ui::Edit& E(const char* name) { return dialog().Get<ui::Edit>(name); }
  void Confirm() { dialog().Get<ui::Button>("ConfirmButton").Click(); }
  // The key expected on the link: the password's bytes, at most 16 of them, with zeros after. For
  // example "tarvenol" fills 8 bytes and leaves 8 zeros.
  std::array<uint8_t, 16> KeyOf(const std::string& password) {
    std::array<uint8_t, 16> k{};
    std::copy_n(password.begin(), std::min<size_t>(password.size(), 16), k.begin());
    return k;
  }

  CoreRig rig;
  std::unique_ptr<TSecurityPanel> owned;
};

TEST_F(SecurityPanelTest, LayoutAtStart) {
  EXPECT_EQ(dialog().Caption(), "Network Password");
  EXPECT_EQ(dialog().Get<ui::Label>("DstAddr").Caption(), "192.168.10.20");
  for (const char* name : {"CurrentPassword", "NewPassword", "ConfirmNewPassword"}) {
    // Each edit is capped at 16 characters, the key length, and masks what is typed.
    EXPECT_EQ(E(name).MaxLength(), 16u) << name;
    EXPECT_EQ(E(name).PasswordChar(), '*') << name;
  }
  EXPECT_TRUE(E("CurrentPassword").Enabled());
  EXPECT_FALSE(E("NewPassword").Enabled());
  EXPECT_FALSE(E("ConfirmNewPassword").Enabled());
  EXPECT_TRUE(dialog().Get<ui::Button>("ConfirmButton").IsDefault());
  EXPECT_TRUE(dialog().Get<ui::Button>("CancelBtn").IsCancel());
}

// An empty new_password leaves the change box unchecked so only the current password is tested;
// field is the name the error text must carry.
struct BadCharacterCase {
  std::string password;
  std::string new_password;
  const char* field;
};

class BadCharacters : public SecurityPanelTest,
                      public ::testing::WithParamInterface<BadCharacterCase> {};

TEST_P(BadCharacters, AreRefusedAndNothingIsSent) {
  E("CurrentPassword").SetText(GetParam().password);
  if (!GetParam().new_password.empty()) {
    dialog().Get<ui::CheckBox>("ChangePassword").SetChecked(true);
    E("NewPassword").SetText(GetParam().new_password);
    E("ConfirmNewPassword").SetText(GetParam().new_password);
  }
  Confirm();
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, std::string("Incorrect character in ") + GetParam().field);
  EXPECT_EQ(rig.host.messages[0].caption, "Error");
  // A refused character stops the login before any byte goes out, and the link stays open and
  // plain so the user can retype.
  EXPECT_TRUE(rig.wire->written.empty());
  EXPECT_FALSE(dialog().Closed());
  EXPECT_TRUE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_FALSE(rig.ctx.Link().Encrypted());
}

// Each case holds a character outside the accepted range of 33 to 127: a blank, a tab or bytes
// above 127, and in the new password a blank or byte 128 after an accepted 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCharacters,
    ::testing::Values(BadCharacterCase{"tar venol", "", "<Password>"},
                      BadCharacterCase{"tab\there", "", "<Password>"},
                      BadCharacterCase{"caf\xC3\xA9", "", "<Password>"},
                      BadCharacterCase{"tarvenol", "new pass", "<New Password>"},
                      BadCharacterCase{"tarvenol", "\x7F\x80", "<New Password>"}));

TEST_F(SecurityPanelTest, EmptyPasswordGivesAnAllZeroKey) {
  // The acknowledgement is already waiting on the wire before the click, so the first read of the
  // login finds it.
  rig.wire->Feed(Acknowledgement(""));
  Confirm();
  // LoginResult is 0 for a plain login, 1 for a login with a password change and -1 for a refusal,
  // as the tests below show.
  EXPECT_EQ(dialog().LoginResult(), 0);
  EXPECT_EQ(rig.ctx.Link().Key(), (std::array<uint8_t, 16>{}));
  // The record's current-password field is 32 bytes wide even though the key is only 16.
  EXPECT_EQ(dialog().Record().current, (std::array<uint8_t, 32>{}));
  EXPECT_EQ(dialog().Record().change, 0u);
  // The record went out encrypted: one 0x0880 frame of 16 + 112 bytes (8 + 102 padded to 112).
  auto sent = test::ParseFrames(rig.wire->written);
  ASSERT_FALSE(sent.empty());
  // The record is the first frame written and it already goes out sealed.
  EXPECT_EQ(sent[0].code, link::kCodeEncrypted);
  EXPECT_EQ(sent[0].payload.size(), 16u + 112u);
}

TEST_F(SecurityPanelTest, SixteenCharactersFillTheKey) {
  const std::string pw = "ABCDEFGHIJKLMNOP";
  E("CurrentPassword").SetText(pw + "QR");  // the edit keeps 16
  rig.wire->Feed(Acknowledgement(pw));
  Confirm();
  EXPECT_EQ(dialog().LoginResult(), 0);
  // Of the 18 characters typed, only the first 16 reach the key.
  EXPECT_EQ(rig.ctx.Link().Key(), KeyOf(pw));
  const auto& field = dialog().Record().current;
  EXPECT_EQ(std::string(field.begin(), field.begin() + 16), pw);
  // The second half of the 32-byte field stays zero.
  EXPECT_TRUE(std::all_of(field.begin() + 16, field.end(), [](uint8_t b) { return b == 0; }));
  const auto bytes = dialog().Record().Bytes();
  // In the encoded record the current password starts at byte 38; its 32-byte field therefore ends
  // at 70, where the unchecked-box test starts expecting zeros.
  EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 54), pw);
}

// What the module answers, and on which tick of the ten-tick wait.
struct LoginCase {
  const char* name;
  std::function<std::vector<uint8_t>()> reply;  // null: no answer at all
  size_t on_tick;                               // the tick of the wait it comes on, from 1
  // Whether the dialog must end logged in with the link kept, or refused with the link dropped.
  bool logged_in;
};

// Lets gtest print a case by its name; the std::function member gives it nothing readable to
// print.
void PrintTo(const LoginCase& c, std::ostream* os) {
  *os << c.name;
}

class LoginOutcome : public SecurityPanelTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOutcome, KeepsOrDropsTheLink) {
  const LoginCase& c = GetParam();
  dialog().PutPassword("tarvenol");
  // The reply is held back until read number read_requests.size() + on_tick, counting reads
  // already made. With on_tick 1 it therefore arrives on the first read of the wait.
  if (c.reply) rig.wire->FeedOnRead(rig.wire->read_requests.size() + c.on_tick, c.reply());
  Confirm();
  EXPECT_TRUE(dialog().Closed());
  EXPECT_EQ(dialog().GetModalResult(), ui::ModalResult::Ok);
  // Whatever the outcome, the dialog closes with Ok and link_busy is cleared.
  EXPECT_FALSE(rig.ctx.poll.link_busy);
  if (c.logged_in) {
    EXPECT_EQ(dialog().LoginResult(), 0);
    EXPECT_EQ(dialog().AckCount(), 1);
    EXPECT_FALSE(rig.ctx.poll.exchange_pending);  // the polling resumes
    EXPECT_TRUE(link::LinkIsOpen(rig.ctx.Link()));
    EXPECT_TRUE(rig.host.messages.empty());
  } else {
    EXPECT_EQ(dialog().LoginResult(), -1);
    EXPECT_EQ(dialog().AckCount(), 0);
    // On refusal the exchange stays pending and the link is closed, with exactly one error box.
    EXPECT_TRUE(rig.ctx.poll.exchange_pending);
    EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].text, "Incorrect Password, access denied !");
    EXPECT_EQ(rig.host.messages[0].caption, "Password Error ");
  }
}

// The same vector as in Acknowledgement, so a reply built with it differs from Acknowledgement's
// only in code and payload.
const uint8_t kModuleVector[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginOutcome,
    ::testing::Values(
        LoginCase{"Acknowledged", [] { return Acknowledgement("tarvenol"); }, 1, true},
        LoginCase{"NoAnswer", nullptr, 1, false},
        LoginCase{"AcknowledgedUnderAnotherKey", [] { return Acknowledgement("other"); }, 1, false},
        // The reply code without bit 14 is no acknowledgement, with or without a payload.
        LoginCase{"ReplyWithoutTheAcknowledgementBit",
                  [] {
                    const auto key = test::wire::KeyOf("tarvenol");
                    return test::wire::Sealed(key.data(), kModuleVector, 0x0901, {0x00, 0x00});
                  },
                  1, false},
        // A bare acknowledgement that does not come encrypted never reaches the dialog.
        LoginCase{"PlainAcknowledgement", [] { return test::wire::Plain(0x4901, {}); }, 1, false},
        LoginCase{"AcknowledgedOnTheLastWaitedTick", [] { return Acknowledgement("tarvenol"); }, 10,
                  true},
        LoginCase{"AcknowledgedOneTickLate", [] { return Acknowledgement("tarvenol"); }, 11,
                  false}),
    [](const ::testing::TestParamInfo<LoginCase>& i) { return std::string(i.param.name); });

// The characters at both ends of the accepted range, 33 and 127.
class AcceptedCharacters : public SecurityPanelTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(AcceptedCharacters, LogIn) {
  const std::string pw = GetParam();
  dialog().PutPassword(pw);
  rig.wire->Feed(Acknowledgement(pw));
  Confirm();
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_EQ(dialog().LoginResult(), 0);
  EXPECT_EQ(rig.ctx.Link().Key(), KeyOf(pw));
  const auto bytes = dialog().Record().Bytes();
  // Only pw.size() bytes at offset 38 are compared; the rest of the field is zero padding.
  EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 38 + static_cast<long>(pw.size())), pw);
}

// One character at each end of the range, then a password that mixes both ends with ordinary
// characters.
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedCharacters,
                         ::testing::Values(std::string("!"), std::string("\x7F"),
                                           std::string("!tarvenol~\x7F")));

class PasswordChange : public SecurityPanelTest {
 protected:
  // Always starts from the current password "oldpass", then turns the change box on and types the
  // new password and its confirmation.
  void Fill(const std::string& fresh, const std::string& confirm) {
    dialog().PutPassword("oldpass");
    dialog().Get<ui::CheckBox>("ChangePassword").SetChecked(true);
    E("NewPassword").SetText(fresh);
    E("ConfirmNewPassword").SetText(confirm);
  }
};

TEST_F(PasswordChange, NeedsBothAcknowledgements) {
  Fill("newpass", "newpass");
  // One frame per tick: the second acknowledgement comes under the new key.
  const auto first = Acknowledgement("oldpass");
  // Capping each read at the first acknowledgement's length keeps the two frames in separate
  // reads, so the key can change between them.
  rig.wire->read_limit = static_cast<int>(first.size());
  rig.wire->Feed(first);
  rig.wire->Feed(Acknowledgement("newpass"));
  Confirm();
  EXPECT_EQ(dialog().LoginResult(), 1);
  EXPECT_EQ(dialog().Record().change, 1u);
  // LoginResult 1 marks a finished change, and the link now runs on the new password's key.
  EXPECT_EQ(rig.ctx.Link().Key(), KeyOf("newpass"));
  EXPECT_TRUE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_TRUE(rig.host.messages.empty());

  // Logged in under the new password, the polling goes on: the next burst tick sends the burst.
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  rig.wire->ClearWritten();
  std::vector<uint16_t> codes;
  // Up to 11 ticks are run, stopping at the first tick that writes anything that decrypts under
  // the new key.
  for (int i = 0; i < 11 && codes.empty(); ++i) {
    rig.host.Tick();
    for (const test::SentFrame& f : Decrypted(rig.wire->written, "newpass"))
      codes.push_back(f.code);
  }
  ASSERT_FALSE(codes.empty());
  // The first frame sent is the poll lead, so polling restarted under the new key.
  EXPECT_EQ(codes.front(), link::kCodePollLead);
}

TEST_F(PasswordChange, WithoutTheSecondAcknowledgementTheLinkIsDropped) {
  Fill("newpass", "newpass");
  // Only the old-key acknowledgement arrives, so the wait for the second one runs out and the
  // whole login fails.
  rig.wire->Feed(Acknowledgement("oldpass"));
  Confirm();
  EXPECT_EQ(dialog().LoginResult(), -1);
  EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_TRUE(rig.host.Asked("Incorrect Password, access denied !"));
}

TEST_F(SecurityPanelTest, NewPasswordLeftInAnUncheckedBoxIsNeitherCheckedNorSent) {
  dialog().PutPassword("tarvenol");
  auto& change = dialog().Get<ui::CheckBox>("ChangePassword");
  change.SetChecked(true);
  E("NewPassword").SetText("a b");
  E("ConfirmNewPassword").SetText("a b");
  // The box is unchecked after typing, so the blank in the new password, which would otherwise be
  // refused, is never checked.
  change.SetChecked(false);
  rig.wire->Feed(Acknowledgement("tarvenol"));
  Confirm();
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_EQ(dialog().LoginResult(), 0);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(rig.ctx.Link().Key(), KeyOf("tarvenol"));
  const auto bytes = dialog().Record().Bytes();
  // The record's first 32-bit word is zero and every byte from 70 on is zero, so no new password
  // went into it.
  EXPECT_EQ(link::GetU32(bytes, 0), 0u);
  EXPECT_TRUE(std::all_of(bytes.begin() + 70, bytes.end(), [](uint8_t b) { return b == 0; }));
  // And so the record on the wire.
  const auto sent = Decrypted(rig.wire->written, "tarvenol");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].code, link::kCodePassword);
  ASSERT_EQ(sent[0].payload.size(), PasswordRecord::kSize);
  // The decrypted payload has the same layout: the current password at 38 and nothing from 70 on.
  EXPECT_EQ(std::string(sent[0].payload.begin() + 38, sent[0].payload.begin() + 46), "tarvenol");
  EXPECT_TRUE(std::all_of(sent[0].payload.begin() + 70, sent[0].payload.end(),
                          [](uint8_t b) { return b == 0; }));
}

struct ChangeFailCase {
  const char* fresh;
  const char* confirm;
  const char* text;
};

class PasswordChangeRefused : public PasswordChange,
                              public ::testing::WithParamInterface<ChangeFailCase> {};

TEST_P(PasswordChangeRefused, StaysOpen) {
  Fill(GetParam().fresh, GetParam().confirm);
  // Called directly: with an empty new password the button itself is disabled.
  dialog().ConfirmButtonClick();
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].text, GetParam().text);
  EXPECT_EQ(rig.host.messages[0].caption, "Password change failed");
  // Focus goes back to the confirmation edit for retyping, and nothing is sent.
  EXPECT_EQ(dialog().Focused(), &E("ConfirmNewPassword"));
  EXPECT_FALSE(dialog().Closed());
  EXPECT_TRUE(rig.wire->written.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordChangeRefused,
    ::testing::Values(ChangeFailCase{"newpass", "newpas",
                                     "Password confirmation incorrect, please retype"},
                      ChangeFailCase{"", "", "Password must have at least one character"}));

TEST_F(SecurityPanelTest, ChangeBoxEnablesTheNewFields) {
  auto& ok = dialog().Get<ui::Button>("ConfirmButton");
  dialog().Get<ui::CheckBox>("ChangePassword").SetChecked(true);
  EXPECT_TRUE(E("NewPassword").Enabled());
  EXPECT_TRUE(E("ConfirmNewPassword").Enabled());
  // Checking the box gives the new fields the window colour and focuses the first of them.
  EXPECT_EQ(E("NewPassword").GetColour(), ui::kClWindow);
  EXPECT_EQ(dialog().Focused(), &E("NewPassword"));
  // While the box is checked and the new password is empty, Confirm stays disabled.
  EXPECT_FALSE(ok.Enabled());
  E("NewPassword").SetText("x");
  EXPECT_TRUE(ok.Enabled());
  E("NewPassword").SetText("");
  EXPECT_FALSE(ok.Enabled());
  dialog().Get<ui::CheckBox>("ChangePassword").SetChecked(false);
  EXPECT_FALSE(E("NewPassword").Enabled());
  EXPECT_EQ(E("ConfirmNewPassword").GetColour(), ui::kClBtnFace);
  // With the box cleared, an empty new password no longer disables Confirm.
  EXPECT_TRUE(ok.Enabled());
}

// Cancelling drops the link as a refused login does, but the modal result is Cancel rather than
// Ok.
TEST_F(SecurityPanelTest, CancelDropsTheLink) {
  dialog().Get<ui::Button>("CancelBtn").Click();
  EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_EQ(dialog().GetModalResult(), ui::ModalResult::Cancel);
}

// With the second argument true no dialog is shown, and the login uses "tarvenol", as the key
// shows.
TEST(NetworkLogin, CheckModeConfirmsTheDefaultPasswordUnattended) {
  CoreRig rig;
  rig.AttachMemoryLink(link::LinkKind::Network);
  rig.StartTimer();
  rig.ctx.poll.exchange_pending = true;
  rig.wire->Feed(Acknowledgement("tarvenol"));
  RunNetworkLogin(rig.ctx, true);
  EXPECT_TRUE(rig.host.modal_log.empty());
  // The reply handler is cleared once the login is over.
  EXPECT_FALSE(rig.ctx.reply_handler);
  EXPECT_FALSE(rig.ctx.poll.exchange_pending);
  EXPECT_EQ(rig.ctx.Link().Key(),
            (std::array<uint8_t, 16>{'t', 'a', 'r', 'v', 'e', 'n', 'o', 'l'}));
}

TEST(NetworkLogin, NormalModeShowsTheDialog) {
  CoreRig rig;
  rig.AttachMemoryLink(link::LinkKind::Network);
  rig.StartTimer();
  rig.wire->Feed(Acknowledgement("secret"));
  // The modal hook runs this script on the dialog as though a user typed the password and clicked
  // Confirm.
  rig.host.OnModal("TSecurityPanel", [](ui::Form& f) {
    f.Get<ui::Edit>("CurrentPassword").SetText("secret");
    f.Get<ui::Button>("ConfirmButton").Click();
  });
  RunNetworkLogin(rig.ctx, false);
  EXPECT_EQ(rig.host.modal_log, std::vector<std::string>{"TSecurityPanel"});
  EXPECT_TRUE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_TRUE(rig.ctx.Link().Encrypted());
  EXPECT_FALSE(rig.ctx.reply_handler);
}

TEST(NetworkLogin, DialogClosedWithoutConfirmingDropsTheLink) {
  CoreRig rig;
  rig.AttachMemoryLink(link::LinkKind::Network);
  rig.StartTimer();
  rig.ctx.poll.exchange_pending = true;
  RunNetworkLogin(rig.ctx, false);  // no script: the host closes the window
  EXPECT_EQ(rig.host.modal_log, std::vector<std::string>{"TSecurityPanel"});
  EXPECT_FALSE(link::LinkIsOpen(rig.ctx.Link()));
  EXPECT_FALSE(rig.ctx.reply_handler);
}

}  // namespace
}  // namespace quartell::core
