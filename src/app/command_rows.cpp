// The rows of the command table, menu by menu: File, Edit, Options, Format, Settings, Zoom and
// Undo, Custom Sets, Tools and Help, the pop-up menus, the drawing tool's menus, the image
// object's menu, and the tool buttons.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include "app/command_table.h"
#include "app/main_window.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "dialogs/page_setup_dialog.h"
#include "helpers/speed_button.h"
#include "platform/keys.h"

namespace {
using THandler = std::function<void(TForm1&, QObject*)>;

// A handler of the window (or of its text page) taking the sender.
template <class C, class R>
THandler On(R (C::*Method)(QObject*)) {
  // The member pointer is captured by value and R is discarded, so methods of any return type fit
  // the one THandler signature. The sender is passed straight through, which is how rows that
  // share a method can be told apart. f.*Method needs C to be TForm1 or an unambiguous base of it,
  // and the TTextPage rows rely on that relation. Methods that take no QObject* cannot go through
  // On, so such rows wrap them in their own lambdas instead.
  return [Method](TForm1& f, QObject* s) { (f.*Method)(s); };
}
// The item's place in its group, kept by the menu's building code.
int Pos(QObject* s) { return s ? s->property("Position").toInt() : 0; }
// qobject_cast gives nullptr for a null sender and for a sender that is not a QAction, such as a
// tool button. Handlers fed from this helper must therefore accept a null item.
QAction* ItemOf(QObject* s) { return qobject_cast<QAction*>(s); }
// Reads the sender's "Group" dynamic property. If the sender is null, the property is unset (an
// invalid QVariant converts to a null QObject*), or the stored object is not a QMenu, the result
// is nullptr.
QMenu* GroupOf(QObject* s) { return s ? qobject_cast<QMenu*>(s->property("Group").value<QObject*>()) : nullptr; }

// Both sides must be strictly positive. A rectangle whose corners coincide or are reversed counts
// as invalid; for example, Left = Right = 10 gives false even when a selection is shown.
bool SelectionRectValid() {
  return SelectionRect.Right > SelectionRect.Left && SelectionRect.Bottom > SelectionRect.Top;
}
// The null test comes first so that HasSelection is never called on a missing engine.
bool ShapesSelected() { return Figures && Figures->HasSelection(); }
// Figures to work on: the engine holds figures, the rubber band is valid and figures are selected.
bool ShapeOps() { return Figures && Figures->Count() > 0 && SelectionRectValid() && ShapesSelected(); }
// The format is looked up by the engine's own clipboard format name, so with no engine there is
// nothing to match and the answer is false.
bool ShapesOnClipboard() {
  if (!Figures) return false;
  // mimeData() can be null, so it is only dereferenced after the test on the return line.
  const QMimeData* d = QApplication::clipboard()->mimeData();
  // The name is wrapped in the MIME form Qt gives to registered Windows clipboard formats. A
  // format named N is looked for as application/x-qt-windows-mime;value="N", so the check only
  // finds figures that were put there under that exact name.
  const QString mime = QString("application/x-qt-windows-mime;value=\"%1\"")
                           .arg(QString::fromStdString(Figures->GetClipboardFormat().Name));
  // The null test on d comes first, because hasFormat is a call on the data object.
  return d && d->hasFormat(mime);
}
bool ClipboardBitmap() {
  // Any image data on the clipboard counts here, whatever program placed it there.
  const QMimeData* d = QApplication::clipboard()->mimeData();
  return d && d->hasImage();
}

// Each of these clipboard commands gets both a Ctrl shortcut and an Insert/Delete shortcut as its
// Keys list. The lists are shared by the menu rows that reuse them.
const QList<QKeySequence> CopyKeys = {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)};
const QList<QKeySequence> CutKeys = {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)};
const QList<QKeySequence> PasteKeys = {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)};

// The NoUndo reasons used by more than one row are kept as shared constants, so every row that
// carries one gives the same wording.
const char* const kNewPage = "a new page starts with an empty undo";
const char* const kUndoItself = "it is the undo";
const char* const kRemoveShapes = "Remove Selected Shapes keeps no undo of the figures (Delete Selected Shapes does)";
}  // namespace

// Each group helper consists only of Add calls. Splitting them by menu keeps the File, Edit,
// Options and other rows together, the same way they are listed in the menus.
void TCommandTable::AddRows() {
  AddFileRows();
  AddEditRows();
  AddOptionRows();
  AddFormatRows();
  AddSettingsRows();
  AddZoomAndUndoRows();
  AddToolsAndHelpRows();
  AddPopupRows();
  AddShapeToolRows();
  AddImageRows();
  AddButtonRows();
}

// Rows here name their items. Changes flags mark which parts of the page a command alters. Rows
// that replace the whole page say why in NoUndo.
void TCommandTable::AddFileRows() {
  // New is flagged ccPage, because it replaces the whole page, and it carries the shared reason
  // why no undo is kept.
  Add({.Name = "New1",
       .Handler = On(&TForm1::_NewWorkSpaceClick),
       .Changes = ccPage,
       .NoUndo = kNewPage,
       .Keys = {QKeySequence(Qt::CTRL | Qt::Key_N)}});
  // Open replaces the page just as New does, so it carries the same flag and a NoUndo reason.
  Add({.Name = "_Open",
       .Handler = On(&TForm1::_OpenClick),
       .Changes = ccPage,
       .NoUndo = "an opened document replaces the page and its undo",
       .Keys = {QKeySequence(Qt::CTRL | Qt::Key_O)}});
  // Save and Save As share _SaveClick. The sender passed by On is the only thing that tells the
  // method which item was chosen.
  Add({.Name = "_Save", .Handler = On(&TForm1::_SaveClick), .Keys = {QKeySequence(Qt::CTRL | Qt::Key_S)}});
  Add({.Name = "_SaveAs", .Handler = On(&TForm1::_SaveClick)});
  Add({.Name = "Close1",
       .Handler = On(&TForm1::Close1Click),
       .Changes = ccPage,
       .NoUndo = "the page is closed with its undo"});
  // Family is set, as on the shape tool rows further down. The row is named after its handler
  // rather than after a single item.
  Add({.Name = "FirstFileClick",
       .Handler = On(&TForm1::FirstFileClick),
       .Changes = ccPage,
       .NoUndo = "an opened document replaces the page and its undo",
       .Family = true});
  Add({.Name = "SaveAllAsbmp1", .Handler = On(&TForm1::Monochrome1Click)});
  // Twelve items share one handler: six names, each with a 1 suffix and a 2 suffix. The handler
  // receives the sender and works out the format from it.
  for (const char* name :
       {"gifjpgemf2", "FullColorBitmap2", "N16ColorBitmap2", "N256ColorBitmap2", "Netscape4", "N256ColorGreyScale2",
        "gifjpgemf1", "FullColorBitmap1", "N16ColorBitmap1", "N256ColorBitmap1", "Netscape3", "N256ColorGreyScale1"})
    Add({.Name = name, .Handler = On(&TForm1::FullColor2Click)});
  // Both shape-saving items reach zqs1Click, which tells them apart by the sender.
  Add({.Name = "zqs1", .Handler = On(&TForm1::zqs1Click)});
  Add({.Name = "Savezqsshapes1", .Handler = On(&TForm1::zqs1Click)});
  // Loading or clearing figures alters only the shapes, so these rows are flagged ccShapes alone.
  Add({.Name = "LoadShapes1", .Handler = On(&TForm1::LoadShapes1Click), .Changes = ccShapes});
  Add({.Name = "ClearShapes1", .Handler = On(&TForm1::ClearShapes1Click), .Changes = ccShapes});
  // Print and Print Preview share one method, and the sender separates them.
  Add({.Name = "Print1", .Handler = On(&TForm1::Print1Click)});
  Add({.Name = "PrintPreview1", .Handler = On(&TForm1::Print1Click)});
  Add({.Name = "SetupPrinter1", .Handler = On(&TForm1::SetupPrinter1Click)});
  // Exit1Click takes no sender, so it is wrapped in a lambda; On only accepts methods that take a
  // QObject*.
  Add({.Name = "Exit1",
       .Handler = [](TForm1& f, QObject*) { f.Exit1Click(); },
       .Keys = {QKeySequence(Qt::CTRL | Qt::Key_Q)}});
  // This row gives its parent menu's name and its caption, which most rows here leave out.
  Add({.Name = "Information1", .Handler = On(&TForm1::Information1Click), .Menu = "_File", .Caption = "&Information"});
  // File > Drawing Defaults.
  for (const char* name : {"Save1", "Save2"})
    Add({.Name = name, .Handler = On(&TForm1::Save1Click), .Changes = ccSettings});
  for (const char* name : {"Load1", "Load2"})
    Add({.Name = name, .Handler = On(&TForm1::Program1Click), .Changes = ccSettings});
}

