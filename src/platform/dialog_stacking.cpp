#include "platform/dialog_stacking.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
// The dynamic property that marks the stay-on-top hint as the rule's own (not the window's).
const char* const AddedOnTop = "kvModalOnTop";

bool StaysOnTop(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Another window of the program that is shown and stays on top.
bool AnotherWindowStaysOnTop(const QWidget* Modal) {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w != Modal && StaysOnTop(w)) return true;
  return false;
}
}  // namespace

void PlaceModalWindow(QWidget* Modal) {
  const bool own = Modal->windowFlags() & Qt::WindowStaysOnTopHint;
  const bool added = Modal->property(AddedOnTop).toBool();
  const bool wanted = AnotherWindowStaysOnTop(Modal);
  if (wanted == own || (own && !added)) return;
  const Qt::WindowFlags flags = Modal->windowFlags().setFlag(Qt::WindowStaysOnTopHint, wanted);
  Modal->overrideWindowFlags(flags);
  if (QWindow* window = Modal->windowHandle()) window->setFlags(flags);
  Modal->setProperty(AddedOnTop, wanted);
}

namespace {
class TModalStacking : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The widget's show event comes before the system maps its window.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->isModal()) PlaceModalWindow(w);
    }
    return false;
  }
};
}  // namespace

void KeepModalWindowsAboveOnTopWindows() {
  static QPointer<TModalStacking> filter;
  if (filter || !qApp) return;
  // A desktop's native file and colour dialogs are windows of another toolkit that no rule of the
  // program reaches: the program's dialogs are the toolkit's own, placed as every modal window is.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  filter = new TModalStacking(qApp);
  qApp->installEventFilter(filter);
}
