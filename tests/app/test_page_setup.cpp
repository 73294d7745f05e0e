// The page set-up dialog on a real main window: page sizes, the defaults file, the unit switch
// with its warning, OK, Cancel and the close box, Set as Default, and margins that move the text.
#include <gtest/gtest.h>

#include <QTest>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStyleHints>
#include <QTimer>
#include <QPushButton>
#include <deque>
#include <functional>
#include <memory>

#include "app/main_window_fixture.h"
#include "app/saved_document.h"
#include "app/written_documents.h"
#include "cad/engine.h"
#include "cad/figure.h"
#include "cad/mapping.h"
#include "cad/node_layout.h"
#include "dialogs/dimension_settings_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "dialogs/transforms_window.h"
#include "helpers/page_surface.h"
#include "platform/app_dir.h"
#include "platform/streams.h"
#include "platform/zqv_ini_file.h"
#include "text/page_geometry.h"
#include "text/text_keystrokes.h"

namespace {
// A click on "Default to Metric" and the answers it is given when it asks: the warning, then "Show
// this message again?" (mrYes, mrNo, or EscapeAnswer for Escape or the close box).
struct TUnitAnswer {
  int Warning = mrYes, ShowAgain = mrYes;
};
std::string AnswerName(int a) { return a == mrYes ? "Yes" : a == mrNo ? "No" : "Escape"; }

// Clicks on the unit box in one showing, with the answers to the questions they bring in the order
// asked; Reactivated: the dialog is activated again after each click (as the closing of a real
// message box activates it), which lets the box ask again.
struct TUnitClicks {
  int Clicks = 0;
  std::vector<TUnitAnswer> Answers;
  bool Reactivated = false;
  std::string Name() const {
    std::string n = std::to_string(Clicks) + (Clicks == 1 ? " click" : " clicks") + (Reactivated ? ", activated between" : "");
    for (const TUnitAnswer& a : Answers) n += ", " + AnswerName(a.Warning) + "/" + AnswerName(a.ShowAgain);
    return n;
  }
};

// The rule, on a page that holds figures with the warning on: a click while the box is locked does
// nothing; otherwise it asks (until "Show this message again?" is answered No) and locks the box
// until the next activation, and the page's unit switches unless the warning is answered No or
// Escape. Gives the unit switches that stand at the end (an odd count switches the page).
struct TUnitModel {
  int Switches = 0, Asked = 0;
};
TUnitModel UnitModelOf(const TUnitClicks& s) {
  TUnitModel m;
  bool locked = false, off = false;
  for (int i = 0; i < s.Clicks; ++i) {
    if (locked) continue;
    if (off) {
      ++m.Switches;
    } else {
      const TUnitAnswer& a = s.Answers[size_t(m.Asked++)];
      off = a.ShowAgain == mrNo;
      locked = !s.Reactivated;
      if (a.Warning == mrYes) ++m.Switches;
    }
  }
  return m;
}

// Every sequence of one to three clicks: the first question takes each pair of answers, the later
// ones each answer of the warning and of the second question at least once; both with and without
// an activation between the clicks.
std::vector<TUnitClicks> UnitClickSequences() {
  std::vector<TUnitAnswer> all, later = {{mrYes, EscapeAnswer}, {EscapeAnswer, mrYes}, {mrNo, mrNo}};
  for (int w : {mrYes, mrNo, EscapeAnswer})
    for (int a : {mrYes, mrNo, EscapeAnswer}) all.push_back({w, a});
  std::vector<TUnitClicks> out;
  std::function<void(TUnitClicks)> grow = [&](TUnitClicks s) {
    if (s.Clicks > 0 && (s.Reactivated || s.Clicks > 1)) out.push_back(s);
    if (s.Clicks == 3) return;
    const TUnitModel m = UnitModelOf(s);
    ++s.Clicks;
    // Whether the next click asks: the model with one more click that would answer.
    TUnitClicks probe = s;
    probe.Answers.push_back({});
    if (UnitModelOf(probe).Asked == m.Asked) return grow(s);
    for (const TUnitAnswer& a : s.Answers.empty() ? all : later) {
      TUnitClicks next = s;
      next.Answers.push_back(a);
      grow(next);
    }
  };
  grow({0, {}, false});
  grow({0, {}, true});
  return out;
}

// The program's messages shown as real message boxes while it lives, each answered in turn by a
// click at the named button's place as it opens; the texts the boxes showed.
struct TRealBoxes {
  TQtMessageService Service;
  TMessageService* Previous = SetMessageService(&Service);
  std::shared_ptr<std::deque<QString>> Buttons = std::make_shared<std::deque<QString>>();
  std::shared_ptr<QStringList> Texts = std::make_shared<QStringList>();
  ~TRealBoxes() {
    Buttons->clear();
    SetMessageService(Previous);
  }
  void Answer(std::initializer_list<const char*> buttons) {
    const bool idle = Buttons->empty();
    for (const char* b : buttons) Buttons->push_back(b);
    if (idle) ClickWhenShown(Buttons, Texts);
  }
  static void ClickWhenShown(std::shared_ptr<std::deque<QString>> buttons, std::shared_ptr<QStringList> texts) {
    QTimer::singleShot(10, [=] {
      if (buttons->empty()) return;
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box && box->isVisible()) {
        for (QAbstractButton* b : box->buttons())
          if (b->text() == buttons->front()) {
            texts->append(box->text());
            buttons->pop_front();
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
            break;
          }
      }
      ClickWhenShown(buttons, texts);
    });
  }
};

struct PageSetup : MainWindowFixture {
  TForm1* form = nullptr;
  void Start(const std::string& ini = "[Margin_Defaults]\r\nMetric=0\r\n") {
    WriteFileAtomically(AppDir() + "PageIni.ini", ini.data(), ini.size());
    form = CreateStartupWindows();
    rec->Clear();
  }
  // Shows the dialog as File > Page Settings does and waits until it is the active window.
  void Open() {
    form->PageSettings1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
  }
  TPageSetupDialog& D() { return *PageSetupDialog; }
  // A click at the button's place, as the user clicks it (a box or a round button on its mark).
  static void Click(QAbstractButton* b) {
    const bool mark = b->isCheckable() && !qobject_cast<QPushButton*>(b);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, mark ? QPoint(6, b->height() / 2) : b->rect().center());
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    OpenMenusOf(a);
    a->trigger();
  }
  // The bounds of the figures' ink (near-black pixels) on the composed page.
  TRect Ink() {
    form->RefreshAllImages(nullptr, true);
    const QImage page = form->MainImage->Bitmap().Image().convertToFormat(QImage::Format_RGB32);
    TRect r(page.width(), page.height(), -1, -1);
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb p = page.pixel(x, y);
        if (qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60)
          r = TRect(std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1));
      }
    return r;
  }
  // The dialog activated again, as the closing of a message box over it activates it on the screen.
  void Reactivate() {
    QWidget box;
    box.setWindowFlag(Qt::Dialog);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.hide();
    D().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(PageSetupDialog));
  }
  // Names the document File > Open, Save and Save As take next.
  static void UseDocument(const std::string& name) {
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
  }
  // The page saved under name, replacing the file there.
  void SaveAs(const std::string& name) {
    QFile::remove(QString::fromStdString(name));
    UseDocument(name);
    Trigger("_SaveAs");
  }
  // Every node of every figure, in the world's numbers.
  static std::vector<TRealXYZ> Nodes() {
    std::vector<TRealXYZ> nodes;
    for (int i = 0; i < Figures->Count(); ++i) {
      const TRealFig& f = *Figures->GetFigure(i);
      for (int n = 0; n <= LastPointIndex(f); ++n)
        if (NodeInUse(f, n)) nodes.push_back(f.Point(n));
    }
    return nodes;
  }
  // The warning does not come on in the next run because an earlier one turned it off.
  static void WarningOn() {
    TZQVIniFile ini(ProgramFile("Main.Ini"));
    ini.WriteBool("Form_Position", "Metric_Default_Shown", false);
    ini.UpdateFile();
  }
  // The figures as the page would write them.
  static std::vector<uint8_t> Shapes() {
    TMemoryStream m;
    Figures->SaveToStream(m);
    return m.Data;
  }
  // How many of the recorded messages end with "Nothing was changed."; the record is cleared.
  int Refusals() {
    int n = 0;
    for (const std::string& t : rec->Texts()) n += t.find("Nothing was changed.") != std::string::npos;
    rec->Clear();
    return n;
  }
  // The Transforms window on every figure of the page (a rubber band around them, wherever they
  // are), its page chosen and its boxes set by Set, and Apply clicked (the operation it asks for
  // run from the event loop).
  void Transform(int Page, const std::function<void(TTransformShapes1&)>& Set) {
    SelectionRect = TRect(-4000000, -4000000, 4000000, 4000000);
    SelectionRectShown = true;
    Figures->SelectInRect(SelectionRect);
    ASSERT_EQ(int(Figures->Selection.size()), Figures->Count());
    Trigger("Transforms1");
    TTransformShapes1* t = TransformShapes1;
    ASSERT_NE(t, nullptr);
    t->PageControl1->setCurrentIndex(Page);
    Set(*t);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(t->Apply1, Qt::LeftButton);
    for (int i = 0; i < 500 && t->ApplyAsked(); ++i) QTest::qWait(10);
    ASSERT_FALSE(t->ApplyAsked());
    t->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the next opens anew
  }
  // A line drawn low on the page (y = 1050 of the A4 portrait page) and taken, through the
  // Transforms window, to Reach world units short of Bound below the page: by Scale (vertical
  // factors of at most 10, the window's largest, about the reference point) or by a 1 x 501
  // rectangular array at the spacing that puts its last copy there.
  void LineNearTheBound(bool ByArray, double Bound, double Reach) {
    DrawFigureOnPage(form, fkLine, 100, 1050, 300, 1050);
    ASSERT_EQ(Figures->Count(), 1);
    const double target = -(Bound - Reach);
    const auto y = [] { return Figures->GetFigure(0)->Point(0).y; };
    if (ByArray) {
      const double spacing = (y() - target) / 500;
      Transform(4, [&](TTransformShapes1& t) {
        t.Bounds->setChecked(false);
        t.HorzIter->SetValue(1);
        t.VertIter->SetValue(501);
        t.HorzSpace->SetValue(0);
        t.VertSpace->SetValue(spacing);
      });
      ASSERT_EQ(Figures->Count(), 501);
    } else {
      const double centre = Figures->ReferenceWorldPosition().y;
      for (int k = 0; k < 8 && std::abs(y() - target) > 0.1; ++k)
        Transform(0, [&](TTransformShapes1& t) {
          t.AddToShapes2->setChecked(false);
          t.Horz1->SetValue(1);
          t.Vert1->SetValue(std::min(10.0, (target - centre) / (y() - centre)));
        });
    }
    double lowest = 0;
    for (const TRealXYZ& p : Nodes()) lowest = std::min(lowest, p.y);
    ASSERT_NEAR(lowest, target, 0.5);
    ASSERT_EQ(Figures->BreachOnPage(), TFigureBreach::None);
  }
  // A document made through the window and saved: centimetres, A4 landscape, a left margin of
  // 2 cm and a rectangle. The page stays that document, saved.
  std::string MakeLandscapeMetricDocument() {
    Open();
    Click(D().DefaultMetric1);  // an unchanged page: no warning
    Click(D().PageStyles->button(0));
    D().Left1->SetValue(2.0);
    Click(D().OKBtn);
    DrawRectangleOnPage(form, 100, 300, 200, 350);
    const std::string name = AppDir() + "landscape.zqv";
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    Trigger("_SaveAs");
    return name;
  }
};
}  // namespace

