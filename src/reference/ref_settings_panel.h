// The multi-reference window "Reference Settings": a tab per source slot with its priority and
// path delay, a live status frame per slot, the time code and HaveQuick input settings, and with
// the switch "plot_qrf" the offset chart and its logs. Its settings arrive as a chain of slot
// requests; it never holds back the main window's polling.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/parameter_panel.h"
#include "reference/qrf_chart.h"
#include "reference/qrf_records.h"
#include "reference/qrf_status_frame.h"

namespace quartell::reference {

// Ticks Set Prio waits (about 2 s) before it reads the slots back.
inline constexpr int kSetPrioWaitTicks = 10;
// The receiver information's feature bit of a time code input.
inline constexpr unsigned kFeatureTimeCodeInput = 5;

// An integer typed into a field: blanks around it, an optional sign, decimal digits, within the
// 32-bit range. Anything else is not a number (and the window says so).
std::optional<int32_t> StrictInteger(std::string_view text);
// The message for a text that is not an integer.
std::string NotAnIntegerText(std::string_view text);

class TRefSettingsPanel : public core::ParameterPanel {
 public:
  static constexpr int kClientWidth = TQRFSTF::kWidth + 16;
  // The bottom edge of the row with the edit state and Refresh: the status frames start below.
  static constexpr int kLowerFrameBottom = 282;
  static constexpr int kInitialHeight = kLowerFrameBottom + 8;

  explicit TRefSettingsPanel(core::AppContext& ctx);
  ~TRefSettingsPanel() override;

  void OnReply(const link::LinkFrame& frame, uint16_t code) override;

  void OnTabChange();
  void OnPrioChange();
  void OnCntrlChanged();
  void RefOffsChanged(ui::Edit& field);
  void SetPrioClick();
  void SetOffset();
  void SendTCClick();
  void SendHQSettingsClick();
  void RefreshClick();
  void Button1Click();
  void Button2Click();

  // What the window keeps: the slots as the clock reported them, n and p (from slot 0).
  const QrfInstanceRecord& Slot(size_t i) const { return slots_.at(i); }
  int Count() const;
  int Priorities() const;
  // The status frame of slot i, or null.
  TQRFSTF* Frame(size_t i) const { return i < frames_.size() ? frames_[i].get() : nullptr; }
  QrfChart* Chart() const { return chart_.get(); }
  uint32_t Elapsed() const { return elapsed_; }

 protected:
  void OnActivate() override;
  void OnClose() override;

 private:
  void OnSlot(const QrfInstanceRecord& r);
  void OnTimeRecord(std::span<const uint8_t> b);
  void OnStatus(const QrfStatusRecord& r);
  void OnTimeCodeInfo(const TimeCodeInputInfo& info);
  void OnTimeCodeOffset(const TimeCodeInputOffset& off);
  void OnHaveQuickInfo(const HaveQuickInputInfo& info);
  void BuildTabsAndFrames();
  void UpdateTabControls();
  void BuildChart();
  void GrowBy(int pixels);
  // The slot (below n) whose display text is `text`, or -1.
  int FindSlot(std::string_view text) const;
  int Known() const;  // slots kept: n, at most 32
  std::optional<int32_t> PathDelay();
  void ShowStatusText(const std::string& text);

  std::array<QrfInstanceRecord, kQrfSlots> slots_{};
  std::array<bool, kQrfSlots> slot_known_{};
  std::array<std::unique_ptr<TQRFSTF>, kQrfSlots> frames_;
  std::array<QrfStatusRecord, kQrfSlots> last_status_{};
  std::vector<uint8_t> stored_;  // the reply to 0x0032, not shown
  std::unique_ptr<QrfChart> chart_;
  int saved_tab_ = 0;
  bool origin_set_ = false;
  uint32_t origin_ = 0;
  uint32_t elapsed_ = 0;
};

}  // namespace quartell::reference
