// The page set-up dialog: page style (paper and orientation), margins and the page's unit. It
// turns them into the page size and margin lines in screen pixels and applies them to the page,
// the CAD engine and the ruler. It lives for the whole run and is shown modeless; its changes
// take effect when it closes after OK.
//
// Contract
// - The dialog owns the page style, the margins and the unit box; it sets the page size and the
//   margin lines (`PageWidth`, `PageHeight`, `lMargin` ...) and the CAD engine's page (`Figures`).
// - The page's text is the text engine's (TTextPage): a margin change moves its cells and the
//   caret. Everything else of the main window goes through TPageSetupHost.
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/cad_types.h"
#include "platform/change_scope.h"
#include "ui_page_setup_dialog.h"

class TParaPanel;
class TRealFig;
class TTextPage;

class TPageSetupHost {
public:
  virtual ~TPageSetupHost() = default;
  // The page's text, whose cells and caret follow the margins.
  virtual TTextPage& SetupTextPage() = 0;
  // The page settings file that keeps the margin defaults and the dialog's placement.
  virtual std::string PageSettingsFile() = 0;
  // An applied set-up changes the document's file.
  virtual void PageSetupApplied() = 0;
  // A new blank page image of Width x Height pixels, and its width as made.
  virtual void CreatePageImage(int Width, int Height) = 0;
  virtual int PageImageWidth() = 0;
  // The ruler of the paragraph margins above the page.
  virtual TParaPanel& Ruler() = 0;
  // The page composed again from what the text, the pictures and the CAD engine hold now, with the
  // dialog still open (a unit switch moves and resizes every figure at once).
  virtual void RedrawPage(QObject* Sender) = 0;
  // The dialog closed: the printer check, the page composed again with its image objects on
  // top, and the page given back to the user.
  virtual void PageSetupClosed(QObject* Sender) = 0;
};

class TPageSetupDialog : public QDialog, public Ui::TPageSetupDialog {
  Q_OBJECT
public:
  explicit TPageSetupDialog(TPageSetupHost& Host, QWidget* parent = nullptr);

  // The selected style (0 .. 7), -1 when none is selected.
  int PageStyle() const;
  // Styles above 7 select 7; below 0 select none.
  void SetPageStyle(int style);
  // The page size in pixels of the selected style; 500 x 500 with none.
  int GetPageWidth() const;
  int GetPageHeight() const;
  int LeftMarginPx() const;
  int TopMarginPx() const;
  int RightEdgePx() const;
  int BottomEdgePx() const;
  // Reads the "Margin_Defaults" section of the page settings file and sets the margin globals.
  void LoadPageDefaults();
  // Sets the margin lines (the margin globals) from the four edits: the margins the page now has.
  void SetMarginLines();
  // The page's set-up as a document saves it: the paper style and the four margins the page was
  // last set up with, the margins in the given unit. While the dialog is open its edits, its unit
  // box and its styles hold what the user has not applied yet (a save then writes the page as it
  // is, and a Cancel after it comes back to the page as saved).
  struct TSavedSetup {
    float Left = 0, Top = 0, Bottom = 0, Right = 0;
    uint8_t Style = 0;
  };
  TSavedSetup SetupToSave(bool Metric);
  // A page replaced the one shown (start-up, New, a document read, a recovered copy): its set-up is
  // in the fields (put there with the signals blocked). The page is set up from them, and they
  // become what the open dialog shows and what its Cancel gives back; nothing the user changed
  // for the page before is kept. Every replacement of the page goes through here.
  void PageReplaced(int CellIndex);
  // The page was emptied in place (File > Close): it keeps the set-up last applied to it and the
  // engine's unit. The fields take that set-up (what the user had not applied is dropped), and the
  // page is then taken as a replaced one.
  void PageEmptied(int CellIndex);
  // Applies the page set-up to the page image, the CAD engine, the ruler and the caret; with
  // ChangeMarginsToo the margins are taken from the edits first and the text moves with them.
  void SetUpPage(QObject* Sender, bool ChangeMarginsToo, int CellIndex);
  // Recomputes the margin lines from the edits and moves the laid-out text by the change of the
  // left and top margins (the text keeps its shape; nothing is wrapped again).
  void ChangeMargins();
  // The paper's top edge in the engine's world (its height) for a page style, in centimetres or in
  // inches; and the move of every figure (and of every copy the shape undo holds) that keeps its
  // numbers' distance from the paper's top edge when the engine's paper or unit changes from
  // OldStyle in OldMetric to NewStyle in NewMetric. Every move of the figures by a paper or a
  // unit goes through here. With KeepNewWork (the unit given back by Cancel) only the figures as
  // the engine's last switch away from the unit shown left them go back to their places then;
  // a figure drawn or changed since, in the unit being given back, keeps its place and size on the
  // paper (its numbers are converted to the unit it goes to).
  static double PaperTopInWorld(int Style, bool Metric);
  bool KeepFiguresOnThePage(int OldStyle, bool OldMetric, int NewStyle, bool NewMetric, bool KeepNewWork = false);
  // Turns the four margin values into the other unit and names the unit in the group caption.
  void SwitchMarginUnits(bool Metric);

