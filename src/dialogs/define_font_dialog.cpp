/*
 * Edits the caption bytes and font of one of the host's 42 custom palette buttons through
 * TCustomPaletteHost. Choosing a number in CustButTag loads that button into SampleCaption and
 * SampleFont. The Character field or the arrow buttons change the caption, and Apply writes it
 * back to the host and marks the button in ButtonModified. The Close button, the close box and
 * Escape all go through reject, which asks FormCloseQuery and then runs FormClose. FormClose
 * reloads the set after a No, clears the marks and raises the edited button again. The host's
 * palette tools are disabled from show until hide, and the two spin edits send the panel sizes to
 * the host.
 */
#include "dialogs/define_font_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "dialogs/font_dialog.h"
#include "dialogs/font_sample.h"
#include "dialogs/form_placement.h"
#include "helpers/small_helpers.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "platform/process_messages.h"

TDefineFontDg* DefineFontDg = nullptr;

namespace {
void ShowHelp(int context) {
  if (OnMessageHelp) OnMessageHelp(context);
}
// The largest large-root size: the largest font size.
constexpr int MostLargeRootSize = 1638;
}  // namespace

TDefineFontDg::TDefineFontDg(TCustomPaletteHost& Host, QWidget* parent)
    : QDialog(parent), SampleFont("Times New Roman", 12), Host(Host) {
  setupUi(this);
  setObjectName("DefineFontDg");
  setWindowFlag(Qt::Tool, true);
  // The tag is 1-based, 1 to 42, one per button, while ButtonNumber is 0-based.
  CustButTag->SetMinValue(1);
  CustButTag->SetMaxValue(42);
  CustButTag->SetValue(1);
  // The number is chosen with the arrows only.
  CustButTag->SetEditorEnabled(false);
  // The large-bracket panel size is kept between 15 and 60.
  SpinEdit1->SetMinValue(15);
  SpinEdit1->SetMaxValue(60);
  SpinEdit1->SetValue(22);
  // The large-root size is a font size: kept to the sizes a font takes (1 to 1,638 points), also
  // when the settings give another.
  SpinEdit2->SetMinValue(1);
  SpinEdit2->SetMaxValue(MostLargeRootSize);
  SpinEdit2->SetValue(20);
  // The Character field is capped at 255 characters.
  Character->setMaxLength(255);

  CustButTag->OnChange = [this](QObject*) { CustButTagChange(); };
  SpinEdit1->OnChange = [this](QObject*) { SpinEdit1Change(); };
  SpinEdit2->OnChange = [this](QObject*) { SpinEdit2Change(); };
  connect(Character, &QLineEdit::textChanged, this, [this] { CharacterChange(); });
  connect(SpinButton1Up, &QToolButton::clicked, this, [this] { SpinButton1Click(true); });
  connect(SpinButton1Down, &QToolButton::clicked, this, [this] { SpinButton1Click(false); });
  connect(SelectFont1, &QPushButton::clicked, this, [this] { SelectFont1Click(); });
  connect(Apply1, &QPushButton::clicked, this, [this] { Apply1Click(); });
  connect(SaveFont, &QPushButton::clicked, this, [this] { SaveFontClick(); });
  connect(Close1, &QPushButton::clicked, this, [this] { reject(); });
  connect(Help1, &QPushButton::clicked, this, [] { ShowHelp(699); });

  // The palette sizes stored by the application settings.
  int bracket = 22, root = 20;
  try {
    // The sizes are read before the SetValue calls below, so values from the file go through the
    // spin edits' limits.
    TMemIniFile ini(ProgramFile("Main.Ini"));
    bracket = ini.ReadInteger("Form_Position", "LargeBracketSize", 22);
    root = ini.ReadInteger("Form_Position", "LargeRootSize", 20);
  } catch (...) {
    // An unreadable settings file leaves the sizes at their defaults; the application settings
    // report the file when they read it.
  }
  SpinEdit1->SetValue(bracket);
  SpinEdit2->SetValue(root);
  // Both handlers are called directly so that the host's panels get the sizes at construction.
  SpinEdit1Change();
  SpinEdit2Change();
  ShowSample();
}

