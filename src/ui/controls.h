// The toolkit-neutral controls every window is made of. A window's logic reads and sets these;
// the desktop binding mirrors each one in a widget, and tests look at them directly.
//
// Setting a control's state from code fires its change event, just as a user's edit does: the
// windows rely on that (filling controls from a received record marks nothing as "Changed" only
// because the reply handler sets the state afterwards).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/menu.h"

namespace quartell::ui {

// Colours as the clock program has always named them: 0x00BBGGRR.
using Colour = uint32_t;
inline constexpr Colour kClDefault = 0xFF000000;  // the toolkit's own colour for the part
inline constexpr Colour kClBlack = 0x000000;
inline constexpr Colour kClWhite = 0xFFFFFF;
inline constexpr Colour kClRed = 0x0000FF;
inline constexpr Colour kClGreen = 0x00FF00;
inline constexpr Colour kClYellow = 0x00FFFF;
inline constexpr Colour kClBlue = 0xFF0000;
inline constexpr Colour kClDarkGreen = 0x008000;
inline constexpr Colour kClNavy = 0x800000;
inline constexpr Colour kClPurple = 0x800080;
inline constexpr Colour kClTeal = 0x808000;
inline constexpr Colour kClGray = 0x808080;
inline constexpr Colour kClWindow = 0xFF000005;   // system colour: edit background
inline constexpr Colour kClBtnFace = 0xFF00000F;  // system colour: dialog background

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What changed in a control since its view last looked. Setters mark only real changes, and the
// binding applies just what is marked: the clock's replies set most captions and flags to what
// they already are, every second.
enum Change : uint32_t {
  kChangeText = 1u << 0,       // caption or text
  kChangeItems = 1u << 1,      // items, tabs, lines, drawing, range
  kChangeSelection = 1u << 2,  // index, check mark, position
  kChangeColour = 1u << 3,     // colours, stale marks included
  kChangeEnabled = 1u << 4,
  kChangeVisible = 1u << 5,
  kChangeGeometry = 1u << 6,
  kChangeOther = 1u << 7,  // hint, context menu, a kind's own flags (read-only, mask, default...)
  kChangeAll = 0xFFu,
};

enum class Kind {
  Label,
  Edit,
  ComboBox,
  CheckBox,
  RadioGroup,
  Button,
  UpDown,
  Lamp,
  TabControl,
  ProgressBar,
  RichText,
  ListView,
  GroupBox,
  Panel,
  Canvas,
  StatusBar,
};

class Control {
 public:
  Control(Kind kind, std::string name, Control* parent, Rect geometry)
      : kind_(kind), name_(std::move(name)), parent_(parent), geometry_(geometry) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Kind GetKind() const { return kind_; }
  const std::string& Name() const { return name_; }
  Control* Parent() const { return parent_; }  // nullptr: placed directly on the form
  const Rect& Geometry() const { return geometry_; }
  void SetGeometry(Rect r) {
    if (!(geometry_ == r)) geometry_ = r, Notify(kChangeGeometry);
  }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) {
    if (enabled_ != on) enabled_ = on, Notify(kChangeEnabled);
  }
  bool Visible() const { return visible_; }
  void SetVisible(bool on) {
    if (visible_ != on) visible_ = on, Notify(kChangeVisible);
  }
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string h) {
    if (hint_ != h) hint_ = std::move(h), Notify(kChangeOther);
  }
  // Background colour and text colour; kClDefault leaves the toolkit's.
  Colour GetColour() const { return colour_; }
  // On a live lamp, also says that its state is current again (unless its window is stale).
  void SetColour(Colour c);
  Colour FontColour() const { return font_colour_; }
  void SetFontColour(Colour c) {
    if (font_colour_ != c) font_colour_ = c, Notify(kChangeColour);
  }
  // A live control shows a value the clock keeps sending (a lamp, a status value). While those
  // replies are not current (the link is lost or being made again) it is stale: a lamp shows
  // "unknown" (the button face) and a value its text in red, whatever its logic last set, so
  // that nothing looks well at a glance that nobody can know to be well.
  // A live lamp stays stale after its window is current again until its logic sets its colour:
  // it shows the next state the clock reports, not the one from before the outage.
  bool Live() const { return live_; }
  void SetLive(bool on) { live_ = on; }
  bool Stale() const { return stale_; }
  void SetStale(bool on) {
    if (stale_ != on) stale_ = on, Notify(kChangeColour);
  }
  // The colours the control shows: its own, or the stale marks.
  Colour ShownColour() const { return stale_ && kind_ == Kind::Lamp ? kClBtnFace : colour_; }
  Colour ShownFontColour() const { return stale_ && kind_ != Kind::Lamp ? kClRed : font_colour_; }
  // The caption of labels, buttons, check boxes, group boxes and lamps.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string c) {
    if (caption_ != c) caption_ = std::move(c), Notify(kChangeText);
  }

  // The context menu the user opens on the control (right mouse button or the menu key), or
  // null. The control owns it; the root's caption is not shown, its children are the entries.
  // Returns the menu now attached, so that its entries can be added to it.
  MenuItem* PopupMenu() const { return popup_menu_.get(); }
  MenuItem& SetPopupMenu(std::unique_ptr<MenuItem> menu);
  void RemovePopupMenu() { popup_menu_.reset(), Notify(kChangeOther); }

  // Where the form keeps whether the window is stale (set by the form).
  const bool* window_stale = nullptr;

  // Asks for the keyboard focus; the form remembers who has it.
  void SetFocus();
  std::function<void(Control&)> on_focus_request;  // set by the form

  // The binding's hook: called after every state change, whoever made it. What changed since
  // the view last took it is in Changes().
  std::function<void(Control&)> view_observer;
  uint32_t Changes() const { return changes_; }
  uint32_t TakeChanges() { return std::exchange(changes_, 0u); }

 protected:
  void Notify(uint32_t what) {
    changes_ |= what;
    if (view_observer) view_observer(*this);
  }
  static void Fire(const std::function<void()>& f) {
    if (f) f();
  }

 private:
  Kind kind_;
  std::string name_;
  Control* parent_;
  Rect geometry_;
  bool enabled_ = true;
  bool visible_ = true;
  std::string hint_;
  Colour colour_ = kClDefault;
  Colour font_colour_ = kClDefault;
  bool live_ = false;
  bool stale_ = false;
  uint32_t changes_ = kChangeAll;
  std::string caption_;
  std::unique_ptr<MenuItem> popup_menu_;
};

