#include "gui/form_view.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "gui/canvas_render.h"
#include "gui/convert.h"

namespace quartell::gui {

namespace {

// Room left between a container's edge and its outermost child when the container must grow.
constexpr int kMargin = 2;
// Children of a tab control whose topmost one sits this low were laid out below the tab strip
// in the tab control's own coordinates; higher up they are placed relative to the page.
constexpr int kTabStripDesignHeight = 20;

// A password field shows the window's own mask character for every letter; the style's choice
// (a dot with most styles) would not be the character the window asks for.
class MaskStyle : public QProxyStyle {
 public:
  explicit MaskStyle(char mask) : mask_(mask) {}
  char Mask() const { return mask_; }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return static_cast<unsigned char>(mask_);
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

 private:
  char mask_;
};

class CanvasWidget : public QWidget {
 public:
  CanvasWidget(const ui::Canvas& canvas, double scale, QWidget* parent)
      : QWidget(parent), canvas_(canvas), scale_(scale) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }

  // The pointer follows the canvas's wish (the binding calls this on every change).
  void SyncCursor() {
    if (canvas_.CrossCursor()) {
      setCursor(Qt::CrossCursor);
    } else {
      unsetCursor();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The device's density: the screen's, or a denser one when the window is printed.
    p.drawImage(0, 0, RenderCanvas(canvas_, size(), scale_, p.device()->devicePixelRatioF()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!canvas_.on_mouse_move) return;
    const QPointF at = e->position() / scale_;
    canvas_.on_mouse_move(static_cast<int>(std::floor(at.x())),
                          static_cast<int>(std::floor(at.y())));
  }

 private:
  const ui::Canvas& canvas_;
  double scale_;
};

// A label; the few that answer a click (a window's hidden extras) get it here.
class LabelWidget : public QLabel {
 public:
  LabelWidget(ui::Label& label, QWidget* parent) : QLabel(parent), label_(label) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && label_.on_click) {
      label_.Click();
      return;
    }
    QLabel::mousePressEvent(e);
  }

 private:
  ui::Label& label_;
};

// An up-down spinner: two arrow buttons, stacked, or side by side when wider than tall.
class UpDownWidget : public QWidget {
 public:
  explicit UpDownWidget(QWidget* parent) : QWidget(parent) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    for (QToolButton* b : {up_, down_}) {
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    Arrange();
  }
  QToolButton* Up() const { return up_; }
  QToolButton* Down() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent*) override { Arrange(); }

 private:
  void Arrange() {
    const bool horizontal = width() > height();
    up_->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down_->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    if (horizontal) {
      const int half = width() / 2;
      down_->setGeometry(0, 0, half, height());
      up_->setGeometry(half, 0, width() - half, height());
    } else {
      const int half = height() / 2;
      up_->setGeometry(0, 0, width(), half);
      down_->setGeometry(0, half, width(), height() - half);
    }
  }
  QToolButton* up_;
  QToolButton* down_;
};

// The arrow keys in an up-down's edit step the up-down, as they did on the clock program's
// spinners.
class ArrowKeys : public QObject {
 public:
  ArrowKeys(ui::UpDown& up_down, QObject* parent) : QObject(parent), up_down_(up_down) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Up) {
      up_down_.StepUp();
      return true;
    }
    if (key == Qt::Key_Down) {
      up_down_.StepDown();
      return true;
    }
    return false;
  }

 private:
  ui::UpDown& up_down_;
};

