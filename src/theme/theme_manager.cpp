/*
 * Tracks which controls the visual style serves and hands their events to the themed painting
 * handlers. Each control class has a TWindowProcList: records sorted by control address with a
 * one-entry lookup cache, and one forwarder object installed as the event filter on each listed
 * control. The manager in charge (MainThemeManager) picks each control's list in
 * HandleControlChange and walks windows and their children to fill the lists. Newly shown windows
 * and newly added children are queued and collected when MainWindowHook runs on the next
 * application-window message. Sub-managers pass options and new forms to the manager in charge,
 * and a TM_MANAGERRELEASED message lets another manager take over when it goes.
 */
#include "theme/theme_manager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

// The manager in charge, or null; the constructor, destructor and MainWindowHook set or clear it
// only under MainThemeManagerLock.
TThemeManager* MainThemeManager = nullptr;

// A function-local static, so the mutex exists before the first manager is built, whatever the
// order of static initialisation.
std::mutex& MainThemeManagerLock() {
  static std::mutex lock;
  return lock;
}

// Five event types have fixed numbers. Any other type t becomes 0x10000 + t, so type 17 gives
// 65553 and never meets a fixed number, all of which are below 0x10000.
uint32_t MessageNumberOf(const QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint: return 15;
    case QEvent::KeyPress: return 256;
    case QEvent::Enter: return 45075;
    case QEvent::Leave: return 45076;
    case QEvent::ChildAdded: return 45100;
    default: return 0x10000u + uint32_t(event->type());
  }
}

// ---------------------------------------------------------------- classes of controls

bool IsThemeServedWidget(const QWidget* w) {
  if (!w) return false;
  const Qt::WindowType type = w->windowType();
  // Popups, tooltips, the desktop, menus and the application window are never served. Every other
  // widget counts, which is why ccWinControl matches any served widget.
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) return false;
  if (qobject_cast<const QMenu*>(w)) return false;
  if (qobject_cast<const TApplicationWindow*>(w)) return false;
  return true;
}

bool IsButtonControl(const QWidget* w) {
  return qobject_cast<const QPushButton*>(w) || qobject_cast<const QCheckBox*>(w) ||
         qobject_cast<const QRadioButton*>(w);
}
bool IsSpeedButton(const QWidget* w) { return qobject_cast<const QToolButton*>(w) != nullptr; }
bool IsTabSheet(const QWidget* w) {
  // A tab page is recognised by how QTabWidget holds its pages: the page's parent is a
  // QStackedWidget whose own parent is the QTabWidget.
  const QWidget* stack = w ? w->parentWidget() : nullptr;
  return stack && qobject_cast<const QStackedWidget*>(stack) && stack->parentWidget() &&
         qobject_cast<const QTabWidget*>(stack->parentWidget());
}
bool IsPanel(const QWidget* w) {
  // Only the exact class names match, so QFrame subclasses such as QLabel are not panels.
  if (!w || !qobject_cast<const QFrame*>(w)) return false;
  const QString name = w->metaObject()->className();
  return name == "QFrame" || name == "TMyPanel";
}
bool IsForm(const QWidget* w) { return w && w->isWindow() && IsThemeServedWidget(w); }

namespace {
// Each class first requires a served widget. QListWidget goes to the check list box class and is
// excluded from list views, and a label counts as an animation only while it has a movie.
bool IsClass(const QWidget* w, TControlClass c) {
  if (!IsThemeServedWidget(w)) return false;
  switch (c) {
    case ccButton: return IsButtonControl(w);
    case ccSpeedButton: return IsSpeedButton(w);
    case ccGroupBox: return qobject_cast<const QGroupBox*>(w) != nullptr;
    case ccTabSheet: return IsTabSheet(w);
    case ccPanel: return IsPanel(w);
    case ccFrame: return w->inherits("TFrame");
    case ccListView: return qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QListWidget*>(w);
    case ccTrackBar: return qobject_cast<const QSlider*>(w) != nullptr;
    case ccCheckListBox: return qobject_cast<const QListWidget*>(w) != nullptr;
    case ccStatusBar: return qobject_cast<const QStatusBar*>(w) != nullptr;
    case ccAnimate: {
      auto* label = qobject_cast<const QLabel*>(w);
      return label && label->movie();
    }
    case ccForm: return IsForm(w);
    case ccWinControl: return true;
  }
  return false;
}

// The filter object of one class: every event of a served control goes to the handler of its
// class on the manager in charge.
class TWindowProcForwarder : public QObject {
public:
  explicit TWindowProcForwarder(TControlClass c) : Class(c) {}
  // With no manager in charge the event passes on untouched; otherwise the handler's true result
  // stops the event before the control sees it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!MainThemeManager || !watched->isWidgetType()) return false;
    return MainThemeManager->HandleControlEvent(Class, static_cast<QWidget*>(watched), event);
  }
  TControlClass Class;
};
}  // namespace

