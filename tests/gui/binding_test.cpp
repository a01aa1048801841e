// The widgets follow their controls both ways: what code sets shows, what the user does reaches
// the control through its setter, and each change fires its event exactly once.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "demo_form.h"
#include "gui/canvas_render.h"
#include "gui/convert.h"
#include "gui/form_view.h"
#include "gui/qt_host.h"
#include "qt_test_app.h"

namespace quartell::gui {
namespace {

using testing::DemoForm;
using testing::TestApp;

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    host_ = std::make_unique<QtHost>();
    host_->ShowMain(form_);
    view_ = host_->ViewOf(form_);
    ASSERT_NE(view_, nullptr);
    view_->FlushLayout();
  }
  void TearDown() override {
    host_->DetachAll();
    host_.reset();
  }
  template <class W>
  W* Widget(const std::string& name) {
    auto* w = dynamic_cast<W*>(view_->WidgetOf(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  DemoForm form_;
  std::unique_ptr<QtHost> host_;
  FormView* view_ = nullptr;
};

TEST_F(BindingTest, EditFollowsCodeAndUserTypingFiresOncePerKey) {
  auto& edit = form_.Get<ui::Edit>("Name");
  int changes = 0;
  edit.on_change = [&] { ++changes; };
  auto* le = Widget<QLineEdit>("Name");

  edit.SetText("GPS170");
  EXPECT_EQ(le->text(), "GPS170");
  EXPECT_EQ(changes, 1);

  le->clear();
  changes = 0;
  QTest::keyClicks(le, "abc");
  EXPECT_EQ(edit.Text(), "abc");
  EXPECT_EQ(changes, 3);

  edit.SetMaxLength(4);
  edit.SetPasswordChar('*');
  EXPECT_EQ(le->maxLength(), 4);
  EXPECT_EQ(le->echoMode(), QLineEdit::Password);
  QTest::keyClicks(le, "defg");
  EXPECT_EQ(edit.Text(), "abcd");
  // Every letter shows as the form's mask character, whatever the style would draw.
  EXPECT_EQ(le->displayText(), "****");
  edit.SetPasswordChar('#');
  EXPECT_EQ(le->displayText(), "####");
  edit.SetPasswordChar('*');
  // A longer text from the program is shown whole; the limit holds for typing only.
  edit.SetText("abcdefgh");
  EXPECT_EQ(le->text(), "abcdefgh");
  EXPECT_EQ(edit.Text(), "abcdefgh");
}

TEST_F(BindingTest, ComboBoxItemsIndexAndUserChoice) {
  auto& combo = form_.Get<ui::ComboBox>("Baud");
  int changes = 0;
  combo.on_change = [&] { ++changes; };
  auto* qc = Widget<QComboBox>("Baud");

  combo.SetItems({"9600", "19200", "38400"});
  EXPECT_EQ(qc->count(), 3);
  EXPECT_EQ(qc->currentIndex(), -1);
  EXPECT_EQ(changes, 0);
  combo.SetIndex(1);
  EXPECT_EQ(qc->currentText(), "19200");
  EXPECT_EQ(changes, 1);

  changes = 0;
  qc->setFocus();
  QTest::keyClick(qc, Qt::Key_Down);
  EXPECT_EQ(combo.Index(), 2);
  EXPECT_EQ(combo.SelectedText(), "38400");
  EXPECT_EQ(changes, 1);
}

TEST_F(BindingTest, CheckBoxClickAndCode) {
  auto& check = form_.Get<ui::CheckBox>("Enable");
  int changes = 0;
  check.on_change = [&] { ++changes; };
  auto* qc = Widget<QCheckBox>("Enable");

  QTest::mouseClick(qc, Qt::LeftButton, {}, QPoint(6, qc->height() / 2));
  EXPECT_TRUE(check.Checked());
  EXPECT_EQ(changes, 1);
  check.SetChecked(false);
  EXPECT_FALSE(qc->isChecked());
  EXPECT_EQ(changes, 2);
}

TEST_F(BindingTest, RadioGroupUserPickAndClearFromCode) {
  auto& mode = form_.Get<ui::RadioGroup>("Mode");
  int changes = 0;
  mode.on_change = [&] { ++changes; };
  auto* box = Widget<QGroupBox>("Mode");
  const auto radios = box->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 4);

  QTest::mouseClick(radios[2], Qt::LeftButton, {}, QPoint(6, radios[2]->height() / 2));
  EXPECT_EQ(mode.Index(), 2);
  EXPECT_EQ(changes, 1);
  // Clicking the chosen item again changes nothing.
  QTest::mouseClick(radios[2], Qt::LeftButton, {}, QPoint(6, radios[2]->height() / 2));
  EXPECT_EQ(changes, 1);

  mode.SetIndex(-1);
  for (auto* r : radios) EXPECT_FALSE(r->isChecked());
  mode.SetIndex(3);
  EXPECT_TRUE(radios[3]->isChecked());
  // Items run down the first column, then the second.
  EXPECT_LT(radios[0]->x(), radios[2]->x());
  EXPECT_LT(radios[0]->y(), radios[1]->y());
}

TEST_F(BindingTest, ButtonClickOnlyWhenEnabled) {
  auto& send = form_.Get<ui::Button>("SendButton");
  int clicks = 0;
  send.on_click = [&] { ++clicks; };
  auto* pb = Widget<QPushButton>("SendButton");
  QTest::mouseClick(pb, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  send.SetEnabled(false);
  EXPECT_FALSE(pb->isEnabled());
  QTest::mouseClick(pb, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  send.SetVisible(false);
  EXPECT_TRUE(pb->isHidden());
  send.SetHint("Sends the settings");
  EXPECT_EQ(pb->toolTip(), "Sends the settings");
}

TEST_F(BindingTest, UpDownStepsAndWritesItsEdit) {
  auto& ud = form_.Get<ui::UpDown>("UpDown1");
  int changes = 0;
  ud.on_change = [&] { ++changes; };
  QWidget* w = view_->WidgetOf("UpDown1");
  ASSERT_NE(w, nullptr);
  const auto arrows = w->findChildren<QToolButton*>();
  ASSERT_EQ(arrows.size(), 2);
  QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
  QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(ud.Position(), 2);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(Widget<QLineEdit>("Cable")->text(), "2");
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(ud.Position(), 1);
  // The arrow keys in its edit step it as well.
  auto* edit = Widget<QLineEdit>("Cable");
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(ud.Position(), 3);
  EXPECT_EQ(edit->text(), "3");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(ud.Position(), 2);
}

TEST_F(BindingTest, LampShowsColourAndCaption) {
  auto& lamp = form_.Get<ui::Lamp>("Led1");
  auto* label = Widget<QLabel>("Led1");
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 255, 0));
  lamp.SetColour(ui::kClYellow);
  lamp.SetCaption("!");
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 255, 0));
  EXPECT_TRUE(label->autoFillBackground());
  EXPECT_EQ(label->text(), "!");
  EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
  // Back to the palette's own colour.
  lamp.SetColour(ui::kClBtnFace);
  EXPECT_FALSE(label->autoFillBackground());
}

