/*
 * Builds and updates the satellite information window: one row of labels per receiver channel and,
 * once every expected channel row exists, a sky plot, optionally a position plot below it, and a
 * satellite list under the rows. OnReply dispatches link replies by code. Channel state replies
 * create rows and fill states_, satellite records fill table_ and redraw the sky plot and list,
 * and receiver status replies set kind_ by payload size. kind_ then decides how later channel
 * state and channel index replies are read, and 372 status records feed the position plot. The
 * popup check marks and the option bits in the setup record are kept in step through
 * kOptionEntries, and the zoom clicks change the setup radius and redraw the position plot.
 */
#include "setup/sv_info_panel.h"

#include <algorithm>
#include <cstdio>

#include "core/setup_file.h"
#include "link/bytes.h"
#include "link/codes.h"

namespace quartell::setup {

namespace {

constexpr int kLeft = 8;
constexpr int kHeadTop = 8;
constexpr int kHeadHeight = 20;
constexpr int kRowWidth = 296;
constexpr int kRowHeight = 20;
constexpr int kRowGap = 4;
// The plots are never made smaller than this (side in pixels), however few channels there are.
constexpr int kMinPlotSide = 300;
// Room kept below the channel rows for the satellite list when the kSwSvs switch is on;
// SizeForPlots makes the window tall enough for it.
constexpr int kSvListHeight = 220;

// Formats one int into a 32-byte buffer; snprintf truncates anything longer, which a single int
// with these formats cannot reach.
std::string Printf(const char* fmt, int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Top of channel row index, below the header plus a gap; for example, index 2 gives 8 + 20 + 40 +
// 4 = 72.
int RowTop(size_t index) {
  return kHeadTop + kHeadHeight + kRowHeight * static_cast<int>(index) + kRowGap;
}

}  // namespace

// Each row is a panel with five child labels whose rects are relative to the frame; the channel
// index in every name keeps each row's controls distinctly named on the form.
TSVSTATF::TSVSTATF(ui::Form& form, int index, ui::Rect where)
    : Frame(form.Add<ui::Panel>("SVSTATF" + std::to_string(index), nullptr, where, true)),
      Channel(form.Add<ui::Label>("Channel" + std::to_string(index), &Frame, ui::Rect{6, 2, 40, 16},
                                  "")),
      SvNum(form.Add<ui::Label>("SvNum" + std::to_string(index), &Frame, ui::Rect{50, 2, 44, 16},
                                "")),
      Elevation(form.Add<ui::Label>("Elevation" + std::to_string(index), &Frame,
                                    ui::Rect{100, 2, 50, 16}, "")),
      Doppler(form.Add<ui::Label>("Doppler" + std::to_string(index), &Frame,
                                  ui::Rect{156, 2, 70, 16}, "")),
      Status(form.Add<ui::Label>("Status" + std::to_string(index), &Frame, ui::Rect{232, 2, 60, 16},
                                 "")) {}

// Channels are shown one-based, so channel 0 reads "Ch1", and a used satellite gets an asterisk
// after its number.
void TSVSTATF::Show(const ChannelState& s, bool used) {
  Channel.SetCaption(Printf("Ch%d", s.channel + 1));
  char sv[32];
  std::snprintf(sv, sizeof sv, "%2d %s", s.satellite, used ? "*" : "");
  SvNum.SetCaption(sv);
  Doppler.SetCaption(Printf("%4d", s.doppler));
  Elevation.SetCaption(Printf("%3d", s.elevation));
  ui::Colour colour;
  // Satellite 0 means the channel is idle, and a satellite with sync 0 is still being searched
  // for; only a synced channel is coloured by whether its satellite is used.
  if (s.satellite == 0) {
    Status.SetCaption("idle");
    colour = kClRowIdle;
  } else if (s.sync == 0) {
    Status.SetCaption("searching");
    colour = kClRowSearching;
  } else {
    Status.SetCaption("sync");
    colour = used ? kClRowUsed : kClRowSync;
  }
  // Every label of the row takes the same colour, so the whole row reads as one state.
  for (ui::Label* l : {&Channel, &SvNum, &Elevation, &Doppler, &Status}) l->SetFontColour(colour);
}

// ---------------------------------------------------------------------------------------------

TSvInfoPanel::TSvInfoPanel(core::AppContext& ctx, PositionReference& reference)
    : Form("TSvInfoPanel", "Sv Info", kLeft + kRowWidth + 8, RowTop(0) + 8),
      ctx_(ctx),
      reference_(reference) {
  // The header labels use the same x positions and widths as the row labels, so the titles sit
  // over their columns.
  auto& head =
      Add<ui::Panel>("Panel1", nullptr, ui::Rect{kLeft, kHeadTop, kRowWidth, kHeadHeight}, true);
  Add<ui::Label>("Label1", &head, ui::Rect{6, 2, 40, 16}, "Chan.");
  Add<ui::Label>("Label2", &head, ui::Rect{50, 2, 44, 16}, "Sv");
  Add<ui::Label>("Label3", &head, ui::Rect{100, 2, 54, 16}, "Elev./\xC2\xB0");
  Add<ui::Label>("Label4", &head, ui::Rect{156, 2, 74, 16}, "Doppler/Hz");
  Add<ui::Label>("Label5", &head, ui::Rect{232, 2, 60, 16}, "Status");
  // OnActivate runs on each showing of the form, not just once.
  on_activate = [this] { OnActivate(); };
}

void TSvInfoPanel::OnActivate() {
  // Rows and plots are made only by the replies of this showing.
  for (auto& r : rows_)
    if (r) r->Frame.SetVisible(false);
  // Counting restarts, so rows reappear only as EnsureRow sees channel replies, and each one
  // counts once.
  row_count_ = 0;
  SetHelpContext(kSvInfoHelpContext);
  // The window takes the size it will have once its rows and plots are made, so that it does
  // not grow under the operator's eyes while the first replies come in.
  const int rows_bottom = RowTop(ChannelsOfReceiver() - 1) + kRowHeight;
  if (rows_bottom + 8 > ClientHeight()) SetClientSize(ClientWidth(), rows_bottom + 8);
  // Once the plots exist, this sizing is not repeated; the window keeps the size CreatePlots gave
  // it.
  if (!sky_) SizeForPlots(rows_bottom);
}

// k is the number of stacked plots. With two plots, height is at least 8 + 2 * 301 + 4 = 614, so
// side = (614 - 12) / 2 - 1 = 300. With one, it is at least 313, giving the same side of 300. The
// plots sit right of the rows at x = 308.
TSvInfoPanel::PlotPlace TSvInfoPanel::SizeForPlots(int rows_bottom) {
  const int k = ctx_.HasSwitch(core::kSwPlotLla) ? 2 : 1;
  int height = std::max(ClientHeight(), kHeadTop + k * (kMinPlotSide + 1) + 4);
  if (ctx_.HasSwitch(core::kSwSvs)) height = std::max(height, rows_bottom + 8 + kSvListHeight + 8);
  const int side = (height - kHeadTop - 4) / k - 1;
  const int left = kLeft + kRowWidth + 4;
  SetClientSize(left + side + 8, height);
  return {left, side, height};
}

size_t TSvInfoPanel::ChannelsOfReceiver() const {
  // Clocks without receiver information have the five-channel receiver; more rows than the
  // window has would never all be made, and the plots would never come.
  const link::ReceiverInfo& ri = ctx_.receiver_info;
  if (ri.model == 0 || ri.channels == 0) return 5;
  // The count is capped at kMaxChannelRows, the number of rows EnsureRow accepts.
  return std::min<size_t>(ri.channels, kMaxChannelRows);
}

// Indexes outside the row array are ignored. An already visible row returns early, so row_count_
// counts distinct rows shown since activation. A hidden row is shown again rather than made a
// second time.
void TSvInfoPanel::EnsureRow(int index) {
  if (index < 0 || index >= static_cast<int>(kMaxChannelRows)) return;
  auto& row = rows_[static_cast<size_t>(index)];
  if (row && row->Frame.Visible()) return;
  const ui::Rect where{kLeft, RowTop(static_cast<size_t>(index)), kRowWidth, kRowHeight};
  if (row) {
    row->Frame.SetVisible(true);
  } else {
    row = std::make_unique<TSVSTATF>(*this, index, where);
  }
  ++row_count_;
  const int need = where.top + where.height + 8;
  if (need > ClientHeight()) SetClientSize(ClientWidth(), need);
  // The plots are created when the last expected row appears, and only once per panel.
  if (row_count_ == ChannelsOfReceiver() && !sky_) CreatePlots();
}

void TSvInfoPanel::RefreshRow(size_t index) {
  // This guards against indexes beyond states_, rows never made, and rows hidden by the latest
  // activation.
  if (index >= kChannelStates || !rows_[index] || !rows_[index]->Frame.Visible()) return;
  const ChannelState& s = states_[index];
  rows_[index]->Show(s, s.satellite != 0 && IsUsed(used_, s.satellite));
}

void TSvInfoPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  const std::span<const uint8_t> p(frame.payload.data(), frame.payload.size());
  switch (code) {
    case kCodeChannelState: {
      if (p.size() < 2) return;
      // The first byte is read as signed, so bytes 0x80 and above give a negative index and the
      // reply is dropped.
      const int index = static_cast<int8_t>(p[0]);
      if (index < 0) return;
      EnsureRow(index);
      // Only a 372 kind gets the full decode. Any other kind reads four bytes (channel, satellite
      // and a 16-bit sync at offset 2), for the first five channels only.
      if (kind_ == StatusKind::k372) {
        if (index < static_cast<int>(kChannelStates) && p.size() >= ChannelState::kSize)
          states_[static_cast<size_t>(index)] = ChannelState::Decode(p);
      } else if (index < 5 && p.size() >= 4) {
        ChannelState& s = states_[static_cast<size_t>(index)];
        s.channel = static_cast<int8_t>(p[0]);
        s.satellite = static_cast<int8_t>(p[1]);
        s.sync = link::GetU16(p, 2);
      }
      RefreshRow(static_cast<size_t>(index));
      break;
    }
    case kCodeChannelIndex: {
      if (p.size() < 2) return;
      const uint16_t index = link::GetU16(p, 0);
      // The latest channel index is remembered so the next 350 status leaves that channel's values
      // alone.
      last_channel_ = index;
      if (kind_ == StatusKind::k350 && index < 5) {
        ChannelState& s = states_[index];
        // For 350 receivers, the channel's elevation and Doppler are taken from the satellite
        // table entry of its satellite, when the number fits the table.
        if (s.satellite >= 0 && s.satellite < static_cast<int>(SatelliteRecord::kTableSize)) {
          const SatelliteRecord& sat = table_[static_cast<size_t>(s.satellite)];
          s.elevation = sat.elevation;
          s.doppler = sat.doppler;
        }
        RefreshRow(index);
      }
      break;
    }
    case kCodeSatelliteRecord: {
      if (p.size() >= SatelliteRecord::kSize) {
        const SatelliteRecord r = SatelliteRecord::Decode(p);
        // Records whose number is beyond the table are dropped, but the sky plot and list are
        // redrawn even for a short or dropped record.
        if (r.number < SatelliteRecord::kTableSize) table_[r.number] = r;
      }
      RedrawSky();
      FillSvList();
      break;
    }
    case link::kCodeReceiverStatus:
      // The receiver kind is told only by the payload size; a 942 status sets the kind and nothing
      // else.
      if (p.size() == kReceiverStatus942Size) {
        kind_ = StatusKind::k942;
      } else if (p.size() == ReceiverStatus350::kSize) {
        kind_ = StatusKind::k350;
        // A 350 status has no used set, so the used marks are cleared.
        used_ = kNoUsedSatellites;
        const ReceiverStatus350 r = ReceiverStatus350::Decode(p);
        for (size_t i = 0; i < ReceiverStatus350::kEntries; ++i) {
          // The last indexed channel keeps the values just taken from the satellite table.
          if (static_cast<int>(i) == last_channel_) continue;
          states_[i].elevation = r.elevation[i];
          states_[i].doppler = r.doppler[i];
          RefreshRow(i);
        }
      } else if (p.size() == ReceiverStatus372::kSize) {
        kind_ = StatusKind::k372;
        const ReceiverStatus372 r = ReceiverStatus372::Decode(p);
        used_ = r.used;
        // The position plot exists only after CreatePlots, so earlier 372 records update only
        // used_.
        if (position_)
          position_->Update(r, ctx_.setup.sv_view_options,
                            static_cast<int>(ctx_.setup.sv_view_setting));
      }
      break;
    default:
      break;
  }
}

void TSvInfoPanel::CreatePlots() {
  const bool with_position = ctx_.HasSwitch(core::kSwPlotLla);
  const bool extended = ctx_.HasSwitch(core::kSwSvs);
  // With no rows, row 0 is used, so row_count_ - 1 is never taken at zero.
  const int rows_bottom = RowTop(row_count_ == 0 ? 0 : row_count_ - 1) + kRowHeight;
  const auto [left, side, height] = SizeForPlots(rows_bottom);
  // The status bar goes just below the plots, at the client height SizeForPlots returned.
  Add<ui::StatusBar>("StatusBar1", nullptr, ui::Rect{0, height, 0, 19});

  auto& sky = Add<ui::Canvas>("SkyPlot", nullptr, ui::Rect{left, kHeadTop, side, side});
  sky.SetCrossCursor(true);
  sky.on_mouse_move = [this](int x, int y) { SkyMouseMove(x, y); };
  sky_ = std::make_unique<SkyPlot>(sky, SkyGeometry(side, side));
  BuildSkyMenu(sky);
  if (with_position) {
    auto& pos =
        Add<ui::Canvas>("PosPlot", nullptr, ui::Rect{left, kHeadTop + side + 1, side, side});
    pos.SetCrossCursor(true);
    position_ =
        std::make_unique<PositionPlot>(pos, PositionGeometry(side, side), reference_, ctx_.geodesy);
    BuildPositionMenu(pos);
    // The position plot is drawn at once, so its grid and scale show before any position arrives.
    position_->Redraw(ctx_.setup.sv_view_options, static_cast<int>(ctx_.setup.sv_view_setting));
  }
  if (extended) {
    Add<ui::ListView>(
        "SvList", nullptr, ui::Rect{kLeft, rows_bottom + 8, kRowWidth, height - rows_bottom - 16},
        std::vector<std::string>{"Sv", "Flags", "Elev./\xC2\xB0", "Azim./\xC2\xB0", "Doppler/Hz"});
    FillSvList();
  }
  // The check marks are set from the saved option bits before the first sky redraw.
  SyncChecks();
  RedrawSky();
}

void TSvInfoPanel::BuildSkyMenu(ui::Canvas& c) {
  auto menu = std::make_unique<ui::MenuItem>("PopupMenu1", "");
  ui::MenuItem& m = c.SetPopupMenu(std::move(menu));
  // These item names are the keys that kOptionEntries and SyncChecks look up; the lambda refers to
  // the item owned by the menu.
  for (auto [name, caption] :
       {std::pair{"Persitent1", "ShowSet"}, std::pair{"Persistent1", "Persistent"},
        std::pair{"JoinSvs1", "Join Svs"}}) {
    ui::MenuItem& item = m.Add(name, caption);
    item.on_click = [this, &item] { OptionClick(item); };
  }
  // A "-" caption is added as the menu's separator entry.
  m.Add("N1", "-");
  m.Add("Print1", "Print").on_click = [this] { PrintClick(); };
  m.Add("Save1", "Save").on_click = [this, &c] { SaveClick(c); };
}

void TSvInfoPanel::BuildPositionMenu(ui::Canvas& c) {
  auto menu = std::make_unique<ui::MenuItem>("PopupMenu2", "");
  ui::MenuItem& m = c.SetPopupMenu(std::move(menu));
  for (auto [name, caption] :
       {std::pair{"RawData1", "Raw Data"}, std::pair{"JoinDots1", "Join Dots"},
        std::pair{"Center1", "Center Pos."}}) {
    ui::MenuItem& item = m.Add(name, caption);
    item.on_click = [this, &item] { OptionClick(item); };
  }
  m.Add("N2", "-");
  m.Add("IncResolution1", "inc. Resolution").on_click = [this] { IncResolutionClick(); };
  m.Add("DecResolution1", "dec. Resoltion").on_click = [this] { DecResolutionClick(); };
  m.Add("N3", "-");
  m.Add("Print2", "Print").on_click = [this] { PrintClick(); };
  m.Add("Save2", "Save").on_click = [this, &c] { SaveClick(c); };
}

namespace {
struct OptionEntry {
  const char* menu;
  const char* entry;
  uint32_t bit;
};
// This table links each menu item name, and the popup holding it, to its option bit.
constexpr OptionEntry kOptionEntries[] = {
    {"PopupMenu1", "Persitent1", kOptShowSet}, {"PopupMenu1", "Persistent1", kOptPersistent},
    {"PopupMenu1", "JoinSvs1", kOptJoinSvs},   {"PopupMenu2", "RawData1", kOptRawData},
    {"PopupMenu2", "JoinDots1", kOptJoinDots}, {"PopupMenu2", "Center1", kOptCenter},
};
}  // namespace

// The check marks always show the option bits, so a popup opens with them set.
void TSvInfoPanel::SyncChecks() {
  // Either canvas may be null, since the position canvas exists only with the kSwPlotLla switch
  // and neither exists before CreatePlots.
  for (ui::Canvas* c : {SkyCanvas(), PositionCanvas()}) {
    if (!c || !c->PopupMenu()) continue;
    for (const OptionEntry& e : kOptionEntries)
      if (ui::MenuItem* item = c->PopupMenu()->Find(e.entry))
        item->SetChecked((ctx_.setup.sv_view_options & e.bit) != 0);
  }
}

void TSvInfoPanel::OptionClick(ui::MenuItem& item) {
  // The mark is toggled first, so the rebuild below reads the new state.
  item.SetChecked(!item.Checked());
  // The popup's three bits are rebuilt from its three check marks.
  const ui::Canvas* owner = nullptr;
  for (ui::Canvas* c : {SkyCanvas(), PositionCanvas()})
    if (c && c->PopupMenu() && c->PopupMenu()->Find(item.Name()) == &item) owner = c;
  if (!owner) return;
  uint32_t options = ctx_.setup.sv_view_options;
  for (const OptionEntry& e : kOptionEntries) {
    ui::MenuItem* m = owner->PopupMenu()->Find(e.entry);
    // Only the entries of the owning popup are rebuilt; the other popup's bits keep their setup
    // values.
    if (!m || owner->PopupMenu()->Name() != e.menu) continue;
    options = m->Checked() ? (options | e.bit) : (options & ~e.bit);
  }
  ctx_.setup.sv_view_options = options;
  if (owner == SkyCanvas()) {
    RedrawSky();
  } else if (position_) {
    position_->Redraw(options, static_cast<int>(ctx_.setup.sv_view_setting));
  }
}

void TSvInfoPanel::IncResolutionClick() {
  // The setup value is clamped to 2^30 before the int cast, so a large stored value cannot turn
  // negative.
  ctx_.setup.sv_view_setting = static_cast<uint32_t>(
      ZoomIn(static_cast<int>(std::min<uint32_t>(ctx_.setup.sv_view_setting, 1u << 30))));
  if (position_)
    position_->Redraw(ctx_.setup.sv_view_options, static_cast<int>(ctx_.setup.sv_view_setting));
}

void TSvInfoPanel::DecResolutionClick() {
  const int r = static_cast<int>(std::min<uint32_t>(ctx_.setup.sv_view_setting, 1u << 30));
  ctx_.setup.sv_view_setting = static_cast<uint32_t>(ZoomOut(r));
  if (position_)
    position_->Redraw(ctx_.setup.sv_view_options, static_cast<int>(ctx_.setup.sv_view_setting));
}

void TSvInfoPanel::PrintClick() {
  ctx_.host.PrintForm(*this);
}

void TSvInfoPanel::SaveClick(const ui::Canvas& plot) {
  ui::FileDialogSpec spec;
  spec.title = "Save";
  spec.filter = "PNG pictures (*.png)|*.png";
  spec.default_ext = "png";
  // The default file name follows which canvas the menu was opened on.
  spec.file_name = plot.Name() == "PosPlot" ? "posplot.png" : "skyplot.png";
  const std::optional<std::string> path = ctx_.host.SaveFile(spec);
  if (!path) return;
  if (!ctx_.host.SaveCanvasPicture(plot, *path))
    ctx_.host.Message("Cannot save picture !", "Error", ui::Buttons::Ok, ui::Icon::Error);
}

void TSvInfoPanel::SkyMouseMove(int x, int y) {
  // Mouse moves before the plots and status bar exist change nothing.
  if (!sky_ || !Status()) return;
  Status()->SetText(sky_->MouseText(x, y, table_));
}

void TSvInfoPanel::RedrawSky() {
  if (sky_) sky_->Redraw(table_, used_, ctx_.setup.sv_view_options);
}

void TSvInfoPanel::FillSvList() {
  ui::ListView* list = SvList();
  if (!list) return;
  std::vector<ui::ListView::Item> items;
  for (const SatelliteRecord& s : table_) {
    // Entries with both number and flags zero are taken as empty slots and left out.
    if (s.number == 0 && s.flags == 0) continue;
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%04X", s.flags);
    items.push_back({{std::to_string(s.number), flags, Printf("%3d", s.elevation),
                      Printf("%3d", s.azimuth), Printf("%5d", s.doppler)},
                     -1});
  }
  // The list is replaced as a whole on each call, not updated row by row.
  list->SetItems(std::move(items));
}

}  // namespace quartell::setup
