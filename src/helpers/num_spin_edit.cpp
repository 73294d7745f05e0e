/*
 * Provides a numeric line edit whose value lives in its text. Value parses that text and TextOf
 * writes it for the float, hex or integer type, and CheckValue clamps to the bounds when they
 * differ. Two child controls step the value by the increment: TNumSpinButton, a square split by
 * its diagonal with its own repeat timer, and TNumUpDown, two auto-repeating arrow buttons.
 * SetButtonKind shows one of them, and both reach UpClick and DownClick through callbacks. Key
 * handling, the context menu and the editor flag limit typing to characters valid for the type.
 * Size hints widen to fit the text and the texts of both bounds.
 */
#include "helpers/num_spin_edit.h"

#include <QLocale>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/messages.h"
#include "platform/numeric.h"

namespace {

// A held half first repeats after 400 ms; TimerExpired then switches the timer to every 100 ms.
constexpr int FirstRepeatDelay = 400;
constexpr int RepeatInterval = 100;

// The user's decimal separator (the default locale's), written and read in float fields.
QString DecimalSeparator() { return QLocale().decimalPoint(); }

// A whole number written for an integer field; values past the 64-bit range are written whole
// without the rounding rule (it cannot hold them).
QString WholeText(double v) {
  // Below 9e18 the rounded value fits a qlonglong. Beyond that, it is printed with no decimals.
  if (std::fabs(v) < 9.0e18) return QString::number(qlonglong(Round(v)));
  return QString::number(v, 'f', 0);
}

// The built-in arrow glyphs: a small black triangle on a transparent ground.
QPixmap ArrowGlyph(bool up) {
  // The glyph is 7x4: the up triangle has its base along the bottom and a two-pixel tip at the
  // top, and the down triangle the reverse.
  QPixmap glyph(7, 4);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  if (up)
    p.drawPolygon(QPolygon({QPoint(0, 4), QPoint(7, 4), QPoint(3, 0), QPoint(4, 0)}));
  else
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(7, 0), QPoint(4, 4), QPoint(3, 4)}));
  return glyph;
}

}  // namespace

// The width is the style's scroll-bar width, capped at 15 px.
int DefSpinButtonWidth() { return std::min(15, QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)); }

// ---------------------------------------------------------------------------------------------
// The diagonal spin button

TNumSpinButton::TNumSpinButton(QWidget* parent) : QWidget(parent) {
  resize(20, 20);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  // A null pixmap stands for the built-in glyph, so setting one restores the default.
  SetUpGlyph(QPixmap());
  SetDownGlyph(QPixmap());
  connect(&FRepeat, &QTimer::timeout, this, [this] { TimerExpired(); });
}

void TNumSpinButton::SetUpGlyph(const QPixmap& glyph) {
  FUpGlyph = glyph.isNull() ? ArrowGlyph(true) : glyph;
  update();
}

void TNumSpinButton::SetDownGlyph(const QPixmap& glyph) {
  FDownGlyph = glyph.isNull() ? ArrowGlyph(false) : glyph;
  update();
}

// The diagonal runs from bottom-left (0,h) to top-right (w,0), and points on or above it are the
// top half. On 20x20, (5,5) is top because 5 <= 15, and (15,15) is bottom because 15 > 5. A zero
// width is treated as 1.
TNumSpinButton::TSpinHalf TNumSpinButton::HalfAt(QPoint p) const {
  const double w = width() > 0 ? width() : 1;
  const double h = height();
  return p.y() <= h - (h / w) * p.x() ? sbTop : sbBottom;
}

void TNumSpinButton::SetDown(TSpinHalf half) {
  if (FDown == half) return;
  FDown = half;
  update();
}

void TNumSpinButton::ReleaseIfButtonUp() {
  // A half stays drawn pressed while the left button is held, so repeated clicks keep it shown
  // down.
  if (!FLeftDown) SetDown(sbNone);
}

void TNumSpinButton::TopClick() {
  if (OnTopClick) OnTopClick(this);
  ReleaseIfButtonUp();
}

void TNumSpinButton::BottomClick() {
  if (OnBottomClick) OnBottomClick(this);
  ReleaseIfButtonUp();
}

void TNumSpinButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  FLeftDown = true;
  // The edit takes focus before the click so that it has focus while the value changes.
  if (FocusControl && FocusControl->focusPolicy() != Qt::NoFocus && FocusControl->isEnabled() &&
      !FocusControl->hasFocus())
    FocusControl->setFocus(Qt::OtherFocusReason);
  // Only a press on a released button clicks. FLastDown records the pressed half, and mouse moves
  // compare against it.
  if (FDown == sbNone) {
    const TSpinHalf half = HalfAt(e->position().toPoint());
    FLastDown = half;
    SetDown(half);
    if (half == sbTop)
      TopClick();
    else
      BottomClick();
    FRepeat.start(FirstRepeatDelay);
  }
  FDragging = true;
}

void TNumSpinButton::mouseMoveEvent(QMouseEvent* e) {
  if (!FDragging) return;
  const QPoint p = e->position().toPoint();
  TSpinHalf shown = sbNone;
  // Moving off the pressed half draws it raised, and repeat ticks then click nothing. Moving back
  // onto it resumes the repeats.
  if (rect().contains(p) && HalfAt(p) == FLastDown) shown = FLastDown;
  SetDown(shown);
}

void TNumSpinButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) FLeftDown = false;
  if (!FDragging) return;
  FDragging = false;
  FRepeat.stop();
  if (rect().contains(e->position().toPoint())) {
    FLastDown = sbNone;
    SetDown(sbNone);
  }
}

void TNumSpinButton::TimerExpired() {
  // Every firing after the first comes at the shorter interval.
  FRepeat.setInterval(RepeatInterval);
  // The mouse stays captured while the press lasts.
  if (!FDragging) {
    FRepeat.stop();
    return;
  }
  if (FDown == sbTop)
    TopClick();
  else if (FDown == sbBottom)
    BottomClick();
}

void TNumSpinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int W = width();
  const int H = height();
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.button());
  const bool topDown = isEnabled() && FDown == sbTop;
  const bool bottomDown = isEnabled() && FDown == sbBottom;
  const QColor light = pal.light().color();
  const QColor dark = pal.dark().color();
  // Edges: the top half's outer edges are lit and its diagonal shaded; the bottom half the other
  // way round; a pressed half has them swapped.
  p.setPen(topDown ? dark : light);
  p.drawLine(1, 1, W - 2, 1);
  p.drawLine(1, 1, 1, H - 2);
  p.setPen(topDown ? light : dark);
  p.drawLine(0, H - 2, W - 2, 0);
  p.setPen(bottomDown ? dark : light);
  p.drawLine(1, H, W, 1);
  p.setPen(bottomDown ? light : dark);
  p.drawLine(2, H - 2, W - 2, H - 2);
  p.drawLine(W - 2, 2, W - 2, H - 2);
  p.setPen(pal.windowText().color());
  // The dividing diagonal and the outline are drawn last, in the text colour, over the shaded
  // edges.
  p.drawLine(-1, H, W, -1);
  p.drawRect(0, 0, W - 1, H - 1);
  // The glyphs centred on the quarter points, moved by one when their half is pressed.
  const QPoint up(W / 4 + (topDown ? 1 : 0), H / 4 + (topDown ? 1 : 0));
  p.drawPixmap(up.x() - FUpGlyph.width() / 2, up.y() - FUpGlyph.height() / 2, FUpGlyph);
  const QPoint dn(3 * W / 4 + (bottomDown ? 1 : 0), 3 * H / 4 + (bottomDown ? 1 : 0));
  p.drawPixmap(dn.x() - FDownGlyph.width() / 2, dn.y() - FDownGlyph.height() / 2, FDownGlyph);
}

// ---------------------------------------------------------------------------------------------
// The standard up-down control

TNumUpDown::TNumUpDown(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  // Up buttons pass +1 and down buttons pass -1 to Click.
  auto arrow = [this](Qt::ArrowType type, int position) {
    auto* b = new QToolButton(this);
    b->setArrowType(type);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    connect(b, &QToolButton::clicked, this, [this, position] { Click(position); });
    return b;
  };
  FUp = arrow(Qt::UpArrow, 1);
  FDown = arrow(Qt::DownArrow, -1);
  resize(DefSpinButtonWidth(), 20);
}