// Edit rows. Enabled predicates decide whether an item can be used, based on the current selection
// and clipboard contents.
void TCommandTable::AddEditRows() {
  // click() performs a full press of the tool button, emitting its signals. The menu item
  // therefore goes through whatever the undo button is wired to, instead of running a path of its
  // own.
  Add({.Name = "Undo_",
       .Handler = [](TForm1& f, QObject*) { f.tbUndo->click(); },
       .Changes = ccPage,
       .NoUndo = kUndoItself});
  // Cut is only enabled while text is selected.
  Add({.Name = "Cut1",
       .Handler = On(&TForm1::CutSelectedText1Click),
       .Changes = ccText,
       .Keys = CutKeys,
       .Enabled = [](TForm1& f) { return f.HasTextSelection(); }});
  // Copy is enabled for a text selection or for a rubber band that is both shown and valid. A
  // shown rectangle of zero size does not count.
  Add({.Name = "Copy2", .Handler = On(&TForm1::tbCopyClick), .Keys = CopyKeys, .Enabled = [](TForm1& f) {
         return f.HasTextSelection() || (SelectionRectShown && SelectionRectValid());
       }});
  // Paste is flagged ccPage, since what it inserts depends on the clipboard contents.
  Add({.Name = "Paste1",
       .Handler = On(&TForm1::PasteSelectedText1Click),
       .Changes = ccPage,
       .Keys = PasteKeys,
       .Enabled = [](TForm1&) { return ClipboardHasPasteFormat(); }});
  Add({.Name = "PasteSpecial1", .Handler = On(&TForm1::PasteSpecial1Click)});
  // Changes values are bit flags. Here one command marks both the pasted layer and the image
  // objects.
  Add({.Name = "PasteImageatCaret1",
       .Handler = On(&TForm1::PastePictureClick),
       .Changes = ccPastes | ccImageObjects,
       .Keys = {QKeySequence("Ctrl+G")}});
  // This shares PastePictureClick with Paste Image at Caret but lacks ccImageObjects. The sender
  // is what makes the method act differently.
  Add({.Name = "PasteinSelection1",
       .Handler = On(&TForm1::PastePictureClick),
       .Changes = ccPastes,
       .Menu = "_Edit",
       .Caption = "&Paste in Selection"});
  Add({.Name = "SelectAll1", .Handler = On(&TForm1::SelectAll1Click)});
  Add({.Name = "DeleteText1", .Handler = On(&TForm1::DeleteText1Click), .Changes = ccText});
  Add({.Name = "MacroImages1", .Handler = On(&TForm1::MacroImages1Click), .Menu = "_Edit", .Caption = "Macro &Images"});
  Add({.Name = "PasteMacro1", .Handler = On(&TForm1::PasteMacro1Click), .Changes = ccText});
  Add({.Name = "ObjectEditor1",
       .Handler = On(&TForm1::ObjectEditor1Click),
       .Changes = ccPictures | ccPastes | ccImageObjects});
  // Pasting figures is enabled only when the clipboard holds the engine's figure format.
  Add({.Name = "PasteCutFiguresatCaret1",
       .Handler = On(&TForm1::PasteCutFiguresatCaret1Click),
       .Changes = ccShapes,
       .Enabled = [](TForm1&) { return ShapesOnClipboard(); }});
  // Uses the same clipboard test as the other figure-pasting rows.
  Add({.Name = "PasteSelectedFigures1",
       .Handler = On(&TForm1::PasteSelectedFigures1Click),
       .Changes = ccShapes,
       .Enabled = [](TForm1&) { return ShapesOnClipboard(); }});
  // Edit > Images.
  Add({.Name = "ConverttoImageObject2",
       .Handler = On(&TForm1::ConverttoImageObject1Click),
       .Changes = ccPage,
       .Enabled = [](TForm1&) { return SelectionRectValid() || ShapeOps(); }});
  // Selecting an image object changes nothing on the page, so the row has no Changes.
  Add({.Name = "SelectImageObject1", .Handler = On(&TForm1::SelectImageObjectClick)});
  // Loading a picture alters the picture layer, hence ccPictures.
  Add({.Name = "Loadbmpjpgemf1", .Handler = On(&TForm1::LoadPictureClick), .Changes = ccPictures});
  // Edit > Shapes.
  Add({.Name = "CopySelectedFigures2", .Handler = On(&TForm1::CopySelectedFigures1Click)});
  // This and the next row repeat earlier paste handlers under the Shapes submenu's item names,
  // with the same predicates.
  Add({.Name = "PasteShapes1",
       .Handler = On(&TForm1::PasteSelectedFigures1Click),
       .Changes = ccShapes,
       .Enabled = [](TForm1&) { return ShapesOnClipboard(); }});
  Add({.Name = "PasteCutFiguresAtCaret2",
       .Handler = On(&TForm1::PasteCutFiguresatCaret1Click),
       .Changes = ccShapes,
       .Enabled = [](TForm1&) { return ShapesOnClipboard(); }});
  // Removes one shape, so only the shapes are marked as changed.
  Add({.Name = "DeleteLastSelectedShape1", .Handler = On(&TForm1::DeleteLastSelectedItem1Click), .Changes = ccShapes});
  // Delete and Remove share one method and differ only in NoUndo. Their behaviour is told apart by
  // the sender.
  Add({.Name = "DeleteSelectedShapes2", .Handler = On(&TForm1::DeleteSelectedShapes1Click), .Changes = ccShapes});
  Add({.Name = "RemoveSelectedShapes2",
       .Handler = On(&TForm1::DeleteSelectedShapes1Click),
       .Changes = ccShapes,
       .NoUndo = kRemoveShapes});
  // Restacking one shape only changes the shapes, so these rows carry ccShapes.
  Add({.Name = "BringLastShapetoFront1", .Handler = On(&TForm1::BringLastShapetoFront1Click), .Changes = ccShapes});
  Add({.Name = "SendLastShapetoBack1", .Handler = On(&TForm1::SendLastShapetoBack1Click), .Changes = ccShapes});
  Add({.Name = "AddNode1", .Handler = On(&TForm1::AddNode1Click), .Changes = ccShapes});
  Add({.Name = "DeleteNode1", .Handler = On(&TForm1::DeleteNode1Click), .Changes = ccShapes});
  // Opens the transforms through TransformShapesClick; the row declares no Changes.
  Add({.Name = "Transforms3", .Handler = On(&TForm1::TransformShapesClick)});
  Add({.Name = "ConverttoMultiline2", .Handler = On(&TForm1::ConverttoMultiline1Click), .Changes = ccShapes});
}

