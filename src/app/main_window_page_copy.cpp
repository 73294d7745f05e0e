// The page copied as a picture (the whole page, or the selected rectangle with an enhanced
// metafile beside it when that option is on), and the shape commands: paste at the caret, paste
// in place, cut the selected shapes, undo the last line.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/main_window.h"
#include "app/main_window_menu_items.h"
#include "app/shape_change.h"
#include "cad/engine.h"
#include "cad/mapping.h"
#include "helpers/error_report.h"
#include "helpers/page_surface.h"
#include "platform/canvas.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/streams.h"
#include "text/text_glue.h"

namespace {

// A rectangle counts only with positive width and height, so the cleared TRect() and a zero-width
// rectangle such as (10,10,10,20) both fail, and the copy then takes the whole page.
bool CopyRectValid(const TRect& r) { return r.Right > r.Left && r.Bottom > r.Top; }

}  // namespace

// A text selection takes precedence: its text is copied and the page selection, clipboard picture
// and buttons are left as they are.
void TForm1::tbCopyClick(QObject* Sender) {
  if (HasTextSelection()) {
    CopySelectedText1Click(Sender);
    return;
  }
  HideCadReferenceSelector();
  TCanvas* page = PageCanvas();
  // The shown selection outline is drawn with false and marked not shown before the page image is
  // read.
  if (SelectionRectShown && page) {
    DrawDragRect(*page, false, TPoint(SelectionRect.Left, SelectionRect.Top),
                 TPoint(SelectionRect.Right, SelectionRect.Bottom));
    SelectionRectShown = false;
  }
  const bool withMetafile = _SetCopyMetafileDefault->isChecked();
  const TRect r = SelectionRect;
  const bool valid = CopyRectValid(r);
  std::unique_ptr<TMetafile> metafile;
  // The enhanced metafile is made only for a valid selection with the option checked. A failing
  // redraw is reported but the canvas is still finished and the metafile kept. A failure to create
  // it abandons the whole copy, clearing the selection and leaving the clipboard untouched.
  if (valid && withMetafile) {
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    try {
      metafile = std::make_unique<TMetafile>();
      TMetafileCanvas canvas(*metafile, w, h);
      try {
        RefreshRect(canvas, r);
      } catch (...) {
        ShowMessage(
            "An error ocurred while trying to write the Metafile. You can try again but if it doesn't work you may "
            "have to restart the application");
      }
      canvas.Finish();
    } catch (...) {
      ShowMessage("unable to create metafile. Sorry :(");
      SelectionRect = TRect();
      return;
    }
  }
  QImage picture;
  if (MainImage) {
    const QImage& whole = MainImage->Bitmap().Image();
    // The bitmap takes one pixel more each way than the metafile: for (10,20,110,70) the image is
    // 101×51 while w and h are 100 and 50.
    picture = valid ? whole.copy(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1) : whole.copy();
    picture = picture.convertToFormat(QImage::Format_RGB32);
  }
  // Both formats go into one QMimeData that the clipboard takes over.
  auto* data = new QMimeData;
  if (metafile) {
    TMemoryStream stream;
    metafile->SaveToStream(stream);
    data->setData("image/emf", QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
  }
  if (!picture.isNull()) data->setImageData(picture);
  QGuiApplication::clipboard()->setMimeData(data);
  // After a copy the selection is cleared, so the button stays off until a new selection is made.
  tbCopy->setEnabled(false);
  SetPageCursorIBeam();
  SelectionRect = TRect();
  UpdateCadSelector();
}

void TForm1::PasteCutFiguresatCaret1Click(QObject* Sender) {
  if (!Figures || !MainImage) return;
  const TPoint c = CaretPoint;
  // The caret must lie strictly inside the page image; a caret on row or column 0 pastes nothing.
  if (!(c.X > 0 && c.X < MainImage->width() && c.Y > 0 && c.Y < MainImage->height())) return;
  // The change object brackets the paste as one shape change, also when the paste throws and is
  // reported.
  TShapeChange change(*this, Sender);
  try {
    const TMappingRec map = Figures->GetMapping();
    Figures->PasteAt(double(ScreenToWorldX(map, c.X)), double(ScreenToWorldY(map, c.Y)));
  } catch (...) {
    ShowMessage(
        "An error occurred trying to paste the selection, sorry:-( ,\rCleaning up the mess. You should be able to use "
        "the undo/redo button \rto recover");
  }
  RefreshAllImages(Sender, false);
}

void TForm1::PasteShapesInPlace(QObject* Sender) {
  if (!Figures) return;
  HideCadReferenceSelector();
  TShapeChange change(*this, Sender);
  try {
    Figures->Paste();
  } catch (...) {
    ShowMessage(
        "An error occurred trying to paste the selection, sorry:-( ,\rCleaning up the mess. You should be able to use "
        "the undo/redo button \rto recover");
  }
  // Unlike Copy and Cut, the outline is drawn with true here before the selection is cleared.
  if (SelectionRectShown) {
    if (TCanvas* page = PageCanvas())
      DrawDragRect(*page, true, TPoint(SelectionRect.Left, SelectionRect.Top),
                   TPoint(SelectionRect.Right, SelectionRect.Bottom));
    SelectionRect = TRect();
    SelectionRectShown = false;
  }
  RefreshAllImages(Sender, false);
  UpdateCadSelector();
}

void TForm1::CutClick(QObject* Sender) {
  HideCadReferenceSelector();
  if (SelectionRectShown) {
    if (TCanvas* page = PageCanvas())
      DrawDragRect(*page, false, TPoint(SelectionRect.Left, SelectionRect.Top),
                   TPoint(SelectionRect.Right, SelectionRect.Bottom));
    SelectionRectShown = false;
  }
  // The inner block ends the change before the refresh, so the cut is complete when the page is
  // redrawn.
  if (CopyRectValid(SelectionRect) && Figures && Figures->Count() > 0) {
    {
      TShapeChange change(*this, Sender);
      Figures->CutSelected(SelectionRect);
    }
    RefreshAllImages(Sender, false);
  }
  // A held Select tool is released and its click handler run.
  if (tbSelect->Down()) {
    tbSelect->SetDown(false);
    tbSelectClick(tbSelect);
  }
  SelectionRect = TRect();
  UpdateCadSelector();
}

void TForm1::UndoLineClick(QObject* Sender) {
  if (Figures && Figures->Count() > 0) DeleteKey(Sender, 0);
  // Reset whether or not a line was deleted.
  DeleteUndoTaken = false;
}

void TForm1::WirePageCopyCommands() {
  // The metafile option starts checked, so a copy carries an EMF unless it is switched off.
  _SetCopyMetafileDefault->setCheckable(true);
  _SetCopyMetafileDefault->setChecked(true);
  FindOrAddMenuItem(*this, _Edit, "PasteCutFiguresatCaret1", "Paste Shapes at Ca&ret");
  FindOrAddMenuItem(*this, _Edit, "PasteSelectedFigures1", "Paste Shapes in &Place");
  FindOrAddMenuItem(*this, PopupMenu2, "CutSelectedShapes1", "Cut Selected &Shapes");
}
