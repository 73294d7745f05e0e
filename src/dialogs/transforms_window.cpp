#include "dialogs/transforms_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QStyleHints>
#include <QTimer>

#include "cad/engine.h"
#include "cad/figure_changes.h"
#include "cad/units.h"
#include "dialogs/draw_dialog_host.h"
#include "dialogs/form_placement.h"
#include "dialogs/spin_edit_setup.h"
#include "helpers/error_report.h"
#include "helpers/small_helpers.h"
#include "platform/app_dir.h"
#include "platform/change_scope.h"
#include "platform/guarded.h"
#include "platform/messages.h"
#include "platform/process_messages.h"
#include "platform/screen.h"
#include "platform/zqv_ini_file.h"

uint8_t MirrorAxis = 1;
bool TransformsWindowOpen = false;
TTransformShapes1* TransformShapes1 = nullptr;

namespace {
constexpr int TransformsHelp = 825;
const char* const SettingsSection = "TTransformShapes1";

// What a refused step of a held "+" or "-" leaves: the run's earlier steps.
const char* const HeldKeyRefusalKeeps =
    "The steps made before it while the key was held stay: one Undo takes them all back.";

// Tells the engine, for the life of the scope, what stays changed should it refuse an operation.
struct TRefusalKeeps {
  TRefusalKeeps(TZQVCad& Engine, std::string Kept) : engine(Engine), before(std::move(Engine.RefusalKeeps)) {
    engine.RefusalKeeps = std::move(Kept);
  }
  ~TRefusalKeeps() { engine.RefusalKeeps = std::move(before); }
  TZQVCad& engine;
  std::string before;
};

// Restores the override cursor whatever happens.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

// ---- stop button

TStopButton::TStopButton(QWidget* parent, TZQVCad* Engine) : QPushButton(parent), Engine(Engine) {}

void TStopButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && Engine && Engine->Busy) Engine->SetStopRequest(true);
  QPushButton::mousePressEvent(event);
}

// ---- creation

TTransformShapes1::TTransformShapes1(TDrawDialogHost& Host, QWidget* AOwner) : TDrawDialogBase(Host, AOwner) {
  ShowMessage(std::string("Cad engine not available. Please report this to ") + SupportAddress);
}

