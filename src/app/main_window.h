// The main window. It owns the page state that the text engine, the page code and the dialogs
// share, and carries the menus, the tool bar, the palettes, the page area, the ruler and the
// status bar. Layout in main_window.ui (component names as objectName); behaviour here.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shape_change.h"
#include "cad/cad_types.h"
#include "page/page_part.h"
#include "platform/bitmap.h"
#include "platform/change_scope.h"
#include "platform/font.h"
#include "platform/streams.h"
#include "platform/terminate_signal.h"
#include "platform/win_types.h"
#include "text/text_page.h"
#include "ui_main_window.h"

class TZQVCad;
class TCompress;
class TCanvas;
class TZQVSpeedButton;
class TMainImage;
class QLabel;
class QKeyEvent;
class QMenu;
class QAction;
class TLed;
struct TMeasureRec;
class QPageSetupDialog;
class QPrinter;
class TGraphic;
class TJPEGImage;
class TMetafile;
class TPrintPreview;
struct TPrinterValues;
struct TPreviewSizes;
struct TSaveNameRequest;
class QAction;
class TCustButPanel;
class TWindowHosts;
class TDragRect;
class TMetafile;
class TMetafileCanvas;
class TGraphic;
class TSizeChangedImage;
class TCommandTable;

class TForm1 : public QMainWindow, public Ui::TForm1, public TTextPage, public TPagePart {
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
  // The one object through which the dialogs, windows and settings reach this window.
  TWindowHosts& Hosts() { return *WindowHosts; }

  // The commands of the menus, the tool buttons and the keys (command_table.h).
  std::unique_ptr<TCommandTable> Commands;
  // Opening handlers and commands of the menus the layout does not carry
  // (main_window_menu_handlers.cpp).
  void PopupMenu2Popup(QObject* Sender);
  void ZoomIn1Click();
  void ToggleLineSnapping1Click();
  void PageSettings1Click(QObject* Sender);
  void Copy3Click(QObject* Sender);  // the status bar's six panels to the clipboard
  void DimensionFont1Click(QObject* Sender);
  void Shortcuts1Click(QObject* Sender);
  void Gettingstarted1Click(QObject* Sender);

  // ---- document and page state
  // Changed since New, Open or Save: read from the page parts' own notes of their changes
  // (TDocumentMark, platform/change_scope.h); no command sets it.
  TDocumentMark Modified;
  std::string DocFileName;  // empty for an untitled page
  // The documents the page was opened from or saved as since it was opened or made new: the side
  // files named after them are the program's, and a save under another name copies them beside
  // itself (WritePageDocumentOrPayload).
  std::vector<std::string> PageDocuments;
  // Changed since loaded or saved while the page has a name: the same mark, read only while
  // DocFileName is set; assigning it assigns the mark of a named page and does nothing to an
  // untitled one.
  struct TFileMark {
    TDocumentMark& Mark;
    const std::string& Name;
    operator bool() const { return !Name.empty() && Mark; }
    TFileMark& operator=(bool On) {
      if (!Name.empty()) Mark = On;
      return *this;
    }
  } FileModified{Modified, DocFileName};
  bool FileBusy = false;            // a document file is being read or written
  bool PageDisabled = false;        // the page is closed; no text key works
  bool PageUntouchedByOpen = true;  // the last open refused its file before the page changed
  bool PageBeingRead = false;       // a document or text file is being put on the page
  bool SelRectKeyMoved = false;     // the page selection rectangle was moved from the keyboard
  // The document file as this window last read or wrote it: a save over it asks first when
  // another program (or another editor) has replaced it since.
  std::string KnownFileName;
  TFileIdentity KnownFileIdentity;
  // The text file the page was last made from, as read, with the page text it gave and the file's
  // form: a page whose text is still that one is saved to that file as the bytes read; a changed
  // one as its lines in the file's form (its line end, the line ends after its last character, its
  // encoding and byte order mark), not as the page's own lines.
  struct TTextAsOpened {
    std::string FileName;
    std::vector<uint8_t> Bytes;
    std::string PageText;
    std::string LineEnd = "\r\n";
    int EndingLineEnds = 0;
    bool Windows1252 = false;
    bool ByteOrderMark = false;
    // The page's cells as the file gives them (as read, or as last saved whole) and its last
    // character's cell: the line ends a save writes after the last character are measured
    // against them, and a change the file cannot hold keeps the page marked.
    struct TCell {
      TFont Font;
      int32_t Offset = 0;
      uint8_t Code = 0;
      bool Layer = false;
      friend bool operator==(const TCell&, const TCell&) = default;
    };
    std::vector<TCell> Cells;
    int32_t LastCell = 0;
  } TextAsOpened;
  // The files of deleted image objects that the user chose to delete from the disk, each with the
  // document the page was when asked (empty for an untitled page). A saved document may still
  // name such a file: it is deleted only by the save that writes that page without it, and
  // forgotten when an undo gives the object back or the page goes without being saved.
  std::map<std::string, std::string> PendingImageFileDeletions;
  std::vector<std::string> SymbolFontList;
  TPixelFormat PageBufferFormat = pf24bit;
  TMainImage* MainImage = nullptr;
  std::string ProductCaption = "Korvalis V";
  bool CanHaveLength = false;
  bool CanHaveAngle = false;
  uint8_t CustomSet = 0;
  uint8_t DefaultCaretHeight = 14;
  std::string WebLinkSuffix;
  TMouseSpeedRec MouseSpeed;
  bool ImageClickConsumed = false;
  // A left press on an image object in text mode framed it: the moves and the release of that
  // press drag the frame (FrameImageAtPress).
  bool ImageDragFromPage = false;
  QPageSetupDialog* PrinterDialog = nullptr;
  bool ShowHint = true;  // palette and tool hints
  bool ShowSnapMessage = true;
  int DimensionFontSize = 10;  // the dimension font's size in points

  // ---- controls made in code
  // The compression component of documents and macro files (key 0).
  std::unique_ptr<TCompress> Compress1;
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;
  QTimer* Timer3 = nullptr;
  QTimer* AccnTimer = nullptr;
  QLabel* LastItemLabel = nullptr;
  QWidget* LEDPnl = nullptr;
  TLed* NodeLed = nullptr;  // red: the pointer is on no node
  // Status bar panels 0 to 5.
  std::array<QLabel*, 6> StatusPanels{};
  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;

  // ---- start-up
  // Checks the special fonts and the symbol font; installs missing special fonts from the
  // program's fonts folder. False: the program must end.
  static bool CheckSpecialFonts();
  static int InstallFontFile(const std::string& FileName);
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormDeactivate();
  // Mouse-up on the ruler (its marker was dragged).
  void RulerMouseUp(int X, int Y);
  std::string GetAppFormVerCaption(const std::string& Title);
  // Logs what escaped an event handler when logging is on.
  void ApplicationException(const std::string& message);
  void AutoOpenFile(const std::string& argument);
  void InitializeSymbolList();
  void CreateCadEngine();
  // Engine events: a change marks the document modified; a new background colour repaints.
  void CadChange();
  void CadBackgroundColorChange();
  // After the engine drew new figures the page text is drawn over them again.
  void CadAfterDraw();
  void CadSelectionMoved();
  void CadUnitsChange();
  // The rubber-band rectangle from Corner1 to Corner2, dotted, in not-xor mode: drawing it twice
  // erases it. ClearAfter empties SelectionRect and marks it hidden.
  void DrawDragRect(TCanvas& Canvas, bool ClearAfter, TPoint Corner1, TPoint Corner2);
  // A 16 x 16 colour swatch as the button's glyph.
  void SetColorButtonGlyph(TZQVSpeedButton* Button, TColor Color);
  void LoadSpeedButtonGlyphs();

