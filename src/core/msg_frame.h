// The message window: a read-only log, embedded in the main window below the status group, of
// the plain text lines the clock's firmware sends between frames. Each line is coloured by its
// first two characters.
#pragma once

#include <string_view>

#include "ui/controls.h"
#include "ui/form.h"

namespace quartell::core {

class TMSG_FRAME {
 public:
  static constexpr int kWidth = 425;
  static constexpr int kHeight = 143;

  // Places the frame (a raised panel named "MSG_FRAME" holding the rich-text box `MainEdit`) on
  // `owner` with its top left corner at (left, top). The form must outlive the frame object.
  TMSG_FRAME(ui::Form& owner, int left, int top);
  TMSG_FRAME(const TMSG_FRAME&) = delete;
  TMSG_FRAME& operator=(const TMSG_FRAME&) = delete;

  // The colour a line is shown in, by its first two characters.
  static ui::Colour LineColour(std::string_view line);

  // The link's text line handler: cuts the line at its first CR or LF and appends it.
  void OnTextLine(const char* line);
  // "&Clear" of the context menu.
  void PopUpMenuClick();

  ui::Panel& Frame() { return frame_; }
  ui::RichText& MainEdit() { return main_edit_; }
  // The context menu of `MainEdit`: `PopupMenu1` with the single entry `Clear1`.
  ui::MenuItem& PopupMenu1() { return popup_; }

 private:
  ui::Panel& frame_;
  ui::RichText& main_edit_;
  ui::MenuItem& popup_;  // owned by MainEdit
};

}  // namespace quartell::core