TEST_F(PageSetup, PageSizesOfTheStylesAndTheDefaultsFile) {
  Start();
  // Style, width and height at 96 pixels per inch; no style gives 500 x 500.
  const struct {
    int style, w, h;
  } sizes[] = {{1, 794, 1123}, {0, 1123, 794}, {5, 945, 1334}, {7, 665, 945}, {-1, 500, 500}};
  for (const auto& s : sizes) {
    D().SetPageStyle(s.style);
    EXPECT_EQ(D().GetPageWidth(), s.w) << s.style;
    EXPECT_EQ(D().GetPageHeight(), s.h) << s.style;
  }
  FreeStartupWindows();
  // Defaults of 0.5 inch; styles beyond the table; margin texts that do not parse are skipped.
  const struct {
    const char* ini;
    int style, w;
    int left, top;
  } files[] = {
      {"[Margin_Defaults]\r\nMetric=0\r\n", 1, 794, 48, 48},
      {"[Margin_Defaults]\r\nMetric=0\r\nPage_Style=12\r\nLeft_Margin=1\r\n", 7, 665, 96, 48},
      {"[Margin_Defaults]\r\nMetric=0\r\nPage_Style=-3\r\nLeft_Margin=0,75\r\nTop_Margin=x\r\n", -1, 500, 48, 48},
      {"[Margin_Defaults]\r\nMetric=1\r\nTop_Margin=2.54\r\n", 1, 794, 48, 96},
  };
  for (const auto& f : files) {
    Start(f.ini);
    EXPECT_EQ(D().PageStyle(), f.style) << f.ini;
    EXPECT_EQ(PageWidth, f.w) << f.ini;
    EXPECT_EQ(form->MainImage->width(), f.w) << f.ini;
    EXPECT_EQ(lMargin, f.left) << f.ini;
    EXPECT_EQ(tMargin, f.top) << f.ini;
    EXPECT_EQ(rMargin, f.w - 48) << f.ini;
    EXPECT_EQ(Figures->Metric, D().DefaultMetric1->isChecked()) << f.ini;
    FreeStartupWindows();
  }
}

TEST_F(PageSetup, UnitSwitchOnAnUnchangedPageConvertsTheMarginsAndOkKeepsThePixels) {
  Start("[Margin_Defaults]\r\nMetric=0\r\nRight_Margin=5\r\n");
  Open();
  D().Top1->SetValue(0.1);
  D().DefaultMetric1->click();
  EXPECT_TRUE(rec->Texts().empty());  // no warning for an unchanged page
  EXPECT_EQ(D().GroupBox1->title().toStdString(), "Margins Metric");
  EXPECT_DOUBLE_EQ(D().Left1->Value(), 1.27);
  EXPECT_DOUBLE_EQ(D().Right1->Value(), 10.0);  // 12.7 held at the range's maximum
  EXPECT_DOUBLE_EQ(D().Top1->Value(), 0.25);
  EXPECT_TRUE(Figures->Metric);
  D().OKBtn->click();
  EXPECT_FALSE(D().isVisible());
  EXPECT_EQ(lMargin, 48);
  EXPECT_EQ(rMargin, 794 - 378);
  // And back: 0.1 cm of top margin becomes the inch range's minimum, 0.1, not 0.04.
  Open();
  D().Top1->SetValue(0.1);
  form->Modified = false;
  D().DefaultMetric1->click();
  EXPECT_DOUBLE_EQ(D().Top1->Value(), 0.1);
  EXPECT_EQ(D().GroupBox1->title().toStdString(), "Margins Imperial/US");
  EXPECT_FALSE(Figures->Metric);
  D().OKBtn->click();
}

TEST_F(PageSetup, UnitWarningOnChangedWorkAndItsAnswers) {
  Start();
  form->show();
  DrawRectangleOnPage(form, 100, 300, 200, 350);  // the warning protects the figures
  rec->Clear();
  Open();
  // No: the box goes back, nothing else changes, and the box is locked until the next activation.
  rec->Answer(mrNo);   // the warning
  rec->Answer(mrYes);  // show it again
  D().DefaultMetric1->click();
  ASSERT_EQ(rec->Texts().size(), 2u);
  EXPECT_EQ(rec->Texts()[0].substr(0, 52), "The default metric setting should only be applied to");
  EXPECT_EQ(rec->Calls[0].HelpCtx, 70);
  EXPECT_EQ(rec->Texts()[1], "Show this message again?");
  EXPECT_FALSE(D().DefaultMetric1->isChecked());
  EXPECT_FALSE(Figures->Metric);
  D().DefaultMetric1->click();
  EXPECT_FALSE(D().DefaultMetric1->isChecked());  // locked: nothing changes, the box neither
  EXPECT_FALSE(Figures->Metric);
  EXPECT_DOUBLE_EQ(D().Left1->Value(), 0.5);
  D().CancelBtn->click();
  EXPECT_FALSE(D().DefaultMetric1->isChecked());
  // Yes, and "don't show again": the unit switches and the warning is not asked again.
  rec->Clear();
  Open();
  rec->Answer(mrYes);
  rec->Answer(mrNo);
  D().DefaultMetric1->click();
  EXPECT_TRUE(Figures->Metric);
  EXPECT_DOUBLE_EQ(D().Left1->Value(), 1.27);
  EXPECT_TRUE(TZQVIniFile(ProgramFile("Main.Ini")).ReadBool("Form_Position", "Metric_Default_Shown", false));
  // Cancel gives back exactly the values, box and style of the moment the dialog was shown, and
  // the engine's unit.
  D().PageStyles->button(0)->click();
  D().CancelBtn->click();
  EXPECT_FALSE(D().DefaultMetric1->isChecked());
  EXPECT_FALSE(Figures->Metric);
  EXPECT_DOUBLE_EQ(D().Left1->Value(), 0.5);
  EXPECT_EQ(D().PageStyle(), 1);
  EXPECT_EQ(form->MainImage->width(), 794);
  rec->Clear();
  Open();
  D().DefaultMetric1->click();
  EXPECT_TRUE(rec->Texts().empty());
  D().CancelBtn->click();
}

// A paper picked and left unapplied while the dialog was left and activated again (a message box
// over it, a click on the main window) is dropped by Cancel: the next showing shows the page's own
// paper, and its OK of a margin change keeps that paper.
TEST_F(PageSetup, CancelAfterTheDialogWasActivatedAgainKeepsThePagesPaper) {
  Start();
  const int width = form->MainImage->width();
  Open();
  const int shown = D().PageStyle();
  const int picked = shown == 2 ? 3 : 2;
  Click(D().PageStyles->button(picked));
  Reactivate();
  Click(D().CancelBtn);
  EXPECT_EQ(D().PageStyle(), shown);
  EXPECT_EQ(form->MainImage->width(), width);
  Open();
  EXPECT_EQ(D().PageStyle(), shown);
  D().Top1->SetValue(D().Top1->Value() + 0.25);
  Click(D().OKBtn);
  EXPECT_EQ(D().PageStyle(), shown);
  EXPECT_EQ(form->MainImage->width(), width);
}