  // ---- page image, caption, status
  void CreateNewImage(int width, int height);
  void SetDocumentFileName(const std::string& Name);
  bool DocumentNeedsSave();
  // Save has something to write: the document needs saving, or the page has changes and no file
  // to take them (untitled, or its file has gone).
  bool SaveHasWork();
  void ShowInsertMode() override;
  // The page image's mouse: in text mode a click places the caret.
  void MainImageMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void ShowToolStatus();
  void ReleasePickButtons();
  void UpdateEditButtons() override;
  void UpdateCadSelector() override;
  void ClearCurrentFigure();
  bool ConfirmOverwrite(const std::string& FileName, const std::string& Operation);
  // Picture export (main_window_export.cpp): writes the page area Area (inclusive) to FileName by
  // its extension, bitmaps in the variant VariantIndex (0..5).
  void SaveGraphic(const std::string& FileName, const TRect& Area, int VariantIndex);
  // Figures and text of the page rectangle r, drawn relative to its top-left corner.
  void RefreshRect(TCanvas& canvas, const TRect& r);
  int ExportJpegQuality() const;
  // ---- graphics export commands (main_window_export.cpp)
  // Save All As Graphic: the whole page through the window's own save dialog.
  void Monochrome1Click(QObject* Sender);
  // Save Selection As: Sender is the menu item, whose index in its submenu picks the variant.
  void FullColor2Click(QObject* Sender);
  // Opening handlers of the two Save Selection As submenus (captions, the shapes item).
  void SaveSelectionAsbmp1Click(QObject* Sender);
  void SaveSelectionAs1Click(QObject* Sender);
  // The pictures (the pastes) meeting Area, drawn relative to its top-left corner.
  void RefreshPictures(TCanvas& Canvas, const TRect& Area);
  void RefreshPastes(TCanvas& Canvas, const TRect& Area);
  // ---- printing, print preview, printer set-up (main_window_printing.cpp)
  // Page pixels to printer pixels, the corner taken one page pixel up and to the left.
  void PageRectToPrinter(int DpiX, int DpiY, const TRect& Rect, TRect& Result);
  void ScaleRect(const TRect& Rect, TRect& Result, double Scale);
  // The character cells whose anchor lies in Area (right and bottom edges outside), back layer
  // first, at their page positions.
  void PrintTextCells(TCanvas& Canvas, const TRect& Area);
  // One image object (Bounds: its control's bounds) at printer resolution.
  // OverPaper: nothing printed before lies under the object, so the pixels it leaves out print
  // white (the paper) and a PDF carries no mask for them.
  void DrawprinterEMF(TCanvas& Canvas, int DpiX, int DpiY, const TRect& Bounds, TGraphic* Graphic,
                      bool OverPaper = false);
  // One picture from its metafile file.
  void PrintPictureFile(TCanvas& Canvas, int DpiX, int DpiY, const TPictureRec& Picture);
  // One picture or paste held in a raster file, at its page rectangle Rect on the printer.
  void PrintRasterPicture(TCanvas& Canvas, int DpiX, int DpiY, const std::string& FileName, const TRect& Rect);
  void DrawPreviewLabel(TCanvas& Canvas, const TRect& Rect, const std::string& Text);
  void BuildPrintPreview(TPrintPreview& Preview, const TPrinterValues& V, const TPreviewSizes& S,
                         TMetafile& TextLayer, const TMappingRec& World);
  // Paints the sheet's layers inside Area (preview pixels) of the built preview: at its building
  // the printable area, at a new frame of an animated image object that object's rectangle.
  void PaintPreviewSheet(TPrintPreview& Preview, const TPreviewSizes& S, TMetafile& TextLayer,
                         const TMappingRec& World, const TRect& Area);
  // An image object's rectangle on the preview's sheet.
  TRect PreviewObjectRect(int Index, const TPreviewSizes& S);
  void PrintLayers(QPrinter& Printer, const TPrinterValues& V, TMetafile& TextLayer, const TMappingRec& World);
  // The PDF file a print goes to, asked in Folder (".pdf" added before the question about an
  // existing file); "" when the user cancelled or kept the existing file.
  std::string PrinterFileName(const std::string& Folder, int& FilterIndex);
  // File > Set up Printer (Sender a menu item) and the printer check (no sender).
  void SetupPrinter1Click(QObject* Sender);
  // ---- picture tools (main_window_picture_tools.cpp)
  // Edit > Select Image Object: the only object directly, the chooser for two or more.
  void SelectImageObjectClick(QObject* Sender);
  // The image-files window, made when it does not exist yet.
  void MacroImages1Click(QObject* Sender);
  void JPegQuality1Click(QObject* Sender);
  // The object the chooser points at; -1 for none.
  int ChosenImage = -1;
  // The area as a metafile of its size, in page order.
  void DrawAreaMetafile(TMetafile& Metafile, const TRect& Area, bool Enhanced);
  // The whole page image written by extension (Save All's writers and messages).
  void WritePage(const std::string& FileName, const std::string& UpperExt);
  // The one check of every door that writes a picture file (Save All As Graphic, Save Selection As,
  // Save Image As, an image object's Save): a name whose file a picture, paste or image object of
  // the page shows (image object Writer aside, the one the door writes for; -1 for none) gets the
  // name-clash question. Yes keeps the name; No shows the door's dialog again (Again, whose Complete
  // gives the name written; a door without a dialog, null, writes nothing), and a name still in use
  // may take a unique one; Abort abandons it. Returns the name to write, "" for none.
  std::string ResolveImageNameClash(const std::string& Name, int Writer, TSaveNameRequest* Again);
  // After a door wrote the picture file Name: every image object but Writer that names it shows the
  // new picture (read again as any object's file is), the pictures and pastes of it are drawn from
  // the new file, and when any of them shows it the page is marked and composed again.
  void FollowRewrittenPictureFile(const std::string& Name, int Writer);
  // Whether a picture, paste or image object of the page (image object Except aside) shows the file
  // Name: named alike (as the original compared names, without regard to case) or the same file.
  bool PictureFileShown(const std::string& Name, int Except = -1);
  // An image object's picture of the file Name, read as an object's file is (within the page's
  // budget); null when it cannot be read.
  std::unique_ptr<TGraphic> ImageObjectGraphicOfFile(const std::string& Name);
  // ---- page mouse, document and undo commands
  // Right button inside the shown rubber band pops up its menu.
  void MainImageMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void MainImageMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
  // The drawing surface (main_window_surface.cpp).
  bool DrawingTool() const;  // the drawing or the move tool is down
  void EngineMouseFlags(bool& Draw, bool& Move, bool& Snapping, bool& DimTracking) const;
  // Colour picking takes the page's mouse events while a pick button is down (Stage 0 down,
  // 1 move, 2 up); true when it took this one.
  bool PickingColor(int X, int Y, int Stage);
  void FinishMouseUp();
  void SetNodeLed(bool State);
  void AutoScroll(int X, int Y);
  void ShowRectangleReadouts();
  // Status panels 0 to 3 while drawing or moving: size, angle, dx/dy and position readouts.
  void ShowMeasurements(int Kind, uint8_t Shift, const TMeasureRec& Info, TPoint Mouse);
  void AccnTimerTimer(QObject* Sender);
  // Extends or shrinks the text selection to the pointer while the left button is held.
  void DragSelectText(int X, int Y);
  void SelectorMouseDown(QObject* Sender, Qt::MouseButton Button, int X, int Y);
  void SelectorMouseUp(QObject* Sender, Qt::MouseButton Button, int X, int Y);
  void SelectorNodeSnap(QObject* Sender);
  // One shape entry on the page's undo: the engine's undo depth to go back to, DepthBefore when a
  // caller pushes after the operation, else the depth now (a caller pushing before it).
  void PushShapeUndo(QObject* Sender, int DepthBefore = -1);
  void MetaPopupPopup(QObject* Sender);
  // Empties the page: text cells, figures, picture, paste and image-object tables.
  void ClearDocument(QObject* Sender);
  // Applies the template's properties chosen by Mask to the selected figures inside the page
  // selection rectangle; False when there are none.
  bool ApplyToSelectedShapes(QObject* Sender, uint32_t Mask);
  // An image object, a picture or a paste of the document uses the file (PictureFileShown).
  bool ImageFileNameInUse(const std::string& FileName);
  // After the page was saved to FileName: deletes the files pending deletion that the page saved
  // there no longer names (a file the page uses again is no longer pending).
  void DeletePendingImageFiles(const std::string& FileName);
  void tbUndoClick(QObject* Sender);
  void UndoLast1Click(QObject* Sender);
  void Text1Click(QObject* Sender);
  void Pictures2Click(QObject* Sender);
  void Pastes2Click(QObject* Sender);
  void Shapes2Click(QObject* Sender);
  void Toggles1Click(QObject* Sender);
  void Print1Click(QObject* Sender);
  void FormClose();
  // The close questions of the run, asked before anything closes, in this order: the drawing
  // dialogs (Pen and Brush's "Apply changes?"), the page (Yes saves; a save abandoned or failed
  // keeps the window open), the Macro Text window, the custom palette dialog, the application
  // defaults. Each answer does what it says at once; Cancel at any question stops there and
  // closes nothing. True when the window may close.
  bool FormCloseQuery(QObject* Sender);
  // The page's question alone ("Save changes to ... ?"): true when the page may go.
  bool AskToSavePage(QObject* Sender);
  // Closes the windows whose questions FormCloseQuery asked, without asking again.
  void CloseAnsweredWindows();
  // The session manager's end of the session asks FormCloseQuery when it lets the program ask.
  void WireSessionEnd();
  void FreeFonts();
  // File > New and the New button: offers to save changed work, then empties the page.
  void _NewWorkSpaceClick(QObject* Sender);
  // Closes the Transforms window, which works on the engine a new page replaces.
  void CloseTransformsWindow();
  // An undo whose file could not be read: the user is told, the undo files are made afresh.
  void UndoStreamFailed();
  // A text undo (the Undo menus and the text commands that take a change back); an undo file
  // that cannot be read is handled here.
  void UndoText(QObject* Sender) override;
  bool Closed = false;              // FormClose has run
  bool CloseQueryAnswered = false;  // the close questions were answered elsewhere (tests)

