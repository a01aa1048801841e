/*
 * Shows and edits the receiver's initial position: latitude and longitude rows of degree, minute
 * and second fields with a hemisphere list, plus an altitude field. ShowPosition fills the fields
 * and remembers, for each value, what it showed and the exact value behind it. ReadControls turns
 * the fields back into a position, keeping the exact value wherever the fields still read what was
 * shown. Read requests the record; Send writes the record built from the controls and requests it
 * back. Each full-size reply is shown and re-enables both buttons. On close, with Save ticked, the
 * controls' position becomes the setup default.
 */
#include "reference/init_pos_panel.h"

#include "core/panel_text.h"
#include "link/bytes.h"
#include "link/codes.h"
#include "reference/receiver_text.h"

namespace quartell::reference {

// Offsets 0, 8 and 16 follow the 24-byte layout. The caller must supply at least kSize bytes,
// which OnReply checks before calling.
InitialPositionRecord InitialPositionRecord::Decode(std::span<const uint8_t> b) {
  InitialPositionRecord r;
  r.latitude = link::GetWireF64(b, 0);
  r.longitude = link::GetWireF64(b, 8);
  r.altitude = link::GetWireF64(b, 16);
  return r;
}

void InitialPositionRecord::Encode(std::span<uint8_t> b) const {
  link::PutWireF64(b, 0, latitude);
  link::PutWireF64(b, 8, longitude);
  link::PutWireF64(b, 16, altitude);
}

namespace {

// Top edges of the latitude, longitude and altitude rows, 32 pixels apart; labels sit 4 pixels
// lower to line up with the edits.
constexpr int kLatTop = 16;
constexpr int kLonTop = 48;
constexpr int kAltTop = 80;

}  // namespace

TInitPosPanel::TInitPosPanel(core::AppContext& ctx)
    : ParameterPanel(ctx, "TInitPosPanel", "Initial Position", 330, 180, ui::Rect{8, 150, 17, 17},
                     /*with_default_state=*/true) {
  // Control names are built from this prefix, so AngleTexts, ShowPosition and ReadControls must
  // use the same "PosLat"/"PosLon" plus "Deg"/"Min"/"Sec" names. Longitude degrees get a wider,
  // three-digit field (up to 180); latitude gets two digits.
  auto row = [this](bool latitude, int top) {
    const std::string p = latitude ? "PosLat" : "PosLon";
    Add<ui::Label>(p + "Label", nullptr, ui::Rect{8, top + 4, 70, 16},
                   latitude ? "Latitude :" : "Longitude :");
    const int deg_width = latitude ? 24 : 32;
    auto& deg = Add<ui::Edit>(p + "Deg", nullptr, ui::Rect{80, top, deg_width, 21});
    deg.SetMaxLength(latitude ? 2 : 3);
    // x is the right edge of the degree field. For latitude it is 80 + 24 = 104, so minutes start
    // at 116, seconds at 152 and the hemisphere list at 194.
    int x = 80 + deg_width;
    Add<ui::Label>(p + "DegMark", nullptr, ui::Rect{x + 2, top, 8, 16}, "\xC2\xB0");
    auto& min = Add<ui::Edit>(p + "Min", nullptr, ui::Rect{x + 12, top, 24, 21});
    min.SetMaxLength(2);
    Add<ui::Label>(p + "MinMark", nullptr, ui::Rect{x + 38, top, 8, 16}, "'");
    auto& sec = Add<ui::Edit>(p + "Sec", nullptr, ui::Rect{x + 48, top, 24, 21});
    sec.SetMaxLength(2);
    Add<ui::Label>(p + "SecMark", nullptr, ui::Rect{x + 74, top, 12, 16}, "''");
    auto& prefix = Add<ui::ComboBox>(latitude ? "LatPrefix" : "LonPrefix", nullptr,
                                     ui::Rect{x + 90, top, 44, 21});
    // Item order matters: index 0 is N or W and index 1 is S or E, as both ShowPosition and
    // ReadControls assume.
    prefix.SetItems(latitude ? std::vector<std::string>{"N", "S"}
                             : std::vector<std::string>{"W", "E"});
  };
  row(true, kLatTop);
  row(false, kLonTop);
  Add<ui::Label>("PosAltLabel", nullptr, ui::Rect{8, kAltTop + 4, 70, 16}, "Altitude :");
  auto& alt = Add<ui::Edit>("PosAlt", nullptr, ui::Rect{80, kAltTop, 40, 21});
  alt.SetMaxLength(4);
  Add<ui::Label>("PosAltUnit", nullptr, ui::Rect{124, kAltTop + 4, 16, 16}, "m");

  auto& refresh = Add<ui::Button>("InitPosRefresh", nullptr, ui::Rect{80, 114, 75, 25}, "&Read");
  refresh.SetHint("Read current Position from GPS");
  refresh.on_click = [this] { InitPosRefreshClick(); };
  auto& send = Add<ui::Button>("InitPosSend", nullptr, ui::Rect{164, 114, 75, 25}, "&Send");
  send.SetHint("Send Position to GPS");
  send.on_click = [this] { InitPosSendClick(); };
  auto& preset = Add<ui::CheckBox>("InitPosPreset", nullptr, ui::Rect{250, 118, 70, 17}, "Save");
  preset.SetHint("Save default values");
  // Ticking "Save" changes nothing the clock holds: it only decides what closing does.
  preset.on_change = [] {};
  WatchControls();
}

std::array<std::string, 3> TInitPosPanel::AngleTexts(bool latitude) const {
  const std::string p = latitude ? "PosLat" : "PosLon";
  return {Get<ui::Edit>(p + "Deg").Text(), Get<ui::Edit>(p + "Min").Text(),
          Get<ui::Edit>(p + "Sec").Text()};
}

int TInitPosPanel::Prefix(bool latitude) const {
  return Get<ui::ComboBox>(latitude ? "LatPrefix" : "LonPrefix").Index();
}

void TInitPosPanel::ShowPosition(const GeoPosition& given) {
  GeoPosition pos = given;
  Ctx().geodesy.LatLonToDms(pos);
  // The stored texts are read back from the fields rather than formatted here. That way the later
  // comparison in ReadControls matches exactly what each edit holds.
  auto show = [this](bool latitude, const DmsAngle& a, double exact) {
    const std::string p = latitude ? "PosLat" : "PosLon";
    Get<ui::Edit>(p + "Deg").SetText(IntText(latitude ? "%2d" : "%3d", a.degrees));
    Get<ui::Edit>(p + "Min").SetText(IntText("%2d", a.minutes));
    // Whole seconds, cut rather than rounded: 58.9999 shows 58.
    Get<ui::Edit>(p + "Sec").SetText(IntText("%2d", TruncatedInt(a.seconds)));
    const bool second_item = latitude ? a.hemisphere == 'S' : a.hemisphere == 'E';
    Get<ui::ComboBox>(latitude ? "LatPrefix" : "LonPrefix").SetIndex(second_item ? 1 : 0);
    return Shown{AngleTexts(latitude), Prefix(latitude), exact};
  };
  shown_lat_ = show(true, pos.latitude_dms, pos.latitude);
  shown_lon_ = show(false, pos.longitude_dms, pos.longitude);
  auto& alt = Get<ui::Edit>("PosAlt");
  alt.SetText(IntText("%3d", TruncatedInt(pos.altitude)));
  // Altitude has no hemisphere list, so its prefix is -1 and only the first text is compared.
  shown_alt_ = Shown{{alt.Text(), "", ""}, -1, pos.altitude};
}

GeoPosition TInitPosPanel::ReadControls(const GeoPosition& base) {
  GeoPosition pos = base;
  auto angle = [this](bool latitude) {
    const auto t = AngleTexts(latitude);
    DmsAngle a;
    a.degrees = static_cast<uint16_t>(core::LenientNumber(t[0]));
    a.minutes = static_cast<uint16_t>(core::LenientNumber(t[1]));
    a.seconds = LenientReal(t[2]);
    // Any list index other than 0 gives S or E, including -1 when nothing is selected.
    const bool second_item = Prefix(latitude) != 0;
    a.hemisphere = latitude ? (second_item ? 'S' : 'N') : (second_item ? 'E' : 'W');
    return a;
  };
  pos.latitude_dms = angle(true);
  pos.longitude_dms = angle(false);
  // Latitude and longitude are rebuilt from the angle groups here. The untouched checks below may
  // then replace them with the exact values shown.
  Ctx().geodesy.DmsToLatLon(pos);
  pos.altitude = LenientReal(Get<ui::Edit>("PosAlt").Text());

  // A value whose controls still read what was shown goes back exactly as it came: whole
  // seconds and metres on the screen must not move the receiver's position on the next Send.
  auto untouched = [this](const std::optional<Shown>& s, bool latitude) {
    return s && s->texts == AngleTexts(latitude) && s->prefix == Prefix(latitude);
  };
  // A value counts as untouched only when all three texts and the hemisphere index match what
  // ShowPosition recorded. Editing a single field sends the value as entered.
  if (untouched(shown_lat_, true)) pos.latitude = shown_lat_->exact;
  if (untouched(shown_lon_, false)) pos.longitude = shown_lon_->exact;
  if (shown_alt_ && shown_alt_->texts[0] == Get<ui::Edit>("PosAlt").Text())
    pos.altitude = shown_alt_->exact;
  return pos;
}

InitialPositionRecord TInitPosPanel::ControlsToRecord() {
  const GeoPosition pos = ReadControls();
  return {pos.latitude, pos.longitude, pos.altitude};
}

void TInitPosPanel::OnActivate() {
  Ctx().poll.exchange_pending = true;
  ShowPosition(Ctx().setup.position);
  SetHelpContext(kInitPosHelpContext);
  LedCntl(core::kStateDefault);
}

void TInitPosPanel::OnReply(const link::LinkFrame& frame, uint16_t code) {
  if (code != link::kCodeInitialPosition) return;
  // A short reply would show bytes that are not there: it is not shown.
  if (frame.payload.size() < InitialPositionRecord::kSize) return;
  const InitialPositionRecord r = InitialPositionRecord::Decode(frame.payload);
  GeoPosition pos;
  pos.latitude = r.latitude;
  pos.longitude = r.longitude;
  pos.altitude = r.altitude;
  ShowPosition(pos);
  Ctx().poll.exchange_pending = false;
  LedCntl(core::kStateUpdated);
  Get<ui::Button>("InitPosSend").SetEnabled(true);
  Get<ui::Button>("InitPosRefresh").SetEnabled(true);
}

// The reply is handled in OnReply, which shows it and clears the pending exchange.
void TInitPosPanel::InitPosRefreshClick() {
  BeginExchange();
  Request(link::kCodeInitialPosition);
}

void TInitPosPanel::InitPosSendClick() {
  BeginExchange();
  // Both buttons stay disabled until a reply of this code with at least 24 bytes arrives, since
  // only OnReply enables them again.
  Get<ui::Button>("InitPosSend").SetEnabled(false);
  Get<ui::Button>("InitPosRefresh").SetEnabled(false);
  SendRecord(link::kCodeInitialPosition, ControlsToRecord().Bytes());
  // Reading back after the write shows what the receiver actually holds.
  Request(link::kCodeInitialPosition);
}

void TInitPosPanel::OnClose() {
  // The old default serves as base, so fields the window does not edit survive in the setup.
  if (Get<ui::CheckBox>("InitPosPreset").Checked())
    Ctx().setup.position = ReadControls(Ctx().setup.position);
  ParameterPanel::OnClose();
}

}  // namespace quartell::reference