TEST_F(PageSetup, OkWithoutChangesKeepsThePageImageAndTheCloseBoxAndEscapeAreCancel) {
  Start();
  Open();
  D().OKBtn->click();
  EXPECT_EQ(form->MainImage->width(), 794);
  EXPECT_TRUE(form->MainImage->isEnabled());
  // The close box and Escape: nothing applied, and the fields are put back as Cancel puts them.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    Open();
    D().Left1->SetValue(1.0);
    Click(D().PageStyles->button(0));
    if (escape)
      QTest::keyClick(&D(), Qt::Key_Escape);
    else
      D().close();
    EXPECT_FALSE(D().isVisible());
    EXPECT_EQ(lMargin, 48);
    EXPECT_EQ(form->MainImage->width(), 794);
    EXPECT_TRUE(form->MainImage->isEnabled());
    EXPECT_DOUBLE_EQ(D().Left1->Value(), 0.5);
    EXPECT_EQ(D().PageStyle(), 1);
  }
}

TEST_F(PageSetup, MarginsWiderThanThePageStillCloseTheDialog) {
  Start();
  Open();
  D().PageStyles->button(3)->click();  // A5 Portrait, 559 pixels wide
  D().Left1->SetValue(6.0);
  D().OKBtn->click();
  EXPECT_TRUE(rec->Texts().empty());
  EXPECT_EQ(form->MainImage->width(), 559);
  EXPECT_EQ(lMargin, 576);
  EXPECT_FALSE(D().ApplyOnClose);
  EXPECT_FALSE(PageSetupChanged);
  EXPECT_TRUE(form->MainImage->isEnabled());
  EXPECT_FALSE(form->PageDisabled);
}

TEST_F(PageSetup, MarginChangeMovesEveryCellOfAFullPage) {
  Start();
  for (int i = 1; i <= MaxCharacters; ++i) {
    form->CharCodes[size_t(i)] = 'a';
    form->CharPositions[size_t(i)] = TPoint(48 + i % 50, 48 + i / 50);
  }
  Open();
  D().Left1->SetValue(1.0);
  D().OKBtn->click();
  for (int i : {1, 4092, 4093, 4095}) EXPECT_EQ(form->CharPositions[size_t(i)].X, 96 + i % 50) << i;
  EXPECT_EQ(form->CurrentI, 1);
}

TEST_F(PageSetup, SetAsDefaultWritesTheDefaultsSection) {
  Start();
  Open();
  D().Left1->SetValue(0.75);
  D().PageStyles->button(2)->click();
  D().SetDefaults1->click();
  D().CancelBtn->click();
  TZQVIniFile ini(PageIniName);
  EXPECT_EQ(ini.ReadString("Margin_Defaults", "Left_Margin", ""), "0.750");
  EXPECT_EQ(ini.ReadString("Margin_Defaults", "Top_Margin", ""), "0.500");
  EXPECT_EQ(ini.ReadInteger("Margin_Defaults", "Page_Style", -9), 2);
  EXPECT_FALSE(ini.ReadBool("Margin_Defaults", "Metric", true));
  EXPECT_EQ(form->MainImage->width(), 794);  // the page itself is not changed
}

// A figure keeps its place on the page when the page size or orientation changes, as the text
// and the pictures do; changing back leaves it where it was.
TEST_F(PageSetup, FiguresKeepTheirPlaceWhenThePageSizeOrOrientationChanges) {
  Start();
  ASSERT_NE(Figures, nullptr);
  const TRect box(96, 192, 192, 240);
  {
    const TMappingRec map = Figures->GetMapping();
    auto f = std::make_unique<TRealFig>(Figures);
    f->Kind = 5;
    f->PenColor = clBlack;
    f->BrushColor = clBlack;
    f->BrushStyle = 0;
    f->SetNodePoint(0, {double(ScreenToWorldX(map, box.Left)), double(ScreenToWorldY(map, box.Top)), 0});
    f->SetNodePoint(2, {double(ScreenToWorldX(map, box.Right)), double(ScreenToWorldY(map, box.Bottom)), 0});
    f->NodeCountUsed = 3;
    UpdateFigurePoints(*f);
    ArrangePage([&] { Figures->AddFigure(f.get()); });
  }
  const auto ink = [&] { return Ink(); };
  const TRect before = ink();
  ASSERT_NEAR(before.Left, box.Left, 1);
  ASSERT_NEAR(before.Top, box.Top, 1);
  // A5 portrait, A4 landscape, B4 portrait, then back to A4 portrait.
  for (int style : {3, 0, 5, 1}) {
    Open();
    D().PageStyles->button(style)->click();
    D().OKBtn->click();
    ASSERT_EQ(D().PageStyle(), style);
    EXPECT_EQ(ink(), before) << style;
  }
}

// The ruler's marker (the margin Wrap to X wraps at) follows the page: after each page-size change
// through the dialog it stands at the new page's right margin line, narrower or wider.
TEST_F(PageSetup, TheRulerMarkerFollowsThePageToItsRightMargin) {
  Start();
  form->show();
  for (int style : {3, 0, 1}) {  // A5 portrait, A4 landscape, A4 portrait
    SCOPED_TRACE(style);
    Open();
    D().PageStyles->button(style)->click();
    D().OKBtn->click();
    EXPECT_EQ(form->MainImage->width() - 48, rMargin);
    EXPECT_EQ(form->ParaPanel1->GetMarkerPos(), rMargin);
  }
}

// The page replaced under the open dialog (File > Open, File > New, a recovered page): the dialog
// shows the new page, with no question in the middle of the replacement; Cancel then gives the
// page back as the replacement left it (its unit, its figures where they were, its mark), and OK
// applies only what was changed after it.
TEST_F(PageSetup, TheOpenDialogFollowsThePageReplacedUnderIt) {
  Start();
  form->show();
  const std::string doc = MakeLandscapeMetricDocument();
  const auto saved = DocumentInFile(doc);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->PageStyle, 0);
  ASSERT_TRUE(Figures->Metric);
  std::string recovered;  // a recovery copy of the document, made afresh for each case
  const std::string folder = AppDir() + "now";
  const auto useDocument = [&] { DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; }; };
  const struct {
    const char* name;
    bool toDocument;  // the door puts the document up (else a new page from the defaults)
    std::function<void()> replace;
    bool marked;
  } doors[] = {
      {"File > Open", true,
       [&] {
         useDocument();
         Trigger("_Open");
       },
       false},
      {"a recovered page", true, [&] { ASSERT_TRUE(form->OpenRecoveredPage(recovered)); }, true},
      {"File > New", false, [&] { Trigger("New1"); }, false},
  };
  for (const auto& door : doors)
    for (const bool changedBefore : {false, true})
      for (const bool ok : {false, true}) {
        SCOPED_TRACE(std::string(door.name) + (changedBefore ? ", changes made before" : "") + (ok ? ", OK" : ", Cancel"));
        // The page before: the other one (a new page in inches, portrait; or the document).
        rec->DefaultAnswer = mrNo;
        useDocument();
        Trigger("_Open");
        if (door.toDocument) {
          recovered = form->WriteRecoveryCopy(AppDir() + "Recovered", true, false);
          ASSERT_FALSE(recovered.empty());
          Trigger("New1");
        }
        ASSERT_EQ(Figures->Metric, !door.toDocument);
        Open();
        if (changedBefore) {
          rec->Answer(mrYes);  // the warning, where the page before holds the figure
          rec->Answer(mrYes);
          Click(D().DefaultMetric1);  // switches the page before's unit (and marks it)
          Click(D().PageStyles->button(2));
          D().Top1->SetValue(1.0);
        }
        rec->Clear();
        door.replace();
        // Nothing asked but the save question of the page before when it was changed.
        EXPECT_EQ(rec->Texts().size(), changedBefore ? 1u : 0u);
        for (const std::string& t : rec->Texts()) EXPECT_EQ(t.find("metric"), std::string::npos) << t;
        ASSERT_TRUE(D().isVisible());
        // The dialog shows the new page.
        const bool metric = door.toDocument;
        EXPECT_EQ(D().DefaultMetric1->isChecked(), metric);
        EXPECT_EQ(D().PageStyle(), metric ? 0 : 1);
        EXPECT_DOUBLE_EQ(D().Left1->Value(), metric ? 2.0 : 0.5);
        EXPECT_DOUBLE_EQ(D().Top1->Value(), metric ? 1.27 : 0.5);
        EXPECT_EQ(Figures->Metric, metric);
        EXPECT_EQ(bool(form->Modified), door.marked);
        const auto put = DocumentOfPage(*form, folder);
        if (door.toDocument) { EXPECT_EQ(DocumentDifference(saved.get(), put.get()), "") << "as saved"; }
        Click(ok ? D().OKBtn : D().CancelBtn);
        EXPECT_FALSE(D().isVisible());
        // The page is as the door put it: unit, paper, margins, figures, mark.
        EXPECT_EQ(DocumentDifference(put.get(), DocumentOfPage(*form, folder).get()), "");
        EXPECT_EQ(Figures->Metric, metric);
        EXPECT_EQ(form->MainImage->width(), metric ? 1123 : 794);
        EXPECT_EQ(lMargin, metric ? 76 : 48);
        EXPECT_EQ(bool(form->Modified), door.marked);
        // The next OK with one change applies that change alone.
        Open();
        D().Top1->SetValue(D().Top1->Value() * 2);
        Click(D().OKBtn);
        EXPECT_EQ(Figures->Metric, metric);
        EXPECT_EQ(D().PageStyle(), metric ? 0 : 1);
        EXPECT_EQ(form->MainImage->width(), metric ? 1123 : 794);
        EXPECT_EQ(lMargin, metric ? 76 : 48);
        EXPECT_EQ(tMargin, 96);
        EXPECT_TRUE(form->Modified);
      }
  QDir(QString::fromStdString(folder)).removeRecursively();
}