  // ---- the work kept when the run is ended from outside (page_recovery.cpp)
  // The one end of every ending from outside (a signal, the end of the session, the loss of the
  // display), at any moment of the run or of its start, with a dialog or a question open: the
  // unsaved page and the unsaved macro text are written as a recovery copy, the settings a close
  // writes are written, and the process ends at once with the ending's status (RunEndStatus),
  // waiting for no click. A document being written is finished first (unless it waits for an
  // answer). A question open then never returns: the command that asked it never acts on an
  // answer nobody gave. False when the ending is not the window's (it has closed).
  bool EndRun(TRunEnd How, int Signal);
  // Makes EndRun the end of every ending from outside, and keeps the work at the session
  // manager's request before the session ends.
  void TakeRunEnds();
  // The settings a close writes without asking (the installer's flag, the drawing options, the
  // window's placement, the macro window's file and placement); a failure is told and the rest is
  // written.
  void WriteRunSettings();
  // Writes this run's recovery copy of the unsaved page and macro text (else removes it).
  enum class TKeptWork { NothingUnsaved, Kept, Lost };
  TKeptWork KeepRecoveryCopy();
  // Writes the recovery copy in Root, of the page (Page) and of the macro text (Macros); the copy's
  // folder, or empty when it could not be written (nothing of it is left).
  std::string WriteRecoveryCopy(const std::string& Root, bool Page, bool Macros);
  // Removes this run's recovery copy (a save, a normal close).
  void RemoveRecoveryCopy();
  // At the start: each recovery copy a run that has ended left is offered; the first one taken
  // opens, No removes one, and a question closed without an answer keeps it for the next start.
  void OfferRecoveredPages();
  // Opens the recovery copy in Folder: its page as an unsaved page that names its original
  // document, its macro text in the Macro Text window, unsaved. The copy is read where it is and
  // stays, this run's own, until the page is saved or the window closes normally. False when it
  // could not be read (the copy stays for the next start).
  bool OpenRecoveredPage(const std::string& Folder);
  // The page takes back the form of the text file it was opened from (a recovered page): its
  // next save writes its lines in that form, as for the page that was opened.
  void TakeTextFileForm(TTextAsOpened Form);
  // The line ends after the last character that a save of the page to its text file writes: as
  // many as the page holds, or the file's when their count cannot be told.
  int TextFileEndingLineEnds() const;
  // A file that lives only in the program's own folders (this run's temporary folder, a recovery
  // copy): a document or a copy that names it must hold a copy of it.
  static bool IsProgramOwnFile(const std::string& Name);