TEST_F(BindingTest, TabClickAskedAndRefusalPutsBarBack) {
  auto& tabs = form_.Get<ui::TabControl>("TabControl");
  QTabBar* bar = view_->TabBarOf("TabControl");
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->count(), 3);
  bool allow = false;
  int asked = 0, changes = 0;
  tabs.on_changing = [&] {
    ++asked;
    return allow;
  };
  tabs.on_change = [&] { ++changes; };

  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(tabs.Index(), 0);
  EXPECT_EQ(bar->currentIndex(), 0);
  EXPECT_EQ(changes, 0);

  allow = true;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(tabs.Index(), 1);
  EXPECT_EQ(bar->currentIndex(), 1);
  EXPECT_EQ(changes, 1);

  tabs.SetTabs({"PORT 1", "PORT 2"});
  EXPECT_EQ(bar->count(), 2);
  EXPECT_EQ(bar->tabText(1), "PORT 2");
  EXPECT_EQ(bar->currentIndex(), 0);
  // The tab's controls sit on the page below the strip.
  QWidget* framing = view_->WidgetOf("Framing");
  EXPECT_GE(framing->mapTo(view_->WidgetOf("TabControl"), QPoint(0, 0)).y(), bar->height());
}

// A window that names its tabs only once the clock has answered (the GPIO window) starts with an
// empty strip: the strip must grow to show the tabs when they come.
TEST_F(BindingTest, TabsNamedAfterShowingAreShownWhole) {
  ui::Form form("TLateTabs", "Late tabs", 300, 200);
  auto& tabs = form.Add<ui::TabControl>("Tabs", nullptr, {8, 8, 280, 150});
  form.Add<ui::Label>("OnPage", &tabs, {8, 32, 60, 13}, "Type");
  auto view = std::make_unique<FormView>(form, 1.0);
  std::unique_ptr<QWidget> client(view->Client());
  client->resize(300, 200);
  client->show();
  view->FlushLayout();
  tabs.SetTabs({"GPIO 0", "GPIO 1", "GPIO 2"});
  view->FlushLayout();
  QTabBar* bar = view->TabBarOf("Tabs");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->count(), 3);
  EXPECT_GE(bar->height(), bar->sizeHint().height());
  EXPECT_GE(view->WidgetOf("OnPage")->mapTo(view->WidgetOf("Tabs"), QPoint(0, 0)).y(),
            bar->height());
  view->Detach();
}

