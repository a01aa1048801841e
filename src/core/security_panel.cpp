/*
 * Runs the network password dialog and the login step of a connect. ConfirmButtonClick checks the
 * form's fields and fills a PasswordRecord. Login then sets the link's session key from the
 * current password, sends the record and waits modally until OnReply sees an acknowledgement; a
 * password change waits for a second acknowledgement under the new key. RunNetworkLogin places the
 * dialog's OnReply in either the main window's reply slot or a chained slot for as long as the
 * dialog lives, and either shows it or, in check mode, confirms a preset password at once. A
 * refused or cancelled login drops the link by installing the idle link while the poll's link-busy
 * flag is set.
 */
#include "core/security_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::core {

// Zero-fills the first kSize bytes so that the reserved bytes 4..37 always go out as zeros; `b`
// must hold at least kSize bytes.
void PasswordRecord::Encode(std::span<uint8_t> b) const {
  std::fill_n(b.begin(), kSize, uint8_t{0});
  link::PutU32(b, 0, change);
  std::copy(current.begin(), current.end(), b.begin() + kCurrentOffset);
  std::copy(new_password.begin(), new_password.end(), b.begin() + kNewOffset);
}

// Reads the same layout back; the reserved bytes 4..37 are ignored.
PasswordRecord PasswordRecord::Decode(std::span<const uint8_t> b) {
  PasswordRecord r;
  r.change = link::GetU32(b, 0);
  std::copy_n(b.begin() + kCurrentOffset, kField, r.current.begin());
  std::copy_n(b.begin() + kNewOffset, kField, r.new_password.begin());
  return r;
}

namespace {

constexpr int kAckWaitTicks = 10;

// Clears the whole field first so a shorter password is zero-padded, then copies at most 16 bytes
// into the 32-byte field, so at least 16 trailing zeros always remain for CheckCharacters to stop
// at.
void CopyPassword(const std::string& text, std::array<uint8_t, PasswordRecord::kField>& field) {
  field.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), kMaxPasswordLength), field.begin());
}

}  // namespace

TSecurityPanel::TSecurityPanel(AppContext& ctx)
    : ui::Form("TSecurityPanel", "Network Password", 300, 200), ctx_(ctx) {
  Add<ui::Label>("Label3", nullptr, ui::Rect{16, 16, 80, 16}, "Address :");
  Add<ui::Label>("DstAddr", nullptr, ui::Rect{140, 16, 140, 16}, ctx.setup.network.ip);
  Add<ui::Label>("Label1", nullptr, ui::Rect{16, 44, 120, 16}, "Password");
  auto& current = Add<ui::Edit>("CurrentPassword", nullptr, ui::Rect{140, 40, 140, 21});
  auto& change =
      Add<ui::CheckBox>("ChangePassword", nullptr, ui::Rect{16, 70, 200, 17}, "change Password");
  Add<ui::Label>("Label4", nullptr, ui::Rect{16, 98, 120, 16}, "New Password");
  auto& fresh = Add<ui::Edit>("NewPassword", nullptr, ui::Rect{140, 94, 140, 21});
  Add<ui::Label>("Label2", nullptr, ui::Rect{16, 126, 120, 16}, "Confirm New Password");
  auto& confirm = Add<ui::Edit>("ConfirmNewPassword", nullptr, ui::Rect{140, 122, 140, 21});
  auto& ok = Add<ui::Button>("ConfirmButton", nullptr, ui::Rect{60, 160, 75, 25}, "OK");
  auto& cancel = Add<ui::Button>("CancelBtn", nullptr, ui::Rect{160, 160, 75, 25}, "Cancel");

  for (ui::Edit* e : {&current, &fresh, &confirm}) {
    e->SetMaxLength(kMaxPasswordLength);
    e->SetPasswordChar('*');
  }
  // The new and confirm edits start disabled and greyed; ChangePasswordClick toggles them with the
  // check box.
  for (ui::Edit* e : {&fresh, &confirm}) {
    e->SetEnabled(false);
    e->SetColour(ui::kClBtnFace);
  }
  ok.SetDefault(true);
  cancel.SetCancel(true);

  change.on_change = [this] { ChangePasswordClick(); };
  fresh.on_change = [this] { NewPasswordChange(); };
  ok.on_click = [this] { ConfirmButtonClick(); };
  cancel.on_click = [this] { CancelBtnClick(); };
}

void TSecurityPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  // Only acknowledged password replies count; any other code that reaches the slot is ignored.
  if (code == link::kCodePassword && (frame.cmd & link::kCmdFlagAck) != 0) {
    ack_ = true;
    ++ack_count_;
  }
}

void TSecurityPanel::PutPassword(const std::string& text) {
  Get<ui::Edit>("CurrentPassword").SetText(text);
}

bool TSecurityPanel::CheckCharacters(std::span<const uint8_t> field, const char* name) {
  for (uint8_t c : field) {
    if (c == 0) break;
    // For example, a blank (32) fails, '!' (33) and 127 pass, and every byte from 128 up fails;
    // the zero padding is never tested.
    if (c < 33 || c > 127) {
      char text[64];
      std::snprintf(text, sizeof text, "Incorrect character in %s", name);
      ctx_.host.Message(text, "Error", ui::Buttons::Ok, ui::Icon::Error);
      return false;
    }
  }
  return true;
}