// A tab control: the tab strip above a framed page that holds the child controls.
class TabWidget : public QWidget {
 public:
  explicit TabWidget(QWidget* parent) : QWidget(parent) {
    bar_ = new QTabBar(this);
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    page_ = new QFrame(this);
    page_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    Arrange();
  }
  QTabBar* Bar() const { return bar_; }
  QFrame* Page() const { return page_; }
  int BarHeight() const { return std::max(bar_->sizeHint().height(), 8); }
  // The strip takes the height its tabs need: again whenever the tabs change, since a window
  // that names its tabs only once the clock has answered starts with an empty, thin strip.
  void Arrange() {
    const int h = BarHeight();
    bar_->setGeometry(0, 0, width(), h);
    page_->setGeometry(0, h, width(), std::max(0, height() - h));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { Arrange(); }

 private:
  QTabBar* bar_;
  QFrame* page_;
};

// A group box whose repaints below its title draw the frame alone. The status group repaints
// under its time label every second: a few pixels of the frame's inside, where the style's whole
// group (which lays out the title's text on every paint to find where the frame goes) would cost
// far more than the pixels. The frame's rectangle and the band of the title are found once per
// size, title, font and style. (A picture of the whole group kept for such repaints held as much
// memory as the window's backing store, and its transparent blits woke Qt's painting threads.)
class GroupBoxWidget : public QGroupBox {
 public:
  explicit GroupBoxWidget(QWidget* parent) : QGroupBox(parent) {}
  void SetTitle(const QString& t) {
    if (title() == t) return;
    setTitle(t);
    parts_.reset();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    if (!parts_) parts_ = PartsOf(opt);
    QPainter p(this);
    if (e->rect().top() <= parts_->title_bottom) {
      style()->drawComplexControl(QStyle::CC_GroupBox, &opt, &p, this);
      return;
    }
    // The frame as the styles lay it out for their group boxes.
    QStyleOptionFrame frame;
    frame.QStyleOption::operator=(opt);
    frame.features = opt.features;
    frame.lineWidth = opt.lineWidth;
    frame.midLineWidth = opt.midLineWidth;
    frame.rect = parts_->frame;
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &p, this);
  }
  void resizeEvent(QResizeEvent* e) override {
    parts_.reset();
    QGroupBox::resizeEvent(e);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) parts_.reset();
    QGroupBox::changeEvent(e);
  }

 private:
  struct Parts {
    QRect frame;
    int title_bottom;  // where the title, its check box and the gap the style leaves end
  };
  Parts PartsOf(const QStyleOptionGroupBox& opt) const {
    const QStyle* st = style();
    const QRect label =
        st->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
    const QRect check =
        st->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, this);
    const QRect frame =
        st->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, this);
    // A few pixels more: styles cut the frame's line a little wider than the title.
    constexpr int kGap = 4;
    return {frame, std::max({label.bottom(), check.bottom(), frame.top()}) + kGap};
  }
  std::optional<Parts> parts_;
};

QStringList ToQList(const std::vector<std::string>& v) {
  QStringList out;
  for (const auto& s : v) out << ToQ(s);
  return out;
}

QStringList ComboItems(const QComboBox* cb) {
  QStringList out;
  for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
  return out;
}

}  // namespace

FormView::FormView(ui::Form& form, double scale) : form_(form), scale_(scale) {
  client_ = new QWidget;
  client_->setAutoFillBackground(true);
  for (const auto& c : form_.Controls()) Bind(*c);
  BuildMenus();
  form_.focus_observer = [this](ui::Control& c) {
    if (QWidget* w = WidgetOf(c)) w->setFocus(Qt::OtherFocusReason);
  };
  Relayout();
}

FormView::~FormView() {
  for (auto& c : connections_) QObject::disconnect(c);
  Detach();
  delete client_.data();
  delete menu_bar_.data();
  delete status_bar_.data();
}

void FormView::Detach() {
  if (!attached_) return;
  attached_ = false;
  for (auto& b : bound_) b->control->view_observer = nullptr;
  for (auto& [item, action] : actions_) const_cast<ui::MenuItem*>(item)->view_observer = nullptr;
  form_.focus_observer = nullptr;
}

FormView::Bound* FormView::BoundOf(const ui::Control* c) {
  auto it = by_control_.find(c);
  return it == by_control_.end() ? nullptr : it->second;
}

QWidget* FormView::WidgetOf(const ui::Control& c) const {
  auto it = by_control_.find(&c);
  if (it != by_control_.end()) return it->second->widget;
  if (&c == status_control_) return status_label_;
  return nullptr;
}

QWidget* FormView::WidgetOf(const std::string& name) const {
  const ui::Control* c = form_.Find(name);
  return c ? WidgetOf(*c) : nullptr;
}

