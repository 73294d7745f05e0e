// The drawing dialogs' side of the main window: the host they ask (selection, page refresh,
// permissions' menu items, fonts, shape undo), the dialogs that live for the whole run, and the
// commands that open them.
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_menu_items.h"
#include "app/window_hosts.h"
#include "cad/engine.h"
#include "dialogs/angled_text_dialog.h"
#include "dialogs/dimension_settings_dialog.h"
#include "dialogs/draw_dialog_host.h"
#include "dialogs/font_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/pen_brush_dialog.h"
#include "dialogs/permissions_dialog.h"
#include "dialogs/transforms_window.h"
#include "dialogs/wave_dialog.h"
#include "helpers/page_surface.h"
#include "platform/dialog_stacking.h"
#include "platform/guarded.h"
#include "platform/screen.h"

void TForm1::WireDrawDialogCommands() {
  // The Settings menu (Setup1) takes the items the layout does not have yet.
  QMenu* settings = Setup1;
  settings->addSeparator();
  FindOrAddMenuItem(*this, settings, "PenandBrushAttributes1", "&Pen and Brush Attributes");
  FindOrAddMenuItem(*this, settings, "Transforms1", "Transforms");
  FindOrAddMenuItem(*this, settings, "SetupSine1", "&Waves");
  FindOrAddMenuItem(*this, settings, "DimensionSettings1", "Dimension &Settings");
  FindOrAddMenuItem(*this, settings, "WantDimension1", "Want Di&mensions", true);
  FindOrAddMenuItem(*this, settings, "AngledText2", "Angled Te&xt");
  FindOrAddMenuItem(*this, settings, "Permissions1", "Pe&rmissions");
  // The dialogs that live for the whole run; the permissions apply the stored boxes as they come.
  if (!ColorDlg) ColorDlg = new TColorDlg(Hosts(), this);
  if (!SetDimensioningDefaults) SetDimensioningDefaults = new TSetDimensioningDefaults(Hosts(), this);
  if (!AngledTextFm) AngledTextFm = new TAngledTextFm(Hosts(), this);
}

void TForm1::PenandBrushAttributes1Click(QObject*) {
  if (!ColorDlg) return;
  ColorDlg->SetTrueColorMode(ScreenColorDepth() >= 9);
  BringToFront(ColorDlg);
  ColorDlg->FormActivate();
}

void TForm1::TransformShapesClick(QObject*) {
  // Open already: the command brings it to the front as it is.
  if (TransformsWindowOpen) {
    BringToFront(TransformShapes1);
    return;
  }
  if (!Figures) return;
  auto* w = new TTransformShapes1(Hosts(), this, Figures, MainImage);
  TransformShapes1 = w;
  TransformsWindowOpen = true;
  w->OnTransformed = [this](QObject* Sender) { TransformsApplied(Sender); };
  w->show();
}

void TForm1::SetupSine1Click(QObject* Sender) {
  if (!Figures) return;
  const TWaveRec saved = Figures->Template->GetWaveRec();
  // Cancel changes nothing: the selection takes the wave only when the dialog kept its values.
  bool confirmed = !qobject_cast<QAction*>(Sender);
  if (!confirmed) {
    TSineWaveSetup dialog(Hosts(), this);
    confirmed = dialog.exec() == QDialog::Accepted;
  }
  ShowToolStatus();
  if (confirmed && ApplyToSelectedShapes(Sender, PropertyBit(23))) Figures->Template->SetWaveRec(saved);
}

void TForm1::DimensionSettings1Click(QObject*) {
  TDimSettings1 dialog(Hosts(), this);
  dialog.exec();
  ShowToolStatus();
}

void TForm1::Permissions1Click(QObject*) {
  if (!SetDimensioningDefaults) return;
  BringToFront(SetDimensioningDefaults);
}

void TForm1::AngledText2Click(QObject*) {
  if (AngledTextFm) AngledTextFm->exec();
}

void TForm1::NoLine1Click(QObject* Sender) {
  // The shape menu's item: ticked, the dialog shown, and Want Dimensions > On showing the
  // template's flag afterwards (the dialog may have changed it).
  if (auto* item = qobject_cast<QAction*>(Sender)) item->setChecked(true);
  AngledText2Click(Sender);
  if (Figures) On1->setChecked(Figures->Template->WantDimensions);
  ShowToolStatus();
}

void TForm1::ChooseDimensionFont(QObject* Sender) {
  if (!Figures) return;
  TFont saved;
  Figures->Template->AssignTo(saved);
  TFont font = saved;
  const TRealFig* first = Figures->FirstSelectedFigure();
  if (Figures->HasSelection() && first && ::SelectionRectShown) first->AssignTo(font);
  // The program's own font dialog, whose colour field gives the annotation its colour.
  if (!ZQVFontDlg1) return;
  ZQVFontDlg1->Font = font;
  if (!ZQVFontDlg1->Execute()) return;
  font = ZQVFontDlg1->Font;
  if (font.Size() < 1) font.SetSize(1);
  static_cast<TRealFig&>(*Figures->Template).Assign(font);
  // Applied to a selection, the font is one shape step that marks the document when it changed a
  // figure; otherwise it is the drawing tool's setting, which no document holds.
  if (ApplyToSelectedShapes(Sender, PropertyBit(1))) static_cast<TRealFig&>(*Figures->Template).Assign(saved);
}