// File > Close empties the page under the open dialog: the dialog takes the emptied page's set-up
// (the paper and margins last applied, in the unit the page now has) as its fields and as what
// Cancel gives back, and drops what was not applied. Cancel then leaves the page's unit and a
// figure drawn after the Close where they are; OK applies nothing of the page before.
TEST_F(PageSetup, CloseEmptiesThePageUnderTheOpenDialog) {
  Start();
  form->show();
  const std::string doc = MakeLandscapeMetricDocument();
  const std::string folder = AppDir() + "closed";
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    rec->DefaultAnswer = mrNo;
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    Trigger("_Open");
    ASSERT_TRUE(Figures->Metric);
    Open();
    rec->Answer(mrYes);  // the warning: the page holds a figure
    rec->Answer(mrYes);
    Click(D().DefaultMetric1);  // the page goes to inches (and is marked)
    ASSERT_FALSE(Figures->Metric);
    Click(D().PageStyles->button(3));
    D().Top1->SetValue(3.0);
    rec->Clear();
    Trigger("Close1");  // "Save changes to ...?" answered No
    ASSERT_EQ(rec->Texts().size(), 1u);
    ASSERT_TRUE(D().isVisible());
    // The dialog shows the emptied page: landscape, its margins in inches; not the edits.
    EXPECT_FALSE(D().DefaultMetric1->isChecked());
    EXPECT_EQ(D().PageStyle(), 0);
    EXPECT_DOUBLE_EQ(D().Left1->Value(), 0.79);
    EXPECT_DOUBLE_EQ(D().Top1->Value(), 0.5);
    EXPECT_FALSE(Figures->Metric);
    EXPECT_EQ(form->MainImage->width(), 1123);
    DrawRectangleOnPage(form, 100, 300, 200, 350);
    ASSERT_EQ(Figures->Count(), 1);
    const TPoint corner = WorldToScreen(Figures->Mapping, Figures->GetFigure(0)->Point(0));
    const auto put = DocumentOfPage(*form, folder);
    Click(ok ? D().OKBtn : D().CancelBtn);
    EXPECT_FALSE(D().isVisible());
    EXPECT_FALSE(Figures->Metric);
    EXPECT_EQ(form->MainImage->width(), 1123);
    EXPECT_EQ(tMargin, 48);
    EXPECT_EQ(lMargin, 76);
    const TPoint now = WorldToScreen(Figures->Mapping, Figures->GetFigure(0)->Point(0));
    EXPECT_EQ(now.X, corner.X);
    EXPECT_EQ(now.Y, corner.Y);
    // Saved as the page was before the answer: the unit and the figure where it was drawn.
    const std::string name = AppDir() + (ok ? "closed-ok.zqv" : "closed-cancel.zqv");
    DocumentDialogHook = [name](const std::string&, const std::string&) { return name; };
    Trigger("_SaveAs");
    EXPECT_EQ(DocumentDifference(put.get(), DocumentInFile(name).get()), "");
  }
}

// Undo of typing made before the page's paper changed keeps the margin lines of the page shown: the
// right margin stays on the new page, and the ruler's marker with it; the open dialog is left as
// it was, and its Cancel changes nothing of the page.
TEST_F(PageSetup, UndoOfTypingKeepsTheMarginLinesOfThePageShown) {
  Start();
  form->show();
  for (const bool dialogOpen : {false, true}) {
    SCOPED_TRACE(dialogOpen ? "dialog open at the undo" : "dialog closed");
    rec->DefaultAnswer = mrNo;
    Trigger("New1");
    TypeText(*form, form, "abc def");
    Open();
    Click(D().PageStyles->button(0));  // A4 landscape
    Click(D().OKBtn);
    ASSERT_EQ(rMargin, 1123 - 48);
    const auto typed = [&] {
      int n = 0;
      for (int i = 1; i < 20; ++i) n += form->CharCodes[size_t(i)] > ' ';
      return n;
    };
    const int before = typed();
    if (dialogOpen) Open();
    Trigger("UndoLast1");
    EXPECT_LT(typed(), before) << "typing taken back";
    EXPECT_EQ(lMargin, 48);
    EXPECT_EQ(rMargin, 1123 - 48);
    EXPECT_EQ(bMargin, 794 - 48);
    EXPECT_EQ(form->ParaPanel1->GetMarkerPos(), rMargin);
    if (dialogOpen) {
      Click(D().CancelBtn);
      EXPECT_EQ(form->MainImage->width(), 1123);
      EXPECT_EQ(rMargin, 1123 - 48);
    }
  }
}

// A document in inches opened while the defaults are metric: the unit box ticked in the dialog
// and then Cancel give back the page exactly as it was, whatever its paper: the engine's mapping,
// the figures where they were drawn, the unit, no mark, and the same bytes saved.
TEST_F(PageSetup, CancelOfTheUnitSwitchGivesBackThePageOfAnInchDocument) {
  Start();
  form->show();
  for (int style : {0, 1, 3}) {  // A4 landscape, A4 portrait, A5 portrait
    SCOPED_TRACE(style);
    const auto defaults = [](const std::string& ini) { WriteFileAtomically(AppDir() + "PageIni.ini", ini.data(), ini.size()); };
    defaults("[Margin_Defaults]\r\nMetric=0\r\n");
    rec->DefaultAnswer = mrNo;
    Trigger("New1");
    Open();
    Click(D().PageStyles->button(style));
    Click(D().OKBtn);
    DrawRectangleOnPage(form, 100, 300, 200, 350);
    const std::string doc = AppDir() + "inches.zqv", again = AppDir() + "again.zqv";
    for (const std::string& name : {doc, again}) QFile::remove(QString::fromStdString(name));
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    Trigger("_SaveAs");
    const std::vector<uint8_t> bytes = ReadWholeFile(doc);
    ASSERT_FALSE(bytes.empty());
    // The program's defaults are metric now; the document is opened on a new page of them.
    defaults("[Margin_Defaults]\r\nMetric=1\r\n");
    Trigger("New1");
    ASSERT_TRUE(Figures->Metric);
    Trigger("_Open");
    ASSERT_FALSE(Figures->Metric);
    ASSERT_EQ(D().PageStyle(), style);
    const TMappingRec map = Figures->GetMapping();
    const TRect drawn = Ink();
    ASSERT_NEAR(drawn.Left, 100, 1);
    ASSERT_NEAR(drawn.Top, 300, 1);
    rec->Clear();
    Open();
    rec->Answer(mrYes);
    rec->Answer(mrYes);
    Click(D().DefaultMetric1);
    EXPECT_EQ(rec->Texts().size(), 2u);  // asked: the page holds a figure, though unchanged
    EXPECT_DOUBLE_EQ(D().Left1->Value(), 1.27);
    EXPECT_TRUE(Figures->Metric);
    Click(D().CancelBtn);
    EXPECT_FALSE(D().isVisible());
    EXPECT_FALSE(Figures->Metric);
    EXPECT_FALSE(D().DefaultMetric1->isChecked());
    EXPECT_EQ(Figures->GetMapping(), map);
    EXPECT_EQ(Ink(), drawn);
    EXPECT_FALSE(form->Modified);
    DocumentDialogHook = [again](const std::string&, const std::string&) { return again; };
    Trigger("_SaveAs");
    EXPECT_EQ(ReadWholeFile(again), bytes);
  }
}

// The margins' caption names the unit once the unit has changed: a page of the other unit put up
// under the open dialog (a document read, a new page of other defaults) is such a change, and the
// caption then names the new page's unit. A page of the same unit leaves the plain caption.
TEST_F(PageSetup, TheMarginsCaptionNamesTheUnitOfAPageOfTheOtherUnit) {
  const auto defaults = [](bool metric) {
    return std::string("[Margin_Defaults]\r\nMetric=") + (metric ? "1" : "0") + "\r\n";
  };
  const struct {
    bool pageMetric;      // the unit of the page shown when the dialog opens
    bool newMetric;       // the unit of the page put up under it
    bool byOpen;          // a document read (else File > New with other defaults)
    const char* caption;  // the caption afterwards
  } cases[] = {
      {true, false, true, "Margins Imperial/US"},
      {false, true, true, "Margins Metric"},
      {false, false, true, "Margins"},
      {false, true, false, "Margins Metric"},
      {true, false, false, "Margins Imperial/US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.byOpen ? "File > Open" : "File > New") + " of a page in " +
                 (c.newMetric ? "cm" : "inches") + " over one in " + (c.pageMetric ? "cm" : "inches"));
    const std::string doc = AppDir() + "unit.zqv";
    QFile::remove(QString::fromStdString(doc));
    DocumentDialogHook = [doc](const std::string&, const std::string&) { return doc; };
    if (c.byOpen) {
      // The document is made on a page of its unit's defaults, with the caption untouched.
      Start(defaults(c.newMetric));
      form->show();
      DrawRectangleOnPage(form, 100, 300, 200, 350);
      Trigger("_SaveAs");
      ASSERT_FALSE(ReadWholeFile(doc).empty());
      FreeStartupWindows();
    }
    Start(defaults(c.pageMetric));
    form->show();
    Open();
    ASSERT_EQ(D().GroupBox1->title().toStdString(), "Margins");
    rec->DefaultAnswer = mrNo;
    if (c.byOpen) {
      Trigger("_Open");
    } else {
      WriteFileAtomically(AppDir() + "PageIni.ini", defaults(c.newMetric).data(), defaults(c.newMetric).size());
      Trigger("New1");
    }
    ASSERT_TRUE(D().isVisible());
    EXPECT_EQ(D().DefaultMetric1->isChecked(), c.newMetric);
    EXPECT_DOUBLE_EQ(D().Left1->Value(), c.newMetric ? 1.27 : 0.5);
    EXPECT_EQ(D().GroupBox1->title().toStdString(), c.caption);
    // The caption is the page's: Cancel, which gives back the page as it was put up, keeps it.
    Click(D().CancelBtn);
    EXPECT_EQ(D().GroupBox1->title().toStdString(), c.caption);
    FreeStartupWindows();
  }
}