QAction* FormView::ActionOf(const std::string& menu_name) const {
  const ui::MenuItem* m = form_.Menu().Find(menu_name);
  auto it = actions_.find(m);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* FormView::MenuOf(const std::string& menu_name) const {
  const ui::MenuItem* m = form_.Menu().Find(menu_name);
  auto it = menus_.find(m);
  return it == menus_.end() ? nullptr : it->second;
}

QTabBar* FormView::TabBarOf(const std::string& name) const {
  const ui::Control* c = form_.Find(name);
  auto it = by_control_.find(c);
  return it == by_control_.end() ? nullptr : it->second->tab_bar;
}

void FormView::Bind(ui::Control& c) {
  if (c.GetKind() == ui::Kind::StatusBar) {
    // The one status bar of a window sits at its bottom edge, outside the client area.
    if (!status_bar_) {
      status_bar_ = new QStatusBar;
      status_bar_->setSizeGripEnabled(false);
      status_label_ = new QLabel;
      status_bar_->addWidget(status_label_, 1);
      status_notice_ = new QLabel;
      status_bar_->addPermanentWidget(status_notice_);
      if (on_status_bar_added) on_status_bar_added(status_bar_);
    }
    status_control_ = &c;
    c.view_observer = [this](ui::Control& s) {
      const uint32_t changes = s.TakeChanges();
      if (!status_bar_) return;
      if (changes & ui::kChangeText) {
        status_label_->setText(ToQ(s.Caption()));
        status_notice_->setText(ToQ(static_cast<ui::StatusBar&>(s).Notice()));
      }
      if (changes & ui::kChangeVisible) status_bar_->setVisible(s.Visible());
      if (changes & ui::kChangeOther) status_label_->setToolTip(ToQ(s.Hint()));
    };
    c.TakeChanges();
    status_label_->setText(ToQ(c.Caption()));
    status_notice_->setText(ToQ(static_cast<ui::StatusBar&>(c).Notice()));
    status_bar_->setVisible(c.Visible());
    status_label_->setToolTip(ToQ(c.Hint()));
    return;
  }
  auto b = std::make_unique<Bound>();
  b->control = &c;
  QWidget* parent = client_;
  if (Bound* pb = BoundOf(c.Parent()); pb && pb->container) parent = pb->container;
  b->widget = Create(c, *b, parent);
  Bound* raw = b.get();
  connections_.push_back(
      QObject::connect(b->widget, &QWidget::customContextMenuRequested, b->widget,
                       [this, raw](const QPoint& pos) { ShowPopupMenu(*raw, pos); }));
  by_control_[&c] = raw;
  bound_.push_back(std::move(b));
  c.view_observer = [this, raw](ui::Control& changed) { Update(*raw, changed.TakeChanges()); };
  c.TakeChanges();
  Update(*raw, ui::kChangeAll);
}

QWidget* FormView::Create(ui::Control& c, Bound& b, QWidget* parent) {
  using ui::Kind;
  auto keep = [this](QMetaObject::Connection conn) { connections_.push_back(std::move(conn)); };
  switch (c.GetKind()) {
    case Kind::Label: {
      auto* w = new LabelWidget(static_cast<ui::Label&>(c), parent);
      w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      w->setTextFormat(Qt::PlainText);
      b.label = w;
      return w;
    }
    case Kind::Edit: {
      auto* w = new QLineEdit(parent);
      auto& e = static_cast<ui::Edit&>(c);
      keep(QObject::connect(w, &QLineEdit::textEdited, w,
                            [&e](const QString& t) { e.Type(FromQ(t)); }));
      return w;
    }
    case Kind::ComboBox: {
      auto* w = new QComboBox(parent);
      w->setEditable(false);
      auto& cb = static_cast<ui::ComboBox&>(c);
      keep(QObject::connect(w, &QComboBox::activated, w, [&cb](int i) { cb.SetIndex(i); }));
      return w;
    }
    case Kind::CheckBox: {
      auto* w = new QCheckBox(parent);
      auto& cb = static_cast<ui::CheckBox&>(c);
      keep(QObject::connect(w, &QCheckBox::clicked, w, [&cb](bool on) { cb.SetChecked(on); }));
      return w;
    }
    case Kind::RadioGroup: {
      auto* w = new QGroupBox(parent);
      auto* grid = new QGridLayout(w);
      grid->setContentsMargins(8, 2, 4, 2);
      grid->setVerticalSpacing(0);
      b.radio_group = new QButtonGroup(w);
      b.radio_group->setExclusive(true);
      auto& rg = static_cast<ui::RadioGroup&>(c);
      keep(QObject::connect(b.radio_group, &QButtonGroup::idClicked, w, [&rg](int id) {
        if (id != rg.Index()) rg.SetIndex(id);
      }));
      return w;
    }
    case Kind::Button: {
      auto* w = new QPushButton(parent);
      auto& btn = static_cast<ui::Button&>(c);
      keep(QObject::connect(w, &QPushButton::clicked, w, [&btn] { btn.Click(); }));
      return w;
    }
    case Kind::UpDown: {
      auto* w = new UpDownWidget(parent);
      auto& ud = static_cast<ui::UpDown&>(c);
      keep(QObject::connect(w->Up(), &QToolButton::clicked, w, [&ud] { ud.StepUp(); }));
      keep(QObject::connect(w->Down(), &QToolButton::clicked, w, [&ud] { ud.StepDown(); }));
      return w;
    }
    case Kind::Lamp:
    case Kind::Panel: {
      auto* w = new QLabel(parent);
      w->setAlignment(Qt::AlignCenter);
      w->setTextFormat(Qt::PlainText);
      if (c.GetKind() == Kind::Lamp) {
        w->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      } else if (static_cast<ui::Panel&>(c).Raised()) {
        w->setFrameStyle(QFrame::Panel | QFrame::Raised);
      }
      b.label = w;
      b.container = w;
      return w;
    }
    case Kind::TabControl: {
      auto* w = new TabWidget(parent);
      b.tab_bar = w->Bar();
      b.container = w->Page();
      auto& tc = static_cast<ui::TabControl&>(c);
      keep(QObject::connect(w->Bar(), &QTabBar::currentChanged, w, [&tc](int i) {
        // A refusal makes the control notify again, and the view puts the bar back.
        if (i >= 0) tc.RequestIndex(i);
      }));
      return w;
    }
    case Kind::ProgressBar: {
      auto* w = new QProgressBar(parent);
      w->setTextVisible(false);
      return w;
    }
    case Kind::RichText: {
      auto* w = new QTextEdit(parent);
      w->setReadOnly(true);
      w->setLineWrapMode(QTextEdit::NoWrap);
      return w;
    }
    case Kind::ListView: {
      auto* w = new QTreeWidget(parent);
      auto& lv = static_cast<ui::ListView&>(c);
      w->setRootIsDecorated(false);
      w->setSelectionMode(QAbstractItemView::SingleSelection);
      w->setAllColumnsShowFocus(true);
      const QStringList headers = ToQList(lv.Headers());
      w->setColumnCount(std::max<int>(1, static_cast<int>(headers.size())));
      if (headers.isEmpty()) {
        w->setHeaderHidden(true);
      } else {
        w->setHeaderLabels(headers);
      }
      keep(QObject::connect(w, &QTreeWidget::itemSelectionChanged, w, [w, &lv] {
        const QList<QTreeWidgetItem*> sel = w->selectedItems();
        const int row = sel.isEmpty() ? -1 : w->indexOfTopLevelItem(sel.front());
        if (row != lv.Selected()) lv.SetSelected(row);
      }));
      return w;
    }
    case Kind::GroupBox: {
      auto* w = new GroupBoxWidget(parent);
      b.container = w;
      return w;
    }
    case Kind::Canvas:
      return new CanvasWidget(static_cast<ui::Canvas&>(c), scale_, parent);
    case Kind::StatusBar:
      break;
  }
  return new QWidget(parent);
}

void FormView::ApplyColours(Bound& b) {
  using ui::Kind;
  QWidget* w = b.widget;
  QPalette::ColorRole bg_role = QPalette::Window;
  QPalette::ColorRole fg_role = QPalette::WindowText;
  switch (b.control->GetKind()) {
    case Kind::Edit:
    case Kind::ComboBox:
    case Kind::RichText:
    case Kind::ListView:
      bg_role = QPalette::Base;
      fg_role = QPalette::Text;
      break;
    case Kind::Button:
      bg_role = QPalette::Button;
      fg_role = QPalette::ButtonText;
      break;
    default:
      break;
  }
  // The model's colours in the desktop's palette, the text in a shade readable on what it
  // stands on. Every control gets its text colour of its own, so that nothing takes a colour
  // from its container (a red group title must not turn its values red).
  const ui::Control& c = *b.control;
  const ui::ShownPair shown = ui::ShownColours(c, DesktopPalette());
  const QColor fg = ToQColor(shown.text);
  // A background of the toolkit's own (the button face of a lamp that shows nothing) is the
  // palette's: nothing to fill.
  const bool own_bg = !IsSystemColour(c.ShownColour());
  QPalette pal = QApplication::palette(w);
  // Disabled controls keep the palette's own grey.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    if (own_bg) pal.setColor(group, bg_role, ToQColor(shown.background));
    pal.setColor(group, fg_role, fg);
    if (fg_role != QPalette::WindowText) pal.setColor(group, QPalette::WindowText, fg);
  }
  if (pal != w->palette()) w->setPalette(pal);
  const bool fill = own_bg && bg_role == QPalette::Window;
  if (w->autoFillBackground() != fill) w->setAutoFillBackground(fill);
}

