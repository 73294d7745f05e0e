/*
 * Stands in for a system theme library on top of Qt, using function-local statics for all shared
 * state. InitThemeLibrary and FreeThemeLibrary keep a reference-counted binding whose table maps
 * each entry-point name to a function here or to a do-nothing stub, and LibraryLock guards that
 * binding. OpenThemeData hands out a handle for one element class and the widget it was opened
 * for. The drawing calls look that handle up and turn the part and state numbers into QStyle
 * primitives or shaded frames, using that widget's palette. A handle is issued only while
 * UseThemes is true, so InitThemeLibrary has to run first.
 */
#include "theme/theme_library.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <map>

namespace {
// Indexed by element number: ElementOf returns the index matched here, and the drawing switch
// compares it with the teButton, teEdit and other values, so the order must follow the enum.
const char* const kClassNames[ThemedElementCount] = {
    "button",   "clock",    "combobox", "edit",      "explorerbar", "header",     "listview", "menu",
    "page",     "progress", "rebar",    "scrollbar", "spin",        "startpanel", "status",   "tab",
    "taskband", "taskbar",  "toolbar",  "tooltip",   "trackbar",    "traynotify", "treeview", "window"};

// Each piece of state is a function-local static, so it is built on first use whatever order other
// files initialize in.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

TThemeLibraryBinding& Binding() {
  static TThemeLibraryBinding binding;
  return binding;
}

// Starts true; setting it false before InitThemeLibrary keeps Handle at 0, so UseThemes stays
// false.
bool& LibraryPresentFlag() {
  static bool present = true;
  return present;
}
bool& StylesOnFlag() {
  static bool on = true;
  return on;
}
// SetThemeAppProperties keeps only the low three bits of whatever it is given.
uint32_t& AppProperties() {
  static uint32_t props = STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT;
  return props;
}

// The open theme handles: the element class and the window each was opened for.
struct TOpenTheme {
  // -1 is the same value ElementOf returns for a handle it does not know.
  int Element = -1;
  // A QPointer goes null when the widget is destroyed, so PaletteOf falls back to the application
  // palette and never touches a dead widget.
  QPointer<QWidget> Window;
};
std::map<HTHEME, TOpenTheme>& OpenThemes() {
  static std::map<HTHEME, TOpenTheme> themes;
  return themes;
}
// Handles start at 1 and only grow, so 0 never names an open theme and can be OpenThemeData's
// failure value.
HTHEME& NextTheme() {
  static HTHEME next = 1;
  return next;
}

// Entry points that the program binds and never calls.
void UnusedEntryPoint() {}

// The entry points the program calls, each bound by name.
const std::map<std::string, TThemeEntryPoint>& ImplementedEntryPoints() {
  // All pointers are cast to one common type, so a caller must cast an entry back to its real
  // signature before calling it. Names that are missing here are bound to UnusedEntryPoint.
  static const std::map<std::string, TThemeEntryPoint> table = {
      {"OpenThemeData", reinterpret_cast<TThemeEntryPoint>(&OpenThemeData)},
      {"CloseThemeData", reinterpret_cast<TThemeEntryPoint>(&CloseThemeData)},
      {"DrawThemeBackground", reinterpret_cast<TThemeEntryPoint>(&DrawThemeBackground)},
      {"DrawThemeText", reinterpret_cast<TThemeEntryPoint>(&DrawThemeText)},
      {"GetThemeBackgroundContentRect", reinterpret_cast<TThemeEntryPoint>(&GetThemeBackgroundContentRect)},
      {"DrawThemeEdge", reinterpret_cast<TThemeEntryPoint>(&DrawThemeEdge)},
      {"IsThemeBackgroundPartiallyTransparent",
       reinterpret_cast<TThemeEntryPoint>(&IsThemeBackgroundPartiallyTransparent)},
      {"DrawThemeParentBackground", reinterpret_cast<TThemeEntryPoint>(&DrawThemeParentBackground)},
      {"IsAppThemed", reinterpret_cast<TThemeEntryPoint>(&IsAppThemed)},
      {"IsThemeActive", reinterpret_cast<TThemeEntryPoint>(&IsThemeActive)},
      {"GetThemeAppProperties", reinterpret_cast<TThemeEntryPoint>(&GetThemeAppProperties)},
      {"SetThemeAppProperties", reinterpret_cast<TThemeEntryPoint>(&SetThemeAppProperties)},
      {"EnableThemeDialogTexture", reinterpret_cast<TThemeEntryPoint>(&EnableThemeDialogTexture)},
  };
  return table;
}

// qApp is null before a QApplication exists, so every theme query reports off and no style is
// drawn until then.
QStyle* AppStyle() { return qApp ? QApplication::style() : nullptr; }

// Returns -1 for a handle never opened or already closed, and every drawing call then returns -1
// without painting.
int ElementOf(HTHEME theme) {
  const auto it = OpenThemes().find(theme);
  return it == OpenThemes().end() ? -1 : it->second.Element;
}

// Style option state from a part's state number: which states are hot, pressed, disabled, and on.
void ApplyState(QStyleOption& o, bool hot, bool pressed, bool disabled) {
  // The state starts empty, so Enabled is set only when not disabled, and every state that is not
  // pressed counts as Raised.
  o.state = QStyle::State_None;
  if (!disabled) o.state |= QStyle::State_Enabled;
  if (hot) o.state |= QStyle::State_MouseOver;
  if (pressed)
    o.state |= QStyle::State_Sunken;
  else
    o.state |= QStyle::State_Raised;
}

// Uses the palette of the widget the handle was opened for while that widget lives, or else the
// application palette.
QPalette PaletteOf(HTHEME theme) {
  const auto it = OpenThemes().find(theme);
  if (it != OpenThemes().end() && it->second.Window) return it->second.Window->palette();
  return QApplication::palette();
}
}  // namespace