// The unit box and the engine's unit never part, whatever the clicks and answers in one showing:
// every sequence of up to three clicks with each answer to the warning and to "Show this message
// again?", then OK, or Cancel, Escape or the close box, on a saved drawing in inches and one in
// centimetres (each just opened: the warning protects its figure though the page is unchanged).
// After each click the box shows the engine's unit; at the close the page has the unit the answers
// chose (OK) or its own (Cancel), the figure's numbers as drawn or, in the other unit, as one switch
// leaves them (their distance from the paper's top edge kept), the margins where they were, the mark
// only for a changed unit, and a Save writes the bytes of the drawing in that unit, which a reopen
// gives back.
//
// The sequences are taken in UnitClickParts tests, every UnitClickParts-th sequence from the
// test's own number on, which run side by side.
constexpr int UnitClickParts = 8;
struct PageSetupUnitClicks : PageSetup, ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Parts, PageSetupUnitClicks, ::testing::Range(0, UnitClickParts));

TEST_P(PageSetupUnitClicks, EveryUnitClickSequenceKeepsTheBoxWithThePageUnit) {
  const std::vector<TUnitClicks> sequences = UnitClickSequences();
  ASSERT_GT(sequences.size(), 80u);
  for (const bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "a drawing in centimetres" : "a drawing in inches");
    Start(std::string("[Margin_Defaults]\r\nMetric=") + (metric ? "1" : "0") + "\r\n");
    form->show();
    DrawRectangleOnPage(form, 100, 300, 200, 350);
    const std::string doc = AppDir() + "drawing.zqv", other = AppDir() + "switched.zqv", out = AppDir() + "out.zqv";
    SaveAs(doc);
    const std::vector<uint8_t> asDrawn = ReadWholeFile(doc);
    const std::vector<TRealXYZ> drawn = Nodes();
    ASSERT_FALSE(drawn.empty());
    // The drawing in the other unit, as a single switch answered Yes and OK make it.
    WarningOn();
    Open();
    rec->Answer(mrYes);
    rec->Answer(mrYes);
    Click(D().DefaultMetric1);
    Click(D().OKBtn);
    ASSERT_EQ(bool(Figures->Metric), !metric);
    const std::vector<TRealXYZ> inOtherNodes = Nodes();
    ASSERT_EQ(inOtherNodes.size(), drawn.size());
    const double tops = TPageSetupDialog::PaperTopInWorld(1, !metric) - TPageSetupDialog::PaperTopInWorld(1, metric);
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(inOtherNodes[i].x, drawn[i].x);
      EXPECT_NEAR(inOtherNodes[i].y - drawn[i].y, tops, 1e-12);
    }
    SaveAs(other);
    const std::vector<uint8_t> inOtherUnit = ReadWholeFile(other);
    ASSERT_NE(inOtherUnit, asDrawn);
    const double margin = metric ? 1.27 : 0.5, otherMargin = metric ? 0.5 : 1.27;
    int n = 0;
    for (const TUnitClicks& s : sequences)
      for (const int close : {0, 1 + n++ % 3}) {  // OK; then Cancel, Escape or the close box in turn
        if ((n - 1) % UnitClickParts != GetParam()) continue;  // the sequence of another part
        const char* closes[] = {"OK", "Cancel", "Escape", "close box"};
        SCOPED_TRACE(s.Name() + ", " + closes[close]);
        const TUnitModel m = UnitModelOf(s);
        const bool switched = close == 0 && m.Switches % 2 == 1;
        WarningOn();
        rec->DefaultAnswer = mrNo;
        UseDocument(doc);
        Trigger("_Open");
        ASSERT_EQ(bool(Figures->Metric), metric);
        ASSERT_FALSE(form->Modified);
        rec->Clear();
        for (const TUnitAnswer& a : s.Answers) {
          rec->Answer(a.Warning);
          rec->Answer(a.ShowAgain);
        }
        Open();
        for (int i = 0; i < s.Clicks; ++i) {
          Click(D().DefaultMetric1);
          ASSERT_EQ(D().DefaultMetric1->isChecked(), bool(Figures->Metric)) << "after click " << i + 1;
          EXPECT_DOUBLE_EQ(D().Left1->Value(), Figures->Metric == metric ? margin : otherMargin);
          if (s.Reactivated) Reactivate();
        }
        EXPECT_TRUE(rec->Answers.empty());
        EXPECT_EQ(rec->Texts().size(), size_t(2 * m.Asked));
        switch (close) {
          case 0: Click(D().OKBtn); break;
          case 1: Click(D().CancelBtn); break;
          case 2: QTest::keyClick(&D(), Qt::Key_Escape); break;
          default: D().close(); break;
        }
        ASSERT_FALSE(D().isVisible());
        EXPECT_EQ(bool(Figures->Metric), switched != metric);
        EXPECT_EQ(D().DefaultMetric1->isChecked(), switched != metric);
        EXPECT_EQ(Nodes(), switched ? inOtherNodes : drawn);
        EXPECT_EQ(lMargin, 48);
        EXPECT_EQ(tMargin, 48);
        EXPECT_EQ(rMargin, 794 - 48);
        EXPECT_DOUBLE_EQ(D().Left1->Value(), switched ? otherMargin : margin);
        EXPECT_EQ(bool(form->Modified), switched);
        // Saved, the drawing in the unit it now has; reopened, the same page.
        SaveAs(out);
        EXPECT_EQ(ReadWholeFile(out), switched ? inOtherUnit : asDrawn);
        UseDocument(out);
        Trigger("_Open");
        EXPECT_EQ(bool(Figures->Metric), switched != metric);
        EXPECT_EQ(Nodes(), switched ? inOtherNodes : drawn);
        EXPECT_EQ(lMargin, 48);
        if (HasFailure()) return;
      }
    FreeStartupWindows();
  }
}

// A paper change and a unit change through the window, in one showing or with OK between, in
// either order: every figure keeps its numbers' distance from the paper's top edge, where the text
// hangs. The unit switch reads the numbers in the other unit from the top edge of the page's paper,
// and the paper change moves them by the change of the paper's top in the unit they are in. With
// the unit back the drawing is where it was drawn on the page, whatever the paper; with the paper and
// the unit back, its numbers are the drawn ones exactly. Saved and reopened, the figures are where
// the page had them.
TEST_F(PageSetup, PaperAndUnitChangesKeepTheFiguresFromThePaperTop) {
  // The paper heights in millimetres of the styles, and the paper's top in the world of a unit.
  const int heightMm[8] = {210, 297, 148, 210, 250, 353, 176, 250};
  const auto top = [&](int style, bool metric) { return heightMm[style] / (metric ? 10.0 : 25.4); };
  struct TShowing {
    int Style;  // the paper chosen (-1: none)
    int Unit;   // the unit box clicked: 0 not, 1 before the paper, 2 after it
    bool Ok;
  };
  const struct {
    const char* name;
    std::vector<TShowing> showings;
  } cases[] = {
      {"A5 landscape and the unit, then A4 landscape and the unit", {{2, 2, true}, {0, 2, true}}},
      {"the unit and A5 landscape, then the unit and A4 landscape", {{2, 1, true}, {0, 1, true}}},
      {"A5 landscape, OK, the unit, OK, A4 landscape, OK, the unit",
       {{2, 0, true}, {-1, 1, true}, {0, 0, true}, {-1, 1, true}}},
      {"the unit, OK, A5 landscape, OK, the unit, OK, A4 landscape",
       {{-1, 1, true}, {2, 0, true}, {-1, 1, true}, {0, 0, true}}},
      {"the unit, OK, A5 landscape, OK, A4 landscape, OK, the unit",
       {{-1, 1, true}, {2, 0, true}, {0, 0, true}, {-1, 1, true}}},
      {"A5 landscape and the unit, then the unit, then A4 landscape", {{2, 2, true}, {-1, 1, true}, {0, 0, true}}},
      {"the unit and A5 landscape, then the unit, then A4 landscape", {{2, 1, true}, {-1, 1, true}, {0, 0, true}}},
      {"A4 portrait and the unit, then the unit, then A4 landscape", {{1, 2, true}, {-1, 1, true}, {0, 0, true}}},
      {"A5 landscape and the unit, then B4 portrait", {{2, 2, true}, {5, 0, true}}},
      {"the unit and A5 landscape, then B4 portrait and the unit", {{2, 1, true}, {5, 2, true}}},
      {"A5 landscape and the unit, cancelled", {{2, 2, false}}},
      {"the unit and B4 portrait, OK, then A4 landscape and the unit, cancelled", {{5, 1, true}, {0, 2, false}}},
  };
  for (const bool metric : {true, false}) {
    Start(std::string("[Margin_Defaults]\r\nMetric=") + (metric ? "1" : "0") + "\r\n");
    form->show();
    Open();
    Click(D().PageStyles->button(0));  // A4 landscape, the page of the drawing
    Click(D().OKBtn);
    DrawRectangleOnPage(form, 100, 299, 200, 350);
    const std::string doc = AppDir() + "sheet.zqv", out = AppDir() + "sheet-after.zqv";
    SaveAs(doc);
    const std::vector<uint8_t> saved = ReadWholeFile(doc);
    const std::vector<TRealXYZ> drawn = Nodes();
    const TRect ink = Ink();
    ASSERT_NEAR(ink.Top, 299, 1);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(metric ? "centimetres: " : "inches: ") + c.name);
      rec->DefaultAnswer = mrYes;  // the warning, and show it again
      UseDocument(doc);
      Trigger("_Open");
      ASSERT_EQ(bool(Figures->Metric), metric);
      ASSERT_EQ(D().PageStyle(), 0);
      bool unit = metric;
      int style = 0;
      for (const TShowing& s : c.showings) {
        Open();
        if (s.Unit == 1) Click(D().DefaultMetric1);
        if (s.Style >= 0) Click(D().PageStyles->button(s.Style));
        if (s.Unit == 2) Click(D().DefaultMetric1);
        ASSERT_EQ(D().DefaultMetric1->isChecked(), bool(Figures->Metric));
        Click(s.Ok ? D().OKBtn : D().CancelBtn);
        if (!s.Ok) continue;
        if (s.Style >= 0) style = s.Style;
        if (s.Unit) unit = !unit;
      }
      // Back in its unit on its paper, the drawing's numbers are the drawn ones, bit for bit.
      const bool home = unit == metric && style == 0;
      const auto expectFigures = [&](const char* when) {
        const std::vector<TRealXYZ> now = Nodes();
        ASSERT_EQ(now.size(), drawn.size()) << when;
        for (size_t i = 0; i < now.size(); ++i) {
          EXPECT_DOUBLE_EQ(now[i].x, drawn[i].x) << when << " node " << i;
          EXPECT_NEAR(top(style, unit) - now[i].y, top(0, metric) - drawn[i].y, 1e-9) << when << " node " << i;
        }
        if (home) {
          EXPECT_EQ(now, drawn) << when;
        }
        if (unit == metric) {
          const TRect at = Ink();
          EXPECT_EQ(at.Left, ink.Left) << when;
          EXPECT_NEAR(at.Top, ink.Top, 1) << when;
          EXPECT_NEAR(at.Bottom, ink.Bottom, 1) << when;
        }
      };
      EXPECT_EQ(bool(Figures->Metric), unit);
      EXPECT_EQ(D().PageStyle(), style);
      expectFigures("on the page");
      SaveAs(out);
      if (home) {
        EXPECT_EQ(ReadWholeFile(out), saved);
      }
      UseDocument(out);
      Trigger("_Open");
      EXPECT_EQ(bool(Figures->Metric), unit);
      EXPECT_EQ(D().PageStyle(), style);
      expectFigures("reopened");
    }
    FreeStartupWindows();
  }
}