// ---------------------------------------------------------------- window-procedure lists

TWindowProcList::TWindowProcList(TThemeManager* owner, TControlClass c)
    : Owner(owner), FClass(c), FForwarder(new TWindowProcForwarder(c)) {}

TWindowProcList::~TWindowProcList() {
  // Clear runs first, so every filter and connection naming the forwarder is gone before the
  // forwarder is deleted.
  Clear();
  delete FForwarder;
}

std::vector<QWidget*> TWindowProcList::Controls() const {
  std::vector<QWidget*> result;
  for (const TRec& r : Items)
    if (r.Widget) result.push_back(r.Widget);
  return result;
}

int TWindowProcList::Add(QWidget* Control) {
  int index = 0;
  // Rejects null, a control of another class and a duplicate; on a miss Find still leaves index at
  // the insertion point.
  if (!Control || !IsClass(Control, FClass) || Find(Control, index)) return -1;
  TRec rec;
  rec.Control = Control;
  rec.Widget = Control;
  QObject* key = Control;
  // The forwarder is the connection's context, so the connection ends with the list. Only the
  // address is captured, because destroyed fires after the widget part of the control is already
  // torn down.
  rec.Destroyed = QObject::connect(Control, &QObject::destroyed, FForwarder, [this, key] { Forget(key); });
  Control->installEventFilter(FForwarder);
  // Find left the list sorted and the index where the control belongs: inserted there, the list
  // stays sorted (a window's hundreds of controls are added without sorting the list for each).
  Items.insert(Items.begin() + index, std::move(rec));
  StartServingControl(FClass, Control);
  // The insertion shifts later indexes, so the cached position may no longer be valid.
  CacheControl = nullptr;
  return index;
}

bool TWindowProcList::Find(const QObject* Control, int& Index) {
  // The cache holds the last hit and is used only while its index is in range and still holds the
  // same address. For example, a Dispatch right after a Contains for the same control needs no
  // search.
  if (Control && Control == CacheControl && CacheIndex >= 0 && CacheIndex < int(Items.size()) &&
      Items[size_t(CacheIndex)].Control == Control) {
    Index = CacheIndex;
    return true;
  }
  // std::less gives a total order over pointers, which the sorted vector relies on. On a miss
  // Index is the insertion point: looking up 30 among addresses 10, 20, 40 gives 2.
  const auto it = std::lower_bound(Items.begin(), Items.end(), Control, [](const TRec& r, const QObject* c) {
    return std::less<const QObject*>()(r.Control, c);
  });
  Index = int(it - Items.begin());
  if (it != Items.end() && it->Control == Control) {
    CacheControl = Control;
    CacheIndex = Index;
    return true;
  }
  return false;
}

bool TWindowProcList::Contains(const QObject* Control) {
  int index = 0;
  return Find(Control, index);
}

// Always returns false, so the control still handles every event itself. A CM_RECREATEWND message
// only marks the control as a recreation candidate of the manager in charge.
bool TWindowProcList::Dispatch(QWidget* Control, QEvent* Event) {
  int index = 0;
  if (!Find(Control, index)) return false;
  if (Event->type() == TWinMessageEvent::EventType() && static_cast<TWinMessageEvent*>(Event)->Msg == CM_RECREATEWND &&
      MainThemeManager)
    MainThemeManager->AddRecreationCandidate(Control);
  return false;
}

void TWindowProcList::Remove(QObject* Control) {
  int index = 0;
  if (Find(Control, index)) {
    // Copied before the erase, which destroys the record holding the connection and the guarded
    // pointer.
    TRec rec = Items[size_t(index)];
    Items.erase(Items.begin() + index);
    QObject::disconnect(rec.Destroyed);
    if (rec.Widget) {
      rec.Widget->removeEventFilter(FForwarder);
      StopServingControl(FClass, rec.Widget);
      // A control that leaves its list also releases every control beneath it from all lists, the
      // deepest first.
      Owner->ReleaseChildren(rec.Widget);
    }
  }
  // Runs even when the control was not listed: the cache is dropped and the control leaves the
  // recreation list of the manager in charge.
  CacheControl = nullptr;
  if (MainThemeManager) {
    auto& r = MainThemeManager->RecreationList;
    r.erase(std::remove(r.begin(), r.end(), Control), r.end());
  }
}