class Label : public Control {
 public:
  Label(std::string name, Control* parent, Rect r, std::string caption)
      : Control(Kind::Label, std::move(name), parent, r) {
    SetCaption(std::move(caption));
  }
  // What the user's click does; most labels do nothing.
  void Click() {
    if (Enabled() && Visible()) Fire(on_click);
  }
  std::function<void()> on_click;
  bool Underlined() const { return underlined_; }
  void SetUnderlined(bool on) {
    if (underlined_ != on) underlined_ = on, Notify(kChangeOther);
  }

 private:
  bool underlined_ = false;
};

class Edit : public Control {
 public:
  Edit(std::string name, Control* parent, Rect r, std::string text = {})
      : Control(Kind::Edit, std::move(name), parent, r), text_(std::move(text)) {}
  const std::string& Text() const { return text_; }
  // The program's text is kept whole, even beyond the maximum length: a value the clock sent
  // must come back unchanged when it is sent again. Fires on_change.
  void SetText(std::string t);
  // What the user typed: the maximum length limits typing only, so the text is cut to it
  // before it is set.
  void Type(std::string t);
  size_t MaxLength() const { return max_length_; }  // 0: no limit
  void SetMaxLength(size_t n) { max_length_ = n, Notify(kChangeOther); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on, Notify(kChangeOther); }
  char PasswordChar() const { return password_char_; }  // 0: shown in clear
  void SetPasswordChar(char c) { password_char_ = c, Notify(kChangeOther); }
  std::function<void()> on_change;

 private:
  std::string text_;
  size_t max_length_ = 0;
  bool read_only_ = false;
  char password_char_ = 0;
};