TTransformShapes1::TTransformShapes1(TDrawDialogHost& Host, QWidget* AOwner, TZQVCad* Engine, QWidget* PageImage)
    : TDrawDialogBase(Host, AOwner, Qt::Tool | Qt::WindowStaysOnTopHint), Engine(Engine), PageImage(PageImage) {
  setupUi(this);
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  SetUpFloat(Horz1, 6, 0.1, 1e-6, 10);
  SetUpFloat(Vert1, 6, 0.1, 1e-6, 10);
  SetUpFloat(AngleSpin, 3, 0, 0, 360);
  SetUpFloat(PolarAngle, 8, 0, 0, 360);
  SetUpInteger(PolarIter, 1, 10000);
  SetUpInteger(HorzIter, 1, 10000);
  SetUpInteger(VertIter, 1, 10000);
  SetUpFloat(HorzSpace, 6, 0, 0, 20);
  SetUpFloat(VertSpace, 6, 0, 0, 20);
  SetUpInteger(ScaleIterSpin, 1, 10000);
  SetUpFloat(hFinalScale, 10, 0.1, 1e-9, 1e3);
  SetUpFloat(vFinalScale, 10, 0.1, 1e-9, 1e3);
  // Typing a horizontal factor sets both; the vertical one can then be edited alone.
  Horz1->OnChange = [this](QObject*) { Vert1->SetValue(Horz1->Value()); };
  Clock.start();
  // The press is the time of a request: a mouse press, Space going down, Return (a click).
  connect(Apply1, &QPushButton::pressed, this, [this] { ApplyPressedAt = Clock.elapsed(); });
  connect(Apply1, &QPushButton::clicked, this,
          [this] { Guarded("TTransformShapes1.AskForApply", [this] { AskForApply(Apply1); }); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { close(); });
  connect(Help1, &QPushButton::clicked, this, [] {
    if (OnMessageHelp) OnMessageHelp(TransformsHelp);
  });
  FormCreate();
}

void TTransformShapes1::FormCreate() {
  try {
    RestoreFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
  StopButton = new TStopButton(BottomPanel, Engine);
  StopButton->setObjectName("StopButton");
  StopButton->setText("STOP");
  StopButton->setAutoDefault(false);
  StopButton->setEnabled(false);
  StopButton->setMinimumSize(Help1->sizeHint());
  BottomPanelLayout->addWidget(StopButton);
  MarkAsStopControl(StopButton);
  const int ppi = ScreenPixelsPerInch() > 0 ? ScreenPixelsPerInch() : 96;
  if (Engine && Engine->Metric)
    PixelLbl->setText(QString::fromStdString("Inter pixel spacing =" + FormatFloat("0.00000", 2.54 / ppi) + "cm"));
  else
    PixelLbl->setText(QString::fromStdString("Inter pixel spacing =" + FormatFloat("0.000000", 1.0 / ppi) + "\""));
  LoadSettings();
  // Every control's keys pass the window first (the window previews keys).
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  installEventFilter(this);
}

TTransformShapes1::~TTransformShapes1() {
  if (Engine && Engine == Figures) Engine->OnSelectRect = nullptr;
  TransformsWindowOpen = false;
  if (TransformShapes1 == this) TransformShapes1 = nullptr;
}

int TTransformShapes1::ColorModeIndex(QGroupBox* Group) {
  const auto buttons = Group->findChildren<QRadioButton*>();
  for (int i = 0; i < 4; ++i)
    for (QRadioButton* b : buttons)
      if (b->objectName() == Group->objectName() + QString::number(i) && b->isChecked()) return i;
  return 0;
}

void TTransformShapes1::SetColorModeIndex(QGroupBox* Group, int Index) {
  if (Index < 0 || Index > 3) Index = 0;
  if (auto* b = Group->findChild<QRadioButton*>(Group->objectName() + QString::number(Index))) b->setChecked(true);
}

// ---- settings

void TTransformShapes1::LoadSettings() {
  TZQVIniFile ini(ProgramFile("ChildFms.ini"));
  const std::string s = SettingsSection;
  Add1->setChecked(ini.ReadBool(s, "Add1_Checked", false));
  Bounds->setChecked(ini.ReadBool(s, "Bounds_Checked", true));
  HorzIter->SetValue(ini.ReadInteger(s, "HorzIter_Value", 3));
  HorzSpace->SetValue(ini.ReadFloat(s, "HorzSpace_Value", 0.0));
  VertIter->SetValue(ini.ReadInteger(s, "VertIter_Value", 3));
  VertSpace->SetValue(ini.ReadFloat(s, "VertSpace_Value", 0.0));
  PolarIter->SetValue(ini.ReadInteger(s, "PolarIter_Value", 10));
  PolarAngle->SetValue(ini.ReadFloat(s, "PolarAngle_Value", 36.0));
  deg360->setChecked(ini.ReadBool(s, "deg360_Checked", false));
  Clockwise1->setChecked(ini.ReadBool(s, "Clockwise1_Checked", false));
  Convert2->setChecked(ini.ReadBool(s, "Convert2_Checked", true));
  AngleSpin->SetValue(ini.ReadFloat(s, "AngleSpin_Value", 90.0));
  Convert1->setChecked(ini.ReadBool(s, "Convert1_Checked", true));
  AddMirrorShapes1->setChecked(ini.ReadBool(s, "AddMirrorShapes1_Checked", true));
  AddToShapes2->setChecked(ini.ReadBool(s, "AddToShapes2_Checked", false));
  Horz1->SetValue(ini.ReadFloat(s, "Horz1_Value", 1.0));
  Vert1->SetValue(ini.ReadFloat(s, "Vert1_Value", 1.0));
  ScaleIterSpin->SetValue(ini.ReadInteger(s, "ScaleIterSpin_Value", 5));
  vFinalScale->SetValue(ini.ReadFloat(s, "vFinalScale_Value", 2.0));
  hFinalScale->SetValue(ini.ReadFloat(s, "hFinalScale_Value", 2.0));
  SetColorModeIndex(PolarColorMode, ini.ReadInteger(s, "PolarColorMode_ItemIndex", 0, 0, 3));
  SetColorModeIndex(RectColorMode, ini.ReadInteger(s, "RectColorMode_ItemIndex", 0, 0, 3));
  SetColorModeIndex(ScaleColorMode, ini.ReadInteger(s, "ScaleColorMode_ItemIndex", 0, 0, 3));
  // The mirror buttons show the axis kept from the last window.
  QToolButton* arrows[4] = {sbLeft, sbRight, sbUp, sbDown};
  arrows[MirrorAxis & 3]->setChecked(true);
}

void TTransformShapes1::SaveSettings() {
  TZQVIniFile ini(ProgramFile("ChildFms.ini"));
  const std::string s = SettingsSection;
  ini.WriteBool(s, "Add1_Checked", Add1->isChecked());
  ini.WriteBool(s, "Bounds_Checked", Bounds->isChecked());
  ini.WriteInteger(s, "HorzIter_Value", HorzIter->AsInteger());
  ini.WriteFloat(s, "HorzSpace_Value", HorzSpace->Value());
  ini.WriteInteger(s, "VertIter_Value", VertIter->AsInteger());
  ini.WriteFloat(s, "VertSpace_Value", VertSpace->Value());
  ini.WriteInteger(s, "PolarIter_Value", PolarIter->AsInteger());
  ini.WriteFloat(s, "PolarAngle_Value", PolarAngle->Value());
  ini.WriteBool(s, "deg360_Checked", deg360->isChecked());
  ini.WriteBool(s, "Clockwise1_Checked", Clockwise1->isChecked());
  ini.WriteBool(s, "Convert2_Checked", Convert2->isChecked());
  ini.WriteFloat(s, "AngleSpin_Value", AngleSpin->Value());
  ini.WriteBool(s, "Convert1_Checked", Convert1->isChecked());
  ini.WriteBool(s, "AddMirrorShapes1_Checked", AddMirrorShapes1->isChecked());
  ini.WriteBool(s, "AddToShapes2_Checked", AddToShapes2->isChecked());
  ini.WriteFloat(s, "Horz1_Value", Horz1->Value());
  ini.WriteFloat(s, "Vert1_Value", Vert1->Value());
  ini.WriteInteger(s, "ScaleIterSpin_Value", ScaleIterSpin->AsInteger());
  ini.WriteFloat(s, "vFinalScale_Value", vFinalScale->Value());
  ini.WriteFloat(s, "hFinalScale_Value", hFinalScale->Value());
  ini.WriteInteger(s, "PolarColorMode_ItemIndex", ColorModeIndex(PolarColorMode));
  ini.WriteInteger(s, "RectColorMode_ItemIndex", ColorModeIndex(RectColorMode));
  ini.WriteInteger(s, "ScaleColorMode_ItemIndex", ColorModeIndex(ScaleColorMode));
  ini.UpdateFile();
}

// ---- showing, bounds

void TTransformShapes1::ShowBounds() {
  if (!Engine) return;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Engine->GetSelectionBounds(x1, y1, x2, y2);
  BoundsLbl->setText(QString::fromStdString("Selection bounds: Width:" + FormatFloat("0.0000", x2 - x1) +
                                            " Height:" + FormatFloat("0.0000", y1 - y2)));
}

void TTransformShapes1::showEvent(QShowEvent* event) {
  TDrawDialogBase::showEvent(event);
  KeepFormOnScreen(this);
  if (Engine) Engine->OnSelectRect = [this](TZQVCad*) { ShowBounds(); };
  ShowBounds();
}

void TTransformShapes1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && Engine)
    Engine->OnSelectRect = [this](TZQVCad*) { ShowBounds(); };
  // A key released in another window (a message box that came up) ends a held key's run too.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormKeyUp();
  TDrawDialogBase::changeEvent(event);
}