void FormView::Update(Bound& b, uint32_t changes) {
  if (!b.widget || !attached_ || changes == 0) return;
  using ui::Kind;
  ui::Control& c = *b.control;
  QWidget* w = b.widget;
  const bool text = (changes & ui::kChangeText) != 0;
  const bool items = (changes & ui::kChangeItems) != 0;
  const bool selection = (changes & (ui::kChangeSelection | ui::kChangeItems)) != 0;
  const bool other = (changes & ui::kChangeOther) != 0;
  const QSignalBlocker block(w);
  bool relayout = false;
  switch (c.GetKind()) {
    case Kind::Label: {
      if (other) {
        const auto& l = static_cast<const ui::Label&>(c);
        if (b.label->font().underline() != l.Underlined()) {
          QFont f = b.label->font();
          f.setUnderline(l.Underlined());
          b.label->setFont(f);
        }
      }
      if (text) {
        const QString caption = ToQ(c.Caption());
        if (b.label->text() != caption) {
          b.label->setText(caption);
          // The width of the text alone, rather than the label's size hint, which lays the
          // text out in full: this runs for every second's new time of day.
          const int need = b.label->fontMetrics().horizontalAdvance(caption) +
                           2 * (b.label->frameWidth() + b.label->margin() + b.label->indent());
          relayout = need > w->width();
        }
      }
      break;
    }
    case Kind::Lamp:
    case Kind::Panel:
      if (text) b.label->setText(ToQ(c.Caption()));
      break;
    case Kind::Edit: {
      auto& e = static_cast<ui::Edit&>(c);
      auto* le = static_cast<QLineEdit*>(w);
      if (text || other) {
        // The widget would cut a longer text the program sets; the limit is for typing, and
        // the model cuts what is typed.
        const size_t limit = e.MaxLength() > 0 ? std::max(e.MaxLength(), e.Text().size()) : 32767;
        le->setMaxLength(static_cast<int>(std::min<size_t>(limit, 32767)));
      }
      if (other) {
        le->setReadOnly(e.ReadOnly());
        if (const char mask = e.PasswordChar()) {
          const auto* style = dynamic_cast<const MaskStyle*>(le->style());
          if (!style || style->Mask() != mask) {
            // Owned by the edit, so it lives exactly as long as the widget that uses it.
            auto* own = new MaskStyle(mask);
            own->setParent(le);
            le->setStyle(own);
          }
        }
        le->setEchoMode(e.PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
      }
      if (text) {
        const QString t = ToQ(e.Text());
        if (le->text() != t) {
          const int pos = le->cursorPosition();
          le->setText(t);
          le->setCursorPosition(std::min(pos, static_cast<int>(t.size())));
        }
      }
      break;
    }
    case Kind::ComboBox: {
      auto& cb = static_cast<ui::ComboBox&>(c);
      auto* qc = static_cast<QComboBox*>(w);
      if (items) {
        const QStringList list = ToQList(cb.Items());
        if (ComboItems(qc) != list) {
          qc->clear();
          qc->addItems(list);
        }
      }
      if (selection && qc->currentIndex() != cb.Index()) qc->setCurrentIndex(cb.Index());
      break;
    }
    case Kind::CheckBox: {
      auto* qc = static_cast<QCheckBox*>(w);
      if (text) {
        qc->setText(ToQ(c.Caption()));
        relayout = true;
      }
      if (selection) qc->setChecked(static_cast<ui::CheckBox&>(c).Checked());
      break;
    }
    case Kind::RadioGroup: {
      auto* g = static_cast<QGroupBox*>(w);
      if (text) {
        g->setTitle(ToQ(c.Caption()));
        relayout = true;
      }
      if (selection) UpdateRadios(b);
      break;
    }
    case Kind::Button: {
      auto* pb = static_cast<QPushButton*>(w);
      if (text) {
        pb->setText(ToQ(c.Caption()));
        relayout = true;
      }
      if (other) pb->setDefault(static_cast<ui::Button&>(c).IsDefault());
      break;
    }
    case Kind::UpDown: {
      if (!other) break;
      auto& ud = static_cast<ui::UpDown&>(c);
      QWidget* edit = ud.Associate() ? WidgetOf(*ud.Associate()) : nullptr;
      if (edit != b.arrow_target) {
        delete b.arrow_keys;
        b.arrow_keys = nullptr;
        b.arrow_target = edit;
        if (edit) {
          b.arrow_keys = new ArrowKeys(ud, w);
          edit->installEventFilter(b.arrow_keys);
        }
      }
      break;
    }
    case Kind::TabControl: {
      auto& tc = static_cast<ui::TabControl&>(c);
      QTabBar* bar = b.tab_bar;
      const QSignalBlocker block_bar(bar);
      if (items) {
        const QStringList tabs = ToQList(tc.Tabs());
        QStringList shown;
        for (int i = 0; i < bar->count(); ++i) shown << bar->tabText(i);
        if (shown != tabs) {
          while (bar->count() > 0) bar->removeTab(bar->count() - 1);
          for (const QString& t : tabs) bar->addTab(t);
          static_cast<TabWidget*>(w)->Arrange();
          relayout = true;  // the page's controls sit below the strip
        }
      }
      if (selection && tc.Index() >= 0 && bar->currentIndex() != tc.Index())
        bar->setCurrentIndex(tc.Index());
      break;
    }
    case Kind::ProgressBar: {
      if (!selection) break;
      auto& pb = static_cast<ui::ProgressBar&>(c);
      auto* qp = static_cast<QProgressBar*>(w);
      qp->setRange(std::min(pb.Min(), pb.Max()), std::max(pb.Min(), pb.Max()));
      qp->setValue(std::clamp(pb.Position(), qp->minimum(), qp->maximum()));
      break;
    }
    case Kind::RichText:
      if (items) UpdateRichText(b);
      break;
    case Kind::ListView:
      if (selection) UpdateList(b);
      break;
    case Kind::GroupBox:
      if (text) static_cast<GroupBoxWidget*>(w)->SetTitle(ToQ(c.Caption()));
      break;
    case Kind::Canvas:
      if (other) static_cast<CanvasWidget*>(w)->SyncCursor();
      if (items) w->update();
      break;
    case Kind::StatusBar:
      break;
  }
  if (changes & ui::kChangeColour) {
    ApplyColours(b);
    // Texts standing on this control choose their shade against its background.
    if (b.container)
      for (auto& child : bound_)
        if (child->control->Parent() == &c) ApplyColours(*child);
  }
  if (other) {
    const Qt::ContextMenuPolicy policy =
        c.PopupMenu() ? Qt::CustomContextMenu : Qt::DefaultContextMenu;
    if (w->contextMenuPolicy() != policy) w->setContextMenuPolicy(policy);
    const QString tip = ToQ(c.Hint());
    if (w->toolTip() != tip) w->setToolTip(tip);
  }
  if (changes & ui::kChangeEnabled) w->setEnabled(c.Enabled());
  // A widget never shown or hidden explicitly would appear with its parent: decide it now.
  if ((changes & ui::kChangeVisible) &&
      (!w->testAttribute(Qt::WA_WState_ExplicitShowHide) || w->isHidden() == c.Visible())) {
    w->setVisible(c.Visible());
    relayout = true;
  }
  if (changes & ui::kChangeGeometry) relayout = true;
  if (relayout) ScheduleRelayout();
}

void FormView::UpdateRadios(Bound& b) {
  auto& rg = static_cast<ui::RadioGroup&>(*b.control);
  const QStringList items = ToQList(rg.Items());
  QStringList shown;
  for (QRadioButton* r : b.radios) shown << r->text();
  if (shown != items) {
    for (QRadioButton* r : b.radios) delete r;
    b.radios.clear();
    auto* grid = static_cast<QGridLayout*>(b.widget->layout());
    const int columns = std::max(1, rg.Columns());
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
      auto* r = new QRadioButton(items[i], b.widget);
      // Items run down the first column, then down the next, as the clock program showed them.
      grid->addWidget(r, i % std::max(1, rows), i / std::max(1, rows));
      b.radio_group->addButton(r, i);
      b.radios.push_back(r);
    }
    ScheduleRelayout();
  }
  const QSignalBlocker block(b.radio_group);
  const int index = rg.Index();
  if (index < 0) {
    b.radio_group->setExclusive(false);
    for (QRadioButton* r : b.radios) r->setChecked(false);
    b.radio_group->setExclusive(true);
  } else if (index < static_cast<int>(b.radios.size())) {
    b.radios[static_cast<size_t>(index)]->setChecked(true);
  }
}

