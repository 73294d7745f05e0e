// Keyboard shortcuts of the menu commands (their keys are in the command table). The program's own
// (Ctrl+E selects, Ctrl+L switches snapping, Ctrl+Z toggles the zoom, Ctrl+G pastes an image at the
// caret) and the keys that other programs taught users: Ctrl+C and Ctrl+Insert copy, Ctrl+X and
// Shift+Delete cut, Ctrl+V and Shift+Insert paste, Ctrl+N, Ctrl+O, Ctrl+S and Ctrl+Q make a new
// page, open, save and end, F1 opens the help. Where a convention and the program's own keys
// collide (Ctrl+Z), the program's key holds. Here: the page pop-up's Select, and the keyed items'
// states when one of their keys is pressed.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>

#include "app/main_window.h"
#include "app/main_window_menu_items.h"
#include "helpers/error_report.h"
#include "helpers/speed_button.h"
#include "platform/guarded.h"

namespace {
const QList<QKeySequence> CopyShortcuts = {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)};
const QList<QKeySequence> CutShortcuts = {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)};
const QList<QKeySequence> PasteShortcuts = {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)};
const QList<QKeySequence> OtherKeys = {QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::CTRL | Qt::Key_S)};
}  // namespace

void TForm1::Select1Click(QObject*) {
  tbSelect->SetDown(true);
  tbSelectClick(tbSelect);
}

void TForm1::UpdateKeyedItems() {
  const bool text = HasTextSelection();
  Cut1->setEnabled(text);
  const bool rect = SelectionRect.Right > SelectionRect.Left && SelectionRect.Bottom > SelectionRect.Top;
  Copy2->setEnabled(text || (SelectionRectShown && rect));
  Paste1->setEnabled(ClipboardHasPasteFormat());
  const QMimeData* data = QApplication::clipboard()->mimeData();
  PasteImageatCaret1->setEnabled(data && data->hasImage());
  // Save as the File menu shows it (Save As for a page without a file).
  _Save->setEnabled(SaveHasWork());
}

bool TForm1::IsKeyOfUpdatedItem(const QKeyEvent& Event) {
  const QKeySequence pressed(Event.keyCombination());
  for (const auto* keys : {&CopyShortcuts, &CutShortcuts, &PasteShortcuts, &OtherKeys})
    for (const QKeySequence& k : *keys)
      if (k == pressed) return true;
  return false;
}