// ---- operations

TRealPoint TTransformShapes1::ReferencePosition() const { return DrawHost.ReferencePosition(); }

// An array runs for long, letting events through in slices, and STOP must reach it then. Run
// inside the handler of the click that asked for it, the toolkit would still be delivering that
// click (its button held for the window that had it) while the copies are made; so Apply only
// asks, and the operation runs from the event loop after the click (or key) has been delivered in
// full, and after an answer to its "could take some time" question has been too. Until it has
// ended, another Apply does nothing; and a quick operation ends before the second press of a
// double click comes, so a press within the double-click interval of the one that asked, with the
// page as the operation left it, is that double click's: a double click makes one array.
void TTransformShapes1::AskForApply(QObject* Sender) {
  // A held key's repeats are the request its first press made.
  if (ApplyKeyRun) {
    if (ApplyKeyRun->Asked) return;
    ApplyKeyRun->Asked = true;
  }
  if (!Engine || Engine->Busy || Asked) return;
  TApplyAsked now = PageNow();
  now.PressAt = ApplyPressedAt;
  if (LastApplied && now.PressAt - LastApplied->PressAt <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
      SamePage(now, *LastApplied) && now.Settings == LastApplied->Settings)
    return;
  LastApplied.reset();
  Asked = std::make_unique<TApplyAsked>(std::move(now));
  QMetaObject::invokeMethod(this, [this, Sender] { RunAskedApply(Sender); }, Qt::QueuedConnection);
}