void FormView::UpdateRichText(Bound& b) {
  auto& rt = static_cast<ui::RichText&>(*b.control);
  auto* te = static_cast<QTextEdit*>(b.widget.data());
  const auto& lines = rt.Lines();
  const size_t added = rt.Generation() - b.rich_generation;
  size_t from = b.rich_lines;
  if (lines.size() != b.rich_lines + added) {
    te->clear();  // cleared (or changed in another way): show it all again
    from = 0;
  }
  QTextCursor cursor(te->document());
  cursor.movePosition(QTextCursor::End);
  for (size_t i = from; i < lines.size(); ++i) {
    if (!te->document()->isEmpty() || i > 0) cursor.insertBlock();
    QTextCharFormat fmt;
    const ui::Palette desk = DesktopPalette();
    const ui::Colour given =
        lines[i].colour == ui::kClDefault ? desk.text : ui::Resolve(lines[i].colour, desk);
    fmt.setForeground(ToQColor(ui::Readable(given, desk.base)));
    cursor.insertText(ToQ(lines[i].text), fmt);
  }
  b.rich_lines = lines.size();
  b.rich_generation = rt.Generation();
  if (from < lines.size()) {
    if (!rt.FollowsEnd()) cursor.movePosition(QTextCursor::Start);
    te->setTextCursor(cursor);
    te->ensureCursorVisible();
  }
}