TEST_F(BindingTest, ProgressRichTextListAndStatusBar) {
  auto& progress = form_.Get<ui::ProgressBar>("Progress");
  progress.SetRange(0, 50);
  progress.SetPosition(20);
  EXPECT_EQ(Widget<QProgressBar>("Progress")->value(), 20);

  auto& log = form_.Get<ui::RichText>("Log");
  auto* te = Widget<QTextEdit>("Log");
  log.Append("first", ui::kClRed);
  log.Append("second", ui::kClDefault);
  EXPECT_EQ(te->toPlainText(), "first\nsecond");
  const QTextBlock first = te->document()->firstBlock();
  // Red in a shade that reads on the log's background (pure red on white does not, 4.0:1).
  const QColor red = first.begin().fragment().charFormat().foreground().color();
  EXPECT_EQ(red.green(), 0);
  EXPECT_EQ(red.blue(), 0);
  EXPECT_GE(ui::Contrast(static_cast<ui::Colour>(red.red()), 0xFFFFFF), ui::kMinContrast);
  log.Clear();
  log.Append("third", ui::kClBlue);
  EXPECT_EQ(te->toPlainText(), "third");

  auto& list = form_.Get<ui::ListView>("Modules");
  auto* tw = Widget<QTreeWidget>("Modules");
  int changes = 0;
  list.on_change = [&] { ++changes; };
  list.AddItem({{"192.168.1.10", "00-20-4A-01-02-03"}, 0});
  list.AddItem({{"192.168.1.11", "00-20-4A-01-02-04"}, 0});
  ASSERT_EQ(tw->topLevelItemCount(), 2);
  EXPECT_EQ(tw->topLevelItem(1)->text(1), "00-20-4A-01-02-04");
  EXPECT_EQ(tw->headerItem()->text(0), "IP address");
  QTest::mouseClick(tw->viewport(), Qt::LeftButton, {},
                    tw->visualItemRect(tw->topLevelItem(1)).center());
  EXPECT_EQ(list.Selected(), 1);
  EXPECT_EQ(changes, 1);
  list.Clear();
  EXPECT_EQ(tw->topLevelItemCount(), 0);

  auto& status = form_.Get<ui::StatusBar>("StatusBar1");
  status.SetText("no connection !");
  auto* main = static_cast<QMainWindow*>(host_->WindowOf(form_));
  const auto labels = main->statusBar()->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), "no connection !");
}

TEST_F(BindingTest, ALogShowsItsNewestLineAListItsFirst) {
  auto& log = form_.Get<ui::RichText>("Log");
  auto* te = Widget<QTextEdit>("Log");
  struct Case {
    bool follows_end;
    bool at_top;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    log.Clear();
    log.SetFollowsEnd(c.follows_end);
    // More lines than the 50-pixel box holds, added one by one as the clock's replies come.
    for (int i = 0; i < 30; ++i) log.Append("line " + std::to_string(i), ui::kClDefault);
    QApplication::processEvents();
    const QScrollBar* bar = te->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the box must be too small for the lines";
    QTextCursor first(te->document());
    QTextCursor last(te->document());
    last.movePosition(QTextCursor::End);
    const QRect view = te->viewport()->rect();
    EXPECT_EQ(bar->value() == 0, c.at_top) << "follows_end " << c.follows_end;
    EXPECT_EQ(view.contains(te->cursorRect(first)), c.at_top) << "follows_end " << c.follows_end;
    EXPECT_EQ(view.contains(te->cursorRect(last)), !c.at_top) << "follows_end " << c.follows_end;
  }
}