TTransformShapes1::TApplyAsked TTransformShapes1::PageNow() const {
  TApplyAsked a;
  a.Page = PageControl1->currentIndex();
  a.Changes = FigureChanges.Count();
  a.Count = Engine->Count();
  a.UndoDepth = Engine->UndoDepth();
  a.Selection = Engine->ValidSelection();
  a.SelectRect = Engine->SelectRect;
  a.Modal = QApplication::activeModalWidget();
  for (const TNumSpinEdit* field : findChildren<TNumSpinEdit*>()) a.Settings << field->text();
  for (const QAbstractButton* box : findChildren<QAbstractButton*>())
    if (box->isCheckable()) a.Settings << (box->isChecked() ? "1" : "0");
  return a;
}

bool TTransformShapes1::SamePage(const TApplyAsked& A, const TApplyAsked& B) {
  return A.Page == B.Page && A.Changes == B.Changes && A.Count == B.Count && A.UndoDepth == B.UndoDepth &&
         A.Selection == B.Selection && A.SelectRect == B.SelectRect;
}

// Runs the operation Apply asked for on the page it was asked for: when the page, its selection
// or the window's page changed meanwhile (an input queued behind the click, a window's command),
// or the window was closed, nothing is done. A busy program (a page drawn with events let
// through) or a question that opened since is waited for.
void TTransformShapes1::RunAskedApply(QObject* Sender) {
  if (!Asked) return;
  if (ProgramBusy() || QApplication::activeModalWidget() != Asked->Modal) {
    QTimer::singleShot(10, this, [this, Sender] { RunAskedApply(Sender); });
    return;
  }
  struct TEnded {
    std::unique_ptr<TApplyAsked>& asked;
    ~TEnded() { asked.reset(); }
  } ended{Asked};
  if (!Engine || !isVisible() || !SamePage(PageNow(), *Asked)) return;
  Guarded("TTransformShapes1.Apply1Click", [&] { Apply1Click(Sender); });
  // An operation that changed the page is what the second press of a double click would repeat;
  // one that changed nothing (refused, or nothing to do) is asked for again.
  TApplyAsked after = PageNow();
  if (SamePage(after, *Asked)) return;
  after.PressAt = Asked->PressAt;
  LastApplied = std::move(after);
}

void TTransformShapes1::Apply1Click(QObject* Sender) {
  if (!Engine || Engine->StopRequest) return;
  struct TRestoreImage {
    QWidget* image;
    bool enabled;
    ~TRestoreImage() {
      if (image) image->setEnabled(enabled);
    }
  } restore{PageImage, PageImage && PageImage->isEnabled()};
  if (PageImage) PageImage->setEnabled(false);
  ApplyTransform(Sender, PageControl1->currentIndex());
}

void TTransformShapes1::ApplyTransform(QObject* Sender, int PageIndex) {
  struct TStopOff {
    QPushButton* button;
    ~TStopOff() { button->setEnabled(false); }
  } stopOff{StopButton};
  StopButton->setEnabled(true);
  uint8_t mode = 0;
  if (PageIndex == 3)
    mode = uint8_t(ColorModeIndex(PolarColorMode));
  else if (PageIndex == 4)
    mode = uint8_t(ColorModeIndex(RectColorMode));
  else if (PageIndex == 5)
    mode = uint8_t(ColorModeIndex(ScaleColorMode));
  TWaitCursor wait;
  ProcessMessages();
  if (!KeyRepeat) RefPoint = ReferencePosition();
  if (sbLeft->isChecked())
    MirrorAxis = 0;
  else if (sbRight->isChecked())
    MirrorAxis = 1;
  else if (sbUp->isChecked())
    MirrorAxis = 2;
  else if (sbDown->isChecked())
    MirrorAxis = 3;
  // The operation and the page's recording of it (OnTransformed) are one change of the page.
  TChangeScope change;
  DrawHost.PushShapeUndo(Sender);
  // A failing operation keeps what it did (an array keeps the copies made so far): that is the
  // page's undo step and the page shows it, before the failure is told.
  try {
    RunOperation(PageIndex, mode);
  } catch (...) {
    if (OnTransformed) OnTransformed(this);
    throw;
  }
  if (OnTransformed) OnTransformed(this);
}