void FormView::UpdateList(Bound& b) {
  auto& lv = static_cast<ui::ListView&>(*b.control);
  auto* tw = static_cast<QTreeWidget*>(b.widget.data());
  const auto& items = lv.Items();
  while (tw->topLevelItemCount() > static_cast<int>(items.size()))
    delete tw->takeTopLevelItem(tw->topLevelItemCount() - 1);
  // The icon indexes of the window model: 0 busy, 1 an entry, 2 the entry in use, 3 an error.
  const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_BrowserReload, QStyle::SP_ComputerIcon,
                                            QStyle::SP_DialogApplyButton,
                                            QStyle::SP_MessageBoxWarning};
  const auto icon_of = [tw, &pixmaps](int index) {
    if (index < 0) return QIcon();
    return tw->style()->standardIcon(pixmaps[std::min(index, 3)]);
  };
  for (size_t row = 0; row < items.size(); ++row) {
    QTreeWidgetItem* it = tw->topLevelItem(static_cast<int>(row));
    if (!it) {
      it = new QTreeWidgetItem;
      tw->addTopLevelItem(it);
    }
    const auto& cols = items[row].columns;
    for (size_t col = 0; col < cols.size() && col < static_cast<size_t>(tw->columnCount()); ++col) {
      const QString t = ToQ(cols[col]);
      if (it->text(static_cast<int>(col)) != t) it->setText(static_cast<int>(col), t);
    }
    it->setIcon(0, icon_of(items[row].icon));
  }
  for (int col = 0; col + 1 < tw->columnCount(); ++col) tw->resizeColumnToContents(col);
  const int sel = lv.Selected();
  if (sel < 0) {
    tw->clearSelection();
  } else if (QTreeWidgetItem* it = tw->topLevelItem(sel); it && !it->isSelected()) {
    tw->setCurrentItem(it);
  }
}