  // The dialog's handlers.
  void OKBtnClick();
  void CancelBtnClick();
  void DefaultMetric1Click();
  void SetDefaults1Click();
  // Closing (OK, Cancel, Escape or the close box): applies the set-up when OK asked for it, then
  // repaints the page and gives the page back to the user.
  void FormClose();
  // Escape and the close box are Cancel.
  void reject() override;

  QButtonGroup* PageStyles = nullptr;
  bool ApplyOnClose = false;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  double UnitFactor() const;
  // The fields as they stand become what Cancel gives back; the dialog's changes are forgotten.
  void TakeFieldsAsShown();
  // Switches the CAD engine and the template to the unit of the box; GivingBack: the unit of the
  // showing given back by Cancel, which keeps what was drawn meanwhile where it was drawn. False
  // when the figures' bounds refused the switch: nothing changed.
  bool ApplyUnitToEngine(bool GivingBack = false);
  // The page has figures whose place a unit switch changes: on the page, or in the shape undo.
  bool PageHoldsFigures() const;
  // OK would change the page: its paper, its unit or a margin differs from the page's own.
  bool ChangesThePage();
  // The page is back in the unit it had at the show: when the unit switches were all that marked
  // it since, its mark is what it was then.
  void TakeBackUnitMarks();
  // The values as they were when the dialog was last shown; the style of its last activation.
  double SavedTop = 0, SavedLeft = 0, SavedBottom = 0, SavedRight = 0;
  bool SavedMetric = false;
  int SavedPageStyle = 1;
  // Where the document's mark stood before the first switch of the unit since the dialog showed,
  // the marking changes noted after the last, and whether the switches were all that marked it
  // between: a Cancel that puts the unit back then puts the mark's state back, as the page is as
  // it was.
  bool UnitSwitched = false, UnitMarksOnly = false;
  TDocumentMark::TPoint UnitMarksFrom;
  uint64_t UnitNotedTo = 0;
  bool Closing = false;
  // The paper style the page was last set up with, and the margins of its margin lines as the edits
  // held them then, in the unit they were in.
  int AppliedStyle = 1;
  double AppliedMargins[4] = {0.5, 0.5, 0.5, 0.5};  // left, top, bottom, right
  bool AppliedMetric = false;
  // The figures' nodes at each paper and unit the moves have taken them to, while nothing else
  // changed them since (their nodes as the last move left them, at At): a move back to one of
  // these gives them back as they were, bit for bit, where moving by the difference of the tops
  // would round. The nodes up to the last one in use, by paper and unit.
  // Born: the move that began the record (the figure as drawn or last changed then).
  struct TKeptFigure {
    int At = -1;
    uint64_t Born = 0;
    std::vector<std::pair<int, std::vector<TRealXYZ>>> Places;
  };
  std::unordered_map<const TRealFig*, TKeptFigure> KeptFigures;
  // The moves made so far, and the one that last took the engine away from the unit shown.
  uint64_t Moves = 0, UnitLeftAt = 0;
  // The most nodes the record holds for a page (24 bytes each, per paper and unit visited).
  static constexpr int64_t KeptNodesLimit = 200000;
  TPageSetupHost& Host;
};

// A margin, the page style or the unit was changed while the dialog was shown.
extern bool PageSetupChanged;
// While set, a click on "Default to Metric" does nothing (until the dialog is activated again).
extern bool MetricClickLocked;

extern TPageSetupDialog* PageSetupDialog;
// 2.54 when the page unit is metric, else 1.0: margin values divided by it are inches.
double PageUnitFactor();
// Names and paper sizes in millimetres (width, height) of the eight page styles.
struct TPageStyleRec {
  const char* Name;
  int WidthMm;
  int HeightMm;
};
extern const TPageStyleRec PageStyleTable[8];