TEST_F(BindingTest, ChildrenLiveInTheirContainers) {
  EXPECT_EQ(view_->WidgetOf("Baud")->parentWidget(), view_->WidgetOf("Group"));
  EXPECT_EQ(Widget<QGroupBox>("Group")->title(), "Serial Parameters");
  EXPECT_EQ(Widget<QLabel>("Panel1")->text(), "Panel caption");
  form_.Get<ui::GroupBox>("Group").SetEnabled(false);
  EXPECT_FALSE(view_->WidgetOf("Baud")->isEnabled());
}

// The group box keeps its drawn frame between repaints; a new title or colour draws it anew.
TEST_F(BindingTest, GroupBoxRedrawsWhenItsTitleOrColourChanges) {
  auto& group = form_.Get<ui::GroupBox>("Group");
  QWidget* w = view_->WidgetOf("Group");
  const QImage before = w->grab().toImage();
  EXPECT_EQ(w->grab().toImage(), before);
  group.SetCaption("Serial Settings");
  EXPECT_EQ(Widget<QGroupBox>("Group")->title(), "Serial Settings");
  const QImage retitled = w->grab().toImage();
  EXPECT_NE(retitled, before);
  group.SetFontColour(ui::kClRed);
  EXPECT_NE(w->grab().toImage(), retitled);
}

TEST_F(BindingTest, LayoutScalesAndNeverCutsText) {
  EXPECT_GE(view_->Scale(), 1.0);
  // The label was laid out far narrower than its text; the group around it grows too.
  auto* label = Widget<QLabel>("NameLabel");
  EXPECT_GE(label->width(), label->sizeHint().width());
  QWidget* group = view_->WidgetOf("Group");
  EXPECT_LE(label->geometry().right(), group->width());
  for (const char* name : {"Enable", "SendButton", "Mode"}) {
    QWidget* w = view_->WidgetOf(name);
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
  }
  // A longer caption from code makes the label wider.
  form_.Get<ui::Label>("State").SetCaption("Changed, not yet sent to the clock");
  view_->FlushLayout();
  auto* state = Widget<QLabel>("State");
  EXPECT_GE(state->width(), state->sizeHint().width());
  // The window grows when the logic makes the client area larger.
  const QSize before = view_->Client()->size();
  form_.SetClientSize(form_.ClientWidth(), form_.ClientHeight() + 100);
  EXPECT_GT(view_->Client()->height(), before.height() + 90);
}

TEST_F(BindingTest, MenuStatesAndClicks) {
  auto* main = static_cast<QMainWindow*>(host_->WindowOf(form_));
  ASSERT_NE(main->menuBar(), nullptr);
  QMenu* file = view_->MenuOf("File1");
  ASSERT_NE(file, nullptr);
  const auto actions = file->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "E&xit");

  ui::MenuItem* open = form_.FindMenu("Open1");
  int clicks = 0;
  open->on_click = [&] { ++clicks; };
  QAction* open_action = view_->ActionOf("Open1");
  open_action->trigger();
  EXPECT_EQ(clicks, 1);
  open->SetEnabled(false);
  EXPECT_FALSE(open_action->isEnabled());
  open->SetVisible(false);
  EXPECT_FALSE(open_action->isVisible());
  open->SetCaption("&Load...");
  EXPECT_EQ(open_action->text(), "&Load...");

  // The check marks are the logic's: one language entry checked at a time.
  ui::MenuItem* en = form_.FindMenu("HelpLanEn");
  ui::MenuItem* de = form_.FindMenu("HelpLanGe");
  de->on_click = [&] {
    de->SetChecked(true);
    en->SetChecked(false);
  };
  EXPECT_TRUE(view_->ActionOf("HelpLanEn")->isChecked());
  view_->ActionOf("HelpLanGe")->trigger();
  EXPECT_TRUE(view_->ActionOf("HelpLanGe")->isChecked());
  EXPECT_FALSE(view_->ActionOf("HelpLanEn")->isChecked());
  // An entry whose logic does not touch the mark keeps it as the logic has it.
  en->on_click = [] {};
  view_->ActionOf("HelpLanGe")->trigger();
  EXPECT_TRUE(view_->ActionOf("HelpLanGe")->isChecked());

  // Entries added later appear at the next tick's check.
  form_.FindMenu("File1")->Add("Save1", "&Save...");
  view_->SyncNewControls();
  EXPECT_NE(view_->ActionOf("Save1"), nullptr);
  EXPECT_EQ(view_->MenuOf("File1")->actions().size(), 4);
}