  // ---- documents: save, open, reopen, close (main_window_files.cpp)
  // Save and Save As; true when the page was written.
  bool _SaveClick(QObject* Sender);
  // Writes the page to FileName as a document (".zqv") or as plain text (".txt"); true when written.
  bool SaveFile(QObject* Sender, const std::string& FileName);
  // The document writer of SaveFile: the page as a document in FileName, with the side files it
  // needs (this run's pastes, image objects without a file) written beside it. Commit: the tables
  // as written become the page's (a save); otherwise the page stays as it was (a recovery copy,
  // whose pastes stay pastes). Raises on failure.
  void WritePageDocument(QObject* Sender, const std::string& FileName, bool Commit);
  // The bytes a recovery copy of the page in FileName (WritePageDocument without Commit) holds
  // before their compression, the document's payload. No file takes a name: the side files such a
  // copy writes beside it stay temporary files and are discarded, and the page stays as it was.
  // For the checks that compare what the page would save before and after a command.
  std::vector<uint8_t> PageDocumentPayload(QObject* Sender, const std::string& FileName);
  // The questions before a save replaces an existing file: a read-only file is refused, a file of
  // another user, one with other names (hard links) or one changed on disk since it was read asks.
  // A document's save and an image object's Save and Save Image As ask them alike.
  bool MayReplaceDocument(const std::string& FileName);
  // Writes a side file of the document being saved: its name and its bytes.
  using TSideFileWriter = std::function<void(const std::string& Name, const std::vector<uint8_t>& Bytes)>;
  void SaveImageObjectFiles(QObject* Sender, const std::string& FileName, const TSideFileWriter& Write);
  // Before the page is saved in FileName: for each image object whose picture is written as a side
  // file that cannot hold all the picture or its file held, MayWriteLess asks; true to write.
  bool SideFilesMayWriteLess(const std::string& FileName);
  std::string UniqueImageFileName(const std::string& Name, int Start);
  // File > Close; false when the user's save failed and the page stays.
  bool Close1Click(QObject* Sender);
  void _OpenClick(QObject* Sender);
  void FirstFileClick(QObject* Sender);
  bool Open_File(QObject* Sender, const std::string& FileName);
  bool LoadImageObject(const std::string& FileName, TPoint Position);
  // Whole (when given) says whether the page holds all of the file's text (LoadASCII).
  bool OpenASCIIFile(QObject* Sender, const std::string& FileName, bool* Whole = nullptr);
  bool LoadImageObjectFiles(QObject* Sender);
  // After a document was read: removes the image objects the user chose to drop.
  void RemoveDroppedImageObjects();
  void RescaleOffsets(int32_t FileDpi, int32_t ScreenDpi);
  void RescalePictureRects(int32_t FileDpi, int32_t ScreenDpi, int32_t LastIndex, TPictureTable& Table);
  // The save question of the readers and the Open command: Yes saves (false when that failed),
  // Cancel gives false.
  bool AskSaveChanges(QObject* Sender, const std::string& Text);
  std::string LastDocumentFolder();
  void SetLastDocumentFolder(const std::string& FileName);

  // ---- what the page part asks of the window
  void SetUndoItemsEnabled(TUndoKind Kind, bool Enabled) override;
  void SetUndoMenuEnabled(bool Enabled) override;
  void SaveBeforeUndoReset(QObject* Sender) override;
  TBitmap* PageBackBuffer() override;
  TMainImage* PageImageControl() override;
  bool PageTakesAnimationFrames() override;
  void RedrawSelectionBand() override;

  // ---- commands
  void NewFile(QObject* Sender);
  void Exit1Click();

  // The tool buttons: exactly one of tbText, tbSelect, tbDraw, tbMove is down.
  void tbTextClick(QObject* Sender);
  void tbSelectClick(QObject* Sender);
  void tbDrawClick(QObject* Sender);
  void tbMoveClick(QObject* Sender);
  // Takes a shown page selection rectangle off the page and empties it.
  void EraseSelectionRect();

  // The drawing-tool popups and colour buttons (main_window_shape_menus.cpp).
  void BuildShapeMenus();
  QMenu* ShapeMenu(const char* Name) const;
  // Opens the named popup just below the button's left edge.
  void PopupUnder(TZQVSpeedButton* Button, const char* MenuName);
  // Sets a template value; when it went to selected figures instead, restores the template.
  void ApplyTemplateChoice(uint32_t Mask, const std::function<void()>& Set, const std::function<void()>& Restore);
  void ShapeKindClick(QAction* Item, QMenu* Group, int Kind, bool Clear);
  void TickShapeGroups(QMenu* Group);
  void Shapes1Popup(QObject* Sender);
  void Radius1(QAction* Item, QMenu* Group, int Kind, int Position);
  void LineThicknessPopup(QObject* Sender);
  void P6Click(QAction* Item, int Position);
  void DashDotDot1Click(QAction* Item, int Position);
  void PenMode1Popup(QObject* Sender);
  void NotXor1Click(QAction* Item, int Position);
  void DiagonalCross1Click(QAction* Item, int Position);
  void tbPenColorClick(QObject* Sender);
  void BrushColor1Click(QObject* Sender);
  void Measure1Click(QObject* Sender);
  void DrawshapeTicks1Click(QObject* Sender);

  // ---- drawing dialogs and their openers; main_window_draw_dialogs.cpp
  void PenandBrushAttributes1Click(QObject* Sender);
  void TransformShapesClick(QObject* Sender);
  void SetupSine1Click(QObject* Sender);
  // CAD option commands; main_window_cad_options.cpp
  void ToggleOnOff1Click(QObject* Sender);
  void ScanGrids1Click(QObject* Sender);
  void DrawGridsDynamically1Click(QObject* Sender);
  void SnaptoPixel1Click(QObject* Sender);
  void WantTicks1Click(QObject* Sender);
  void SameColorDivider1Click(QObject* Sender);
  // Drawing-defaults files; main_window_drawing_defaults.cpp
  void Save1Click(QObject* Sender);
  void Program1Click(QObject* Sender);
  bool ReadDefaultsFile(const std::string& FileName);
  void LoadStartupDrawingDefaults();
  // File > New: the chosen drawing-defaults file into the template and the stored background colour.
  void LoadNewFileDrawingDefaults();
  // Size commands; main_window_shape_sizes.cpp
  void ArcRadius2Click(QObject* Sender);
  void SetupGrid1Click(QObject* Sender);
  void SetupPolyGon1Click(QObject* Sender);
  void SetNodeCount1Click(QObject* Sender);
  void DimensionSettings1Click(QObject* Sender);
  void Permissions1Click(QObject* Sender);
  void AngledText2Click(QObject* Sender);
  void NoLine1Click(QObject* Sender);
  void ChooseDimensionFont(QObject* Sender);
  // Takes back the newest shape entry of the page's undo.
  void UndoShape(QObject* Sender);