// Reached from the destroyed signal. The record is erased without removing the filter or calling
// StopServingControl, since the object is mid-destruction. The owner's recreation and pending
// lists are purged so no stale address stays queued.
void TWindowProcList::Forget(QObject* Control) {
  int index = 0;
  if (Find(Control, index)) Items.erase(Items.begin() + index);
  CacheControl = nullptr;
  if (Owner) {
    auto& r = Owner->RecreationList;
    r.erase(std::remove(r.begin(), r.end(), Control), r.end());
    Owner->RemovePending(Control);
  }
}

void TWindowProcList::Clear() {
  // Unlike Remove, clearing neither releases children nor touches the recreation list; a destroyed
  // control has a null Widget and only loses its connection.
  while (!Items.empty()) {
    TRec rec = Items.front();
    Items.erase(Items.begin());
    QObject::disconnect(rec.Destroyed);
    if (rec.Widget) {
      rec.Widget->removeEventFilter(FForwarder);
      StopServingControl(FClass, rec.Widget);
    }
  }
  CacheControl = nullptr;
}

// ---------------------------------------------------------------- the manager

TThemeManager::TThemeManager(QObject* owner, bool designing) : QObject(owner), FDesigning(designing) {
  setObjectName("ThemeManager1");
  // One list per class in enum order, so List(c) indexes the vector by the class value.
  for (int c = 0; c < ControlClassCount; ++c)
    Lists.push_back(std::make_unique<TWindowProcList>(this, TControlClass(c)));
  FOptions = DefaultThemeOptions;
  ThemeServices();  // binds the library and watches the application window
  if (!FDesigning) {
    HookId = ApplicationWindow()->AddHook([this](TWinMessageEvent& m) { MainWindowHook(m); });
    // The first non-designing manager takes charge under the lock; a later one becomes a
    // sub-manager and starts from the main manager's options. A designing manager is always a
    // sub-manager and adds no hook.
    std::lock_guard<std::mutex> guard(MainThemeManagerLock());
    if (!MainThemeManager) {
      MainThemeManager = this;
    } else {
      FSubManager = true;
      FOptions = MainThemeManager->FOptions;
    }
  } else {
    FSubManager = true;
  }
  // Only the manager in charge watches the whole application for shown and hidden windows and for
  // added children.
  if (MainThemeManager == this) {
    qApp->installEventFilter(this);
    AppFilterInstalled = true;
  }
}

TThemeManager::~TThemeManager() {
  if (AppFilterInstalled) qApp->removeEventFilter(this);
  // Destroying the lists clears each one, removing filters and ending serving before the hook and
  // main status go.
  Lists.clear();  // releases every control
  PendingForms.clear();
  PendingControls.clear();
  RecreationList.clear();
  if (!FDesigning) {
    // The hook goes before the release message, so this manager cannot take charge again in its
    // own MainWindowHook.
    if (ApplicationWindow()) ApplicationWindow()->RemoveHook(HookId);
    bool released = false;
    {
      std::lock_guard<std::mutex> guard(MainThemeManagerLock());
      if (MainThemeManager == this) {
        MainThemeManager = nullptr;
        released = true;
      }
    }
    // Sent outside the guard, because MainWindowHook, which answers TM_MANAGERRELEASED, locks the
    // same mutex.
    if (released && ApplicationWindow()) SendWinMessage(ApplicationWindow(), TM_MANAGERRELEASED);
  }
  Listeners.clear();
}