void TDefineFontDg::SpinEdit1Change() { Host.SetLargeBracketPanelSize(SpinEdit1->AsInteger()); }

void TDefineFontDg::SpinEdit2Change() { Host.SetLargeRootPanelSize(SpinEdit2->AsInteger()); }

bool TDefineFontDg::AnyModified() const {
  for (bool m : ButtonModified)
    if (m) return true;
  return false;
}

void TDefineFontDg::ShowSample() {
  ShowFontSample(*SetFontPanel, SampleFont);
  const QString text = BytesToFontText(SampleFont, SampleCaption);
  SetFontPanel->setText(text);
  SetFontPanel->setToolTip(text);
}

void TDefineFontDg::ShowCurrentCharacter() {
  if (SampleCaption.empty())
    CurrentCharacter1->clear();
  else
    CurrentCharacter1->setText(QString("Current Character: #0%1").arg(int(uint8_t(SampleCaption[0]))));
}

// ---------------------------------------------------------------- showing and closing

void TDefineFontDg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TDefineFontDg::FormShow() {
  // Palette tools stay disabled until FormHide, so the host cannot switch sets while a button is
  // being edited.
  Host.SetPaletteToolsEnabled(false);
  if (CustButTag->AsInteger() != ButtonNumber + 1) CustButTag->SetValue(ButtonNumber + 1);
  tbAllButtons->setChecked(false);
  try {
    RestoreFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {
    // An unreadable placement leaves the window where it is.
  }
  // After the stored placement is restored, the window is moved back onto the screen if needed.
  KeepFormOnScreen(this);
  Character->setFocus();
}

void TDefineFontDg::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  FormHide();
}

void TDefineFontDg::FormHide() { Host.SetPaletteToolsEnabled(true); }

bool TDefineFontDg::FormCloseQuery() {
  // The flag is reset on every query, so a No from an earlier query does not outlive a later
  // Cancel.
  DiscardOnClose = false;
  if (!AnyModified()) return true;
  const TModalResult answer = MessageDlg("Save changes ?", mtInformation, mbYes | mbNo | mbCancel, 740);
  if (answer == mrCancel) return false;
  if (answer == mrYes)
    Host.SaveCustomButtons(Host.CurrentCustomSet(), 0);
  else if (answer == mrNo)
    // The buttons go back to the stored set when the dialog closes: a Cancel that the end of the
    // run gets later from another window leaves them as they are.
    DiscardOnClose = true;
  return true;
}

// A hidden dialog answers true without asking.
bool TDefineFontDg::AskBeforeClosing() { return !isVisible() || FormCloseQuery(); }

void TDefineFontDg::DiscardRefusedEdits() {
  // The flag is cleared after reloading, so the FormClose that follows does not reload a second
  // time.
  if (!DiscardOnClose) return;
  Host.LoadCustomButtonSet(Host.CurrentCustomSet());
  DiscardOnClose = false;
}

void TDefineFontDg::CloseAnswered() {
  FormClose();
  QDialog::reject();
}

void TDefineFontDg::FormClose() {
  if (DiscardOnClose) Host.LoadCustomButtonSet(Host.CurrentCustomSet());
  DiscardOnClose = false;
  // The modified marks are cleared whatever the answer was.
  ButtonModified.fill(false);
  Host.SetCustomButtonRaised(ButtonNumber + 1, true);
  try {
    SaveFormPlacement(this, ProgramFile("ChildFms.ini"));
  } catch (const Exception&) {}
}

void TDefineFontDg::reject() {
  // A hidden dialog closes without the question.
  if (!isVisible()) {
    QDialog::reject();
    return;
  }
  if (!FormCloseQuery()) return;
  CloseAnswered();
}

void TDefineFontDg::closeEvent(QCloseEvent* event) {
  // The close box runs the same query as the Close button.
  event->ignore();
  reject();
}