  // ---- what the text engine asks of the window (text/text_host.h); text_host_window.cpp
  const TFont& MainFont() override;
  int ScriptPercent() override;
  int CustomOffset() override;
  int StandardSize() override;
  bool InSymbolFontList(const std::string& name) override;
  bool ExecuteFontDialog(TFont& font) override;
  TCanvas* PageCanvas() override;
  TCanvas* PageCanvasState() override;
  void InvalidatePage() override;
  TColor PageBackgroundColor() override;
  void SetPageCursorIBeam() override;
  void SetDocumentModified() override;
  bool IsPageDisabled() override { return PageDisabled; }
  bool IsMouseClickActive() override;
  void SaveApplicationDefaults() override;
  bool MetricUnits() override;
  bool CaretAllowed(QObject* sender) override;
  void PlaceTextCaret(int width, int height, int x, int y) override;
  void HideTextCaret() override;
  TPoint ScrollPosition() override;
  int ScrollClientHeight() override;
  int ScrollClientWidth() override;
  void ScrollVertically(int delta) override;
  void ScrollHorizontallyTo(int pos, bool onlyWhenVisible) override;
  bool StatusBarEnabled() override;
  void SetStatusPanel(int index, const std::string& text) override;
  QObject* ButtonObject(TextButton b) override;
  bool ButtonDown(TextButton b) override;
  void SetButtonDown(TextButton b, bool down) override;
  void SetButtonEnabled(TextButton b, bool enabled) override;
  bool MenuChecked(TextMenu m) override;
  void SetMenuChecked(TextMenu m, bool checked) override;
  void SetMenuEnabled(TextMenu m, bool enabled) override;
  bool IsMenu(QObject* sender, TextMenu m) override;
  bool IsToolbarButton(QObject* sender) override;
  bool IsMenuItem(QObject* sender) override;
  bool IsFontStepButton(QObject* sender) override;
  QObject* MainWindowObject() override { return this; }
  void ClickTextTool() override;
  bool CustomPanelVisible() override;
  bool MoveImageFrameByKey(uint16_t key) override;
  void KeyMoveSelectionRect(uint16_t key, TShiftState shift) override;
  void FinishKeyMovedSelectionRect() override;
  void MoveIndentMarker(uint16_t key) override;
  void EscapeOnPage() override;
  void AltShortcut(uint16_t key) override;
  void HideCadReferenceSelector() override;
  bool DeleteSelectedImageObject() override;
  void DeleteSelectedFigures() override;
  bool CadKeyDown(uint16_t Key, TShiftState Shift) override;
  void CadKeyUp(QObject* Sender, uint16_t Key, TShiftState Shift) override;
  void RefreshLayer(QObject* Sender, uint16_t Key) override;
  // Add Node and Delete Node of the last selected multiline or Bezier chain.
  void AddNode1Click(QObject* Sender);
  void DeleteNode1Click(QObject* Sender);
  void ClearSelectionRect() override;
  bool CutSelectedShapes(QObject* Sender) override;
  bool PasteByFormat(QObject* Sender, unsigned Format) override;

  // ---- text editing commands: palettes, micro-spacing, indent, trim, wrap, blank lines,
  // clipboard, information (main_window_text_commands.cpp), zoom (main_window_zoom.cpp), page
  // copy and shape paste (main_window_page_copy.cpp)
  void Panel20Click(QObject* Sender);
  // A custom palette button types its character as the custom group does.
  void CustomButtonClick(TCustButPanel* Button);
  void Micro_Space_UpMouseDown(QObject* Sender);
  void Micro_Space_UpMouseUp(QObject* Sender);
  // The repeat step of a micro button's timer: only while the pointer is over the button.
  void MicroTimerTick(QTimer* Timer);
  void ShowOffsetMessage();
  void Information1Click(QObject* Sender);
  void SetPasteCaption(QObject* Target);
  void Z12Click(QObject* Sender);
  void ApplyZoom(int Level, TRect Rect);
  TPoint GetScrollOffset();
  TRect ScrolledRect(TRect Rect);
  void tbCopyClick(QObject* Sender);
  void PasteCutFiguresatCaret1Click(QObject* Sender);
  void PasteSelectedFigures1Click(QObject* Sender) { PasteShapesInPlace(Sender); }
  void PasteShapesInPlace(QObject* Sender);
  void CutClick(QObject* Sender);
  void UndoLineClick(QObject* Sender);

  // ---- CAD engine wiring and settings (main_window_cad_settings.cpp)
  // What the window keeps of a file dialog between uses, and the dimension font dialog's font.
  struct TFileDialogState {
    std::string InitialDir;
    int FilterIndex = 1;
  };
  struct TFontDialogState {
    TFont Font{"Times New Roman", 10};
  };
  TFileDialogState OpenDialog1, SaveDialog2, OpenPictureDialog1;
  TFileDialogState SaveDialog1;  // Save All As Graphic
  TFontDialogState DimensionFontDg;
  // Engine options from "PageIni.ini" [General], after the "Main Form" section.
  void LoadCadSettings(QObject* Sender);
  void SaveCadSettings();
  // The option ticks, the dimension font and the dialog folders in "ChildFms.ini" [Main Form].
  void LoadMainFormSettings();
  void SaveMainFormSettings();
  void CadListChange(TZQVCad* Sender);
  void CadDeleteSelected(TZQVCad* Sender, const std::vector<int32_t>& Selection);
  void CadZoomChange(TZQVCad* Sender);
  void CadPaste(TZQVCad* Sender);

  // ---- page context menu and small Tools and Help commands (main_window_context_menu.cpp)
  void PopupMenu1Popup(QObject* Sender);
  // The clipboard holds a format the page can paste in some way.
  bool AnyPasteableFormat();
  // Fills List with the sixteen cleared custom colour lines; nothing without a list.
  static void ResetCustomColors(std::vector<std::string>* List);
  void Clearcustomcolors1Click(QObject* Sender);
  void Showtips1Click(QObject* Sender);
  void Versioncomparisons1Click(QObject* Sender);
  void Messageboard1Click(QObject* Sender);
  void LoadDrawingDefaults1Click(QObject* Sender);
  void Adduser1Click(QObject* Sender);
  // Names the first pasteable clipboard format in the caption of a paste item or the hint of the
  // paste button (the text commands' own; a weak stand-in until they are linked).

  // ---- colour picking and the background colour (main_window_color_picker.cpp)
  // Tools > What Color?: shows or hides the picker panel at the top left of the page.
  void WhatColor1Click(QObject* Sender);
  // The picker panel's close button: hides the panel and releases its pick buttons.
  void SpeedButton1Click(QObject* Sender);
  void tbPickMnFontClrClick(QObject* Sender);
  // The panel's colour text to the clipboard.
  void Copy4Click(QObject* Sender);
  // Settings > Application > Back Ground Color > Set (a colour dialog) or System (the window colour).
  void Set1Click(QObject* Sender);
  // The page's colour (Back Ground Color, the colour picker): one step that marks the page.
  void SetPageColor(QObject* Sender, TColor Color);
  // Adds Color to the custom colours file's first free entry (asks when the palette is full);
  // False when nothing was written.
  bool AddColorToPalette(TColor Color);
  // Empty cells take the main font and offset 0 (after the main font changed).
  void ResetEmptyCellFonts();
  // The picker panel's colour text ("#FFFFFF" at start, then "$RRGGBB" of the pixel under the pointer).
  QLabel* ColorPickerCaption = nullptr;
  TZQVSpeedButton* tbAddColorToPalette = nullptr;
  QAction* WhatColor1 = nullptr;

  // ---- shape edit commands, shapes files, the Undo menu's states (main_window_shape_commands.cpp)
  void EditShapes1Click();
  void CopySelectedFigures1Click(QObject* Sender);
  void DeleteLastSelectedItem1Click(QObject* Sender);
  // Delete Selected Shapes keeps the figures for shape undo; Remove Selected Shapes does not.
  void DeleteSelectedShapes1Click(QObject* Sender);
  void BringLastShapetoFront1Click(QObject* Sender);
  void SendLastShapetoBack1Click(QObject* Sender);
  void RestackLastShape(QObject* Sender, bool ToFront);
  // The pop-up's Bring to Front and Send to Back of the selection.
  void SendtoBack2Click(QObject* Sender);
  void ConverttoMultiline1Click(QObject* Sender);
  // Saves every figure to "Shapes Backup.bak" (a shapes file), then removes them all as one shape
  // step that Undo takes back.
  void ClearShapes1Click(QObject* Sender);
  void Undo1Click();
  std::string UndoButtonHint() const;
  // Writes the selected figures to a shapes file; adds a shapes file's figures to the drawing.
  void zqs1Click(QObject* Sender);
  void LoadShapes1Click(QObject* Sender);
  QMenu* EditShapes1 = nullptr;