// An element number out of range gives an empty name instead of reading past the table.
const char* ThemedElementClassName(TThemedElement element) {
  return element >= 0 && element < ThemedElementCount ? kClassNames[element] : "";
}

const std::vector<std::string>& ThemeEntryPointNames() {
  // This order fixes the order of Binding().EntryPoints, which ThemeEntryPoint searches front to
  // back.
  static const std::vector<std::string> names = {"OpenThemeData",
                                                 "CloseThemeData",
                                                 "DrawThemeBackground",
                                                 "DrawThemeText",
                                                 "GetThemeBackgroundContentRect",
                                                 "GetThemePartSize",
                                                 "GetThemeTextExtent",
                                                 "GetThemeTextMetrics",
                                                 "GetThemeBackgroundRegion",
                                                 "HitTestThemeBackground",
                                                 "DrawThemeEdge",
                                                 "DrawThemeIcon",
                                                 "IsThemePartDefined",
                                                 "IsThemeBackgroundPartiallyTransparent",
                                                 "GetThemeColor",
                                                 "GetThemeMetric",
                                                 "GetThemeString",
                                                 "GetThemeBool",
                                                 "GetThemeInt",
                                                 "GetThemeEnumValue",
                                                 "GetThemePosition",
                                                 "GetThemeFont",
                                                 "GetThemeRect",
                                                 "GetThemeMargins",
                                                 "GetThemeIntList",
                                                 "GetThemePropertyOrigin",
                                                 "SetWindowTheme",
                                                 "GetThemeFilename",
                                                 "GetThemeSysColor",
                                                 "GetThemeSysColorBrush",
                                                 "GetThemeSysBool",
                                                 "GetThemeSysSize",
                                                 "GetThemeSysFont",
                                                 "GetThemeSysString",
                                                 "GetThemeSysInt",
                                                 "IsThemeActive",
                                                 "IsAppThemed",
                                                 "GetWindowTheme",
                                                 "EnableThemeDialogTexture",
                                                 "IsThemeDialogTextureEnabled",
                                                 "GetThemeAppProperties",
                                                 "SetThemeAppProperties",
                                                 "GetCurrentThemeName",
                                                 "GetThemeDocumentationProperty",
                                                 "DrawThemeParentBackground",
                                                 "EnableTheming"};
  return names;
}