void TDefineFontDg::keyPressEvent(QKeyEvent* event) {
  // Escape goes through the same question instead of QDialog's direct reject.
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- editing

void TDefineFontDg::CustButTagChange() {
  // While Loading is set, CharacterChange ignores the setText below, so loading a button does not
  // convert its caption back through FontTextToBytes.
  Loading = true;
  Host.SetCustomButtonRaised(ButtonNumber + 1, true);
  // The previous button's raised bevel is processed before the next button is read.
  ProcessMessages();
  const int n = CustButTag->AsInteger();
  std::string caption;
  TFont font;
  // If the host has no panel n, the previous sample stays and ButtonNumber does not change.
  if (Host.GetCustomButton(n, caption, font)) {
    SampleFont = font;
    SampleCaption = caption;
    Host.SetCustomButtonRaised(n, false);
    ButtonNumber = n - 1;
  }
  TFont shown = SampleFont;
  // The field always shows 14 pt text. Only this copy is resized; SampleFont keeps its size.
  shown.SetSize(14);
  Character->setFont(shown.ToQFont());
  Character->setText(BytesToFontText(SampleFont, SampleCaption));
  ShowSample();
  ShowCurrentCharacter();
  ProcessMessages();
  Loading = false;
}

void TDefineFontDg::CharacterChange() {
  if (Loading) return;
  // The whole typed text becomes the caption bytes in the sample font.
  SampleCaption = FontTextToBytes(SampleFont, Character->text());
  ShowSample();
  ShowCurrentCharacter();
}

void TDefineFontDg::SpinButton1Click(bool Up) {
  if (SampleCaption.empty()) return;
  const uint8_t code = uint8_t(SampleCaption[0]);
  // Only the first byte steps, and only within 32 to 255; at either end the click does nothing.
  // For example, 'A' (65) up gives 66, which is 'B'.
  if (Up && code < 255)
    SampleCaption[0] = char(code + 1);
  else if (!Up && code > 32)
    SampleCaption[0] = char(code - 1);
  else
    return;
  // Loading keeps CharacterChange from converting the text just set.
  Loading = true;
  Character->setText(BytesToFontText(SampleFont, SampleCaption));
  Loading = false;
  ShowSample();
  ShowCurrentCharacter();
}

void TDefineFontDg::SelectFont1Click() {
  if (!ZQVFontDlg1) return;
  // The font dialog is shared, so its font and help context are put back after use, whatever the
  // answer.
  const TFont saved = ZQVFontDlg1->Font;
  const int savedHelp = ZQVFontDlg1->HelpContext;
  ZQVFontDlg1->Font = SampleFont;
  ZQVFontDlg1->HelpContext = 1140;
  if (ZQVFontDlg1->Execute()) {
    SampleFont = ZQVFontDlg1->Font;
    TFont shown = SampleFont;
    shown.SetSize(14);
    Character->setFont(shown.ToQFont());
    ShowSample();
  }
  ZQVFontDlg1->Font = saved;
  ZQVFontDlg1->HelpContext = savedHelp;
}

void TDefineFontDg::Apply1Click() {
  const int n = CustButTag->AsInteger();
  // An empty caption, or one whose first byte is a control code below 32, is refused.
  if (SampleCaption.empty() || uint8_t(SampleCaption[0]) < 32) {
    MessageDlg("Character not set please enter the code or character you require", mtWarning, mbOK, 699);
    Character->setFocus();
    return;
  }
  Host.SetCustomButton(n, SampleCaption, SampleFont);
  // The caption goes only to button n. Setting the font on all 42 buttons needs the check box and
  // a Yes.
  if (tbAllButtons->isChecked() && MessageDlg("Are you sure you want to apply the font to all buttons?", mtConfirmation,
                                              mbYes | mbNo | mbHelp, 776) == mrYes)
    for (int k = 1; k <= 42; ++k) Host.SetCustomButtonFont(k, SampleFont);
  // Only button n is marked, even when the font went to all buttons.
  ButtonModified[size_t(n)] = true;
  Character->setFocus();
}

void TDefineFontDg::SaveFontClick() {
  const int n = CustButTag->AsInteger();
  // Only button n is saved, and only its mark is cleared.
  Host.SaveCustomButtons(Host.CurrentCustomSet(), n);
  ButtonModified[size_t(n)] = false;
}
