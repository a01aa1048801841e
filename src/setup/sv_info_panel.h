// The satellite view: one row per receiver channel, the sky plot with every satellite in view,
// and, as an option, the position plot with the scatter of the receiver's positions and the
// direction they drift in. It requests nothing: it draws from what the poll cycle brings in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/app_context.h"
#include "setup/sky_plot.h"
#include "setup/sv_records.h"
#include "ui/form.h"

namespace quartell::setup {

inline constexpr int kSvInfoHelpContext = 26;
inline constexpr size_t kMaxChannelRows = 16;
inline constexpr size_t kChannelStates = 12;

// Colours of a channel row.
inline constexpr ui::Colour kClRowIdle = 0x808080;
inline constexpr ui::Colour kClRowSearching = 0x0000FF;
inline constexpr ui::Colour kClRowUsed = 0x800000;
inline constexpr ui::Colour kClRowSync = 0xA06000;

// One channel row: a bevelled frame with five labels.
class TSVSTATF {
 public:
  TSVSTATF(ui::Form& form, int index, ui::Rect where);
  // Shows a channel state; `used` marks the satellite as one of the used ones.
  void Show(const ChannelState& s, bool used);

  ui::Panel& Frame;
  ui::Label& Channel;
  ui::Label& SvNum;
  ui::Label& Elevation;
  ui::Label& Doppler;
  ui::Label& Status;
};

// The record kind the last receiver status reply showed.
enum class StatusKind { kNone = 0, k942 = 1, k350 = 5, k372 = 6 };

class TSvInfoPanel : public ui::Form {
 public:
  // `reference` is the position plot's first position, kept for the whole program run.
  TSvInfoPanel(core::AppContext& ctx, PositionReference& reference);

  void OnReply(const link::LinkFrame& frame, uint16_t code);

  // The rows created so far (by channel index) and how many there are.
  TSVSTATF* Row(size_t index) const { return index < rows_.size() ? rows_[index].get() : nullptr; }
  size_t RowCount() const { return row_count_; }
  StatusKind Kind() const { return kind_; }
  const ChannelState& State(size_t channel) const { return states_.at(channel); }
  const SatelliteTable& Satellites() const { return table_; }
  const UsedSatellites& Used() const { return used_; }

  // The plots, once created (null before, and the position plot when it is not enabled).
  SkyPlot* Sky() const { return sky_.get(); }
  PositionPlot* Position() const { return position_.get(); }
  ui::Canvas* SkyCanvas() const { return Lookup<ui::Canvas>("SkyPlot"); }
  ui::Canvas* PositionCanvas() const { return Lookup<ui::Canvas>("PosPlot"); }
  ui::StatusBar* Status() const { return Lookup<ui::StatusBar>("StatusBar1"); }
  ui::ListView* SvList() const { return Lookup<ui::ListView>("SvList"); }

  // The popup menu entries' handlers.
  void OptionClick(ui::MenuItem& item);
  void IncResolutionClick();
  void DecResolutionClick();
  void PrintClick();
  void SaveClick(const ui::Canvas& plot);
  void SkyMouseMove(int x, int y);

 private:
  template <class T>
  T* Lookup(const std::string& name) const {
    return dynamic_cast<T*>(ui::Form::Find(name));
  }
  void OnActivate();
  void EnsureRow(int index);
  void RefreshRow(size_t index);
  struct PlotPlace {
    int left, side, height;
  };
  // Sets the window's size for the plots beside rows ending at `rows_bottom`; where they go.
  PlotPlace SizeForPlots(int rows_bottom);
  void CreatePlots();
  void BuildSkyMenu(ui::Canvas& c);
  void BuildPositionMenu(ui::Canvas& c);
  void SyncChecks();
  void RedrawSky();
  void FillSvList();
  size_t ChannelsOfReceiver() const;

  core::AppContext& ctx_;
  PositionReference& reference_;
  std::array<std::unique_ptr<TSVSTATF>, kMaxChannelRows> rows_;
  size_t row_count_ = 0;
  StatusKind kind_ = StatusKind::kNone;
  std::array<ChannelState, kChannelStates> states_{};
  int last_channel_ = -1;
  SatelliteTable table_{};
  UsedSatellites used_ = kNoUsedSatellites;
  std::unique_ptr<SkyPlot> sky_;
  std::unique_ptr<PositionPlot> position_;
};

}  // namespace quartell::setup