// Options rows all carry ccSettings. Some also carry ccShapes where the setting is applied to the
// selected figures too.
void TCommandTable::AddOptionRows() {
  // Ticks whose state other commands read: the item's own toggle is the whole command.
  const THandler tick = [](TForm1&, QObject*) {};
  Add({.Name = "InPixels1", .Handler = tick, .Changes = ccSettings});
  Add({.Name = "BeepTicks1", .Handler = tick, .Changes = ccSettings});
  Add({.Name = "ReduceFlicker1", .Handler = tick, .Changes = ccSettings});
  // Options that have their own handlers run them, and are flagged ccSettings like the bare ticks
  // above.
  Add({.Name = "DisableImageSelection1", .Handler = On(&TForm1::DisableImageSelection1Click), .Changes = ccSettings});
  Add({.Name = "AlwaysRefresh1", .Handler = On(&TForm1::AlwaysRefresh1Click), .Changes = ccSettings});
  Add({.Name = "TransparentImages1", .Handler = On(&TForm1::TransparentImages1Click), .Changes = ccSettings});
  // This handler takes no sender, so it is wrapped in a lambda rather than passed through On.
  Add({.Name = "_SetCopyMetafileDefault",
       .Handler = [](TForm1& f, QObject*) { f._SetCopyMetafileDefaultClick(); },
       .Changes = ccSettings});
  // Ctrl+L is given to this item only. The two snap area items below reach the same method without
  // keys.
  Add({.Name = "ToggleOnOff1",
       .Handler = On(&TForm1::ToggleOnOff1Click),
       .Changes = ccSettings,
       .Keys = {QKeySequence(Qt::CTRL | Qt::Key_L)}});
  // The snap area sizes share the toggle's method, which tells the items apart by the sender.
  for (const char* name : {"LargeSnapArea1", "SmallSnapArea1"})
    Add({.Name = name, .Handler = On(&TForm1::ToggleOnOff1Click), .Changes = ccSettings});
  // Six unrelated-looking ticks share WantTicks1Click, which receives the clicked item as its
  // sender.
  for (const char* name : {"DimensionTracking1", "AutoBringtoFront1", "NonFilledShapesOnly1", "AutoRefreshShapes1",
                           "WantTicks1", "IncDelandBackinUndo1"})
    Add({.Name = name, .Handler = On(&TForm1::WantTicks1Click), .Changes = ccSettings});
  // Each pair shares its method; the 1 and 2 items are presumably the same option placed in two
  // menus.
  for (const char* name : {"ScanGrids1", "ScanGrids2"})
    Add({.Name = name, .Handler = On(&TForm1::ScanGrids1Click), .Changes = ccSettings});
  for (const char* name : {"DrawGridsDynamically1", "DrawGridsDynamically2"})
    Add({.Name = name, .Handler = On(&TForm1::DrawGridsDynamically1Click), .Changes = ccSettings});
  // Snapping and the divider colour are settings only.
  Add({.Name = "SnaptoPixel1", .Handler = On(&TForm1::SnaptoPixel1Click), .Changes = ccSettings});
  Add({.Name = "SameColorDivider1", .Handler = On(&TForm1::SameColorDivider1Click), .Changes = ccSettings});
  // The status bar's enabled state is copied from the item's tick. This relies on the tick having
  // already changed when the handler runs.
  Add({.Name = "StatusBarEnabled1",
       .Handler = [](TForm1& f, QObject*) { f.StatusBar1->setEnabled(f.StatusBarEnabled1->isChecked()); },
       .Changes = ccSettings});
  // No-sender methods again need their own lambdas.
  Add({.Name = "ToggleHints1", .Handler = [](TForm1& f, QObject*) { f.ToggleHints1Click(); }, .Changes = ccSettings});
  // Palette hints follow the item's checked state in the same way as the status bar.
  Add({.Name = "Showpalettehints1",
       .Handler = [](TForm1& f, QObject*) { f.SetPaletteHints(f.Showpalettehints1->isChecked()); },
       .Changes = ccSettings});
  // The scroll bar toggles take no sender and are wrapped for that reason.
  Add({.Name = "_HorzScrollBars",
       .Handler = [](TForm1& f, QObject*) { f._HorzScrollBarsClick(); },
       .Changes = ccSettings});
  Add({.Name = "_VerticalScrollBars",
       .Handler = [](TForm1& f, QObject*) { f._VerticalScrollBarsClick(); },
       .Changes = ccSettings});
  // N101Click gets the clicked item through ItemOf, so a non-QAction sender reaches it as null.
  for (const char* name : {"N11", "N21", "N41", "N81", "N101"})
    Add({.Name = name, .Handler = [](TForm1& f, QObject* s) { f.N101Click(ItemOf(s)); }, .Changes = ccSettings});
  // Options > Drawing Defaults: which user file New reads.
  for (const char* name : {"User3", "Program2"})
    Add({.Name = name,
         .Handler =
             [](TForm1& f, QObject* s) {
               // The two items act as a pair of radio buttons: the clicked one is checked and the
               // other is cleared. Clicking User3 when it is already checked leaves User3 checked
               // and Program2 unchecked.
               f.User3->setChecked(s == f.User3);
               f.Program2->setChecked(s == f.Program2);
             },
         .Changes = ccSettings});
  // Want dimensions, opaque dimensions, outline fonts: the template and the selected figures.
  for (const char* name : {"On1", "Off1", "On2", "Off2"})
    Add({.Name = name,
         .Handler = [](TForm1& f, QObject* s) { f.Off1Click(ItemOf(s)); },
         .Changes = ccShapes | ccSettings});
  // Each On/Off pair passes its item to one method, which reads the choice from it. They alter
  // both the template and the selected figures.
  for (const char* name : {"On3", "Off3"})
    Add({.Name = name,
         .Handler = [](TForm1& f, QObject* s) { f.On3Click(ItemOf(s)); },
         .Changes = ccShapes | ccSettings});
  // Same pattern as the pair above, with the fifth On/Off pair.
  for (const char* name : {"On5", "Off5"})
    Add({.Name = name,
         .Handler = [](TForm1& f, QObject* s) { f.On5Click(ItemOf(s)); },
         .Changes = ccShapes | ccSettings});
}