TEST_F(BindingTest, ControlsAddedAfterShowingAreBound) {
  auto& extra = form_.Add<ui::Label>("Extra", nullptr, {8, 320, 60, 13}, "added later");
  view_->SyncNewControls();
  auto* label = Widget<QLabel>("Extra");
  EXPECT_EQ(label->text(), "added later");
  extra.SetCaption("changed");
  EXPECT_EQ(label->text(), "changed");
}

// The context menu opens where the user right-clicks (in a scroll area: on its viewport), shows
// the entries as the logic has them at that moment, and a choice reaches the entry's handler.
TEST_F(BindingTest, PopupMenuOpensOnRightClickAndClicksItsEntry) {
  auto& log = form_.Get<ui::RichText>("Log");
  auto* te = Widget<QTextEdit>("Log");
  log.Append("line", ui::kClNavy);
  ui::MenuItem& popup = log.SetPopupMenu(std::make_unique<ui::MenuItem>("PopupMenu1", ""));
  int clears = 0;
  popup.Add("Clear1", "&Clear").on_click = [&] {
    ++clears;
    log.Clear();
  };
  popup.Add("N1", "-");
  popup.Add("Hidden1", "Hidden").SetVisible(false);
  popup.Add("Off1", "Off").SetEnabled(false);
  EXPECT_EQ(te->contextMenuPolicy(), Qt::CustomContextMenu);

  auto open = [&]() -> QMenu* {
    const QPoint at = te->viewport()->rect().center();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, te->viewport()->mapToGlobal(at));
    QApplication::sendEvent(te->viewport(), &ev);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  };
  QMenu* menu = open();
  ASSERT_NE(menu, nullptr);
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);  // the hidden entry is left out
  EXPECT_EQ(actions[0]->text(), "&Clear");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_FALSE(actions[2]->isEnabled());
  EXPECT_EQ(menu->pos(), te->viewport()->mapToGlobal(te->viewport()->rect().center()));
  actions[0]->trigger();
  menu->close();
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(te->toPlainText(), "");

  // An entry disabled later shows so at the next opening; a menu taken away opens no more and
  // leaves the text box its own.
  popup.Find("Clear1")->SetEnabled(false);
  menu = open();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  menu->close();
  log.RemovePopupMenu();
  EXPECT_EQ(te->contextMenuPolicy(), Qt::DefaultContextMenu);
  EXPECT_EQ(view_->OpenPopupMenu("Log"), nullptr);
}