void TThemeManager::SetOptions(TThemeOptions Value) {
  TThemeManager* target = this;
  {
    std::lock_guard<std::mutex> guard(MainThemeManagerLock());
    // A sub-manager hands the options to the manager in charge. The target is chosen under the
    // lock and called outside it.
    if (FSubManager && MainThemeManager && MainThemeManager != this) target = MainThemeManager;
  }
  if (target != this) return target->SetOptions(Value);
  if (Value == FOptions) return;
  FOptions = Value;
  if (ThemeServices()->ThemesAvailable && MainThemeManager == this && !FDesigning) {
    // The three low options line up with STAP_ALLOW_* values 1, 2 and 4: DefaultThemeOptions
    // 262135 & 7 is 7, so all three are allowed.
    SetThemeAppProperties(FOptions & 7u);
    // While loading, only the stored options and application properties change; nothing is
    // repainted or told.
    if (!Loading) {
      UpdateThemes();
      BroadcastThemeChange();
      SendWinMessage(ApplicationWindow(), WM_THEMECHANGED);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (IsForm(w)) {
          w->update();
          for (QWidget* child : w->findChildren<QWidget*>()) child->update();
        }
    }
  }
}

void TThemeManager::Loaded() {
  // A null form clears the lists and scans every top-level window.
  if (MainThemeManager == this && !FDesigning) CollectForms(nullptr);
}

void TThemeManager::Notification(QWidget* Component, bool Inserting) {
  if (FDesigning || !Component) return;
  if (Inserting) {
    // Inserted forms are queued, not collected. Posting WM_NULL makes MainWindowHook run on the
    // next application-window message and drain the queue.
    if (!IsForm(Component)) return;
    if (FSubManager) {
      if (MainThemeManager && MainThemeManager != this) MainThemeManager->Notification(Component, true);
      return;
    }
    // A form already queued is not queued twice.
    for (const auto& p : PendingForms)
      if (p == Component) return;
    PendingForms.emplace_back(Component);
    PostWinMessage(ApplicationWindow(), WM_NULL);
    return;
  }
  // A form that goes leaves the queue and is released from whichever list holds it.
  if (MainThemeManager == this) {
    RemovePending(Component);
    HandleControlChange(Component, false);
  }
}

void TThemeManager::RemovePending(QObject* Form) {
  // Entries whose window has been destroyed are pruned as well.
  PendingForms.erase(std::remove_if(PendingForms.begin(), PendingForms.end(),
                                    [Form](const QPointer<QWidget>& p) { return p.isNull() || p.data() == Form; }),
                     PendingForms.end());
}

void TThemeManager::AddRecreationCandidate(QWidget* Control) {
  if (std::find(RecreationList.begin(), RecreationList.end(), Control) == RecreationList.end())
    RecreationList.push_back(Control);
}

bool TThemeManager::DoAllowSubclassing(QWidget* Control) {
  bool allow = true;
  if (OnAllowSubclassing) OnAllowSubclassing(this, Control, allow);
  return allow;
}

bool TThemeManager::DoControlMessage(QWidget* Control, TControlMessage& Message) {
  bool handled = false;
  if (OnControlMessage) OnControlMessage(this, Control, Message, handled);
  // Listeners run in order until one sets the handled flag. i advances only on success, because an
  // erase moves the next listener into slot i.
  for (size_t i = 0; !handled && i < Listeners.size();) {
    try {
      Listeners[i](this, Control, Message, handled);
      ++i;
    } catch (...) {
      // A listener that fails is dropped; the others still run.
      Listeners.erase(Listeners.begin() + long(i));
    }
  }
  return handled;
}

void TThemeManager::DoOnThemeChange() {
  if (OnThemeChange) OnThemeChange();
}

TWindowProcList* TThemeManager::ListOf(const QObject* Control) {
  // A linear pass over the lists, each step a cached or binary search.
  for (auto& list : Lists)
    if (list->Contains(Control)) return list.get();
  return nullptr;
}