void TTransformShapes1::RunOperation(int PageIndex, uint8_t ColorMode) {
  TZQVCad& e = *Engine;
  const TRect rect = e.SelectRect;
  const bool selected = e.HasSelection();
  // The arrays work on the selection; with none, on the figures inside the last rectangle.
  auto selectForArray = [&] {
    if (!e.HasSelection()) e.SelectInRect(rect);
  };
  switch (PageIndex) {
    case 0:
      // Scaling by 1 x 1 without copies changes nothing.
      if (Horz1->Value() == 1 && Vert1->Value() == 1 && !AddToShapes2->isChecked()) break;
      if (selected)
        e.ScaleSelected(AddToShapes2->isChecked(), RefPoint, Horz1->Value(), Vert1->Value(), true);
      else
        e.ScaleInRect(rect, AddToShapes2->isChecked(), RefPoint, Horz1->Value(), Vert1->Value(), true);
      break;
    case 1:
      if (selected)
        e.MirrorSelected(MirrorAxis, AddMirrorShapes1->isChecked(), RefPoint);
      else
        e.MirrorInRect(MirrorAxis, rect, RefPoint, AddMirrorShapes1->isChecked());
      break;
    case 2: {
      const double value = AngleSpin->Value();
      if (value == 0 || value == 360) break;
      if (selected)
        e.RotateSelected(RefPoint, Convert1->isChecked(), Add1->isChecked(), -value);
      else
        e.RotateInRect(RefPoint, rect, Add1->isChecked(), -value, Convert1->isChecked());
      break;
    }
    case 3:
      selectForArray();
      if (deg360->isChecked())
        e.PolarArray(RefPoint, Clockwise1->isChecked(), PolarIter->AsInteger(), Convert2->isChecked(), ColorMode);
      else
        e.PolarArrayEx(RefPoint, Clockwise1->isChecked(), float(PolarAngle->Value()), PolarIter->AsInteger(),
                       Convert2->isChecked(), ColorMode);
      break;
    case 4:
      selectForArray();
      e.RectArray(HorzIter->AsInteger(), VertIter->AsInteger(), Bounds->isChecked(), ColorMode, HorzSpace->Value(),
                  VertSpace->Value());
      break;
    case 5:
      selectForArray();
      e.ScaledArray(ScaleIterSpin->AsInteger(), RefPoint, hFinalScale->Value(), vFinalScale->Value(), ColorMode, true);
      break;
    default: break;
  }
}

bool TTransformShapes1::FormKeyPress(QChar Key) {
  if (!Engine || (Key != '+' && Key != '-')) return false;
  const int page = PageControl1->currentIndex();
  if (page != 0 && page != 2) return false;
  TWaitCursor wait;
  // The press's step and the page's recording of it are one change of the page; the host makes
  // the presses of one run one undo step.
  TChangeScope change;
  if (!KeyRepeat) {
    DrawHost.PushShapeUndo(this);
    RefPoint = ReferencePosition();
    KeyRepeat = true;
    RunStartChanges = FigureChanges.Count();
  }
  // A step the engine refuses changes nothing itself, but what the run's earlier presses did
  // stays: the refusal says so.
  TRefusalKeeps keeps(*Engine, FigureChanges.Count() != RunStartChanges ? HeldKeyRefusalKeeps : "");
  try {
    TZQVCad& e = *Engine;
    const bool selected = e.HasSelection();
    if (page == 0 && !e.StopRequest) {
      // "-" always shrinks and "+" always grows.
      auto factor = [&](double v) {
        if (Key == '-') return v <= 1 ? v : 1 / v;
        return v >= 1 ? v : 1 / v;
      };
      const double fx = factor(Horz1->Value()), fy = factor(Vert1->Value());
      if (selected)
        e.ScaleSelected(AddToShapes2->isChecked(), RefPoint, fx, fy, true);
      else
        e.ScaleInRect(e.SelectRect, AddToShapes2->isChecked(), RefPoint, fx, fy, true);
      if (OnTransformed) OnTransformed(this);
    } else if (page == 2 && !e.StopRequest) {
      const double angle = Key == '-' ? AngleSpin->Value() : -AngleSpin->Value();
      if (angle != 360 && angle != 0) {
        if (selected)
          e.RotateSelected(RefPoint, Convert1->isChecked(), Add1->isChecked(), angle);
        else
          e.RotateInRect(RefPoint, e.SelectRect, Add1->isChecked(), angle, Convert1->isChecked());
      }
      if (OnTransformed) OnTransformed(this);
    }
  } catch (...) {
    // A failed step takes back the run's undo entry, with what the step recorded, and is not shown.
    try {
      if (OnTransformed) OnTransformed(this);
    } catch (...) {}
    DrawHost.UndoShape(this);
  }
  return true;
}

