// The network password dialog: every network link starts with a login. The password becomes the
// key of the link's encryption, the password record goes out already encrypted, and without the
// LAN module's acknowledgement the link is dropped. A password change is the same exchange with
// the change flag set, after which the key of the new password is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/app_context.h"
#include "ui/form.h"

namespace quartell::core {

// Code 0x0901, 102 bytes, sent only:
//   0 u32 change flag (1 = change to the new password)   4..37 zero
//  38 char[32] current password, zero-padded   70 char[32] new password, zero-padded
struct PasswordRecord {
  static constexpr size_t kSize = 102;
  static constexpr size_t kCurrentOffset = 38;
  static constexpr size_t kNewOffset = 70;
  static constexpr size_t kField = 32;

  uint32_t change = 0;
  std::array<uint8_t, kField> current{};
  std::array<uint8_t, kField> new_password{};

  void Encode(std::span<uint8_t> b) const;
  static PasswordRecord Decode(std::span<const uint8_t> b);
  std::array<uint8_t, kSize> Bytes() const {
    std::array<uint8_t, kSize> b{};
    Encode(b);
    return b;
  }
};

inline constexpr const char* kDefaultNetworkPassword = "tarvenol";
inline constexpr size_t kMaxPasswordLength = 16;

class TSecurityPanel : public ui::Form {
 public:
  explicit TSecurityPanel(AppContext& ctx);

  // The reply handler: counts the module's acknowledgements (0x0901 with bit 14 of cmd).
  void OnReply(const link::LinkFrame& frame, uint16_t code);
  // Puts a password into CurrentPassword (the connection check uses the default password).
  void PutPassword(const std::string& text);

  void ConfirmButtonClick();
  void CancelBtnClick();
  void ChangePasswordClick();
  void NewPasswordChange();

  // Every byte up to the first zero must be printable without blanks (33..127); otherwise the
  // error message names the field and the check fails.
  bool CheckCharacters(std::span<const uint8_t> field, const char* name);

  // Sends the record encrypted under the current password and waits for the acknowledgement
  // (and, for a change, for the second one under the new password). 0: logged in; 1: password
  // changed; -1: no acknowledgement, the link was dropped.
  int Login();

  const PasswordRecord& Record() const { return record_; }
  bool Acknowledged() const { return ack_; }
  int AckCount() const { return ack_count_; }
  int LoginResult() const { return login_result_; }
  // True once a login was tried (whatever came of it).
  bool Confirmed() const { return login_result_ != kNotConfirmed; }

 private:
  void DropLink();

  AppContext& ctx_;
  PasswordRecord record_;
  bool ack_ = false;
  int ack_count_ = 0;
  static constexpr int kNotConfirmed = -2;
  int login_result_ = kNotConfirmed;
};

// Where the dialog's reply handler goes while the dialog is open, and is taken away again (an
// empty handler) when it closes.
using LoginSlot = std::function<void(ReplyHandler)>;

// The connect routine's login step: opens the dialog with its reply handler in the main window's
// slot, modally, or (check_mode) confirms the default password without showing it. The slot is
// empty again when this returns. A window open during the connect (the connection settings)
// keeps the slot and passes the replies on through `slot` instead.
void RunNetworkLogin(AppContext& ctx, bool check_mode, const LoginSlot& slot = {});

}  // namespace quartell::core