void TThemeManager::HandleControlChange(QWidget* Control, bool Inserting) {
  if (!Control) return;
  TWindowProcList* list = nullptr;
  // Without themes every other class is skipped; releasing still finds a list view whatever the
  // option.
  if (!ThemeServices()->ThemesAvailable) {
    // Without the library only list views are served (their column messages need it).
    if ((HasOption(toSubclassListView) || !Inserting) && IsClass(Control, ccListView)) list = &List(ccListView);
  } else {
    struct TChoice {
      TControlClass Class;
      int Option;  // -1: always
    };
    static const TChoice order[] = {{ccButton, toSubclassButtons},
                                    {ccSpeedButton, toSubclassSpeedButtons},
                                    {ccGroupBox, toSubclassGroupBox},
                                    {ccTabSheet, toSubclassTabSheet},
                                    {ccPanel, toSubclassPanel},
                                    {ccFrame, toSubclassFrame},
                                    {ccListView, toSubclassListView},
                                    {ccTrackBar, toSubclassTrackBar},
                                    {ccCheckListBox, toSubclassCheckListbox},
                                    {ccStatusBar, toSubclassStatusBar},
                                    {ccAnimate, toSubclassAnimate},
                                    {ccForm, -1},
                                    {ccWinControl, toSubclassWinControl}};
    // The first class in the order that the control matches decides alone, and an option that is
    // off drops the insertion instead of trying a later class. With toSubclassButtons off, a
    // QCheckBox matches ccButton and is not served at all, not even as ccWinControl.
    for (const TChoice& choice : order) {
      if (!IsClass(Control, choice.Class)) continue;
      if (!Inserting || choice.Option < 0 || HasOption(TThemeOption(choice.Option))) list = &List(choice.Class);
      break;
    }
    // Reached only when no class matches, such as a control that is no longer a served widget.
    if (!list && !Inserting) {
      // Releasing ignores the options: whichever list holds the control lets it go.
      list = ListOf(Control);
    }
  }
  if (!list) return;
  const bool denied = Control->property("DenySubclassing").toBool();
  // A refused insertion falls to the else branch, so denying subclassing also removes a control
  // already listed.
  if (Inserting && DoAllowSubclassing(Control) && !denied) {
    list->Add(Control);
    // A form brings its whole control tree in with it and leaves the pending queue.
    if (list->Class() == ccForm) {
      CollectControls(Control);
      RemovePending(Control);
    }
  } else {
    list->Remove(Control);
    if (list->Class() == ccForm) RemovePending(Control);
  }
}

bool TThemeManager::NeedsBorderPaint(QWidget* Control) {
  // Decided by class names through inherits, so subclasses of these classes count too.
  return Control && (Control->inherits("QAbstractScrollArea") || Control->inherits("QTableView") ||
                     Control->inherits("QTextEdit"));
}

void TThemeManager::CollectForms(QWidget* Form) {
  if (MainThemeManager != this || FDesigning) return;
  if (Form) {
    HandleControlChange(Form, true);
  } else {
    // A full collection starts from empty lists, so controls of windows now gone do not linger.
    ClearLists();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (IsForm(w)) HandleControlChange(w, true);
  }
  if (HasOption(toResetMouseCapture) || HasOption(toSetTransparency)) {
    if (Form)
      AdjustFormControls(Form);
    else
      for (QWidget* w : QApplication::topLevelWidgets())
        if (IsForm(w)) AdjustFormControls(w);
  }
}

void TThemeManager::CollectControls(QWidget* Parent) {
  if (MainThemeManager != this || FDesigning || !Parent) return;
  // Depth-first: each control is offered to HandleControlChange before its own children.
  for (QObject* child : Parent->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (w->isWindow()) continue;  // windows of their own are forms
    HandleControlChange(w, true);
    CollectControls(w);
  }
}

void TThemeManager::ClearLists() {
  // The list-view list is always emptied, since it is served even without themes; the others only
  // while themes are enabled.
  List(ccListView).Clear();
  if (ThemeServices()->ThemesEnabled())
    for (int c = 0; c < ControlClassCount; ++c)
      if (c != ccListView) List(TControlClass(c)).Clear();
}

void TThemeManager::ReleaseOne(QObject* Control) {
  for (auto& list : Lists) {
    int index = 0;
    if (list->Find(Control, index)) {
      // Unlike Remove, StopServingControl is not called and nothing recurses from here; only the
      // record, connection and filter go, in every list that holds the control.
      TWindowProcList::TRec rec = list->Items[size_t(index)];
      list->Items.erase(list->Items.begin() + index);
      list->CacheControl = nullptr;
      QObject::disconnect(rec.Destroyed);
      if (rec.Widget) rec.Widget->removeEventFilter(list->FForwarder);
    }
  }
}

// Child windows are skipped, since they are served as forms of their own.
void TThemeManager::ReleaseChildren(QWidget* Parent) {
  for (QObject* child : Parent->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (w->isWindow()) continue;
    ReleaseChildren(w);  // the deepest first
    ReleaseOne(w);
  }
}

void TThemeManager::UpdateThemes() {
  ThemeServices()->UpdateThemes();
  if (ThemeServices()->ThemesAvailable && !FDesigning) {
    // The three low option bits are replaced by what the application properties allow: properties
    // 5 leave non-client area and web content on, controls off.
    const uint32_t props = GetThemeAppProperties();
    FOptions &= ~7u;
    FOptions |= props & 7u;
  }
}