const TThemeLibraryBinding& ThemeLibrary() { return Binding(); }

// A linear search under the lock. It gives nullptr for an unknown name, and also for a known name
// after FreeThemeLibrary has cleared the pointers.
TThemeEntryPoint ThemeEntryPoint(const std::string& Name) {
  std::lock_guard<std::mutex> guard(LibraryLock());
  for (const auto& [name, entry] : Binding().EntryPoints)
    if (name == Name) return entry;
  return nullptr;
}

// Every call raises RefCount, even one that fails to bind, so each call needs a matching
// FreeThemeLibrary. The table is rebuilt only while Handle is 0.
bool InitThemeLibrary() {
  std::lock_guard<std::mutex> guard(LibraryLock());
  TThemeLibraryBinding& b = Binding();
  ++b.RefCount;
  if (b.Handle == 0 && LibraryPresentFlag() && AppStyle()) {
    // Handle 1 only marks the binding as live; no module is loaded.
    b.Handle = 1;
    b.EntryPoints.clear();
    for (const std::string& name : ThemeEntryPointNames()) {
      const auto it = ImplementedEntryPoints().find(name);
      b.EntryPoints.emplace_back(name, it != ImplementedEntryPoints().end() ? it->second : &UnusedEntryPoint);
    }
  }
  return b.Handle != 0;
}

void FreeThemeLibrary() {
  std::lock_guard<std::mutex> guard(LibraryLock());
  TThemeLibraryBinding& b = Binding();
  // The count stops at zero, so extra frees do nothing.
  if (b.RefCount > 0) --b.RefCount;
  if (b.Handle != 0 && b.RefCount == 0) {
    b.Handle = 0;
    // The names stay in place but their pointers are cleared; the next successful InitThemeLibrary
    // rebuilds the table.
    for (auto& entry : b.EntryPoints) entry.second = nullptr;
  }
}

// All three must hold: a live binding, styles switched on with an application present, and a style
// other than plain "windows".
bool UseThemes() { return ThemeLibrary().Handle != 0 && IsAppThemed() && IsThemeActive(); }

void SetThemeLibraryPresent(bool present) { LibraryPresentFlag() = present; }
bool ThemeLibraryPresent() { return LibraryPresentFlag(); }
void SetVisualStylesEnabled(bool on) { StylesOnFlag() = on; }
bool VisualStylesEnabled() { return StylesOnFlag(); }
// A fixed value; nothing is queried.
uint32_t CommonControlsVersion() { return 0x60000; }

bool IsAppThemed() { return AppStyle() != nullptr && StylesOnFlag(); }

bool IsThemeActive() {
  QStyle* style = AppStyle();
  // The style name is compared without regard to case, so "Windows" also counts as inactive.
  return style && StylesOnFlag() && style->name().compare("windows", Qt::CaseInsensitive) != 0;
}

uint32_t GetThemeAppProperties() { return AppProperties(); }
void SetThemeAppProperties(uint32_t Flags) { AppProperties() = Flags & 7u; }

int EnableThemeDialogTexture(QWidget* Window, uint32_t Flags) {
  if (!Window) return -1;
  // Only records the flags on the widget as a dynamic property and draws nothing. A null window
  // gives -1.
  Window->setProperty("kvThemeDialogTexture", int(Flags));
  return 0;
}

// The whole class list must equal one class name, ignoring case: "BUTTON" matches element 0, while
// "button;edit" matches nothing. An unknown class returns 0 without checking UseThemes, and a
// known class returns 0 while themes are off.
HTHEME OpenThemeData(QWidget* Window, const QString& ClassList) {
  for (int e = 0; e < ThemedElementCount; ++e) {
    if (ClassList.compare(kClassNames[e], Qt::CaseInsensitive) == 0) {
      if (!UseThemes()) return 0;
      const HTHEME h = NextTheme()++;
      // Window may be null; PaletteOf then uses the application palette.
      OpenThemes()[h] = TOpenTheme{e, Window};
      return h;
    }
  }
  return 0;
}