// The warning protects the figures: a page that holds none switches its unit at the click, changed
// or not; a page whose figure was deleted, which Undo can bring back, is asked, and No (or Escape)
// keeps its unit, its box and its mark.
TEST_F(PageSetup, TheUnitWarningIsAskedForPagesWithFigures) {
  Start();
  form->show();
  const struct {
    const char* name;
    std::function<void()> make;
    bool asked;
  } cases[] = {
      {"a new page with typing", [&] { TypeText(*form, form, "abc"); }, false},
      {"a figure deleted", [&] {
         AddSelectedRectangle();
         Trigger("DeleteSelectedShapes1");
         ASSERT_EQ(Figures->Count(), 0);
       }, true},
      {"a figure drawn", [&] { DrawRectangleOnPage(form, 100, 300, 200, 350); }, true},
  };
  for (const auto& c : cases)
    for (const int answer : {mrNo, EscapeAnswer}) {
      SCOPED_TRACE(std::string(c.name) + ", " + AnswerName(answer));
      WarningOn();
      rec->DefaultAnswer = mrNo;
      Trigger("New1");
      c.make();
      const bool marked = form->Modified;
      rec->Clear();
      rec->Answer(answer);
      rec->Answer(mrYes);
      Open();
      Click(D().DefaultMetric1);
      EXPECT_EQ(rec->Texts().size(), c.asked ? 2u : 0u);
      EXPECT_EQ(bool(Figures->Metric), !c.asked);
      EXPECT_EQ(D().DefaultMetric1->isChecked(), !c.asked);
      EXPECT_EQ(bool(form->Modified), c.asked ? marked : true);
      Click(D().CancelBtn);
      EXPECT_FALSE(Figures->Metric);
      EXPECT_EQ(bool(form->Modified), marked);
    }
}

// The round trips of paper and unit through the window, in two showings (OK between) and in one: a
// drawing on A4 landscape in centimetres taken to A5 landscape in inches and back, and one on A5
// landscape in inches taken to A4 landscape in centimetres and back. The papers and the unit box
// are clicked at their places, the warning and "Show this message again?" answered by a click on
// the real message box's Yes. The drawing is back where it was drawn, bit for bit; File > Save
// writes the bytes first saved, and a new window reopens it with its figures where they were drawn.
TEST_F(PageSetup, RoundTripsOfPaperAndUnitGiveBackTheDrawing) {
  const struct {
    int style;
    bool metric;
    int other;
  } starts[] = {{0, true, 2}, {2, false, 0}};
  const auto defaults = [](bool metric) {
    return std::string("[Margin_Defaults]\r\nMetric=") + (metric ? "1" : "0") + "\r\n";
  };
  for (const auto& st : starts)
    for (const bool oneShowing : {false, true}) {
      SCOPED_TRACE(std::string(st.metric ? "A4 landscape in cm" : "A5 landscape in inches") +
                   (oneShowing ? ", one showing" : ", two showings"));
      Start(defaults(st.metric));
      form->show();
      Open();
      Click(D().PageStyles->button(st.style));
      Click(D().OKBtn);
      DrawFigureOnPage(form, fkLine, 100, 299, 400, 299);
      DrawRectangleOnPage(form, 150, 200, 300, 260);
      ASSERT_EQ(Figures->Count(), 2);
      const std::string doc = AppDir() + "round-trip.zqv";
      SaveAs(doc);
      const std::vector<uint8_t> saved = ReadWholeFile(doc);
      const std::vector<TRealXYZ> drawn = Nodes();
      const TRect ink = Ink();
      ASSERT_NEAR(ink.Top, 200, 1);
      {
        TRealBoxes real;
        for (const int style : {st.other, st.style}) {
          const bool back = style == st.style;
          if (!back || !oneShowing)
            Open();
          else
            Reactivate();  // the user comes back to the dialog: its unit box answers again
          Click(D().PageStyles->button(style));
          real.Answer({"&Yes", "&Yes"});
          Click(D().DefaultMetric1);
          EXPECT_EQ(D().DefaultMetric1->isChecked(), back == st.metric);
          EXPECT_EQ(bool(Figures->Metric), back == st.metric);
          if (back || !oneShowing) Click(D().OKBtn);
        }
        EXPECT_TRUE(real.Buttons->empty());
        ASSERT_EQ(real.Texts->size(), 4);
        EXPECT_TRUE(real.Texts->at(0).contains("default metric setting"));
        EXPECT_EQ(real.Texts->at(1), "Show this message again?");
      }
      EXPECT_EQ(D().PageStyle(), st.style);
      EXPECT_EQ(bool(Figures->Metric), st.metric);
      EXPECT_EQ(Nodes(), drawn);
      EXPECT_EQ(Ink(), ink);
      // Changed and changed back in one showing, the page is as it was, unmarked: File > Save has
      // nothing to write. After two, it is marked, and Save writes the drawing as first saved.
      EXPECT_EQ(bool(form->Modified), !oneShowing);
      if (!oneShowing) TriggerEnabledItem(form, "_Save");
      EXPECT_EQ(ReadWholeFile(doc), saved);
      FreeStartupWindows();
      Start(defaults(!st.metric));
      form->show();
      UseDocument(doc);
      Trigger("_Open");
      EXPECT_EQ(bool(Figures->Metric), st.metric);
      EXPECT_EQ(D().PageStyle(), st.style);
      EXPECT_EQ(Nodes(), drawn);
      EXPECT_EQ(Ink(), ink);
      FreeStartupWindows();
    }
}

