#include "platform/caret.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <utility>

namespace {
struct TCaret {
  QPointer<QWidget> Owner;
  QPointer<TCaretWidget> Widget;
  QPoint Position;
  QSize Size;
  int HideCount = 0;
  bool Exists = false;
  bool BlinkOn = false;
  QTimer* Timer = nullptr;
};

TCaret& Caret() {
  static TCaret caret;
  return caret;
}

bool Visible() {
  const TCaret& c = Caret();
  return c.Exists && c.HideCount == 0 && c.Owner;
}

// Whether the inverted rectangle is on the screen now.
bool Drawn() { return Visible() && Caret().BlinkOn; }

// The caret's widget stays shown while the caret exists, and paints the rectangle only while it
// is drawn: a child shown or hidden (or made or deleted) asks its parent, the scroll box's
// viewport, to lay out again, and the scroll box then repaints both scroll bars, at every blink
// and every placement.
void Refresh() {
  TCaret& c = Caret();
  if (!c.Widget) return;
  if (Drawn()) {
    const QRect place(c.Position, c.Size);
    if (c.Widget->geometry() != place) c.Widget->setGeometry(place);  // repaints the old place and the new
    c.Widget->raise();
  }
  c.Widget->update();
}

void RestartBlink() {
  TCaret& c = Caret();
  c.BlinkOn = true;
  if (!c.Timer) {
    c.Timer = new QTimer();
    QObject::connect(c.Timer, &QTimer::timeout, [] {
      TCaret& k = Caret();
      if (!Visible()) return;
      k.BlinkOn = !k.BlinkOn;
      Refresh();
    });
  }
  const int interval = GetCaretBlinkTime();
  if (Visible() && interval > 0)
    c.Timer->start(interval);
  else
    c.Timer->stop();
  Refresh();
}

bool OwnerMatches(QWidget* owner) { return !owner || owner == Caret().Owner; }
}  // namespace

TCaretWidget::TCaretWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("SystemCaret"));
}

void TCaretWidget::paintEvent(QPaintEvent*) {
  // In the blink phase off (or hidden), what lies below shows through.
  if (this != Caret().Widget || !Drawn()) return;
  // Inverts what lies below: white xor the pixels the parent and its children painted.
  QPainter p(this);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.fillRect(rect(), Qt::white);
}

bool CreateCaret(QWidget* owner, int width, int height) {
  if (!owner) return false;
  TCaret& c = Caret();
  // A new caret on the same owner takes over the old one's widget (hidden, it paints nothing).
  QPointer<TCaretWidget> kept;
  if (c.Widget && c.Widget->parentWidget() == owner) kept = std::exchange(c.Widget, nullptr);
  DestroyCaret();
  c.Owner = owner;
  c.Size = QSize(width > 0 ? width : 1, height > 0 ? height : 1);
  c.Position = QPoint(0, 0);
  c.HideCount = 1;
  c.Exists = true;
  if (kept) {
    c.Widget = kept;
    c.Widget->update();  // takes the old caret off
  } else {
    c.Widget = new TCaretWidget(owner);
    c.Widget->setGeometry(QRect(c.Position, c.Size));
    c.Widget->show();
  }
  RestartBlink();
  return true;
}

bool DestroyCaret() {
  TCaret& c = Caret();
  if (!c.Exists) return false;
  if (c.Timer) c.Timer->stop();
  delete c.Widget.data();
  c.Widget = nullptr;
  c.Owner = nullptr;
  c.Exists = false;
  c.HideCount = 0;
  c.BlinkOn = false;
  return true;
}

bool SetCaretPos(int x, int y) {
  TCaret& c = Caret();
  if (!c.Exists) return false;
  c.Position = QPoint(x, y);
  RestartBlink();
  return true;
}

QPoint GetCaretPos() { return Caret().Position; }

bool ShowCaret(QWidget* owner) {
  TCaret& c = Caret();
  if (!c.Exists || !OwnerMatches(owner) || c.HideCount == 0) return false;
  --c.HideCount;
  RestartBlink();
  return true;
}

bool HideCaret(QWidget* owner) {
  TCaret& c = Caret();
  if (!c.Exists || !OwnerMatches(owner)) return false;
  ++c.HideCount;
  RestartBlink();
  return true;
}

int GetCaretBlinkTime() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 265;
  return QGuiApplication::styleHints()->cursorFlashTime() / 2;
}

TCaretState CaretState() {
  const TCaret& c = Caret();
  TCaretState s;
  s.Exists = c.Exists && c.Owner;
  s.Owner = c.Owner;
  s.Position = c.Position;
  s.Size = c.Size;
  s.HideCount = c.HideCount;
  s.Visible = Visible();
  s.BlinkOn = s.Visible && c.BlinkOn;
  return s;
}