  // ---- dimension switches, copy magnification and view options (main_window_cad_options.cpp)
  // Ticks On (OnItem) or Off of a Want Dimensions submenu from the first selected figure or the template.
  void WantDimension1Click(QAction* OnItem);
  void Off1Click(QAction* Sender);
  void OpaqueDimensions1Click();
  void Outlinefonts1Click();
  void On3Click(QAction* Sender);
  void On5Click(QAction* Sender);
  void LargeBitmaps1Click();
  void N101Click(QAction* Sender);
  void TransparentImages1Click(QObject* Sender);
  void AlwaysRefresh1Click(QObject* Sender);
  // Whether the five palette panels show their buttons' hints.
  void SetPaletteHints(bool Show);

  // ---- menu states and option commands (main_window_menus.cpp)
  void _FileClick();
  // The Options menu's states: status bar and hints ticks, scroll bars, short menus.
  void _OptionsClick();
  void _EditClick();
  void ApplicationSettings1Click();
  void ScrollSpeed1Click();
  void _HorzScrollBarsClick();
  void _VerticalScrollBarsClick();
  void _SetCopyMetafileDefaultClick();
  void ToggleHints1Click();
  void StayonTop1Click();
  void ShortMenus1Click(QObject* Sender);
  void InsertAfterPaste1Click(QObject* Sender);
  void None1Click(QObject* Sender);
  void SpecialFonts1Click();
  void MainFont1Click();
  void SetSelectionOffset1Click();
  // ---- macro text window, paste special, object editor (main_window_macros.cpp)
  void WriteMacros1Click(QObject* Sender);
  void PasteMacro1Click(QObject* Sender);
  void PasteSpecial1Click(QObject* Sender);
  void ObjectEditor1Click(QObject* Sender);
  // The clipboard's picture (its enhanced metafile, else its bitmap) as a new image object at the
  // caret with the picture's own size; refused at the image-object limit.
  void PasteClipboardPicture(bool Metafile);
  std::string ChoosePictureFile(const std::string& Start);
  void Panel61MouseMove(QObject* Sender);
  // The Transforms window's operation has ended (Apply, or a + or - key): what the engine recorded
  // since it began is one shape step, unless the figures are stored as they were then (a square
  // scaled 1.5 x 0.5 about its centre), when it takes no step and leaves the document's mark as it
  // was.
  void TransformsApplied(QObject* Sender);
  // A digest of the figures as stored, and the document's marks, when the Transforms window's
  // operation began.
  // Begun is set when an operation begins (PushShapeUndo): a later press of a held "+" or "-" key
  // begins none, and joins the entry its run's first press made (StepSerial, the store's serial
  // after it) while that is still the newest.
  struct TTransformStart {
    std::vector<uint8_t> Stored;
    TFigureMarks Marks;
    bool Begun = false;
    uint64_t StepSerial = ~uint64_t(0);
  } TransformStart;
  // Takes back the entry of the Transforms window's operation (a held key's run whose step
  // failed), when it made one.
  void UndoTransform(QObject* Sender);
  // ---- Tools and Help (main_window_help.cpp)
  void Tools1Click();
  void ImageEditor1Click();
  void Flumbric1Click();
  void Contents1Click();
  void ZQVWarewebsite1Click();
  void About2Click();
  int ShellRun(const std::string& FileName, const std::string& Parameters, int ShowCommand, const std::string& Folder);
  // The address Help > ZQVWare web site opens.
  std::string WebSiteAddress() const;