void TSecurityPanel::ConfirmButtonClick() {
  const bool changing = Get<ui::CheckBox>("ChangePassword").Checked();
  const std::string& fresh = Get<ui::Edit>("NewPassword").Text();
  // A mismatch is reported before emptiness, so two empty fields are equal and give "at least one
  // character".
  if (changing) {
    const char* problem = nullptr;
    if (fresh != Get<ui::Edit>("ConfirmNewPassword").Text()) {
      problem = "Password confirmation incorrect, please retype";
    } else if (fresh.empty()) {
      problem = "Password must have at least one character";
    }
    if (problem) {
      ctx_.host.Message(problem, "Password change failed", ui::Buttons::Ok, ui::Icon::Error);
      Get<ui::Edit>("ConfirmNewPassword").SetFocus();
      return;
    }
  }
  CopyPassword(Get<ui::Edit>("CurrentPassword").Text(), record_.current);
  if (!CheckCharacters(record_.current, "<Password>")) return;
  // Without a change the new-password field goes out empty: what is left in the disabled edit
  // is neither checked nor sent.
  record_.new_password.fill(0);
  if (changing) {
    CopyPassword(fresh, record_.new_password);
    if (!CheckCharacters(record_.new_password, "<New Password>")) return;
  }
  record_.change = changing ? 1 : 0;

  // On -1 the link is already dropped and the error shown; the dialog closes with Ok whatever the
  // result, so Confirmed() becomes true.
  login_result_ = Login();
  // Logged in, with or without a new password: the polling may go on.
  if (login_result_ >= 0) {
    ctx_.poll.exchange_pending = false;
    // This stored password is the one the reconnector sends when it logs in again unattended.
    ctx_.session_password = changing ? fresh : Get<ui::Edit>("CurrentPassword").Text();
  }
  Close(ui::ModalResult::Ok);
}

int TSecurityPanel::Login() {
  const auto bytes = record_.Bytes();
  ack_count_ = 0;
  // The key must be set before SendRecord, because the record goes out encrypted under it.
  link::SetSessionKey(ctx_.Link(), record_.current.data());
  ctx_.Link().SendRecord(link::kCodePassword, bytes);
  ctx_.ModalWait(kAckWaitTicks, [this] { return ack_; });
  // After the first acknowledgement ack_ is cleared and the key switched; if the second never
  // arrives, ack_ stays false and the refusal path below returns -1.
  if (ack_ && record_.change == 1) {
    ack_ = false;
    link::SetSessionKey(ctx_.Link(), record_.new_password.data());
    ctx_.ModalWait(kAckWaitTicks, [this] { return ack_; });
    if (ack_) return 1;
  }
  if (ack_) return 0;
  // The reconnector's AskPassword loop keeps asking again while this flag is set.
  ctx_.password_refused = true;
  DropLink();
  ctx_.host.Message("Incorrect Password, access denied !", "Password Error ", ui::Buttons::Ok,
                    ui::Icon::Error);
  return -1;
}

void TSecurityPanel::DropLink() {
  // The busy flag makes Reconnector::Allowed decline while the link is being swapped.
  ctx_.poll.link_busy = true;
  ctx_.InstallIdleLink();
  ctx_.poll.link_busy = false;
}

void TSecurityPanel::CancelBtnClick() {
  DropLink();
  Close(ui::ModalResult::Cancel);
}

void TSecurityPanel::ChangePasswordClick() {
  const bool on = Get<ui::CheckBox>("ChangePassword").Checked();
  auto& fresh = Get<ui::Edit>("NewPassword");
  for (ui::Edit* e : {&fresh, &Get<ui::Edit>("ConfirmNewPassword")}) {
    e->SetEnabled(on);
    e->SetColour(on ? ui::kClWindow : ui::kClBtnFace);
  }
  auto& ok = Get<ui::Button>("ConfirmButton");
  // Ticking disables OK until NewPasswordChange sees text in the new password; unticking enables
  // OK again.
  if (!fresh.Enabled()) {
    ok.SetEnabled(true);
  } else {
    fresh.SetFocus();
    ok.SetEnabled(false);
  }
}

void TSecurityPanel::NewPasswordChange() {
  Get<ui::Button>("ConfirmButton").SetEnabled(!Get<ui::Edit>("NewPassword").Text().empty());
}

namespace {

// Holds the dialog's handler in a window's chained slot for as long as the dialog is open.
class ChainedSlot {
 public:
  // Calls the slot with the handler now and with nullptr on destruction; it keeps only a
  // reference, so the LoginSlot must outlive it.
  ChainedSlot(const LoginSlot& slot, ReplyHandler handler) : slot_(slot) {
    if (slot_) slot_(std::move(handler));
  }
  ~ChainedSlot() {
    if (slot_) slot_(nullptr);
  }
  ChainedSlot(const ChainedSlot&) = delete;
  ChainedSlot& operator=(const ChainedSlot&) = delete;

 private:
  const LoginSlot& slot_;
};

}  // namespace

void RunNetworkLogin(AppContext& ctx, bool check_mode, const LoginSlot& chain) {
  // Cleared first so that only a refusal from this dialog is reported.
  ctx.password_refused = false;
  TSecurityPanel dialog(ctx);
  ReplyHandler handler = [&dialog](const link::LinkFrame& f, uint16_t code) {
    dialog.OnReply(f, code);
  };
  // Exactly one of the two holds the handler; both are declared after `dialog`, so they are
  // destroyed before it and the handler never outlives the dialog.
  std::optional<ReplySlot> slot;
  std::optional<ChainedSlot> chained;
  if (chain)
    chained.emplace(chain, std::move(handler));
  else
    slot.emplace(ctx, std::move(handler));
  if (check_mode) {
    dialog.PutPassword(kDefaultNetworkPassword);
    dialog.ConfirmButtonClick();
  } else {
    ctx.host.ShowModal(dialog);
    // Closed by the window's own close box: no login was tried, and a module that is not logged
    // in answers nothing, so the link goes as with "Cancel" rather than holding the polling back.
    if (!dialog.Confirmed() && link::LinkIsOpen(ctx.Link())) dialog.CancelBtnClick();
  }
}

}  // namespace quartell::core