void TNumUpDown::Click(int position) {
  // The guard ignores a click made from inside a click handler.
  if (FClicking) return;
  FClicking = true;
  // Handlers can read FPosition during the call; it returns to 0 afterwards.
  FPosition = std::clamp(position, -1, 1);
  if (FPosition > 0) {
    if (OnTopClick) OnTopClick(this);
  } else if (FPosition < 0) {
    if (OnBottomClick) OnBottomClick(this);
  }
  FPosition = 0;
  FClicking = false;
}

void TNumUpDown::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The upper button gets half the height rounded down; a height of 21 splits into 10 and 11.
  const int upper = height() / 2;
  FUp->setGeometry(0, 0, width(), upper);
  FDown->setGeometry(0, upper, width(), height() - upper);
}

// ---------------------------------------------------------------------------------------------
// The spin edit

TNumSpinEdit::TNumSpinEdit(QWidget* parent) : QLineEdit(parent) {
  // "0" parses as 0 for every value type.
  setText("0");
  FButton = new TNumSpinButton(this);
  FButton->FocusControl = this;
  FButton->OnTopClick = [this](QObject*) { UpClick(); };
  FButton->OnBottomClick = [this](QObject*) { DownClick(); };
  FUpDown = new TNumUpDown(this);
  FUpDown->OnTopClick = [this](QObject*) { UpClick(); };
  FUpDown->OnBottomClick = [this](QObject*) { DownClick(); };
  FUpDown->hide();
  // Every text change, typed or set, refits the width, then calls OnChange, then emits the parsed
  // value.
  connect(this, &QLineEdit::textChanged, this, [this](const QString&) {
    FitWidthToValues();
    if (OnChange) OnChange(this);
    emit valueChanged(Value());
  });
  ApplyMinimumHeight();
  PlaceButton();
}

void TNumSpinEdit::SetButtonKind(TSpinButtonKind k) {
  FButtonKind = k;
  FButton->setVisible(k == bkDiagonal);
  FUpDown->setVisible(k == bkStandard);
  PlaceButton();
  FitWidthToValues();
}

int TNumSpinEdit::MinimumEditHeight() const {
  // The system's border height is one pixel.
  return QFontMetrics(font()).height() + 4 * 1 + 1;
}

void TNumSpinEdit::ApplyMinimumHeight() {
  setMinimumHeight(MinimumEditHeight());
  if (height() < minimumHeight()) resize(width(), minimumHeight());
}

double TNumSpinEdit::Value() const {
  const QString t = text().trimmed();
  bool ok = false;
  switch (FValueType) {
    case vtFloat: {
      QString c = t;
      if (const QString sep = DecimalSeparator(); sep != ".") c.replace(sep, ".");
      const double v = c.toDouble(&ok);
      // Unreadable, infinite or NaN text gives FMinValue as it is, not truncated.
      if (ok && std::isfinite(v)) return v;
      return FMinValue;
    }
    case vtHex: {
      const qlonglong v = t.toLongLong(&ok, 16);
      // toLongLong accepts a "0x" prefix in base 16, but such text is refused here and falls back
      // to the truncated minimum.
      if (ok && !t.startsWith("0x", Qt::CaseInsensitive)) return double(v);
      break;
    }
    case vtInteger: {
      const qlonglong v = t.toLongLong(&ok, 10);
      if (ok) return double(v);
      break;
    }
  }
  // An unreadable integer or hex text gives the minimum truncated, so 2.7 gives 2.
  return std::trunc(FMinValue);
}

QString TNumSpinEdit::TextOf(double v) const {
  QString t;
  switch (FValueType) {
    case vtFloat: {
      // 15 significant digits, then the fixed decimals.
      char buffer[64];
      // Printing with 14 decimals in exponent form rounds to 15 significant digits, so
      // 0.30000000000000004 becomes 0.3 before FDecimal decimals are applied.
      std::snprintf(buffer, sizeof buffer, "%.14e", v);
      const double kept = std::strtod(buffer, nullptr);
      if (std::fabs(kept) < 1e15)
        t = QString::fromStdString(FormatFixed(kept, FDecimal));
      else
        t = QString::number(kept, 'E', 14);
      t.replace('.', DecimalSeparator());
      break;
    }
    case vtHex: {
      // Values out of range become 0. Negative values are written as 32-bit two's complement, so
      // -1 is FFFFFFFF.
      const qlonglong whole = std::fabs(v) < 9.0e18 ? qlonglong(Round(v)) : 0;
      t = whole < 0 ? QString::number(quint32(whole), 16).toUpper() : QString::number(whole, 16).toUpper();
      break;
    }
    case vtInteger: t = WholeText(v); break;
  }
  return t;
}