void TThemeManager::BroadcastThemeChange() {
  for (QWidget* form : QApplication::topLevelWidgets()) {
    if (!IsForm(form)) continue;
    // Each form gets WM_THEMECHANGED first, then every widget beneath it.
    SendWinMessage(form, WM_THEMECHANGED);
    for (QWidget* child : form->findChildren<QWidget*>()) SendWinMessage(child, WM_THEMECHANGED);
  }
}

void TThemeManager::AdjustFormControls(QWidget* Form) {
  if (!Form) return;
  for (QWidget* w : Form->findChildren<QWidget*>()) {
    if (ThemeServices()->ThemesEnabled()) EnableThemeDialogTexture(w, 6);
    // With toSetTransparency, toolbars and labels stop filling their background, so the themed
    // parent shows through.
    if (HasOption(toSetTransparency) && (qobject_cast<QToolBar*>(w) || qobject_cast<QLabel*>(w)))
      w->setAutoFillBackground(false);
  }
}

// Runs on each application-window message, so the queues drain on the WM_NULL that Notification
// and eventFilter post.
void TThemeManager::MainWindowHook(TWinMessageEvent& Message) {
  if (Message.Msg == TM_MANAGERRELEASED && !FDesigning) {
    bool become = false;
    {
      std::lock_guard<std::mutex> guard(MainThemeManagerLock());
      // Under the lock, this manager takes charge only when no manager holds it. It then watches
      // the application and recollects every window.
      if (!MainThemeManager) {
        MainThemeManager = this;
        FSubManager = false;
        become = true;
      }
    }
    if (become) {
      if (!AppFilterInstalled) {
        qApp->installEventFilter(this);
        AppFilterInstalled = true;
      }
      CollectForms(nullptr);
    }
  }
  while (!PendingForms.empty()) {
    QPointer<QWidget> form = PendingForms.front();
    PendingForms.erase(PendingForms.begin());
    if (!form) continue;
    // Each entry leaves the queue before it is handled, and a destroyed form is skipped. The form
    // goes straight into the form list, without the options, OnAllowSubclassing or DenySubclassing
    // checks of HandleControlChange.
    List(ccForm).Add(form);
    if (MainThemeManager == this) CollectControls(form);
    if (HasOption(toResetMouseCapture) || HasOption(toSetTransparency)) AdjustFormControls(form);
    form->update();
  }
  while (!PendingControls.empty()) {
    QPointer<QWidget> control = PendingControls.front();
    PendingControls.erase(PendingControls.begin());
    // Only the manager in charge collects queued controls; any other manager discards them.
    if (!control || MainThemeManager != this) continue;
    HandleControlChange(control, true);
    CollectControls(control);
  }
  while (!RecreationList.empty()) RecreationList.erase(RecreationList.begin());
  // After the queues drain and the recreation candidates are emptied, as on every message,
  // WM_THEMECHANGED resyncs the options and fires OnThemeChange.
  if (Message.Msg == WM_THEMECHANGED) {
    UpdateThemes();
    DoOnThemeChange();
  }
}

bool TThemeManager::eventFilter(QObject* watched, QEvent* event) {
  // Windows come and go: a window shown is announced, a window closed lets its controls go.
  if (MainThemeManager == this && watched->isWidgetType()) {
    // A shown form that is not yet served is queued like any inserted form.
    if (event->type() == QEvent::Show) {
      auto* w = static_cast<QWidget*>(watched);
      if (IsForm(w) && !List(ccForm).Contains(w)) Notification(w, true);
    } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
      auto* w = static_cast<QWidget*>(watched);
      // Only a hide made by the program releases the window. A spontaneous hide from the window
      // system, such as minimising, keeps its controls served.
      if (w->isWindow() && List(ccForm).Contains(w)) Notification(w, false);
    } else if (event->type() == QEvent::ChildAdded) {
      // A control added to a served window: collected at the next message, once it is built.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // Deferred because ChildAdded arrives while the child is still being constructed, before
      // qobject_cast can see its final class. Only children of a served control are queued.
      if (child && child->isWidgetType() && ListOf(watched)) {
        PendingControls.emplace_back(static_cast<QWidget*>(child));
        PostWinMessage(ApplicationWindow(), WM_NULL);
      }
    }
  }
  // The base filter returns false, so every watched event still reaches its target.
  return QObject::eventFilter(watched, event);
}