// Pictures of the demo window for a person to look at; only when asked for.
TEST_F(BindingTest, Screenshots) {
  const QString dir = QString::fromLocal8Bit(qgetenv("QUARTELL_SCREENSHOT_DIR"));
  if (dir.isEmpty()) GTEST_SKIP() << "set QUARTELL_SCREENSHOT_DIR to take pictures";
  form_.Get<ui::ComboBox>("Baud").SetItems({"9600", "19200"});
  form_.Get<ui::ComboBox>("Baud").SetIndex(1);
  form_.Get<ui::ComboBox>("Framing").SetItems({"8N1", "7E2"});
  form_.Get<ui::ComboBox>("Framing").SetIndex(0);
  form_.Get<ui::RadioGroup>("Mode").SetIndex(1);
  form_.Get<ui::ProgressBar>("Progress").SetPosition(40);
  form_.Get<ui::ListView>("Modules").AddItem({{"192.168.1.10", "00-20-4A-01-02-03"}, 0});
  form_.Get<ui::RichText>("Log").Append("Communication lost !", ui::kClRed);
  form_.Get<ui::RichText>("Log").Append("connected", ui::kClDarkGreen);
  auto& plot = form_.Get<ui::Canvas>("Plot");
  plot.Circle(30, 30, 28, ui::kClGray);
  plot.Line(2, 30, 58, 30, ui::kClGray);
  plot.Disc(40, 20, 4, ui::kClRed, 1);
  plot.Text(4, 4, "N", ui::kClBlack);
  form_.Get<ui::StatusBar>("StatusBar1").SetText("COM1 19200 8N1");
  view_->FlushLayout();
  QWidget* main = host_->WindowOf(form_);
  EXPECT_TRUE(GrabToPng(*main, dir + "/demo_main.png"));
  QMenu* help = view_->MenuOf("Help1");
  help->popup(main->mapToGlobal(QPoint(40, 20)));
  EXPECT_TRUE(GrabToPng(*help, dir + "/demo_menu.png"));
  help->hide();
}

TEST(CanvasRender, LayerOneIsMergedByOr) {
  TestApp();
  ui::Canvas canvas("Plot", nullptr, {0, 0, 20, 20});
  canvas.SetBackground(ui::kClBlack);
  canvas.Rectangle(0, 0, 10, 20, ui::kClRed, true);      // left half red
  canvas.Rectangle(5, 0, 20, 20, ui::kClBlue, true, 1);  // right part blue, on layer 1
  canvas.Pixel(0, 19, ui::kClGreen, 1);
  const QImage img = RenderCanvas(canvas, QSize(20, 20));
  EXPECT_EQ(QColor(img.pixel(2, 5)), QColor(255, 0, 0));     // layer 0 only
  EXPECT_EQ(QColor(img.pixel(7, 5)), QColor(255, 0, 255));   // red OR blue
  EXPECT_EQ(QColor(img.pixel(15, 5)), QColor(0, 0, 255));    // blue over black
  EXPECT_EQ(QColor(img.pixel(0, 19)), QColor(255, 255, 0));  // green OR red
  // Layer 1 alone does not hide what is below: the background stays where it draws nothing.
  canvas.Clear(0);
  canvas.SetBackground(ui::kClWhite);
  EXPECT_EQ(QColor(RenderCanvas(canvas, QSize(20, 20)).pixel(15, 5)), QColor(255, 255, 255));
}

TEST(Convert, FileFilters) {
  const struct {
    const char* windows;
    const char* qt;
  } cases[] = {
      {"Configuration files (*.cfg)|*.cfg", "Configuration files (*.cfg)"},
      {"Almanac (*.alm)|*.alm|All files (*.*)|*.*", "Almanac (*.alm);;All files (*)"},
      {"Text|*.txt;*.log", "Text (*.txt *.log)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQtFilter(c.windows), c.qt) << c.windows;
}

TEST(Convert, VirtualKeysTextsAndColours) {
  EXPECT_EQ(VirtualKey(Qt::Key_Shift), 16);
  EXPECT_EQ(VirtualKey(Qt::Key_Control), 17);
  EXPECT_EQ(VirtualKey(Qt::Key_A), 'A');
  EXPECT_EQ(VirtualKey(Qt::Key_Z), 'Z');
  EXPECT_EQ(VirtualKey(Qt::Key_F1), 112);
  EXPECT_EQ(VirtualKey(Qt::Key_Eject), 0);
  EXPECT_EQ(ToQ("Gr\xC3\xBC\xC3\x9F"), QString::fromUtf8("Grüß"));
  EXPECT_EQ(ToQ("45\xB0 N"), QString::fromUtf8("45° N"));  // 8-bit text from a clock
  EXPECT_EQ(ToQ("\xC3"), QString::fromUtf8("Ã"));          // cut short: not UTF-8
  EXPECT_EQ(ToQColor(0x0080FF), QColor(255, 128, 0));
  EXPECT_FALSE(ToQColor(ui::kClWindow).isValid());
}

}  // namespace
}  // namespace quartell::gui