// erase removes one entry or none, so an unknown handle or a second close gives -1.
int CloseThemeData(HTHEME Theme) { return OpenThemes().erase(Theme) ? 0 : -1; }

int OpenThemeHandleCount() { return int(OpenThemes().size()); }

int DrawThemeBackground(HTHEME Theme, QPainter& DC, int Part, int State, const QRect& Rect, const QRect* Clip) {
  const int element = ElementOf(Theme);
  QStyle* style = AppStyle();
  if (element < 0 || !style) return -1;
  // Saving and restoring keeps the clip and pen changes below from reaching the caller's painter.
  DC.save();
  // The clip is intersected with any clip the painter already has, never widened.
  if (Clip) DC.setClipRect(*Clip, Qt::IntersectClip);
  QStyleOption o;
  o.rect = Rect;
  o.palette = PaletteOf(Theme);
  switch (element) {
    case teButton:
      // Push button states: 1 normal, 2 hot, 3 pressed, 4 disabled, 5 defaulted.
      if (Part == 1 || Part == 5) {  // push button: normal, hot, pressed, disabled, defaulted
        QStyleOptionButton b;
        b.rect = Rect;
        b.palette = o.palette;
        ApplyState(b, State == 2, State == 3, State == 4);
        if (State == 5) b.features |= QStyleOptionButton::DefaultButton;
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &b, &DC);
      } else if (Part == 2 || Part == 3) {  // radio button, check box: 4 states each of off, on, mixed
        QStyleOptionButton b;
        b.rect = Rect;
        b.palette = o.palette;
        // States come in blocks of four per check value. For example, State 6 gives kind 1 (on)
        // and sub 1 (hot), and State 9 gives kind 2 (mixed) and sub 0 (normal).
        const int kind = (State - 1) / 4, sub = (State - 1) % 4;
        ApplyState(b, sub == 1, sub == 2, sub == 3);
        b.state |= kind == 0 ? QStyle::State_Off : kind == 1 ? QStyle::State_On : QStyle::State_NoChange;
        style->drawPrimitive(Part == 2 ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &b, &DC);
      } else if (Part == 4) {  // group box: normal, disabled
        // An etched frame exactly over the rectangle (the style's own group box frame moves down
        // by a caption height of its own, which the caller has already allowed for).
        const QPalette palette =
            State == 2 ? QPalette(o.palette.color(QPalette::Disabled, QPalette::Window)) : o.palette;
        // A disabled group box uses a palette built from the disabled window color alone.
        qDrawShadeRect(&DC, Rect, palette, true, 1, 0);
      }
      break;
    case teEdit: {
      QStyleOptionFrame f;
      f.rect = Rect;
      f.palette = o.palette;
      ApplyState(f, State == 2, false, State == 4);
      f.lineWidth = 1;
      style->drawPrimitive(QStyle::PE_FrameLineEdit, &f, &DC);
      break;
    }
    case teStatus:
      DC.fillRect(Rect, o.palette.window());
      // Part 3 draws the size grip on top of the filled background.
      if (Part == 3) {
        QStyleOption g = o;
        style->drawControl(QStyle::CE_SizeGrip, &g, &DC);
      }
      break;
    case teTab:
      // Only part 9, the pane, gets the tab widget frame; every other tab part is a plain window
      // fill.
      if (Part == 9) {
        QStyleOptionTabWidgetFrame f;
        f.rect = Rect;
        f.palette = o.palette;
        style->drawPrimitive(QStyle::PE_FrameTabWidget, &f, &DC);
      } else {
        DC.fillRect(Rect, o.palette.window());
      }
      break;
    case teToolBar: {
      QStyleOptionToolButton t;
      t.rect = Rect;
      t.palette = o.palette;
      // State 6 is hot and checked at once, and State 5 is checked only.
      ApplyState(t, State == 2 || State == 6, State == 3, State == 4);
      t.state |= QStyle::State_AutoRaise;
      if (State == 5 || State == 6) t.state |= QStyle::State_On;
      // States 1 and 4 draw nothing, so a normal or disabled flat tool button shows whatever lies
      // beneath it.
      if (State != 1 && State != 4) style->drawPrimitive(QStyle::PE_PanelButtonTool, &t, &DC);
      break;
    }
    // A raised shaded panel one pixel wide.
    case teRebar: qDrawShadePanel(&DC, Rect, o.palette, false, 1); break;
    default: DC.fillRect(Rect, o.palette.window()); break;
  }
  DC.restore();
  return 0;
}