// Format rows mostly bind TTextPage methods through On. Menu items and their duplicates share each
// method.
void TCommandTable::AddFormatRows() {
  // Each pair is one format command under two item names.
  for (const char* name : {"Bold1", "Bold"})
    Add({.Name = name, .Handler = On(&TTextPage::BoldClick), .Changes = ccText});
  for (const char* name : {"Italic1", "_Italics"})
    Add({.Name = name, .Handler = On(&TTextPage::_ItalicsClick), .Changes = ccText});
  for (const char* name : {"Underline1", "Underline2"})
    Add({.Name = name, .Handler = On(&TTextPage::Underline2Click), .Changes = ccText});
  for (const char* name : {"Strikeout1", "Strikeout2"})
    Add({.Name = name, .Handler = On(&TTextPage::Strikeout2Click), .Changes = ccText});
  // The script positions take the sender like the other text commands.
  Add({.Name = "Superscripts1", .Handler = On(&TTextPage::_SuperScriptClick), .Changes = ccText});
  Add({.Name = "Subscripts1", .Handler = On(&TTextPage::_SubscriptsClick), .Changes = ccText});
  Add({.Name = "MidScripts1", .Handler = On(&TTextPage::_MidScriptClick), .Changes = ccText});
  // Both Normal items return the text to the plain script position through one method.
  for (const char* name : {"Normal1", "Normal2"})
    Add({.Name = name, .Handler = On(&TTextPage::Normal1Click), .Changes = ccText});
  // The text page's z-order commands share BringToFront1Click.
  for (const char* name : {"BringToFront1", "SwopTextZOrder1"})
    Add({.Name = name, .Handler = On(&TTextPage::BringToFront1Click), .Changes = ccText});
  // Both attribute dialogs reach the same method.
  for (const char* name : {"ChangeSelectedTextAttributes1", "ChangeSelectedTextAttributes3"})
    Add({.Name = name, .Handler = On(&TTextPage::ChangeSelectedTextAttributes1Click), .Changes = ccText});
  // The array position is the index passed to Tab1Click: Bullet1 gives 0 and NumberedList1 gives
  // 4. Reordering the names changes what each item does.
  const char* indents[] = {"Bullet1", "Tab1", "DoubleArrow1", "Space1", "NumberedList1"};
  // The bound must match the number of names above. k is captured by value, so each lambda keeps
  // its own index.
  for (int k = 0; k < 5; ++k)
    Add({.Name = indents[k], .Handler = [k](TForm1& f, QObject* s) { f.Tab1Click(s, k); }, .Changes = ccText});
  // Same scheme for trimming: Left1 gives 0, Right1 gives 1, Both1 gives 2.
  const char* trims[] = {"Left1", "Right1", "Both1"};
  // The loop bound matches the three names above, and each lambda captures its own k.
  for (int k = 0; k < 3; ++k)
    Add({.Name = trims[k], .Handler = [k](TForm1& f, QObject* s) { f.Right1Click(s, k); }, .Changes = ccText});
  // Wrapping to the margin needs no extra argument beyond the sender.
  Add({.Name = "WrapSelectiontoMargin1", .Handler = On(&TTextPage::WrapSelectiontoMargin1Click), .Changes = ccText});
  // The marker position is read from the paragraph panel at click time, not when the row is built.
  Add({.Name = "WraptoX1",
       .Handler = [](TForm1& f, QObject* s) { f.WraptoX1Click(s, f.ParaPanel1->GetMarkerPos()); },
       .Changes = ccText});
  // Blank line commands only alter the text.
  Add({.Name = "StripBlankLines1", .Handler = On(&TTextPage::StripBlankLines1Click), .Changes = ccText});
  Add({.Name = "InsertBlankLines1", .Handler = On(&TTextPage::InsertBlankLines1Click), .Changes = ccText});
  // The special fonts are a setting, so the row is flagged ccSettings only.
  Add({.Name = "SpecialFonts1", .Handler = [](TForm1& f, QObject*) { f.SpecialFonts1Click(); }, .Changes = ccSettings});
  // The main font changes both the text and a program setting, and it keeps no undo for the reason
  // given.
  Add({.Name = "MainFont1",
       .Handler = [](TForm1& f, QObject*) { f.MainFont1Click(); },
       .Changes = ccText | ccSettings,
       .NoUndo = "the main font is a setting of the program that empty cells follow"});
  // The dimension font of Format, Settings > Dimensions and the shape pop-up.
  const std::pair<const char*, const char*> dimensionFonts[] = {
      {"DimensionFont1", "Format1"}, {"DimensionFont2", "Setup1"}, {"DimensionFont3", "ShapeAttributes1"}};
  // Three items with one caption and one handler, each placed in its own parent menu by the pair's
  // second name.
  for (const auto& [name, menu] : dimensionFonts)
    Add({.Name = name,
         .Handler = On(&TForm1::DimensionFont1Click),
         .Changes = ccShapes | ccSettings,
         .Menu = menu,
         .Caption = "&Dimension Font"});
}

