// The Qt mirror of one window model form: a widget per control, the menu bar, the status bar.
// Every control's view observer updates its widget with the widget's signals blocked; the
// widget's user-only signals call the control's setters, so each change fires exactly once.
#pragma once

#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/font_scale.h"
#include "ui/form.h"

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QRadioButton;
class QTabBar;

namespace quartell::gui {

class FormView {
 public:
  // `scale` multiplies every geometry of the form (see FontScale).
  FormView(ui::Form& form, double scale);
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  ui::Form& GetForm() const { return form_; }
  double Scale() const { return scale_; }

  // The client area with the controls; the window that shows the form takes ownership of it
  // and of the menu bar and status bar (both null when the form has none).
  QWidget* Client() const { return client_; }
  QMenuBar* MenuBar() const { return menu_bar_; }
  QStatusBar* StatusBar() const { return status_bar_; }
  // Called when the form gains its status bar after the window was built, so that the window
  // can place it.
  std::function<void(QStatusBar*)> on_status_bar_added;

  QWidget* WidgetOf(const ui::Control& c) const;
  QWidget* WidgetOf(const std::string& name) const;
  // The action of a menu entry (for a submenu: its menu action), and the submenu itself.
  QAction* ActionOf(const std::string& menu_name) const;
  QMenu* MenuOf(const std::string& menu_name) const;
  // Opens the context menu of a control as the right mouse button in its middle would; null
  // when it has none. For screenshots.
  QMenu* OpenPopupMenu(const std::string& name);
  // A tab control's bar, for tests and screenshots.
  QTabBar* TabBarOf(const std::string& name) const;

  // Places every widget from its control's geometry. Runs by itself (deferred) after changes
  // that affect sizes; Flush runs a pending one at once.
  void Relayout();
  void FlushLayout();
  // Picks up controls and menu entries the logic added after the view was built.
  void SyncNewControls();
  // Called when the form is about to go away: the view no longer touches it.
  void Detach();

 private:
  struct Bound {
    ui::Control* control = nullptr;
    QPointer<QWidget> widget;
    QWidget* container = nullptr;  // where the control's children live (if it can have any)
    QRect rect;                    // placed rectangle, in the container's coordinates
    // Kind-specific parts.
    QLabel* label = nullptr;
    QTabBar* tab_bar = nullptr;
    QButtonGroup* radio_group = nullptr;
    std::vector<QRadioButton*> radios;
    QPointer<QObject> arrow_keys;     // an up-down's key filter on its edit
    QWidget* arrow_target = nullptr;  // that edit
    size_t rich_lines = 0;
    size_t rich_generation = 0;
  };

  void Bind(ui::Control& c);
  QWidget* Create(ui::Control& c, Bound& b, QWidget* parent);
  // Applies what the control marked as changed (ui::Change bits).
  void Update(Bound& b, uint32_t changes);
  void ApplyColours(Bound& b);
  void UpdateRadios(Bound& b);
  void UpdateRichText(Bound& b);
  void UpdateList(Bound& b);
  QMenu* ShowPopupMenu(Bound& b, const QPoint& pos);
  void BuildMenus();
  void BuildMenu(ui::MenuItem& item, QMenu* into);
  void UpdateMenu(ui::MenuItem& item);
  void ScheduleRelayout();
  Bound* BoundOf(const ui::Control* c);
  int TabOffset(const ui::Control* tab) const;

  ui::Form& form_;
  double scale_;
  bool attached_ = true;
  bool layout_pending_ = false;
  QPointer<QWidget> client_;
  QPointer<QMenuBar> menu_bar_;
  QPointer<QStatusBar> status_bar_;
  QLabel* status_label_ = nullptr;
  QLabel* status_notice_ = nullptr;  // the status bar's right end
  ui::Control* status_control_ = nullptr;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::map<const ui::Control*, Bound*> by_control_;
  std::map<const ui::MenuItem*, QAction*> actions_;
  std::map<const ui::MenuItem*, QMenu*> menus_;
  uint64_t menu_version_ = 0;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace quartell::gui