// Cancel, Escape and the close box after a paper change and a unit switch give back the page exactly
// as the showing found it, when an earlier showing had switched the unit with OK: the figures' saved
// bytes, the unit and the mark. A figure drawn in the main window while the dialog was open is
// kept, and keeps its numbers' distance from the paper's top edge, as the drawing does.
TEST_F(PageSetup, CancelAfterPaperAndUnitChangesGivesBackThePageExactly) {
  for (const bool metric : {true, false}) {
    Start(std::string("[Margin_Defaults]\r\nMetric=") + (metric ? "1" : "0") + "\r\n");
    form->show();
    Open();
    Click(D().PageStyles->button(0));
    Click(D().OKBtn);
    DrawFigureOnPage(form, fkLine, 100, 299, 400, 299);
    DrawRectangleOnPage(form, 150, 200, 300, 260);
    const std::string doc = AppDir() + "cancelled.zqv", out = AppDir() + "cancelled-after.zqv";
    SaveAs(doc);
    {
      TRealBoxes real;
      Open();
      real.Answer({"&Yes", "&Yes"});
      Click(D().DefaultMetric1);
      Click(D().OKBtn);
      ASSERT_EQ(bool(Figures->Metric), !metric);
    }
    TriggerEnabledItem(form, "_Save");
    ASSERT_FALSE(form->Modified);
    const std::vector<uint8_t> shown = ReadWholeFile(doc);
    const std::vector<TRealXYZ> nodes = Nodes();
    const char* closes[] = {"Cancel", "Escape", "close box"};
    for (int close = 0; close < 3; ++close)
      for (const bool drawMeanwhile : {false, true}) {
        SCOPED_TRACE(std::string(metric ? "drawn in cm, " : "drawn in inches, ") + closes[close] +
                     (drawMeanwhile ? ", a line drawn meanwhile" : ""));
        rec->DefaultAnswer = mrNo;
        UseDocument(doc);
        Trigger("_Open");
        ASSERT_EQ(bool(Figures->Metric), !metric);
        ASSERT_EQ(Nodes(), nodes);
        {
          TRealBoxes real;
          Open();
          Click(D().PageStyles->button(2));
          real.Answer({"&Yes", "&Yes"});
          Click(D().DefaultMetric1);
          ASSERT_EQ(bool(Figures->Metric), metric);
          EXPECT_TRUE(real.Buttons->empty());
        }
        TRealXYZ meanwhile{};
        if (drawMeanwhile) {
          DrawFigureOnPage(form, fkLine, 120, 500, 300, 500);
          ASSERT_EQ(Figures->Count(), 3);
          meanwhile = Figures->GetFigure(2)->Point(0);
          ASSERT_TRUE(D().isVisible());
        }
        switch (close) {
          case 0: Click(D().CancelBtn); break;
          case 1: QTest::keyClick(&D(), Qt::Key_Escape); break;
          default: D().close(); break;
        }
        ASSERT_FALSE(D().isVisible());
        EXPECT_EQ(bool(Figures->Metric), !metric);
        EXPECT_EQ(D().PageStyle(), 0);
        std::vector<TRealXYZ> now = Nodes();
        EXPECT_EQ(bool(form->Modified), drawMeanwhile);
        if (drawMeanwhile) {
          ASSERT_EQ(Figures->Count(), 3);
          // The line drawn meanwhile keeps its place on the paper: its numbers are converted to
          // the unit given back (from the paper's bottom left corner, the world's origin in both).
          const TRealXYZ line = Figures->GetFigure(2)->Point(0);
          const double toGivenBack = metric ? 1 / 2.54 : 2.54;
          EXPECT_DOUBLE_EQ(line.x, meanwhile.x * toGivenBack);
          EXPECT_DOUBLE_EQ(line.y, meanwhile.y * toGivenBack);
          now.resize(nodes.size());
        }
        EXPECT_EQ(now, nodes);
        if (!drawMeanwhile) {
          SaveAs(out);
          EXPECT_EQ(ReadWholeFile(out), shown);
        }
      }
    FreeStartupWindows();
  }
}

// A line drawn with the mouse on the page while the dialog holds a switched unit. The switch shows
// its result at once: the page is drawn from what the engine holds (the rectangle drawn before
// moved and resized), as a fresh composition draws it. The line is drawn on that page, and it
// stays where it was drawn on the paper whether the dialog is then cancelled (the unit and the
// rectangle given back, the line converted to that unit) or confirmed (the page as shown).
TEST_F(PageSetup, ALineDrawnWhileTheUnitIsSwitchedStaysWhereItWasDrawn) {
  const QPoint from(300, 500), to(501, 500);
  for (const bool metric : {false, true})
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(std::string(metric ? "centimetres" : "inches") + (ok ? ", OK" : ", Cancel"));
      Start(std::string("[Margin_Defaults]\r\nMetric=") + (metric ? "1" : "0") + "\r\n");
      form->show();
      QWidget* page = form->MainImage;
      const auto shown = [&] {
        QCoreApplication::processEvents();
        return page->grab().toImage().convertToFormat(QImage::Format_RGB32);
      };
      const auto composed = [&] {
        form->RefreshAllImages(nullptr, true);
        return shown();
      };
      DrawRectangleOnPage(form, 100, 300, 200, 350);
      const std::vector<TRealXYZ> rectangle = Nodes();
      const QImage before = composed();
      Open();
      rec->Answer(mrYes);  // the warning: the page holds a figure
      rec->Answer(mrYes);  // show it again
      Click(D().DefaultMetric1);
      ASSERT_EQ(bool(Figures->Metric), !metric);
      const QImage switched = shown();
      EXPECT_NE(switched, before) << "the rectangle moved with the unit";
      EXPECT_EQ(switched, composed()) << "the page shows what the engine holds";
      // The line, drawn with the line tool and the mouse on the page.
      form->tbDraw->SetDown(true);
      form->tbDraw->click();
      Figures->Template->SetKind(fkLine);
      const int count = Figures->Count();
      QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
      for (int x = from.x() + 50; x < to.x(); x += 50) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, from.y()), page->mapToGlobal(QPointF(x, from.y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
      }
      QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, to);
      ASSERT_EQ(Figures->Count(), count + 1);
      const TRealFig& line = *Figures->GetFigure(count);
      const auto ends = [&] {
        const TMappingRec map = Figures->GetMapping();
        return std::pair(WorldToScreen(map, line.Point(0).x, line.Point(0).y),
                         WorldToScreen(map, line.Point(2).x, line.Point(2).y));
      };
      const auto [a, b] = ends();
      EXPECT_NEAR(a.X, from.x(), 1);
      EXPECT_NEAR(a.Y, from.y(), 1);
      EXPECT_NEAR(b.X, to.x(), 1);
      const QImage drawn = composed();
      Click(ok ? D().OKBtn : D().CancelBtn);
      ASSERT_FALSE(D().isVisible());
      EXPECT_EQ(bool(Figures->Metric), ok ? !metric : metric);
      const auto [c, d] = ends();
      EXPECT_NEAR(c.X, a.X, 1);
      EXPECT_NEAR(c.Y, a.Y, 1);
      EXPECT_NEAR(d.X, b.X, 1);
      EXPECT_NEAR(d.Y, b.Y, 1);
      const QImage after = composed();
      if (ok) {
        EXPECT_EQ(after, drawn) << "OK keeps the page as it was shown";
      } else {
        // The rectangle is back as drawn, bit for bit; the line's ink is where it was drawn.
        const std::vector<TRealXYZ> nodes = Nodes();
        ASSERT_GT(nodes.size(), rectangle.size());
        EXPECT_EQ(std::vector<TRealXYZ>(nodes.begin(), nodes.begin() + long(rectangle.size())), rectangle);
        for (int x = from.x() + 5; x < to.x() - 5; x += 40) {
          EXPECT_LT(qGray(after.pixel(x, from.y())), 100) << x;
          EXPECT_EQ(after.pixel(x, from.y()), drawn.pixel(x, from.y())) << x;
        }
        EXPECT_EQ(after.copy(60, 260, 200, 140), before.copy(60, 260, 200, 140)) << "the rectangle as before";
      }
      // Undo takes the line back and leaves the rest of the page as it stands.
      const std::vector<TRealXYZ> kept = Nodes();
      Trigger("UndoLast1");
      EXPECT_EQ(Figures->Count(), count);
      const std::vector<TRealXYZ> undone = Nodes();
      EXPECT_EQ(undone, std::vector<TRealXYZ>(kept.begin(), kept.begin() + long(undone.size())));
      FreeStartupWindows();
    }
}

// A paper or unit change that would take a figure past the bounds a figure keeps (a line taken near
// them by Scale or by a 1 x 501 rectangular array at 20) is refused whole: the message says nothing was
// changed, and nothing was: the engine's unit, the unit box, the margins, the page's size, every
// figure, the mark and the undo stay as they were, while the dialog stays open with the user's
// choice. Cancel then, or OK after a refused switch, leaves the page as it is, and it saves and reads
// back whole. (An inch page's paper change and a centimetre page's switch to inches pass the bound
// of inches, 10000; a centimetre page's paper change the one of centimetres, 25400.)
TEST_F(PageSetup, AChangeThatTheFiguresBoundRefusesChangesNothing) {
  const struct {
    const char* name;
    bool metric, byArray, unit;
    double bound, reach;
  } cases[] = {
      {"inches, the array, A4 landscape", false, true, false, 1e4, 1},
      {"inches, Scale, A4 landscape", false, false, false, 1e4, 1},
      {"centimetres, the array, the unit", true, true, true, 1e4, 2},
      {"centimetres, Scale, the unit", true, false, true, 1e4, 2},
      {"centimetres, Scale, A4 landscape", true, false, false, 25400, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(std::string("[Margin_Defaults]\r\nMetric=") + (c.metric ? "1" : "0") + "\r\n");
    form->show();
    rec->DefaultAnswer = mrYes;  // the unit warning, and show it again
    LineNearTheBound(c.byArray, c.bound, c.reach);
    const std::string doc = AppDir() + "near.zqv", out = AppDir() + "near-after.zqv";
    SaveAs(doc);
    ASSERT_FALSE(form->Modified);
    const std::vector<uint8_t> drawn = Shapes();
    const int steps = form->UndoState.UndoKindCount, height = PageHeight;
    const double left = D().Left1->Value();
    rec->Clear();
    const auto unchanged = [&](const char* when) {
      EXPECT_EQ(bool(Figures->Metric), c.metric) << when;
      EXPECT_EQ(D().DefaultMetric1->isChecked(), c.metric) << when;
      EXPECT_EQ(D().Left1->Value(), left) << when;
      EXPECT_EQ(PageHeight, height) << when;
      EXPECT_TRUE(Shapes() == drawn) << when << ": the figures moved";
      EXPECT_FALSE(form->Modified) << when;
      EXPECT_EQ(form->UndoState.UndoKindCount, steps) << when;
    };
    if (c.unit) {
      for (const bool ok : {false, true}) {
        Open();
        Click(D().DefaultMetric1);
        EXPECT_EQ(Refusals(), 1);
        EXPECT_TRUE(D().isVisible());
        unchanged("the switch refused");
        Click(ok ? D().OKBtn : D().CancelBtn);
        EXPECT_FALSE(D().isVisible());
        EXPECT_EQ(Refusals(), 0);
        unchanged(ok ? "OK" : "Cancel");
      }
    } else {
      Open();
      Click(D().PageStyles->button(0));
      Click(D().OKBtn);
      EXPECT_EQ(Refusals(), 1);
      EXPECT_TRUE(D().isVisible());
      EXPECT_EQ(D().PageStyle(), 0);
      unchanged("OK refused");
      Click(D().CancelBtn);
      EXPECT_FALSE(D().isVisible());
      EXPECT_EQ(D().PageStyle(), 1);
      unchanged("Cancel");
    }
    SaveAs(out);
    EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
    const std::unique_ptr<TDocument> saved = DocumentInFile(out);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(FiguresReadWhole(saved->Shapes), Figures->Count());
    FreeStartupWindows();
  }
}

// The copies the shape undo holds are judged with the figures: after Clear Shapes, a paper change
// that would take the cleared figures past the bounds is refused, saying that Undo can bring them
// back, and changes nothing; Undo then gives the figures back where they were, and Save writes them.
TEST_F(PageSetup, APaperChangeKeepsTheFiguresUndoCanBringBackWithinTheBounds) {
  Start();
  form->show();
  rec->DefaultAnswer = mrYes;
  LineNearTheBound(true, 1e4, 1);
  const std::vector<uint8_t> drawn = Shapes();
  const std::string doc = AppDir() + "cleared.zqv";
  SaveAs(doc);
  Trigger("ClearShapes1");
  ASSERT_EQ(Figures->Count(), 0);
  const int height = PageHeight;
  rec->Clear();
  Open();
  Click(D().PageStyles->button(0));
  Click(D().OKBtn);
  ASSERT_EQ(rec->Texts().size(), 1u);
  EXPECT_NE(rec->Texts()[0].find("a shape that Undo can bring back"), std::string::npos) << rec->Texts()[0];
  EXPECT_EQ(Refusals(), 1);
  EXPECT_EQ(PageHeight, height);
  Click(D().CancelBtn);
  EXPECT_EQ(D().PageStyle(), 1);
  Trigger("UndoLast1");
  EXPECT_TRUE(Shapes() == drawn);
  EXPECT_EQ(Figures->BreachOnPage(), TFigureBreach::None);
  TriggerEnabledItem(form, "_Save");
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  EXPECT_FALSE(form->Modified);
  const std::unique_ptr<TDocument> saved = DocumentInFile(doc);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FiguresReadWhole(saved->Shapes), 501);
}