int DrawThemeText(HTHEME Theme, QPainter& DC, int Part, int State, const QString& Text, int Count, uint32_t Flags,
                  uint32_t, const QRect& Rect) {
  if (ElementOf(Theme) < 0) return -1;
  // A negative Count takes the whole string; QString::left also returns the whole string when
  // Count exceeds its length.
  const QString text = Count < 0 ? Text : Text.left(Count);
  // DT_CENTER wins over DT_RIGHT. Vertically only DT_VCENTER is read, and every other case aligns
  // to the top.
  int align = Flags & DT_CENTER ? Qt::AlignHCenter : Flags & DT_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  align |= Flags & DT_VCENTER ? Qt::AlignVCenter : Qt::AlignTop;
  const QPalette pal = PaletteOf(Theme);
  // Only a group box in state 2 and a push button in state 4 use the disabled text color; every
  // other part and state uses the active color.
  const bool disabled = (ElementOf(Theme) == teButton && ((Part == 4 && State == 2) || (Part == 1 && State == 4)));
  DC.save();
  DC.setPen(pal.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
  // Text is kept on one line and is never wrapped inside Rect.
  DC.drawText(Rect, align | Qt::TextSingleLine, text);
  DC.restore();
  return 0;
}

int GetThemeBackgroundContentRect(HTHEME Theme, QPainter*, int Part, int, const QRect& Bounding, QRect& Content) {
  const int element = ElementOf(Theme);
  if (element < 0) return -1;
  // Insets are 2 px by default and 3 px for push buttons and tool bars; for example, a 100×30 push
  // button gives a 94×24 content rectangle.
  int margin = 2;
  if (element == teButton && (Part == 1 || Part == 5)) margin = 3;
  if (element == teToolBar) margin = 3;
  Content = Bounding.adjusted(margin, margin, -margin, -margin);
  return 0;
}

int DrawThemeEdge(HTHEME Theme, QPainter& DC, int, int, const QRect& Dest, uint32_t Edge, uint32_t, QRect* Content) {
  if (ElementOf(Theme) < 0) return -1;
  // Any sunken bit makes the whole edge sunken, even when raised bits are set too.
  const bool sunken = Edge & (BDR_SUNKENOUTER | BDR_SUNKENINNER);
  // The width is 2 only when both an outer and an inner bit are set; for example, raised outer
  // with sunken inner draws a sunken edge 2 px wide.
  const int width =
      (Edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) && (Edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) ? 2 : 1;
  qDrawShadePanel(&DC, Dest, PaletteOf(Theme), sunken, width);
  // The content rectangle is inset by the same width that was drawn.
  if (Content) *Content = Dest.adjusted(width, width, -width, -width);
  return 0;
}

// An unknown handle gives element -1, so the answer is false.
bool IsThemeBackgroundPartiallyTransparent(HTHEME Theme, int Part, int) {
  const int element = ElementOf(Theme);
  // Buttons have rounded corners, radio buttons and check boxes are not square, a group box's
  // inside shows its parent; the other elements cover their rectangles.
  return element == teButton && Part >= 1 && Part <= 4;
}

int DrawThemeParentBackground(QWidget* Window, QPainter& DC, const QRect* Rect) {
  if (!Window) return -1;
  QWidget* parent = Window->parentWidget();
  // A widget without a parent fills from its own background instead.
  const QWidget* source = parent ? parent : Window;
  const QRect area = Rect ? *Rect : Window->rect();
  // Fills with the brush of the source widget's background role; the parent's own painting is not
  // reproduced.
  DC.fillRect(area, source->palette().brush(source->backgroundRole()));
  return 0;
}
