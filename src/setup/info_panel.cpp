/*
 * Fills the Info window, showing the program revision, the total memory and the share that is
 * free. Memory figures come from text in the /proc/meminfo layout, supplied by an injectable
 * reader. ParseMemInfo pulls out MemTotal and MemAvailable, and MemoryStatus::FreePercent turns
 * them into a percentage. Any figure that cannot be read is shown as "-?-". The picture is drawn
 * onto a canvas when the window is built.
 */
#include "setup/info_panel.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace quartell::setup {

namespace {

constexpr const char* kUnknownValue = "-?-";

// The line must start with `key`; spaces and tabs after it are skipped and an unsigned decimal is
// read. For example, "MemTotal:    16384 kB" gives 16384, because from_chars stops at the space.
std::optional<uint64_t> FieldValue(std::string_view line, std::string_view key) {
  if (line.substr(0, key.size()) != key) return std::nullopt;
  std::string_view rest = line.substr(key.size());
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(rest.data() + i, rest.data() + rest.size(), v);
  // No digits right after the blanks means no value.
  if (ec != std::errc() || end == rest.data() + i) return std::nullopt;
  return v;
}

}  // namespace

std::optional<int> MemoryStatus::FreePercent() const {
  // Empty when either figure is missing or the total is 0, which also rules out a division by
  // zero.
  if (!total_kb || !available_kb || *total_kb == 0) return std::nullopt;
  const uint64_t avail = std::min(*available_kb, *total_kb);
  // Available memory is capped at the total first, so the result stays between 0 and 100. For
  // example, 8000 total and 2000 available give load 6000*100/8000 = 75, so 25 is returned.
  // Integer division cuts the load down, so the free share rounds up.
  const uint64_t load = (*total_kb - avail) * 100 / *total_kb;
  return 100 - static_cast<int>(load);
}

MemoryStatus ParseMemInfo(std::string_view text) {
  MemoryStatus m;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    // A last line without a newline is still read; the loop then ends on the empty rest.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Only the first matching line of each key counts.
    if (auto v = FieldValue(line, "MemTotal:"); v && !m.total_kb) m.total_kb = v;
    if (auto v = FieldValue(line, "MemAvailable:"); v && !m.available_kb) m.available_kb = v;
  }
  return m;
}

std::string ReadProcMemInfo() {
  std::ifstream in("/proc/meminfo");
  // An unreadable file gives an empty string, which parses to no figures at all.
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// read_meminfo is injectable, so the panel can show memory from text other than /proc/meminfo.
TInfoPanel::TInfoPanel(core::AppContext& ctx, std::function<std::string()> read_meminfo)
    : Form("TInfoPanel", "Info", 320, 250), ctx_(ctx), read_meminfo_(std::move(read_meminfo)) {
  Add<ui::Label>("ProductName", nullptr, ui::Rect{96, 12, 200, 20}, "QUARTELL");
  Add<ui::Label>("Label1", nullptr, ui::Rect{96, 36, 210, 16}, "Remote configuration program");
  Add<ui::Label>("Label2", nullptr, ui::Rect{96, 54, 210, 16},
                 "for ZRT70x satellite controlled clock");
  Add<ui::Label>("Label3", nullptr, ui::Rect{96, 84, 100, 16}, "Revision :");
  Add<ui::Label>("RevNo", nullptr, ui::Rect{200, 84, 100, 16}, kUnknownValue);
  Add<ui::Label>("Label4", nullptr, ui::Rect{96, 108, 100, 16}, "Total Memory:");
  Add<ui::Label>("Mem", nullptr, ui::Rect{200, 108, 110, 16}, kUnknownValue);
  Add<ui::Label>("Label5", nullptr, ui::Rect{96, 132, 100, 16}, "Resources :");
  Add<ui::Label>("Res", nullptr, ui::Rect{200, 132, 110, 16}, kUnknownValue);
  auto& picture = Add<ui::Canvas>("Image1", nullptr, ui::Rect{12, 12, 72, 72});
  DrawPicture(picture);
  auto& ok = Add<ui::Button>("InfoOk", nullptr, ui::Rect{122, 200, 75, 25}, "&Ok");
  ok.SetDefault(true);
  ok.on_click = [this] { Close(ui::ModalResult::Ok); };
  on_activate = [this] { OnActivate(); };
}

void TInfoPanel::OnActivate() {
  Get<ui::Label>("RevNo").SetCaption(kRevision);
  // An empty reader is treated like an unreadable file. The figures are read again on every
  // activation.
  const MemoryStatus m = ParseMemInfo(read_meminfo_ ? read_meminfo_() : std::string());
  Get<ui::Label>("Mem").SetCaption(m.total_kb ? std::to_string(*m.total_kb) + " kB"
                                              : kUnknownValue);
  const std::optional<int> free = m.FreePercent();
  Get<ui::Label>("Res").SetCaption(free ? std::to_string(*free) + "% free" : kUnknownValue);
}

// A clock face under a satellite's orbit.
void TInfoPanel::DrawPicture(ui::Canvas& c) {
  c.SetBackground(ui::kClBtnFace);
  const ui::Colour kSky = 0x7A3A10;
  const ui::Colour kGold = 0x30B0E8;
  c.Disc(36, 40, 30, kSky);
  c.Circle(36, 40, 30, ui::kClNavy);
  c.Disc(36, 40, 20, ui::kClWhite);
  c.Circle(36, 40, 20, ui::kClBlack);
  for (int h = 0; h < 12; ++h) {
    // Each row gives the two end points of one short black line.
    static constexpr int kTicks[12][4] = {{36, 22, 36, 25}, {45, 24, 44, 27}, {52, 31, 49, 32},
                                          {54, 40, 51, 40}, {52, 49, 49, 48}, {45, 56, 44, 53},
                                          {36, 58, 36, 55}, {27, 56, 28, 53}, {20, 49, 23, 48},
                                          {18, 40, 21, 40}, {20, 31, 23, 32}, {27, 24, 28, 27}};
    c.Line(kTicks[h][0], kTicks[h][1], kTicks[h][2], kTicks[h][3], ui::kClBlack);
  }
  c.Line(36, 40, 36, 27, ui::kClBlack, 2);
  c.Line(36, 40, 46, 44, ui::kClBlack, 2);
  c.Disc(36, 40, 2, ui::kClRed);
  // The satellite: a body with two panels, up on the orbit.
  c.DottedCircle(36, 40, 34, kGold);
  // The three filled rectangles make up the body and its two side panels.
  c.Rectangle(55, 3, 61, 9, kGold, true);
  c.Rectangle(47, 4, 54, 8, ui::kClNavy, true);
  c.Rectangle(62, 4, 69, 8, ui::kClNavy, true);
}

}  // namespace quartell::setup