// What one page writes another reads: a line scaled x400 and x3 on an inch page (its pen held at the
// most a pen can be, 10 inches), saved with Save *.zqs, loads whole into a centimetre page through
// Load Shapes, converted (a pen of 25.4 cm), and the page then saves and reads back whole.
TEST_F(PageSetup, ShapesOfAnInchPageLoadWholeIntoACentimetrePage) {
  Start();
  form->show();
  DrawFigureOnPage(form, fkLine, 100, 300, 300, 300);
  // x400 and x3, by the window's factors of at most 10.
  for (const double by : {10.0, 10.0, 4.0, 3.0})
    Transform(0, [&](TTransformShapes1& t) {
      t.AddToShapes2->setChecked(false);
      t.Horz1->SetValue(by);
      t.Vert1->SetValue(by);
    });
  ASSERT_EQ(Figures->Count(), 1);
  const TRealFig& drawn = *Figures->GetFigure(0);
  ASSERT_EQ(drawn.PenWidth, MostPenWidth);
  const TRealXYZ a = drawn.Point(0), b = drawn.Point(2);
  ASSERT_GT(std::abs(b.x - a.x), 1000);
  ASSERT_EQ(Figures->BreachOnPage(), TFigureBreach::None);
  const std::string shapes = AppDir() + "scaled.zqs";
  QFile::remove(QString::fromStdString(shapes));
  SelectionRect = TRect(-4000000, -4000000, 4000000, 4000000);
  Figures->SelectInRect(SelectionRect);
  ASSERT_EQ(Figures->Selection.size(), 1u);
  UseDocument(shapes);
  Trigger("Savezqsshapes1");
  ASSERT_TRUE(QFile::exists(QString::fromStdString(shapes)));
  // A new page in centimetres: the unit box of the empty page, and OK.
  rec->DefaultAnswer = mrNo;
  Trigger("New1");
  Open();
  Click(D().DefaultMetric1);
  Click(D().OKBtn);
  ASSERT_TRUE(Figures->Metric);
  rec->Clear();
  rec->DefaultAnswer = mrYes;  // convert the shapes to the page's unit
  UseDocument(shapes);
  Trigger("LoadShapes1");
  for (const std::string& t : rec->Texts()) EXPECT_EQ(t.find("left out"), std::string::npos) << t;
  ASSERT_EQ(Figures->Count(), 1);
  const TRealFig& loaded = *Figures->GetFigure(0);
  EXPECT_DOUBLE_EQ(loaded.PenWidth, MostPenWidth * 2.54);
  EXPECT_DOUBLE_EQ(loaded.Point(0).x, a.x * 2.54);
  EXPECT_DOUBLE_EQ(loaded.Point(2).y, b.y * 2.54);
  const std::string doc = AppDir() + "converted.zqv";
  rec->Clear();
  SaveAs(doc);
  EXPECT_TRUE(rec->Texts().empty()) << rec->Texts().front();
  const std::unique_ptr<TDocument> saved = DocumentInFile(doc);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FiguresReadWhole(saved->Shapes), 1);
}

// A dimension label set to "mm" with x10 on a centimetre page keeps reading what it measures
// through a switch to inches and back (Page Settings' unit box, OK each time): in inches a new line
// is labelled in inches (the inch mark, x1), and back in centimetres it takes "mm" with x10 again,
// as the saved document and the drawn label show (a 3 cm line reads "30.00mm"; before, "30.00cm",
// and in inches "300.00''").
TEST_F(PageSetup, ADimensionLabelReadsWhatItMeasuresThroughAUnitRoundTrip) {
  Start("[Margin_Defaults]\r\nMetric=1\r\n");
  form->show();
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TDimSettings1*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->WantDimensions2_0, Qt::LeftButton);
    d->DimensionSuffixEdit->selectAll();
    QTest::keyClicks(d->DimensionSuffixEdit, "mm");
    d->DimMultiplier1->setFocus();
    QTest::keyClick(d->DimMultiplier1, Qt::Key_Down);  // from x1 to x10
    ASSERT_EQ(d->DimMultiplier1->currentIndex(), 6);
    QTest::mouseClick(d->Apply1, Qt::LeftButton);
    QTest::mouseClick(d->ExitBtn, Qt::LeftButton);
  });
  Trigger("DimensionSettings1");
  ASSERT_EQ(Figures->Template->DimSuffix, "mm");
  ASSERT_EQ(Figures->Template->DimMultiplier, 6);
  rec->DefaultAnswer = mrYes;  // the unit warning: the page holds figures from the second switch on
  // A line about 3 world units long (cm or inches), drawn with the mouse: its label must read its
  // length in the label's unit, millimetres (x10 of the centimetres it measures) or inches.
  // The inch mark is either of its two spellings (the figure's own, or the engine's two apostrophes).
  const auto sameMark = [](const std::string& a, const std::string& b) {
    const auto inch = [](const std::string& m) { return m == "\"" ? std::string("''") : m; };
    return inch(a) == inch(b);
  };
  const auto labelReadsItsLength = [&](int y, const std::string& suffix, double perUnit) {
    const double ppu = Figures->Metric ? 96 / 2.54 : 96;
    DrawFigureOnPage(form, fkLine, 100, y, 100 + int(std::lround(3 * ppu)), y);
    const TRealFig& f = *Figures->GetFigure(Figures->Count() - 1);
    EXPECT_TRUE(f.WantDimensions);
    const std::string label = Figures->FormatMeasurement(f, f.Point(0), f.Point(2)) + f.DimSuffix;
    const double length = std::hypot(f.Point(2).x - f.Point(0).x, f.Point(2).y - f.Point(0).y);
    size_t used = 0;
    const double number = std::stod(label, &used);
    EXPECT_TRUE(sameMark(label.substr(used), suffix)) << label;
    EXPECT_NEAR(number, length * perUnit, 0.006) << label;
  };
  const auto switchUnit = [&] {
    Open();
    Click(D().DefaultMetric1);
    Click(D().OKBtn);
  };
  labelReadsItsLength(200, "mm", 10);
  switchUnit();
  ASSERT_FALSE(Figures->Metric);
  labelReadsItsLength(300, "''", 1);
  switchUnit();
  ASSERT_TRUE(Figures->Metric);
  labelReadsItsLength(400, "mm", 10);
  // Saved, the last line's record holds the pair it was drawn with.
  const std::string doc = AppDir() + "labels.zqv";
  SaveAs(doc);
  const std::unique_ptr<TDocument> saved = DocumentInFile(doc);
  ASSERT_NE(saved, nullptr);
  TZQVCad reader(nullptr, NodeCount, 96, 96);
  TBytesStream stream(saved->Shapes.data(), saved->Shapes.size());
  ASSERT_TRUE(reader.LoadFromStream(stream, false));
  ASSERT_EQ(reader.Count(), 3);
  const TRealFig& last = *reader.GetFigure(2);
  EXPECT_EQ(last.DimSuffix, "mm");
  EXPECT_EQ(last.DimMultiplier, 6);
  EXPECT_TRUE(sameMark(reader.GetFigure(1)->DimSuffix, "''")) << reader.GetFigure(1)->DimSuffix;
  EXPECT_EQ(reader.GetFigure(1)->DimMultiplier, 5);
}