// A drop-down list (the user picks; no free text).
class ComboBox : public Control {
 public:
  ComboBox(std::string name, Control* parent, Rect r)
      : Control(Kind::ComboBox, std::move(name), parent, r) {}
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);  // selection becomes -1, no event
  void AddItem(std::string item) { items_.push_back(std::move(item)), Notify(kChangeItems); }
  void ClearItems() { SetItems({}); }
  int Index() const { return index_; }  // -1: nothing selected
  void SetIndex(int i);                 // out of range gives -1; fires on_change
  std::string SelectedText() const;
  std::function<void()> on_change;

 private:
  std::vector<std::string> items_;
  int index_ = -1;
};

class CheckBox : public Control {
 public:
  CheckBox(std::string name, Control* parent, Rect r, std::string caption)
      : Control(Kind::CheckBox, std::move(name), parent, r) {
    SetCaption(std::move(caption));
  }
  bool Checked() const { return checked_; }
  void SetChecked(bool on);  // fires on_change when the state changes
  std::function<void()> on_change;

 private:
  bool checked_ = false;
};

class RadioGroup : public Control {
 public:
  RadioGroup(std::string name, Control* parent, Rect r, std::string caption,
             std::vector<std::string> items, int columns = 1)
      : Control(Kind::RadioGroup, std::move(name), parent, r),
        items_(std::move(items)),
        columns_(columns) {
    SetCaption(std::move(caption));
  }
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items) {
    items_ = std::move(items), index_ = -1, Notify(kChangeItems | kChangeSelection);
  }
  int Columns() const { return columns_; }
  int Index() const { return index_; }
  void SetIndex(int i);  // fires on_change
  std::function<void()> on_change;

 private:
  std::vector<std::string> items_;
  int columns_;
  int index_ = -1;
};

enum class ModalResult { None, Ok, Cancel, Yes, No, Abort };

class Button : public Control {
 public:
  Button(std::string name, Control* parent, Rect r, std::string caption)
      : Control(Kind::Button, std::move(name), parent, r) {
    SetCaption(std::move(caption));
  }
  // What the user's press does; the binding calls Click().
  void Click() {
    if (Enabled() && Visible()) Fire(on_click);
  }
  bool IsDefault() const { return default_; }
  void SetDefault(bool on) { default_ = on, Notify(kChangeOther); }
  bool IsCancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on, Notify(kChangeOther); }
  std::function<void()> on_click;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

// An up-down spinner; with an associated edit it writes its position into that edit's text.
class UpDown : public Control {
 public:
  UpDown(std::string name, Control* parent, Rect r, int min, int max)
      : Control(Kind::UpDown, std::move(name), parent, r), min_(min), max_(max), position_(min) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int Position() const { return position_; }
  void SetPosition(int p);  // clamped to the range; fires on_change
  int Increment() const { return increment_; }
  void SetIncrement(int i) { increment_ = i; }
  void StepUp() { SetPosition(position_ + increment_); }
  void StepDown() { SetPosition(position_ - increment_); }
  Edit* Associate() const { return associate_; }
  void SetAssociate(Edit* e) { associate_ = e, Notify(kChangeOther); }
  std::function<void()> on_change;

 private:
  int min_, max_, position_;
  int increment_ = 1;
  Edit* associate_ = nullptr;
};

// A small coloured panel with a caption, used as a lamp.
class Lamp : public Control {
 public:
  Lamp(std::string name, Control* parent, Rect r, Colour colour = kClRed)
      : Control(Kind::Lamp, std::move(name), parent, r) {
    SetColour(colour);
    SetCaption(" ");
  }
};

// Tabs above one set of child controls (the controls are the same for every tab).
class TabControl : public Control {
 public:
  TabControl(std::string name, Control* parent, Rect r)
      : Control(Kind::TabControl, std::move(name), parent, r) {}
  const std::vector<std::string>& Tabs() const { return tabs_; }
  void SetTabs(std::vector<std::string> tabs);  // selects tab 0 (or -1 when empty), no event
  int Index() const { return index_; }
  // From code: no question is asked, on_change fires.
  void SetIndex(int i);
  // What a user's click on a tab does: on_changing may refuse the change.
  bool RequestIndex(int i);
  std::function<bool()> on_changing;  // return false to keep the current tab
  std::function<void()> on_change;