  // ---- pictures, pasted bitmaps and image objects (main_window_pictures.cpp,
  // main_window_image_objects.cpp, main_window_image_commands.cpp, main_window_image_save.cpp)
  int SelectedImage = 0;       // the selected (or last selected) image object
  TDragRect* aDrag = nullptr;  // the resize frame over the selected object; null when none
  // Pictures and pastes whose missing file the user chose to ignore, and files that could not be
  // decoded and were reported: each is asked about or reported once, not at every repaint.
  std::set<std::string> IgnoredMissingFiles, ReportedBadFiles;
  // The picture, paste and image-object files that failed to load since the last report, with the
  // readers' reasons: one message names them all (ReportUnloadedPictures), not one box a file.
  std::vector<std::pair<std::string, std::string>> UnloadedPictures;
  void NoteUnloadedPicture(const std::string& FileName, const std::string& Reason);
  void ReportUnloadedPictures();
  // A document being opened names several files that are gone (pictures, pastes, image objects):
  // one question lists them first; Ignore keeps them all, not drawn, without a question a file.
  void AskAboutMissingFiles(bool WithImageObjects);
  // Missing and undecodable picture and paste files are settled with the user first.
  void RefreshAllImages(QObject* Sender, bool NoHourglass) override;
  void LoadPictureClick(QObject* Sender);
  bool AddPicture(QObject* Sender, const std::string& FileName, const TRect& Rect);
  int LocateMissingPicture(std::string& FileName, int MaxLength);
  static void CompactPictureList(TPictureTable& Table, uint8_t& Count);
  void ClearPictures();
  void RefreshPictures(QObject* Sender, TCanvas* Canvas);
  void GraphicToBitmap(TGraphic& Graphic, TBitmap& Bitmap);
  // A JPEG picture as a bitmap of its decoded pixels (kept smaller as the picture asks), saying so.
  std::unique_ptr<TBitmap> JpegAsBitmap(TJPEGImage& Jpeg);
  void PastePictureClick(QObject* Sender);
  void RefreshPastes(QObject* Sender, TCanvas* Canvas);
  int LocateMissingPaste(std::string& FileName, int MaxLength);
  // Before a repaint: a picture or paste file that is gone goes through Locate once (the entry is
  // dropped, ignored from now on, or found under a new Name); a file that does not decode is
  // noted once for the pass's report.
  enum class TFileSettled { Present, Found, Ignored, Dropped };
  TFileSettled SettlePageFile(std::string& Name, int (TForm1::*Locate)(std::string&, int));
  static void CompactPasteList(TPasteTable& Table, uint8_t& Count);
  void ClearPastes(QObject* Sender);
  void DeleteTempPasteFiles();
  bool TransparentOption() const;
  // The option, except for the blank stand-in of a missing file (its name kept, the file gone),
  // which is always see-through: it is drawn as nothing.
  bool ImageObjectSeeThrough(int Index) override;
  bool PicturesSeeThrough() override { return TransparentOption(); }
  void CreateImageObject(int Index, int Left, int Top, int Width, int Height, bool AutoSize, bool Stretch);
  void ConverttoImageObject1Click(QObject* Sender);
  bool CreateMetafileCanvas(TMetafile& Metafile, std::unique_ptr<TMetafileCanvas>& Canvas, int Width, int Height);
  void SelectImage(int Index);
  bool DeselectImage(QObject* Sender, bool StoreRect) override;
  void DeleteImageFromArray(int Index);
  void RestoreImageObjects(TImageObjectsEntry& Entry) override;
  // The resize frame was let go (or moved by a key): the selected object's new bounds are stored
  // as one step.
  void ImageFrameReleased();
  void ClearImageRecords();
  void ClearAllImages(QObject* Sender);
  void FreeImageObject(QObject* Sender, int Index);
  void RestackImageObjects();
  // The image objects meeting Area drawn onto Canvas, whose origin is Area's corner.
  void DrawImageObjects(TCanvas& Canvas, const TRect& Area);
  // The page rectangle of an object's control.
  TRect ImageObjectRect(int Index) const;
  // The topmost object whose rectangle holds the page point; -1 for none.
  int ImageObjectAt(int X, int Y) const;
  // A left press in text mode on an image object (unless Disable Image Selection is ticked)
  // frames the topmost one there and starts moving it, as a press inside its frame does; true
  // when it did. Every object, whether made in this run or read from a document, is picked here.
  bool FrameImageAtPress(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y);
  bool PageDragDropFiles(const std::vector<std::string>& Files, TPoint At);
  // A shapes file dropped on the page or named on the command line of a page with changes: its
  // figures join the page's (a page without changes takes the file's) as one undo step. False
  // when the file was damaged (told, nothing of it loaded).
  bool AddShapesFile(const std::string& Name);
  // A palette button dropped on the page: its caption becomes an angled-text figure at At.
  bool PageDragDropPanel(QWidget* Panel, TPoint At);
  void SizeHandles2Click(QObject* Sender, bool Dynamic);
  void GreyScale1Click(QObject* Sender, int Position);
  void N902Click(QObject* Sender, int Position);
  void Animate1Click(QObject* Sender);
  void OFF4Click(QObject* Sender);
  void Properties1Click(QObject* Sender);
  void SetSize1Click(QObject* Sender);
  void Images1Click(QObject* Sender);
  void Clipboard1Click(QObject* Sender);
  void DisableImageSelection1Click(QObject* Sender);
  void Delete1Click(QObject* Sender);
  void Copy2Click(QObject* Sender);
  void Cut1Click(QObject* Sender);
  void SaveImage1Click(QObject* Sender);
  void EmbedImage1Click(QObject* Sender);
  void BringtoFront2Click(QObject* Sender);
  void SendtoBack1Click(QObject* Sender);
  // After a restack of the image objects: tags, frame, stacking, modified flag, repaint.
  void ImageObjectsRestacked(QObject* Sender);
  // The control's graphic at its displayed size (the caller owns it), drawn from the picture at
  // its own size; null without a graphic, or when that picture cannot be had (Problem says why).
  // Width x Height, when given, in place of the displayed size.
  std::unique_ptr<TGraphic> ImageObjectPicture(TSizeChangedImage* C, std::string* Problem = nullptr, int Width = 0,
                                               int Height = 0);
  // The picture of image object Index for a door that reads it (a save, an edit, a copy, printing,
  // an export). The pixels an object keeps for the page are a cache, never the picture: the
  // object's own graphic serves when it holds the whole picture (a pasted or edited picture always
  // does) or at least NeedWidth x NeedHeight pixels (0 x 0: the whole picture); otherwise the
  // picture is decoded again from the object's file at its own size. Graphic is null, and Problem
  // says why, when the page's memory budget cannot hold the whole picture beside what the page
  // keeps, or the file no longer holds it: the door then does nothing rather than use fewer pixels
  // (printing alone goes on with fewer: ImageObjectToPrint).
  struct TObjectPicture {
    std::unique_ptr<TGraphic> Owned;
    TGraphic* Graphic = nullptr;
    std::string Problem;
  };
  TObjectPicture ImageObjectAtOwnSize(int Index, int NeedWidth = 0, int NeedHeight = 0);
  // The picture of image object Index for a print that gives it NeedWidth x NeedHeight dots: the
  // object's own graphic when it is the whole picture or reaches those dots; otherwise its file
  // decoded again for about those dots (both sides reaching them, the whole picture when it has
  // fewer) within the budget, or the pixels the object keeps when nothing better fits or the file
  // cannot be read. Null only for no picture: a print leaves out nothing
  // the page shows. Problem, with a graphic, says the print holds fewer pixels than the picture's
  // own or the printer's dots, whichever are fewer, and why.
  TObjectPicture ImageObjectToPrint(int Index, int NeedWidth, int NeedHeight);
  // The picture of image object Index's file read again, at most Most pixels (0: all of them); null,
  // with Problem saying why, when the file cannot be read or no longer holds the picture the object
  // shows.
  std::unique_ptr<TGraphic> ImageObjectFileAgain(int Index, int64_t Most, std::string& Problem);
  // An object drawn larger than its kept pixels serve (resized, given a new size) takes its file's
  // pixels again at the new drawn size, within the page's budget.
  void SharpenImageObject(int Index);
  // A copy of the kept decoding of an image-object file (bitmaps, PNG and JPEG pictures) at the size
  // the page draws it; raises the reader's problem when the file cannot be decoded.
  std::unique_ptr<TGraphic> KeptImageObjectCopy(const std::string& Name);
  // An image object's picture of the file Name: a copy sharing the pixels of the file's kept
  // decoding (decoded once per unchanged file at no more than Wanted pixels, or what the page's
  // objects draw it at when 0, within the page's budget); raises the reader's problem.
  std::unique_ptr<TGraphic> SharedImageObjectPicture(const std::string& Name, int64_t Wanted = 0);
  void ShowImageObjectName(int Index);
  bool EmbedAsPaste(QObject* Sender, TSizeChangedImage* C);
  bool EmbedAsPicture(QObject* Sender, TCanvas& Canvas, const std::string& FileName, const TRect& Rect);
  void Mitchell1Click(QObject* Sender, int Position);
  void SaveImageAs1Click(QObject* Sender);
  // Save As of the selected object; ItemIndex picks the bitmap variant (0..5, others none).
  void gifjpgemfwmf1Click(QObject* Sender, int ItemIndex);
  std::unique_ptr<TGraphic> ConvertGraphic(TGraphic* Graphic, const std::string& Ext);
  // Whether Save As of image object Index to Target (bitmap variant ItemIndex) writes its file's
  // bytes as they are: the object holds its file's picture unchanged and Target is of that format.
  bool KeepsFileBytes(int Index, const std::string& Target, int ItemIndex);
  // Image object Index now shows the file Target written for it: its record names it, its picture
  // is read from it, the page is marked.
  void ImageObjectSavedAs(int Index, const std::string& Target);
  // Before Picture (of the file Name, if any) is written to Target: when Target cannot hold all
  // the picture is or its file held (alpha, partly see-through colours, its transparent colour,
  // 16-bit samples), the user is told what goes and asked; true to write.
  bool MayWriteLess(const TGraphic& Picture, const std::string& Name, const std::string& Target);
  void WirePictureCommands();
  // The picture cases of the general Paste: a clipboard bitmap or metafile becomes a new image
  // object at the caret (or in the middle of the visible page).
  bool PasteImageObject(QObject* Sender, unsigned Format);
  // An empty graphic of the class an image object loaded from FileName holds (".GIF" only where
  // GIF pictures may be written); null for other extensions.
  static std::unique_ptr<TGraphic> NewImageObjectGraphic(const std::string& FileName);