// The value is clamped first. Setting the text fires the change handler connected in the
// constructor.
void TNumSpinEdit::SetValue(double v) { setText(TextOf(CheckValue(v))); }

int TNumSpinEdit::WidthToShow(const QString& Text) const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  // The button's side (a square of the edit's height, or the standard width) and its gap, the
  // frame on both sides, the edit's own margin of 2 on both sides and the cursor.
  const int h = std::max(height(), MinimumEditHeight());
  // With a 30 px text, a height of 21 and a frame of 1, the diagonal kind needs 30+23+2+4+1 = 60.
  const int button = FButtonKind == bkDiagonal ? h + 2 : DefSpinButtonWidth() + 1;
  return QFontMetrics(font()).horizontalAdvance(Text) + button + 2 * frame + 2 * 2 + 1;
}

int TNumSpinEdit::WidestValueWidth() const {
  int w = WidthToShow(text());
  // Every value the bounds let in is as long as one of them or shorter (in its sign and digits).
  if (FMaxValue != FMinValue) w = std::max({w, WidthToShow(TextOf(FMinValue)), WidthToShow(TextOf(FMaxValue))});
  return w;
}

QSize TNumSpinEdit::minimumSizeHint() const {
  QSize s = QLineEdit::minimumSizeHint();
  s.setWidth(std::max(s.width(), WidestValueWidth()));
  return s;
}

QSize TNumSpinEdit::sizeHint() const {
  QSize s = QLineEdit::sizeHint();
  s.setWidth(std::max(s.width(), WidestValueWidth()));
  return s;
}

void TNumSpinEdit::FitWidthToValues() {
  // The layout is asked again when the width the values need changed.
  const int w = WidestValueWidth();
  // Caching the last width means that keystrokes that do not change the needed width do not
  // trigger a relayout.
  if (w == minimumSizeHintWidth) return;
  minimumSizeHintWidth = w;
  updateGeometry();
}

int TNumSpinEdit::AsInteger() const {
  const double v = std::trunc(Value());
  // The value saturates to the int range, so 3e9 gives 2147483647.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int(v);
}

double TNumSpinEdit::CheckValue(double v) const {
  // Equal bounds, for example both 0, turn clamping off.
  if (FMaxValue != FMinValue) {
    if (v < FMinValue) return FMinValue;
    if (v > FMaxValue) return FMaxValue;
  }
  return v;
}

void TNumSpinEdit::SetMinValue(double v) {
  // The current text is not clamped here; the next SetValue or loss of focus does that.
  FMinValue = v;
  FitWidthToValues();
}
void TNumSpinEdit::SetMaxValue(double v) {
  FMaxValue = v;
  FitWidthToValues();
}

void TNumSpinEdit::SetIncrement(double v) {
  if (FValueType != vtFloat) {
    // Integer and hex increments are rounded, and a zero becomes 1, so 0.4 gives a step of 1.
    v = std::fabs(v) < 9.0e18 ? double(Round(v)) : v;
    if (v == 0) v = 1;
  }
  FIncrement = v;
}

void TNumSpinEdit::SetDecimal(int d) {
  if (d < 0) d = 0;
  if (d > 18) d = 18;
  // The value is read before FDecimal changes, then written again with the new number of decimals.
  const double v = Value();
  FDecimal = d;
  SetValue(v);
}

void TNumSpinEdit::SetValueType(TValueType t) {
  // The value is read under the old type, then written in the new one; integer "255" becomes hex
  // "FF". The increment is normalised again for the new type.
  const double v = Value();
  FValueType = t;
  SetIncrement(FIncrement);
  SetValue(v);
}

void TNumSpinEdit::SetEditorEnabled(bool on) {
  FEditorEnabled = on;
  setAcceptDrops(on);
}