// Settings rows. Values that are also applied to figures carry ccShapes as well as ccSettings.
void TCommandTable::AddSettingsRows() {
  // Page settings and pen attributes open dialogs whose rows declare no Changes.
  Add({.Name = "PageSettings1", .Handler = On(&TForm1::PageSettings1Click)});
  Add({.Name = "JPegQuality1", .Handler = On(&TForm1::JPegQuality1Click), .Changes = ccSettings});
  Add({.Name = "SaveDefaults1", .Handler = On(&TTextPage::SaveDefaults1Click), .Changes = ccSettings});
  Add({.Name = "PenandBrushAttributes1", .Handler = On(&TForm1::PenandBrushAttributes1Click)});
  Add({.Name = "Transforms1", .Handler = On(&TForm1::TransformShapesClick)});
  // Setting up the sine wave can alter figures as well as the setting.
  Add({.Name = "SetupSine1", .Handler = On(&TForm1::SetupSine1Click), .Changes = ccShapes | ccSettings});
  Add({.Name = "DimensionSettings1", .Handler = On(&TForm1::DimensionSettings1Click), .Changes = ccSettings});
  Add({.Name = "AngledText2", .Handler = On(&TForm1::AngledText2Click), .Changes = ccSettings});
  Add({.Name = "Permissions1", .Handler = On(&TForm1::Permissions1Click), .Changes = ccSettings});
  // Six size settings share ArcRadius2Click. The sender tells it which value to edit.
  for (const char* name :
       {"ArrowHeadLength1", "ArcRadius2", "WavyLineSize1", "RectangleRadius1", "TickLength1", "LineThickness1"})
    Add({.Name = name, .Handler = On(&TForm1::ArcRadius2Click), .Changes = ccShapes | ccSettings});
  // Grid and polygon settings each share one method across their items.
  for (const char* name : {"GridCells1", "SetupGrid2"})
    Add({.Name = name, .Handler = On(&TForm1::SetupGrid1Click), .Changes = ccShapes | ccSettings});
  // The polygon items also share one method, identified by the sender.
  for (const char* name : {"PolygonSides1", "LineDivisions1", "SetupPolygon2"})
    Add({.Name = name, .Handler = On(&TForm1::SetupPolyGon1Click), .Changes = ccShapes | ccSettings});
  // The node count can alter existing figures as well as the setting.
  Add({.Name = "SetNodeCount1", .Handler = On(&TForm1::SetNodeCount1Click), .Changes = ccShapes | ccSettings});
  Add({.Name = "WriteMacros2", .Handler = On(&TForm1::WriteMacros1Click)});
  // Settings > Application.
  for (const char* name : {"None1", "Short1", "Medium1", "Long1"})
    Add({.Name = name, .Handler = On(&TForm1::None1Click), .Changes = ccSettings});
  // StayonTop1Click takes no sender and is wrapped.
  Add({.Name = "StayonTop1", .Handler = [](TForm1& f, QObject*) { f.StayonTop1Click(); }, .Changes = ccSettings});
  // Menu length and paste behaviour are plain settings.
  Add({.Name = "ShortMenus1", .Handler = On(&TForm1::ShortMenus1Click), .Changes = ccSettings});
  Add({.Name = "InsertAfterPaste1", .Handler = On(&TForm1::InsertAfterPaste1Click), .Changes = ccSettings});
  // The page's colour is saved with the figures; it is also the colour a new page starts with.
  for (const char* name : {"Set1", "System1"})
    Add({.Name = name, .Handler = On(&TForm1::Set1Click), .Changes = ccShapes | ccSettings});
}