  // ---- custom palette buttons; main_window_custom_palette.cpp (the settings hosts are in
  // window_hosts.cpp)
  std::array<TCustButPanel*, 42> CustButs{};
  TCustButPanel* CustomButton(int N) const;      // "CustBut" + N, N = 1 to 42
  void User1Click(QAction* Sender);              // the Custom Sets items
  void CustBut41MouseUp(TCustButPanel* Button);  // right click on a custom button

protected:
  // The window previews the keys of its controls: they go to the text engine's key handlers.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The window's context menu is the page's pop-up (`PopupMenu1`): asked for from the keyboard
  // (the Menu key) it opens at the caret, whatever the page holds.
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  friend class TCommandTable;
  // WritePageDocument, or with Payload (and without Commit) the payload alone, nothing written.
  void WritePageDocumentOrPayload(QObject* Sender, const std::string& FileName, bool Commit,
                                  std::vector<uint8_t>* Payload);
  // Builds the menus; each concern builds its own, in its own file. The command table then wires
  // every item (WireCommandTable, last).
  void WireCommands();
  void WireCommandTable();        // main_window_menu_handlers.cpp
  void WireToolCommands();        // main_window_tools.cpp
  void WireTextCommands();        // text_host_window.cpp
  void WireDocumentCommands();    // main_window_document.cpp
  void WireFileCommands();        // main_window_files.cpp
  void WireMenuCommands();        // main_window.cpp
  void WireMenuStateCommands();   // main_window_menus.cpp
  void WireHelpCommands();        // main_window_help.cpp (also the theme manager)
  void WireDrawDialogCommands();  // main_window_draw_dialogs.cpp
  // ---- size commands of the Settings menu; main_window_shape_sizes.cpp
  void WireShapeSizeCommands();
  void WireCadOptionCommands();  // main_window_cad_options.cpp
  void WireDimensionOptionCommands();
  void WireDrawingDefaultsCommands();  // main_window_drawing_defaults.cpp
  QMenu* DrawingDefaultsMenu();        // File > Drawing Defaults, made on first use
  void WireCadSettingsCommands();      // main_window_cad_settings.cpp
  void WireContextMenuCommands();      // main_window_context_menu.cpp
  void WireTextEditingCommands();      // main_window_text_commands.cpp
  void WireZoomCommands();             // main_window_zoom.cpp
  void WirePageCopyCommands();         // main_window_page_copy.cpp
  void WireCustomPaletteCommands();    // main_window_custom_palette.cpp
  void WireColorPickerCommands();      // main_window_color_picker.cpp
  void WireShapeCommands();            // main_window_shape_commands.cpp
  void WireExportCommands();           // main_window_export.cpp
  void WirePictureToolCommands();      // main_window_picture_tools.cpp
  void WireMacroCommands();            // main_window_macros.cpp
  void WireRefreshCommands();          // main_window_refresh.cpp
  // The Refresh Image submenu's items, by their keys (F5 text, F6 pictures, F7 pastes, F8 lines,
  // F9 all); pictures and pastes are refreshed one by one with a question each.
  void RefreshImageKey(QObject* Sender, uint16_t Key);
  void RefreshPictureFiles(QObject* Sender, TCanvas& Canvas);
  void RefreshPasteFiles(QObject* Sender, TCanvas& Canvas);
  void DrawPictureEntry(TCanvas& Canvas, int Index);
  void DrawPasteEntry(TCanvas& Canvas, int Index);
  void Select1Click(QObject* Sender);
  // The items with keys whose state their menu's opening sets (Edit's Cut, Copy, Paste and Paste
  // Image at Caret, File's Save) enabled as the page and the clipboard now allow, so that their
  // keys work without the menu being opened first.
  void UpdateKeyedItems();
  static bool IsKeyOfUpdatedItem(const QKeyEvent& Event);
  void CreateCustomButtons();
  // The window as the lower parts see it: made first, handed to each part as it is made.
  std::unique_ptr<TWindowHosts> WindowHosts;
  void SetUpStatusBar();
  bool Shown = false;
};

extern TForm1* Form1;

// ---- globals of the main window's module
extern TColor BackgroundColor;
extern TRect SelectionRect;
extern bool SelectionRectShown;
extern bool DrawingDragActive;
extern bool MouseClickActive;
extern TPoint DragStartPoint;  // corners of the selection rectangle being dragged
extern TPoint DragEndPoint;
extern bool LeftDrawing;  // the last move had the left button down with the drawing tool
extern TPoint SelectorDownCentre;
extern int32_t DebugLevel;
extern int32_t LogErrorCount;

extern std::string PageIniName;  // AppDir + "PageIni.ini"
extern TBitmap* PageBuffer;      // back buffer of the page renderer
extern bool PrinterPresent;
extern std::vector<std::string> ImageExtensions;
extern int ScrollBarSnooze;
extern int SnapAreaSize;
// True when the name part of FileName is "ProgDefs.zqs" or "UserDefs.zqs" (any letter case).
bool IsDefaultsShapesFile(const std::string& FileName);

// Registers the program's cursors under their fixed screen cursor slots (7 move, 15 and 16
// select, 17 both buttons, 18 drag-move, 19 move).
void LoadCustomCursors();
// Runs the module's initialisation once: program folder, page-settings path, back buffer,
// clipboard format ids.
void InitMainWindowModule();
// The query suffix of the maker's web addresses from the installer's file name: setup_ab12.exe
// gives "&a=ab12"; a name without "_" gives nothing.
std::string WebLinkSuffixOf(const std::string& setupFile);
// The font dialog of Change Selected Text Attributes asks this hook instead when it is set (tests
// answer the dialog through it).
extern std::function<bool(TFont&)> TextFontDialogHook;
// The document dialogs (open, save) ask this hook instead when it is set: it gets the dialog's
// title and where it starts (the folder, or for Save As the proposed file) and returns the chosen
// name, empty for Cancel (tests answer through it).
extern std::function<std::string(const std::string& Title, const std::string& Folder)> DocumentDialogHook;
// The picture dialogs (open picture, find a missing picture, save an image object, save the page
// or the selection as a picture) ask this hook instead when it is set: title, folder, the filter
// as "description|pattern" pairs and the 1-based filter index (in and out); it returns the chosen
// name, empty for Cancel (tests answer the dialogs through it).
extern std::function<std::string(const std::string& Title, const std::string& Folder, const std::string& Filter,
                                 int& FilterIndex)>
    PictureDialogHook;
// The printer object of the whole run; without a print queue it prints to PDF files.
QPrinter& Printer();
// What a print reads from the printer: pixels per inch, the paper, the printable area's offsets
// and size, all in printer pixels.
struct TPrinterValues {
  int DpiX = 0, DpiY = 0;
  int PaperWidth = 0, PaperHeight = 0;
  int OffX = 0, OffY = 0;
  int PrintableWidth = 0, PrintableHeight = 0;
};
TPrinterValues ReadPrinterValues(QPrinter& Printer);
// Printing to PDF: the sheet becomes the paper of the page settings (in the printer's
// orientation) and the whole sheet is printable.
void FitPdfToPage(QPrinter& Printer);
// File > Set up Printer asks this hook instead of the print dialog when it is set.
extern std::function<bool(QPrinter&)> PrinterDialogHook;
// Upper-cased extension of FileName is one of ImageExtensions.
bool IsImageFileName(const std::string& FileName);