QMenu* FormView::ShowPopupMenu(Bound& b, const QPoint& pos) {
  ui::MenuItem* root = attached_ ? b.control->PopupMenu() : nullptr;
  if (!root || !b.widget) return nullptr;
  // Built afresh from the entries at each opening, so it always shows their present state.
  auto* menu = new QMenu(b.widget);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  ui::Control* control = b.control;
  std::function<void(ui::MenuItem&, QMenu*)> add = [&](ui::MenuItem& item, QMenu* into) {
    for (auto& child : item.Children()) {
      ui::MenuItem* m = child.get();
      if (!m->Visible()) continue;
      if (m->IsSeparator()) {
        into->addSeparator();
      } else if (!m->Children().empty()) {
        QMenu* sub = into->addMenu(ToQ(m->Caption()));
        sub->setEnabled(m->Enabled());
        add(*m, sub);
      } else {
        QAction* a = into->addAction(ToQ(m->Caption()));
        a->setEnabled(m->Enabled());
        a->setCheckable(m->Checked());
        a->setChecked(m->Checked());
        QObject::connect(a, &QAction::triggered, menu, [this, control, root, m] {
          // The control may have let go of this menu while it was open.
          if (attached_ && control->PopupMenu() == root) m->Click();
        });
      }
    }
  };
  add(*root, menu);
  // Scroll areas report the position in their viewport's coordinates.
  const auto* area = qobject_cast<QAbstractScrollArea*>(b.widget.data());
  const QWidget* origin = area ? area->viewport() : b.widget.data();
  menu->popup(origin->mapToGlobal(pos));
  return menu;
}

QMenu* FormView::OpenPopupMenu(const std::string& name) {
  Bound* b = BoundOf(form_.Find(name));
  if (!b || !b->widget) return nullptr;
  return ShowPopupMenu(*b, QPoint(b->widget->width() / 2, b->widget->height() / 2));
}

void FormView::BuildMenus() {
  ui::MenuItem& root = form_.Menu();
  menu_version_ = root.Version();
  if (root.Children().empty()) return;
  if (!menu_bar_) menu_bar_ = new QMenuBar;
  for (auto& [item, action] : actions_) const_cast<ui::MenuItem*>(item)->view_observer = nullptr;
  menu_bar_->clear();
  actions_.clear();
  menus_.clear();
  for (auto& child : root.Children()) BuildMenu(*child, nullptr);
}

void FormView::BuildMenu(ui::MenuItem& item, QMenu* into) {
  QAction* action = nullptr;
  if (item.IsSeparator()) {
    action = into ? into->addSeparator() : menu_bar_->addSeparator();
  } else if (!item.Children().empty()) {
    QMenu* sub =
        into ? into->addMenu(ToQ(item.Caption())) : menu_bar_->addMenu(ToQ(item.Caption()));
    menus_[&item] = sub;
    action = sub->menuAction();
    for (auto& child : item.Children()) BuildMenu(*child, sub);
  } else {
    action =
        into ? into->addAction(ToQ(item.Caption())) : menu_bar_->addAction(ToQ(item.Caption()));
    ui::MenuItem* m = &item;
    connections_.push_back(QObject::connect(action, &QAction::triggered, action, [this, m] {
      m->Click();
      // The logic decides the check mark; the action's own toggling is put back in step.
      if (attached_) UpdateMenu(*m);
    }));
  }
  actions_[&item] = action;
  item.view_observer = [this](ui::MenuItem& m) { UpdateMenu(m); };
  UpdateMenu(item);
}

void FormView::UpdateMenu(ui::MenuItem& item) {
  auto it = actions_.find(&item);
  if (it == actions_.end() || !attached_) return;
  QAction* a = it->second;
  const QSignalBlocker block(a);
  if (!item.IsSeparator()) {
    const QString caption = ToQ(item.Caption());
    if (a->text() != caption) a->setText(caption);
  }
  a->setVisible(item.Visible());
  a->setEnabled(item.Enabled());
  a->setCheckable(item.Checked());
  a->setChecked(item.Checked());
}

void FormView::SyncNewControls() {
  if (!attached_) return;
  const auto& controls = form_.Controls();
  bool added = false;
  // Forms only ever gain controls: the count tells whether there is anything new.
  const size_t known = bound_.size() + (status_control_ ? 1 : 0);
  if (known != controls.size()) {
    for (const auto& c : controls) {
      if (!by_control_.count(c.get()) && c.get() != status_control_) {
        Bind(*c);
        added = true;
      }
    }
  }
  if (form_.Menu().Version() != menu_version_) BuildMenus();
  if (added) Relayout();
}