void TCommandTable::AddZoomAndUndoRows() {
  // Twelve zoom items and Full Size share Z12Click, which takes the level from its sender.
  for (const char* name : {"Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "Z7", "Z8", "Z9", "Z10", "Z11", "Z12"})
    Add({.Name = name, .Handler = On(&TForm1::Z12Click)});
  Add({.Name = "FullSize1", .Handler = On(&TForm1::Z12Click)});
  // Ctrl+Z belongs to Toggles1, not to UndoLast1, which has no keys of its own.
  Add({.Name = "Toggles1", .Handler = On(&TForm1::Toggles1Click), .Keys = {QKeySequence(Qt::CTRL | Qt::Key_Z)}});
  // Each undo row is flagged with the part it restores, and carries the shared reason why undo
  // keeps no undo of itself.
  Add({.Name = "UndoLast1", .Handler = On(&TForm1::UndoLast1Click), .Changes = ccPage, .NoUndo = kUndoItself});
  // Text undo restores the text and is flagged ccText.
  for (const char* name : {"Text1", "Text2"})
    Add({.Name = name, .Handler = On(&TForm1::Text1Click), .Changes = ccText, .NoUndo = kUndoItself});
  // Picture undo restores the picture layer.
  for (const char* name : {"Pictures2", "Pictures3"})
    Add({.Name = name, .Handler = On(&TForm1::Pictures2Click), .Changes = ccPictures, .NoUndo = kUndoItself});
  // Paste undo restores the pasted layer.
  for (const char* name : {"Pastes2", "Pastes3"})
    Add({.Name = name, .Handler = On(&TForm1::Pastes2Click), .Changes = ccPastes, .NoUndo = kUndoItself});
  // Shape undo restores the figures.
  for (const char* name : {"Shapes2", "Shapes3"})
    Add({.Name = name, .Handler = On(&TForm1::Shapes2Click), .Changes = ccShapes, .NoUndo = kUndoItself});
  // Custom Sets.
  for (const char* name :
       {"User1", "ForeignSymbols1", "Accents1", "MathAccents1", "Binaryoperators1", "RelationalSymbols1", "Arrows1"})
    Add({.Name = name, .Handler = [](TForm1& f, QObject* s) { f.User1Click(ItemOf(s)); }, .Changes = ccSettings});
}

// Tools and Help rows. Most open dialogs or pages and declare no Changes.
void TCommandTable::AddToolsAndHelpRows() {
  // The no-sender methods here are wrapped in lambdas.
  Add({.Name = "ImageEditor1", .Handler = [](TForm1& f, QObject*) { f.ImageEditor1Click(); }});
  Add({.Name = "Flumbric1", .Handler = [](TForm1& f, QObject*) { f.Flumbric1Click(); }});
  // These Tools rows carry their own menu and caption.
  Add({.Name = "WhatColor1", .Handler = On(&TForm1::WhatColor1Click), .Menu = "Tools1", .Caption = "&What Color?"});
  Add({.Name = "Measure1", .Handler = On(&TForm1::Measure1Click), .Menu = "Tools1", .Caption = "M&easure"});
  // Clearing custom colours changes a setting.
  Add({.Name = "Clearcustomcolors1",
       .Handler = On(&TForm1::Clearcustomcolors1Click),
       .Changes = ccSettings,
       .Menu = "Tools1",
       .Caption = "&Clear custom colors"});
  Add({.Name = "Adduser1", .Handler = On(&TForm1::Adduser1Click), .Menu = "Tools1", .Caption = "&Add user"});
  // F1 is the only key among the Help rows.
  Add({.Name = "Contents1",
       .Handler = [](TForm1& f, QObject*) { f.Contents1Click(); },
       .Keys = {QKeySequence(Qt::Key_F1)}});
  // The Help2 rows also carry their own menu and caption.
  Add({.Name = "Shortcuts1", .Handler = On(&TForm1::Shortcuts1Click), .Menu = "Help2", .Caption = "&Shortcuts"});
  Add({.Name = "Gettingstarted1",
       .Handler = On(&TForm1::Gettingstarted1Click),
       .Menu = "Help2",
       .Caption = "&Getting started"});
  // Two more no-sender methods wrapped in lambdas.
  Add({.Name = "ZQVWarewebsite1", .Handler = [](TForm1& f, QObject*) { f.ZQVWarewebsite1Click(); }});
  Add({.Name = "About2", .Handler = [](TForm1& f, QObject*) { f.About2Click(); }});
  // Tips and comparisons are Help rows that name their own menu.
  Add({.Name = "Showtips1", .Handler = On(&TForm1::Showtips1Click), .Menu = "Help2", .Caption = "Sho&w tips"});
  Add({.Name = "Versioncomparisons1",
       .Handler = On(&TForm1::Versioncomparisons1Click),
       .Menu = "Help2",
       .Caption = "&Version comparisons"});
  Add({.Name = "Messageboard1",
       .Handler = On(&TForm1::Messageboard1Click),
       .Menu = "Help2",
       .Caption = "&Message board"});
}

// Pop-up menu rows. Several reuse Edit handlers under the pop-up's own item names.
void TCommandTable::AddPopupRows() {
  // The page's pop-up.
  Add({.Name = "Select1",
       .Handler = On(&TForm1::Select1Click),
       .Keys = {QKeySequence(Qt::CTRL | Qt::Key_E)},
       .Menu = "PopupMenu1",
       .Caption = "Select"});
  // keys and refresh are parallel arrays. All1 goes with F9, TextOnly1 with F5, and so on up to
  // RefreshLines1 with F8. Changing the order of one without the other swaps the refreshes.
  const uint16_t keys[] = {vk::F9, vk::F5, vk::F6, vk::F7, vk::F8};
  // Must stay in the same order as keys above.
  const char* refresh[] = {"All1", "TextOnly1", "Pictures4", "Pastes4", "RefreshLines1"};
  // The bound of 5 is the length of both arrays.
  for (int k = 0; k < 5; ++k) {
    // The key is copied so that each lambda captures its own value.
    const uint16_t key = keys[k];
    // The keys are shown in the menu; pressed, they reach the page's key handler, which refreshes
    // the same way.
    Add({.Name = refresh[k], .Handler = [key](TForm1& f, QObject* s) { f.RefreshImageKey(s, key); }});
  }
  // The text pop-up commands bind the TTextPage methods directly.
  Add({.Name = "CutSelectedText1", .Handler = On(&TTextPage::CutSelectedText1Click), .Changes = ccText});
  Add({.Name = "CopySelectedText1", .Handler = On(&TTextPage::CopySelectedText1Click)});
  // Paste from the pop-up is flagged ccPage, like the Edit paste.
  Add({.Name = "PasteSelectedText1", .Handler = On(&TTextPage::PasteSelectedText1Click), .Changes = ccPage});
  // Same clipboard test as the other figure pastes.
  Add({.Name = "PasteCutShapes1",
       .Handler = On(&TForm1::PasteSelectedFigures1Click),
       .Changes = ccShapes,
       .Enabled = [](TForm1&) { return ShapesOnClipboard(); }});
  Add({.Name = "PasteMacro2", .Handler = On(&TForm1::PasteMacro1Click), .Changes = ccText});
  Add({.Name = "DeleteText2", .Handler = On(&TTextPage::DeleteText1Click), .Changes = ccText});
  // This method takes no sender.
  Add({.Name = "SetSelectionOffset1",
       .Handler = [](TForm1& f, QObject*) { f.SetSelectionOffset1Click(); },
       .Changes = ccText});
  // Converting to an image object may alter any part of the page, hence ccPage.
  Add({.Name = "ConverttoImageObject1", .Handler = On(&TForm1::ConverttoImageObject1Click), .Changes = ccPage});
  Add({.Name = "SelectAll2", .Handler = On(&TTextPage::SelectAll1Click)});
  // The selection's pop-up.
  Add({.Name = "CopySelection1", .Handler = On(&TForm1::tbCopyClick), .Enabled = [](TForm1& f) {
         return f.tbCopy->isEnabled();
       }});
  // Pasting into the selection needs both a valid rubber band and image data on the clipboard.
  Add({.Name = "PastePicture", .Handler = On(&TForm1::PastePictureClick), .Changes = ccPastes, .Enabled = [](TForm1&) {
         return SelectionRectValid() && ClipboardBitmap();
       }});
  // Loading into the selection only needs a valid rubber band.
  Add({.Name = "LoadPicture", .Handler = On(&TForm1::LoadPictureClick), .Changes = ccPictures, .Enabled = [](TForm1&) {
         return SelectionRectValid();
       }});
  // Enabled by a valid rubber band alone, or by figures to work on.
  Add({.Name = "ConverttoImageObject3",
       .Handler = On(&TForm1::ConverttoImageObject1Click),
       .Changes = ccPage,
       .Enabled = [](TForm1&) { return SelectionRectValid() || ShapeOps(); }});
  // One predicate shared by the figure commands of the pop-up.
  const auto shapeOps = [](TForm1&) { return ShapeOps(); };
  // Cut and Copy of figures require selected figures inside a valid rubber band.
  Add({.Name = "CutSelectedShapes1", .Handler = On(&TForm1::CutClick), .Changes = ccShapes, .Enabled = shapeOps});
  Add({.Name = "CopySelectedFigures1", .Handler = On(&TForm1::CopySelectedFigures1Click), .Enabled = shapeOps});
  // Delete and Remove share a method and differ in NoUndo, as in the Edit menu.
  Add({.Name = "DeleteSelectedShapes1",
       .Handler = On(&TForm1::DeleteSelectedShapes1Click),
       .Changes = ccShapes,
       .Enabled = shapeOps});
  Add({.Name = "RemoveSelectedShapes1",
       .Handler = On(&TForm1::DeleteSelectedShapes1Click),
       .Changes = ccShapes,
       .NoUndo = kRemoveShapes,
       .Enabled = shapeOps});
  // Restacking is enabled only if some figures are selected and at least one is not. With 3
  // figures and all 3 selected it gives false. ShapesSelected tests Figures first, which keeps the
  // Count call from reaching a null engine.
  const auto restack = [](TForm1&) { return ShapesSelected() && Figures->Count() > int(Figures->Selection.size()); };
  // Bring to Front and Send to Back share SendtoBack2Click, which tells them apart by the sender.
  Add({.Name = "BringShapestoFront1",
       .Handler = On(&TForm1::SendtoBack2Click),
       .Changes = ccShapes,
       .Enabled = restack});
  Add({.Name = "SendShapestoBack1", .Handler = On(&TForm1::SendtoBack2Click), .Changes = ccShapes, .Enabled = restack});
  // Transforms and Convert to Multiline need figures to work on.
  Add({.Name = "Transforms2", .Handler = On(&TForm1::TransformShapesClick), .Enabled = shapeOps});
  Add({.Name = "ConverttoMultiline1",
       .Handler = On(&TForm1::ConverttoMultiline1Click),
       .Changes = ccShapes,
       .Enabled = shapeOps});
  // The status bar's pop-up.
  Add({.Name = "Copy3", .Handler = On(&TForm1::Copy3Click), .Menu = "StatBarPopup", .Caption = "Copy"});
  // The colour picker's pop-up.
  Add({.Name = "Copy4", .Handler = [](TForm1& f, QObject*) { f.Copy4Click(nullptr); }});
}

// Shape tool rows. Family rows read Kind and Position from the item's dynamic properties.
void TCommandTable::AddShapeToolRows() {
  Add({.Name = "ShapeKindClick",
       .Handler =
           [](TForm1& f, QObject* s) {
             // Kind and Clear are dynamic properties of the item. An unset property converts to 0
             // or false.
             f.ShapeKindClick(ItemOf(s), GroupOf(s), s->property("Kind").toInt(), s->property("Clear").toBool());
           },
       .Changes = ccSettings,
       .Family = true});
  // Passes the item, its group, its Kind and its place in the group.
  Add({.Name = "Radius1",
       .Handler = [](TForm1& f, QObject* s) { f.Radius1(ItemOf(s), GroupOf(s), s->property("Kind").toInt(), Pos(s)); },
       .Changes = ccSettings,
       .Family = true});
  // Angled text in the tool menu goes to NoLine1Click and changes only a setting.
  Add({.Name = "AngledText1", .Handler = On(&TForm1::NoLine1Click), .Changes = ccSettings});
  Add({.Name = "SineWave1", .Handler = On(&TForm1::SetupSine1Click), .Changes = ccShapes | ccSettings});
  // Pen, style, mode and brush families pass the item and its Position, and they alter both
  // selected figures and settings.
  Add({.Name = "P6Click",
       .Handler = [](TForm1& f, QObject* s) { f.P6Click(ItemOf(s), Pos(s)); },
       .Changes = ccShapes | ccSettings,
       .Family = true});
  // The line style family follows the same pattern as the pen family.
  Add({.Name = "DashDotDot1Click",
       .Handler = [](TForm1& f, QObject* s) { f.DashDotDot1Click(ItemOf(s), Pos(s)); },
       .Changes = ccShapes | ccSettings,
       .Family = true});
  // The pen mode family follows the same pattern.
  Add({.Name = "NotXor1Click",
       .Handler = [](TForm1& f, QObject* s) { f.NotXor1Click(ItemOf(s), Pos(s)); },
       .Changes = ccShapes | ccSettings,
       .Family = true});
  // The brush family follows the same pattern.
  Add({.Name = "DiagonalCross1Click",
       .Handler = [](TForm1& f, QObject* s) { f.DiagonalCross1Click(ItemOf(s), Pos(s)); },
       .Changes = ccShapes | ccSettings,
       .Family = true});
  // The brush colour applies to figures and to the setting.
  Add({.Name = "BrushColor1", .Handler = On(&TForm1::BrushColor1Click), .Changes = ccShapes | ccSettings});
}

// Image object rows. Most alter image objects only.
void TCommandTable::AddImageRows() {
  // The two resize modes share one method, and the flag picks dynamic resizing.
  Add({.Name = "SizeHandles2", .Handler = [](TForm1& f, QObject* s) { f.SizeHandles2Click(s, false); }});
  Add({.Name = "DynamicResize1", .Handler = [](TForm1& f, QObject* s) { f.SizeHandles2Click(s, true); }});
  // Sizing and deleting an image object change only image objects.
  Add({.Name = "SetSize1", .Handler = On(&TForm1::SetSize1Click), .Changes = ccImageObjects});
  Add({.Name = "DeleteImage1", .Handler = On(&TForm1::Delete1Click), .Changes = ccImageObjects});
  // Copying an image changes nothing, while cutting removes the object.
  Add({.Name = "CopyImage1", .Handler = On(&TForm1::Copy2Click)});
  Add({.Name = "CutImage1", .Handler = On(&TForm1::Cut1Click), .Changes = ccImageObjects});
  // Saving an image declares no Changes.
  Add({.Name = "SaveImage1", .Handler = On(&TForm1::SaveImage1Click)});
  // The array position is the variant passed to gifjpgemfwmf1Click: gifjpgemfwmf1 gives 0 and
  // N256ColorGreyScale3 gives 5.
  const char* variants[] = {"gifjpgemfwmf1",    "FullColorBitmap3", "N16ColorBitmap3",
                            "N256ColorBitmap3", "Netscape5",        "N256ColorGreyScale3"};
  // k is captured by value for each lambda.
  for (int k = 0; k < 6; ++k)
    Add({.Name = variants[k], .Handler = [k](TForm1& f, QObject* s) { f.gifjpgemfwmf1Click(s, k); }});
  // Save Image As uses variant 0, the same as the first item above.
  Add({.Name = "SaveImageAs1", .Handler = [](TForm1& f, QObject* s) { f.gifjpgemfwmf1Click(s, 0); }});
  // Embedding an image alters the page as a whole.
  Add({.Name = "EmbedImage1", .Handler = On(&TForm1::EmbedImage1Click), .Changes = ccPage});
  // Restacking image objects changes only image objects.
  Add({.Name = "BringtoFront2", .Handler = On(&TForm1::BringtoFront2Click), .Changes = ccImageObjects});
  Add({.Name = "SendtoBack1", .Handler = On(&TForm1::SendtoBack1Click), .Changes = ccImageObjects});
  // Every filter, reduction and turn is added twice, once per suffix. For example, Lanczos3 with 1
  // becomes Lanczos31, and both copies pass the same index.
  for (const char* suffix : {"1", "2"}) {
    // Filter index runs from 0 for Triangle to 5 for Mitchell.
    const char* filters[] = {"Triangle", "Hermatite", "Bell", "Spline", "Lanczos3", "Mitchell"};
    // The bound matches the six filter names.
    for (int p = 0; p < 6; ++p)
      Add({.Name = std::string(filters[p]) + suffix,
           .Handler = [p](TForm1& f, QObject* s) { f.Mitchell1Click(s, p); },
           .Changes = ccImageObjects});
    // Reductions start at 1. reductions[p - 1] maps N16Colors to 1 and GreyScale to 4, so
    // GreyScale1Click is never passed 0 by these rows.
    const char* reductions[] = {"N16Colors", "N256Colors", "Netscape", "GreyScale"};
    // The loop runs from 1 to 4 inclusive to match the four names.
    for (int p = 1; p <= 4; ++p)
      Add({.Name = std::string(reductions[p - 1]) + suffix,
           .Handler = [p](TForm1& f, QObject* s) { f.GreyScale1Click(s, p); },
           .Changes = ccImageObjects});
    // The turn index is 0 for N90, 1 for N180 and 2 for N270.
    const char* turns[] = {"N90", "N180", "N270"};
    // The bound matches the three turn names.
    for (int p = 0; p < 3; ++p)
      Add({.Name = std::string(turns[p]) + suffix,
           .Handler = [p](TForm1& f, QObject* s) { f.N902Click(s, p); },
           .Changes = ccImageObjects});
  }
  // Both items share OFF4Click, and the sender selects on or off.
  for (const char* name : {"ON1", "OFF4"}) Add({.Name = name, .Handler = On(&TForm1::OFF4Click)});
  // Properties can alter the image object.
  Add({.Name = "Properties1", .Handler = On(&TForm1::Properties1Click), .Changes = ccImageObjects});
}

// Tool button rows. Button is set on each, and several reuse menu handlers.
void TCommandTable::AddButtonRows() {
  // The new-page button carries the same flag and reason as the New menu item.
  Add({.Name = "_NewWorkSpace",
       .Handler = On(&TForm1::_NewWorkSpaceClick),
       .Changes = ccPage,
       .NoUndo = kNewPage,
       .Button = true});
  // The open button matches the Open menu item.
  Add({.Name = "tbOpen",
       .Handler = On(&TForm1::_OpenClick),
       .Changes = ccPage,
       .NoUndo = "an opened document replaces the page and its undo",
       .Button = true});
  // Save, Print and Preview buttons reuse the menu methods, and the sender separates them.
  Add({.Name = "tbSave", .Handler = On(&TForm1::_SaveClick), .Button = true});
  Add({.Name = "tbPrint", .Handler = On(&TForm1::Print1Click), .Button = true});
  Add({.Name = "tbPrintPreview", .Handler = On(&TForm1::Print1Click), .Button = true});
  // The undo button's row carries the shared undo reason.
  Add({.Name = "tbUndo",
       .Handler = On(&TForm1::tbUndoClick),
       .Changes = ccPage,
       .NoUndo = kUndoItself,
       .Button = true});
  // Copy is shared with the Edit menu.
  Add({.Name = "tbCopy", .Handler = On(&TForm1::tbCopyClick), .Button = true});
  // The text buttons bind TTextPage methods directly.
  Add({.Name = "tbCutText", .Handler = On(&TTextPage::CutSelectedText1Click), .Changes = ccText, .Button = true});
  Add({.Name = "tbPaste", .Handler = On(&TTextPage::PasteSelectedText1Click), .Changes = ccPage, .Button = true});
  // Bold and Italics have button-specific methods.
  Add({.Name = "tbBold", .Handler = On(&TTextPage::tbBoldClick), .Changes = ccText, .Button = true});
  Add({.Name = "tbItalics", .Handler = On(&TTextPage::tbItalicsClick), .Changes = ccText, .Button = true});
  // Underline and Strikeout reuse the menu methods.
  Add({.Name = "tbUnderline", .Handler = On(&TTextPage::Underline2Click), .Changes = ccText, .Button = true});
  Add({.Name = "tbStrikeOut", .Handler = On(&TTextPage::Strikeout2Click), .Changes = ccText, .Button = true});
  // The script buttons reuse the Format methods.
  Add({.Name = "tbSuperScript", .Handler = On(&TTextPage::_SuperScriptClick), .Changes = ccText, .Button = true});
  Add({.Name = "tbSubscript", .Handler = On(&TTextPage::_SubscriptsClick), .Changes = ccText, .Button = true});
  Add({.Name = "tbMidscript", .Handler = On(&TTextPage::_MidScriptClick), .Changes = ccText, .Button = true});
  // Font size steps change only the text.
  Add({.Name = "FontUp", .Handler = On(&TTextPage::FontUpClick), .Changes = ccText, .Button = true});
  Add({.Name = "FontDown1", .Handler = On(&TTextPage::FontDown1Click), .Changes = ccText, .Button = true});
  // The mode buttons change no page content.
  Add({.Name = "tbText", .Handler = On(&TForm1::tbTextClick), .Button = true});
  Add({.Name = "tbSelect", .Handler = On(&TForm1::tbSelectClick), .Button = true});
  Add({.Name = "tbDraw", .Handler = On(&TForm1::tbDrawClick), .Button = true});
  Add({.Name = "tbMove", .Handler = On(&TForm1::tbMoveClick), .Button = true});
  // This button reuses the tick drawing method.
  Add({.Name = "DrawShapeTicks1", .Handler = On(&TForm1::DrawshapeTicks1Click), .Button = true});
  // The drop-down buttons open their menus below their left edges.
  const std::pair<const char*, const char*> dropDowns[] = {{"tbShapes", "Shapes1"},
                                                           {"tbLineWidth", "LineThickness"},
                                                           {"tbLineStyle", "LineStyles1"},
                                                           {"tbPenMode", "PenMode1"},
                                                           {"tbBrushProperties", "BrushStyles1"}};
  // The menu name is init-captured as a pointer to a string literal, which outlives the loop.
  // qobject_cast yields null if the sender is not a TZQVSpeedButton.
  for (const auto& [button, menuName] : dropDowns)
    Add({.Name = button,
         .Handler = [menu = menuName](TForm1& f, QObject* s) { f.PopupUnder(qobject_cast<TZQVSpeedButton*>(s), menu); },
         .Button = true});
  // The pen colour applies to figures and to the setting.
  Add({.Name = "tbPenColor",
       .Handler = On(&TForm1::tbPenColorClick),
       .Changes = ccShapes | ccSettings,
       .Button = true});
  // Macro writing reuses the Settings handler.
  Add({.Name = "WriteMacros1", .Handler = On(&TForm1::WriteMacros1Click), .Button = true});
  // Six colour-picking buttons share one method, which tells them apart by the sender.
  for (const char* name :
       {"tbPickPen", "tbPickBrush", "tbPickBackground", "tbPickDimFontColor", "tbPickMnFontClr", "tbAddColorToPalette"})
    Add({.Name = name, .Handler = On(&TForm1::tbPickMnFontClrClick), .Button = true});
  // SpeedButton1 has a handler of its own.
  Add({.Name = "SpeedButton1", .Handler = On(&TForm1::SpeedButton1Click), .Button = true});
}