void TNumSpinEdit::Step(double delta) {
  // The field is marked modified only if the text changed; stepping up at the maximum leaves it
  // unmodified.
  const QString before = text();
  SetValue(Value() + delta);
  if (text() != before) setModified(true);
}

void TNumSpinEdit::UpClick() {
  // A read-only edit beeps, does not step, and calls no handler.
  if (isReadOnly()) {
    MessageBeep(0);
    return;
  }
  Step(FIncrement);
  if (OnTopClick) OnTopClick(this);
}

void TNumSpinEdit::DownClick() {
  if (isReadOnly()) {
    MessageBeep(0);
    return;
  }
  Step(-FIncrement);
  if (OnBottomClick) OnBottomClick(this);
}

bool TNumSpinEdit::IsValidChar(QChar key) const {
  const ushort k = key.unicode();
  // With the editor off, only control characters other than backspace (8) get through.
  if (!FEditorEnabled) return k < 32 && k != 8;
  if (k < 32) return true;
  if (key == '+' || key == '-' || (key >= '0' && key <= '9')) return true;
  const QString t = text();
  if (FValueType == vtFloat) {
    // Floats allow one decimal separator and one exponent letter; signs and digits are accepted at
    // any position.
    if (const QString sep = DecimalSeparator(); key == sep && !t.contains(sep)) return true;
    if ((key == 'e' || key == 'E') && !t.contains('E', Qt::CaseInsensitive)) return true;
  }
  if (FValueType == vtHex) return (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
  return false;
}

void TNumSpinEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // With ArrowKeys set, Up and Down step the value instead of moving the cursor.
  if (ArrowKeys && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    if (key == Qt::Key_Up)
      UpClick();
    else
      DownClick();
    e->accept();
    return;
  }
  if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) {
    // Without the editor, or when read-only, paste and cut are swallowed.
    if (FEditorEnabled && !isReadOnly())
      QLineEdit::keyPressEvent(e);
    else
      e->accept();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    // Passed on to the dialog so its default and cancel buttons work.
    QLineEdit::keyPressEvent(e);
    return;
  }
  // Without the editor the text changes only through the arrows: no deleting, no undo.
  if (!FEditorEnabled && (key == Qt::Key_Delete || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo))) {
    MessageBeep(0);
    e->accept();
    return;
  }
  const QString typed = e->text();
  // Only the first character of the typed text is checked.
  if (!typed.isEmpty() && !IsValidChar(typed.at(0))) {
    MessageBeep(0);
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TNumSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  // The actions are matched by object name; without the editor or when read-only, only copy and
  // select-all stay usable.
  if (!FEditorEnabled || isReadOnly())
    for (QAction* a : menu->actions())
      if (a->objectName() == "edit-paste" || a->objectName() == "edit-cut" || a->objectName() == "edit-delete" ||
          a->objectName() == "edit-undo" || a->objectName() == "edit-redo")
        a->setEnabled(false);
  // The menu deletes itself on close, and popup returns at once.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void TNumSpinEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // Selecting everything is skipped when a mouse click brought focus, so the click can place the
  // cursor.
  if (AutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TNumSpinEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  const double v = Value();
  // On leaving, an out-of-range value is clamped and rewritten, while in-range text stays as
  // typed.
  if (CheckValue(v) != v) SetValue(v);
}

void TNumSpinEdit::PlaceButton() {
  const int h = height();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The diagonal button sits in a square of the edit's height, the up-down is the standard width.
  QWidget* button = FButtonKind == bkDiagonal ? static_cast<QWidget*>(FButton) : FUpDown;
  const int w = FButtonKind == bkDiagonal ? h : DefSpinButtonWidth();
  // In right-to-left layouts the button sits at the left, with a 1 px text gap; otherwise it sits
  // at the right with a 2 px gap.
  button->setGeometry(rtl ? 0 : width() - w, 0, w, h);
  if (rtl)
    setTextMargins(w + 1, 0, 0, 0);
  else
    setTextMargins(0, 0, w + 2, 0);
}

void TNumSpinEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PlaceButton();
}

void TNumSpinEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  // A font change alters both the minimum height and the width the values need.
  if (e->type() == QEvent::FontChange) ApplyMinimumHeight();
  if (e->type() == QEvent::FontChange) FitWidthToValues();
  // A layout direction change moves the button to the other side.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange) PlaceButton();
}