void TTransformShapes1::FormKeyUp() {
  KeyUpPending.reset();
  KeyRepeat = false;
  ApplyKeyRun.reset();
}

void TTransformShapes1::KeyReleased(const QKeyEvent& Key) {
  if (!KeyRepeat && !ApplyKeyRun) return;
  // A release seen twice (at the control, then at the window) waits once.
  if (KeyUpPending && KeyUpPending->Key == Key.key() && KeyUpPending->Time == Key.timestamp()) return;
  KeyUpPending = TKeyUpPending{Key.key(), Key.timestamp(), ++KeyUpSerial};
  const uint64_t serial = KeyUpSerial;
  // A repeat's press comes with its release: when none has come by then, the key was let go.
  QTimer::singleShot(100, this, [this, serial] {
    if (KeyUpPending && KeyUpPending->Serial == serial) FormKeyUp();
  });
}

bool TTransformShapes1::SettleKeyUp(const QKeyEvent* Press) {
  if (!KeyUpPending) return false;
  const bool repeat = Press && Press->key() == KeyUpPending->Key && Press->timestamp() == KeyUpPending->Time;
  if (repeat)
    KeyUpPending.reset();  // the run goes on
  else
    FormKeyUp();
  return repeat;
}

bool TTransformShapes1::eventFilter(QObject* watched, QEvent* event) {
  // A click ends a held key's run, whatever it lands on.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    SettleKeyUp(nullptr);
    ApplyKeyRun.reset();
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool dialogKey = key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
                           key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab;
    if (Engine && Engine->Busy && dialogKey && event->type() == QEvent::KeyPress) {
      // Escape during an operation stops it; other dialog keys clear a pending stop request.
      Engine->SetStopRequest(key->key() == Qt::Key_Escape);
    }
    if (dialogKey && Engine && Engine->StopRequest) return true;
    // A key is seen once: at the control that has the focus (or the window when none has).
    QWidget* focus = focusWidget();
    const bool first = watched == focus || (watched == this && focus == nullptr);
    if (event->type() == QEvent::KeyPress && first) {
      const bool repeated = SettleKeyUp(key) || key->isAutoRepeat();
      // Any other key in the window comes between two presses on Apply.
      const bool applyKey = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if (!applyKey) LastApplied.reset();
      // A key that presses Apply begins a run unless it repeats the one held; a repeat whose first
      // press the window did not see (held through a question) asks for nothing.
      if (applyKey && !(repeated && ApplyKeyRun && ApplyKeyRun->Key == key->key()))
        ApplyKeyRun = TApplyKeyRun{key->key(), key->isAutoRepeat()};
      bool acted = false;
      if (!key->text().isEmpty())
        Guarded("TTransformShapes1.FormKeyPress", [&] { acted = FormKeyPress(key->text().at(0)); });
      // The factor or angle the step used stays in its box: the character is not typed there.
      if (acted) return true;
    }
  } else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
             watched != Apply1) {
    LastApplied.reset();
  } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
    KeyReleased(*static_cast<QKeyEvent*>(event));
  }
  return TDrawDialogBase::eventFilter(watched, event);
}

void TTransformShapes1::FormClose() {
  if (Engine) Engine->SetStopRequest(false);
  hide();
  try {
    SaveFormPlacement(this, ProgramFile("ChildFms.ini"));
    SaveSettings();
  } catch (const Exception&) {
    // Settings that cannot be written keep their defaults next time; the window still closes.
  }
}