 private:
  std::vector<std::string> tabs_;
  int index_ = -1;
};

class ProgressBar : public Control {
 public:
  ProgressBar(std::string name, Control* parent, Rect r, int min = 0, int max = 100)
      : Control(Kind::ProgressBar, std::move(name), parent, r), min_(min), max_(max) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max) { min_ = min, max_ = max, Notify(kChangeItems); }
  int Position() const { return position_; }
  void SetPosition(int p) {
    if (position_ != p) position_ = p, Notify(kChangeSelection);
  }

 private:
  int min_, max_;
  int position_ = 0;
};

// A read-only log of coloured lines.
class RichText : public Control {
 public:
  struct Line {
    std::string text;
    Colour colour;
  };
  RichText(std::string name, Control* parent, Rect r)
      : Control(Kind::RichText, std::move(name), parent, r) {}
  const std::vector<Line>& Lines() const { return lines_; }
  void Append(std::string text, Colour colour);
  void Clear() { lines_.clear(), Notify(kChangeItems); }
  // Lines added since the view last looked; the binding appends these rather than redrawing.
  size_t Generation() const { return generation_; }
  // A log keeps its newest line in view; a list read from its top (a description filled line by
  // line) stays at its first line.
  bool FollowsEnd() const { return follows_end_; }
  void SetFollowsEnd(bool on) { follows_end_ = on; }

 private:
  std::vector<Line> lines_;
  size_t generation_ = 0;
  bool follows_end_ = true;
};

// Rows with an icon index and column texts.
class ListView : public Control {
 public:
  struct Item {
    std::vector<std::string> columns;
    int icon = -1;
  };
  ListView(std::string name, Control* parent, Rect r, std::vector<std::string> headers = {})
      : Control(Kind::ListView, std::move(name), parent, r), headers_(std::move(headers)) {}
  const std::vector<std::string>& Headers() const { return headers_; }
  const std::vector<Item>& Items() const { return items_; }
  void SetItems(std::vector<Item> items) {
    items_ = std::move(items), selected_ = -1, Notify(kChangeItems | kChangeSelection);
  }
  void AddItem(Item item) { items_.push_back(std::move(item)), Notify(kChangeItems); }
  void Clear() { SetItems({}); }
  int Selected() const { return selected_; }
  void SetSelected(int i);  // fires on_change
  std::function<void()> on_change;

 private:
  std::vector<std::string> headers_;
  std::vector<Item> items_;
  int selected_ = -1;
};

// A captioned frame around other controls.
class GroupBox : public Control {
 public:
  GroupBox(std::string name, Control* parent, Rect r, std::string caption)
      : Control(Kind::GroupBox, std::move(name), parent, r) {
    SetCaption(std::move(caption));
  }
};

// A plain container (a bevelled panel or an embedded frame).
class Panel : public Control {
 public:
  Panel(std::string name, Control* parent, Rect r, bool raised_bevel = false)
      : Control(Kind::Panel, std::move(name), parent, r), raised_(raised_bevel) {}
  bool Raised() const { return raised_; }

 private:
  bool raised_;
};

// The one-text status bar at the bottom of the main window.
class StatusBar : public Control {
 public:
  StatusBar(std::string name, Control* parent, Rect r)
      : Control(Kind::StatusBar, std::move(name), parent, r) {}
  const std::string& Text() const { return Caption(); }
  void SetText(std::string t) { SetCaption(std::move(t)); }
  // A second, short text at the bar's right end that the main text does not overwrite (the
  // count of unacknowledged alarms).
  const std::string& Notice() const { return notice_; }
  void SetNotice(std::string t) {
    if (notice_ != t) notice_ = std::move(t), Notify(kChangeText);
  }

 private:
  std::string notice_;
};