void FormView::ScheduleRelayout() {
  if (layout_pending_ || !client_) return;
  layout_pending_ = true;
  QTimer::singleShot(0, client_, [this] { FlushLayout(); });
}

void FormView::FlushLayout() {
  if (layout_pending_) Relayout();
}

int FormView::TabOffset(const ui::Control* tab) const {
  int min_top = -1;
  for (const auto& b : bound_) {
    if (b->control->Parent() != tab) continue;
    const int top = b->control->Geometry().top;
    min_top = min_top < 0 ? top : std::min(min_top, top);
  }
  if (min_top < 16) return 0;
  return static_cast<int>(std::lround(kTabStripDesignHeight * scale_));
}

void FormView::Relayout() {
  layout_pending_ = false;
  if (!attached_ || !client_) return;
  using ui::Kind;
  auto sc = [this](int v) { return static_cast<int>(std::lround(v * scale_)); };

  // Each control's own rectangle, widened where its text needs more room than the layout gave.
  std::map<const ui::Control*, int> tab_offsets;
  for (auto& bp : bound_) {
    Bound& b = *bp;
    const ui::Control& c = *b.control;
    const ui::Rect& g = c.Geometry();
    QRect r(sc(g.left), sc(g.top), sc(g.width), sc(g.height));
    QWidget* w = b.widget;
    switch (c.GetKind()) {
      case Kind::Label: {
        const QSize hint = w->sizeHint();
        r.setWidth(std::max(r.width(), hint.width()));
        r.setHeight(std::max(r.height(), hint.height()));
        break;
      }
      case Kind::CheckBox:
        r.setWidth(std::max(r.width(), w->sizeHint().width()));
        r.setHeight(std::max(r.height(), w->minimumSizeHint().height()));
        break;
      case Kind::Button: {
        const auto* pb = static_cast<QPushButton*>(w);
        const int need = pb->fontMetrics().horizontalAdvance(pb->text().remove('&')) + 16;
        r.setWidth(std::max(r.width(), need));
        r.setHeight(std::max(r.height(), pb->fontMetrics().height() + 6));
        break;
      }
      case Kind::RadioGroup: {
        const QSize hint = w->minimumSizeHint();
        r.setWidth(std::max(r.width(), hint.width()));
        r.setHeight(std::max(r.height(), hint.height()));
        break;
      }
      case Kind::Edit:
      case Kind::ComboBox:
        r.setHeight(std::max(r.height(), w->fontMetrics().height() + 6));
        break;
      case Kind::TabControl:
        r.setHeight(std::max(r.height(), static_cast<TabWidget*>(w)->BarHeight() + 8));
        break;
      default:
        break;
    }
    if (const ui::Control* p = c.Parent(); p && p->GetKind() == Kind::TabControl) {
      auto it = tab_offsets.find(p);
      if (it == tab_offsets.end()) it = tab_offsets.emplace(p, TabOffset(p)).first;
      r.moveTop(std::max(2, r.top() - it->second));
    }
    b.rect = r;
  }

  // Containers grow to hold their children; children come after their parents, so walking
  // backwards lets a grown container grow its own container in turn.
  for (auto it = bound_.rbegin(); it != bound_.rend(); ++it) {
    Bound& b = **it;
    if (!b.control->Visible()) continue;
    Bound* pb = BoundOf(b.control->Parent());
    if (!pb) continue;
    int origin_y = 0;
    if (pb->control->GetKind() == Kind::TabControl)
      origin_y = static_cast<TabWidget*>(pb->widget.data())->BarHeight();
    pb->rect.setWidth(std::max(pb->rect.width(), b.rect.right() + 1 + kMargin));
    pb->rect.setHeight(std::max(pb->rect.height(), origin_y + b.rect.bottom() + 1 + kMargin));
  }

  for (auto& bp : bound_) {
    // Its edit may be bound by now.
    if (bp->control->GetKind() == Kind::UpDown) Update(*bp, ui::kChangeOther);
  }

  QSize client(sc(form_.ClientWidth()), sc(form_.ClientHeight()));
  if (status_control_ && status_bar_ && status_control_->Visible()) {
    const int sb = status_control_->Geometry().height > 0 ? sc(status_control_->Geometry().height)
                                                          : status_bar_->sizeHint().height();
    client.setHeight(std::max(0, client.height() - sb));
  }
  for (auto& bp : bound_) {
    Bound& b = *bp;
    if (b.widget && b.widget->geometry() != b.rect) b.widget->setGeometry(b.rect);
    if (b.control->Parent() || !b.control->Visible()) continue;
    client = client.expandedTo(QSize(b.rect.right() + 1 + kMargin, b.rect.bottom() + 1 + kMargin));
  }
  if (client_->minimumSize() != client || client_->maximumSize() != client)
    client_->setFixedSize(client);
}

}  // namespace quartell::gui
