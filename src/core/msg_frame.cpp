#include "core/msg_frame.h"

#include <cstring>
#include <memory>
#include <string>

namespace quartell::core {

namespace {
// The log's colours, 0x00BBGGRR.
constexpr ui::Colour kPurple = 0x800080;  // RGB 80 00 80
constexpr ui::Colour kTeal = 0x808000;    // RGB 00 80 80
constexpr ui::Colour kRed = 0x0000FF;     // RGB FF 00 00
constexpr ui::Colour kNavy = 0x800000;    // RGB 00 00 80
}  // namespace

TMSG_FRAME::TMSG_FRAME(ui::Form& owner, int left, int top)
    : frame_(
          owner.Add<ui::Panel>("MSG_FRAME", nullptr, ui::Rect{left, top, kWidth, kHeight}, true)),
      main_edit_(
          owner.Add<ui::RichText>("MainEdit", &frame_, ui::Rect{2, 2, kWidth - 4, kHeight - 4})),
      popup_(main_edit_.SetPopupMenu(std::make_unique<ui::MenuItem>("PopupMenu1", ""))) {
  main_edit_.SetColour(ui::kClWhite);
  ui::MenuItem& clear = popup_.Add("Clear1", "&Clear");
  // The menu lives with MainEdit, which may outlive this object: the entry holds on to the box.
  clear.on_click = [&edit = main_edit_] { edit.Clear(); };
}

ui::Colour TMSG_FRAME::LineColour(std::string_view line) {
  std::string_view head = line.substr(0, 2);
  if (head == "  ") return kPurple;
  if (head == "**") return kTeal;
  if (head == "//" || head == "!!") return kRed;
  return kNavy;
}

void TMSG_FRAME::OnTextLine(const char* line) {
  if (line == nullptr) return;
  std::string text(line, std::strcspn(line, "\r\n"));
  main_edit_.Append(text, LineColour(text));
}

void TMSG_FRAME::PopUpMenuClick() {
  main_edit_.Clear();
}

}  // namespace quartell::core