// A drawing surface that records what is drawn, so that plots can be checked in tests and
// drawn by the toolkit. Layer 1 is combined with layer 0 by OR of the pixel colours.
class Canvas : public Control {
 public:
  struct LineOp {
    int x1, y1, x2, y2;
    Colour colour;
    int width;
    bool dotted;
  };
  struct CircleOp {  // outline
    int cx, cy, r;
    Colour colour;
    bool dotted;
  };
  struct DiscOp {  // filled
    int cx, cy, r;
    Colour colour;
  };
  struct RectOp {
    int left, top, right, bottom;
    Colour colour;
    bool filled;
  };
  // Where (x, y) is on the text: only the renderer knows how wide and tall its font draws a
  // text, so a text placed against an edge or centred names that edge instead of guessing.
  enum class HAlign : uint8_t { Left, Centre, Right };
  enum class VAlign : uint8_t { Top, Middle, Bottom };
  struct TextOp {
    int x, y;
    std::string text;
    Colour colour;
    HAlign h = HAlign::Left;
    VAlign v = VAlign::Top;
  };
  struct PixelOp {
    int x, y;
    Colour colour;
  };
  using Op = std::variant<LineOp, CircleOp, DiscOp, RectOp, TextOp, PixelOp>;

  Canvas(std::string name, Control* parent, Rect r)
      : Control(Kind::Canvas, std::move(name), parent, r) {}
  Colour Background() const { return background_; }
  void SetBackground(Colour c) { background_ = c, Notify(kChangeItems); }
  // The layers are 0 and 1; any other number throws std::out_of_range.
  static constexpr int kLayers = 2;
  const std::vector<Op>& Ops(int layer = 0) const { return layers_[LayerIndex(layer)]; }
  void Clear(int layer = 0) { layers_[LayerIndex(layer)].clear(), Notify(kChangeItems); }
  void Line(int x1, int y1, int x2, int y2, Colour c, int width = 1, int layer = 0) {
    Draw(layer, LineOp{x1, y1, x2, y2, c, width, false});
  }
  void DottedLine(int x1, int y1, int x2, int y2, Colour c, int layer = 0) {
    Draw(layer, LineOp{x1, y1, x2, y2, c, 1, true});
  }
  void Circle(int cx, int cy, int r, Colour c, int layer = 0) {
    Draw(layer, CircleOp{cx, cy, r, c, false});
  }
  void DottedCircle(int cx, int cy, int r, Colour c, int layer = 0) {
    Draw(layer, CircleOp{cx, cy, r, c, true});
  }
  void Disc(int cx, int cy, int r, Colour c, int layer = 0) { Draw(layer, DiscOp{cx, cy, r, c}); }
  void Rectangle(int l, int t, int r, int b, Colour c, bool filled, int layer = 0) {
    Draw(layer, RectOp{l, t, r, b, c, filled});
  }
  void Text(int x, int y, std::string s, Colour c, int layer = 0) {
    Draw(layer, TextOp{x, y, std::move(s), c});
  }
  void AlignedText(int x, int y, std::string s, Colour c, HAlign h, VAlign v, int layer = 0) {
    Draw(layer, TextOp{x, y, std::move(s), c, h, v});
  }
  void Pixel(int x, int y, Colour c, int layer = 0) { Draw(layer, PixelOp{x, y, c}); }

  // Where a layer is placed over the canvas: its drawing moved by (dx, dy) pixels.
  struct Offset {
    int dx = 0;
    int dy = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  Offset LayerOffset(int layer) const { return offsets_[LayerIndex(layer)]; }
  void SetLayerOffset(int layer, Offset o) {
    offsets_[LayerIndex(layer)] = o, Notify(kChangeItems);
  }

  // A cross-hair mouse pointer over the canvas, as plots show.
  bool CrossCursor() const { return cross_cursor_; }
  void SetCrossCursor(bool on) { cross_cursor_ = on, Notify(kChangeOther); }
  // The mouse moved over the canvas to (x, y), in canvas coordinates.
  std::function<void(int x, int y)> on_mouse_move;

 private:
  static size_t LayerIndex(int layer) {
    if (layer < 0 || layer >= kLayers) throw std::out_of_range("canvas has no such layer");
    return static_cast<size_t>(layer);
  }
  // Out of line: inlined into every drawing call, the move of the variant's text makes some
  // compilers warn about an uninitialised member that is never read.
  void Draw(int layer, Op op);
  Colour background_ = kClWhite;
  std::array<std::vector<Op>, kLayers> layers_;
  std::array<Offset, kLayers> offsets_{};
  bool cross_cursor_ = false;
};

}  // namespace quartell::ui
