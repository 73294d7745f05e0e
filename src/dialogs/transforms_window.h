// The "Transforms" window: scale, mirror, rotate, polar array, rectangular array and scale array
// of the selected figures (or, with nothing selected, of the figures inside the engine's last
// selection rectangle), each about the reference point under the page's reference selector.
// A modeless tool window, created when opened and freed when closed; at most one at a time.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cad/cad_types.h"
#include "dialogs/draw_dialog_base.h"
#include "ui_transforms_window.h"

class TZQVCad;

// A push button that asks the engine to stop: a left press while the engine is busy sets its
// stop request.
class TStopButton : public QPushButton {
  Q_OBJECT
public:
  TStopButton(QWidget* parent, TZQVCad* Engine);
  TZQVCad* Engine;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class TTransformShapes1 : public TDrawDialogBase, public Ui::TTransformShapes1 {
  Q_OBJECT
public:
  // Without an engine no window is built: a message says so.
  TTransformShapes1(TDrawDialogHost& Host, QWidget* AOwner);
  // The window for Engine, working on the page image PageImage (both required).
  TTransformShapes1(TDrawDialogHost& Host, QWidget* AOwner, TZQVCad* Engine, QWidget* PageImage);
  ~TTransformShapes1() override;

  TZQVCad* Engine = nullptr;
  QWidget* PageImage = nullptr;
  TRealPoint RefPoint{};
  bool KeyRepeat = false;
  TStopButton* StopButton = nullptr;
  // Fired with the window after each operation.
  std::function<void(QObject* Sender)> OnTransformed;

  void LoadSettings();
  void SaveSettings();
  void ShowBounds();
  void Apply1Click(QObject* Sender);
  // Apply's click or key: asks for the operation of the shown page, which runs from the event
  // loop once that click has been delivered in full (see RunAskedApply). While one is asked for
  // or runs, a second Apply does nothing; nor does one whose press came within the double-click
  // interval of the press that asked for the last operation, with nothing between.
  void AskForApply(QObject* Sender);
  // An operation asked for by Apply that has not ended yet.
  bool ApplyAsked() const { return Asked != nullptr; }
  void ApplyTransform(QObject* Sender, int PageIndex);
  // "+" and "-" repeat the operation of the Scale and Rotate pages by the values the page shows;
  // a key let go ends a run, which is one undo step. True when the key acted (the window takes
  // the character: no control types it).
  bool FormKeyPress(QChar Key);
  void FormKeyUp();
  // The item index of a colour-mode group (0 "None" .. 3 "100%").
  static int ColorModeIndex(QGroupBox* Group);
  static void SetColorModeIndex(QGroupBox* Group, int Index);

protected:
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  TRealPoint ReferencePosition() const;
  void RunOperation(int PageIndex, uint8_t ColorMode);
  // The page as it was when Apply asked for an operation.
  struct TApplyAsked {
    qint64 PressAt = 0;  // on Clock
    int Page = 0;
    uint64_t Changes = 0;
    int Count = 0;
    int UndoDepth = 0;
    std::vector<int32_t> Selection;
    TRect SelectRect{};
    QPointer<QWidget> Modal;
    QStringList Settings;  // the values of the window's fields and boxes
  };
  std::unique_ptr<TApplyAsked> Asked;
  void RunAskedApply(QObject* Sender);
  // The page as the last operation Apply asked for left it, when it changed it, with the time of
  // the press that asked: a press on Apply within the double-click interval of that one, the page
  // and the window's fields as they were left and no other input in the window between, is the
  // second press of the same double click.
  std::optional<TApplyAsked> LastApplied;
  TApplyAsked PageNow() const;
  static bool SamePage(const TApplyAsked& A, const TApplyAsked& B);
  QElapsedTimer Clock;
  qint64 ApplyPressedAt = 0;
  // A held key's repeat may come as a release and a press of one moment, the release not marked as
  // a repeat (the toolkit tells a repeat only when the press has already reached it). A release
  // ends the run only when no press of the same key comes at its moment: until that is known it
  // waits here, and the next press, any other input or a short timer settles it.
  struct TKeyUpPending {
    int Key = 0;
    quint64 Time = 0;
    uint64_t Serial = 0;
  };
  std::optional<TKeyUpPending> KeyUpPending;
  uint64_t KeyUpSerial = 0;
  void KeyReleased(const QKeyEvent& Key);
  // Settles a release that waits: true when Press is the repeat that came with it (the run goes on).
  bool SettleKeyUp(const QKeyEvent* Press);
  // A held key that presses Apply (Return, Enter, Space): the window system repeats it, and each
  // repeat clicks Apply again. The whole hold is one request: the first click while it is held
  // asks, the later ones do nothing. It ends as a "+" run does, when the key is let go.
  struct TApplyKeyRun {
    int Key = 0;
    bool Asked = false;
  };
  std::optional<TApplyKeyRun> ApplyKeyRun;
  // The page's figure changes when the run of a held "+" or "-" began.
  uint64_t RunStartChanges = 0;
};

// The mirror axis (0 left, 1 right, 2 up, 3 down), kept across windows.
extern uint8_t MirrorAxis;
extern bool TransformsWindowOpen;
extern TTransformShapes1* TransformShapes1;
