/*
 * Routes every message box, typed dialog and beep through a replaceable service, and implements
 * two services: one showing QMessageBox and one recording calls for tests. The free functions
 * forward to MessageService(), which picks the installed service or a static Qt one. Both services
 * take their default and Escape answers from the same helpers (DefaultDlgResult, EscapeDlgResult,
 * DefaultBoxResult, EscapeBoxResult), so a scripted test gets what a user pressing Escape or Enter
 * would. While the run ends, the Qt service writes messages to the error output instead of showing
 * them.
 */
#include "platform/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <bit>
#include <cstdio>

#include "platform/dialog_stacking.h"
#include "platform/terminate_signal.h"

namespace {
// Not owned; null means the static Qt service is used.
TMessageService* Installed = nullptr;

std::string& TitleStore() {
  static std::string title = "Korvalis V";
  return title;
}

// Uses the string's size rather than a terminator, so embedded nulls are kept; bytes are read as
// UTF-8.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A Result of mrNone marks Help, which answers nothing: MessageDlg opens help and shows the dialog
// again.
struct TButtonInfo {
  TMsgDlgButtons Bit;
  const char* Caption;
  TModalResult Result;
  QMessageBox::ButtonRole Role;
};
// In the order the platform lays them out.
constexpr TButtonInfo kButtons[] = {
    {mbYes, "&Yes", mrYes, QMessageBox::YesRole},
    {mbNo, "&No", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancel", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abort", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Retry", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignore", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&All", mrAll, QMessageBox::AcceptRole},
    {mbNoToAll, "N&o to All", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Yes to &All", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, "&Help", mrNone, QMessageBox::HelpRole},
};

// The buttons of a message box's MB_ type, with their results.
std::vector<std::pair<const char*, int>> BoxButtons(unsigned flags) {
  // Only the low four bits choose the buttons; an unknown type such as 0x6 falls to a single OK.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"&Yes", IDYES}, {"&No", IDNO}};
    case MB_RETRYCANCEL: return {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    default: return {{"OK", IDOK}};
  }
}

// Escape and the close box give the answer of the rule (EscapeDlgResult, EscapeBoxResult): left
// to itself QMessageBox makes its No, or its only Reject button, the escape button, and without
// either ignores both. The rule's button is made the escape button; when the rule's answer is no
// button of the box, Escape and the close box close it without one.
class TCloseWithoutButton : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);  // null while the box is being destroyed
    if (!box) return false;
    const bool escape =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
    // Only Escape and Close are handled here; every other event goes on to the box.
    if (!escape && event->type() != QEvent::Close) return false;
    // Accepting the event and returning true keeps QMessageBox's own handling, which would ignore
    // it or pick its own button, from running.
    event->accept();
    // reject() closes the box with no button of the caller's clicked, so the caller gives the
    // escape answer; a box already hidden is left alone.
    if (box->isVisible()) box->reject();
    return true;
  }
};

void SetEscapeAnswer(QMessageBox& box, QAbstractButton* button) {
  if (button)
    box.setEscapeButton(button);
  else
    box.installEventFilter(new TCloseWithoutButton(&box));
}

QMessageBox::Icon BoxIcon(unsigned flags) {
  // Only the icon bits (0xF0) are read; any other value shows no icon.
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// An open modal dialog is preferred, so a box raised from inside it stacks over it; with neither,
// the box has no parent.
QWidget* DialogParent() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  return w;
}

// Shows the box and waits for the answer. The box opens above every window of the program, those
// that stay on top too, as every modal window does (platform/dialog_stacking.h).
void RunBox(QMessageBox& box) {
  // Both placement steps run before exec, which blocks until the box closes.
  KeepModalWindowsAboveOnTopWindows();
  PlaceModalWindow(&box);
  box.exec();
}

// While the run ends nobody may be there to answer: the message goes to the error output (the
// session's log). A message with one button is then done; a question (more than one answer)
// answers nothing: it waits for the end of the run, and the command that asked never goes on to
// act on an answer nobody gave.
bool LoggedAtTheEnd(const std::string& caption, const std::string& text, bool question) {
  if (!RunEnding()) return false;
  std::string line = text;
  // Carriage returns become spaces; line feeds are written as they are.
  for (char& c : line)
    if (c == '\r') c = ' ';
  std::fprintf(stderr, "%s: %s: %s\n", ApplicationTitle().c_str(), caption.c_str(), line.c_str());
  std::fflush(stderr);
  if (question) WaitForRunEnd();
  return true;
}

// More than one answer to choose from (Help is none).
bool IsQuestion(TMsgDlgButtons buttons) { return std::popcount(buttons & ~(mbHelp | mbNoLosesWork)) > 1; }
}  // namespace

TMessageService& MessageService() {
  static TQtMessageService qtService;
  // Built on first use, and kept even while another service is installed.
  return Installed ? *Installed : qtService;
}

TMessageService* SetMessageService(TMessageService* service) {
  TMessageService* previous = Installed;
  // Null is allowed: MessageService then falls back to the Qt service.
  Installed = service;
  return previous;
}

void ShowMessage(const std::string& text) { MessageService().ShowMessage(text); }
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
  return MessageService().MessageDlg(text, type, buttons, helpCtx);
}
int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return MessageService().MessageBox(text, caption, flags);
}
void MessageBeep(unsigned type) { MessageService().Beep(type); }
void SetApplicationTitle(const std::string& title) { TitleStore() = title; }
const std::string& ApplicationTitle() { return TitleStore(); }

TModalResult EscapeDlgResult(TMsgDlgButtons buttons) {
  // Example: mbYesNoCancel gives mrCancel; mbYes | mbNo gives mrNo; mbYes | mbNo | mbNoLosesWork
  // gives mrCancel though no button carries it, so Escape closes the box without a button.
  if (buttons & (mbCancel | mbNoLosesWork)) return mrCancel;
  if (buttons & mbIgnore) return mrIgnore;
  if (buttons & mbAbort) return mrAbort;
  if (buttons & mbNo) return mrNo;
  if (buttons & mbOK) return mrOk;
  // Reached for sets of only Yes, Retry, All, the to-All buttons or Help, or an empty set:
  // mrCancel then matches none of their buttons.
  return mrCancel;
}

int EscapeBoxResult(unsigned flags) {
  const auto buttons = BoxButtons(flags);
  // Example: MB_YESNOCANCEL gives IDCANCEL; MB_YESNO has no Cancel and two buttons, so IDCANCEL,
  // which no button carries; MB_OK gives IDOK.
  for (const auto& [label, id] : buttons)
    if (id == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 ? buttons[0].second : IDCANCEL;
}

TModalResult DefaultDlgResult(TMsgDlgButtons buttons) {
  // kButtons order decides: Yes comes before OK, so mbYesNoCancel defaults to mrYes; Help is
  // skipped, and an empty set or Help alone gives mrOk.
  for (const auto& b : kButtons)
    if ((buttons & b.Bit) && b.Result != mrNone) return b.Result;
  return mrOk;
}

int DefaultBoxResult(unsigned flags) {
  const auto buttons = BoxButtons(flags);
  // The default's number sits in bits 8 to 11: MB_DEFBUTTON2 (0x100) gives index 1; an index past
  // the last button, as MB_DEFBUTTON3 on MB_YESNO, falls back to the first.
  const size_t index = (flags & MB_DEFMASK) >> 8;
  return buttons[index < buttons.size() ? index : 0].second;
}

// ---- QMessageBox -------------------------------------------------------------------------------

void TQtMessageService::ShowMessage(const std::string& text) {
  // A plain message has one answer, so while the run ends it is only logged.
  if (LoggedAtTheEnd("Message", text, false)) return;
  QMessageBox box(QMessageBox::NoIcon, Q(ApplicationTitle()), Q(text), QMessageBox::NoButton, DialogParent());
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  RunBox(box);
}

TModalResult TQtMessageService::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                           int helpCtx) {
  // Both tables are indexed by TMsgDlgType in its declared order; mtCustom uses the application
  // title instead of its empty caption.
  static const char* const captions[] = {"Warning", "Error", "Information", "Confirm", ""};
  static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                            QMessageBox::Question, QMessageBox::NoIcon};
  const QString caption = type == mtCustom ? Q(ApplicationTitle()) : QString::fromLatin1(captions[type]);
  // When logging returns, the answer is the Escape answer, the one that loses nothing.
  if (LoggedAtTheEnd(caption.toStdString(), text, IsQuestion(buttons))) return EscapeDlgResult(buttons);
  QMessageBox box(icons[type], caption, Q(text), QMessageBox::NoButton, DialogParent());
  std::vector<std::pair<QAbstractButton*, TModalResult>> results;
  QAbstractButton* first = nullptr;
  for (const auto& b : kButtons) {
    if (!(buttons & b.Bit)) continue;
    QPushButton* button = box.addButton(QString::fromLatin1(b.Caption), b.Role);
    results.emplace_back(button, b.Result);
    // The first non-Help button in kButtons order is the default, the one DefaultDlgResult names.
    if (!first && b.Result != mrNone) first = button;
  }
  // A set with no buttons, mbNoLosesWork alone included, still gets an OK button answering mrOk.
  if (results.empty()) results.emplace_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mrOk);
  if (first) box.setDefaultButton(static_cast<QPushButton*>(first));
  QAbstractButton* escape = nullptr;
  for (const auto& [button, r] : results)
    if (r == EscapeDlgResult(buttons)) escape = button;
  SetEscapeAnswer(box, escape);
  // Repeats only after Help, showing the same box and buttons again.
  for (;;) {
    RunBox(box);
    QAbstractButton* clicked = box.clickedButton();
    int result = -1;
    for (const auto& [button, r] : results)
      if (button == clicked) result = r;
    if (result < 0) return EscapeDlgResult(buttons);  // Escape or the close box
    if (result != mrNone) return result;
    // Help: open the help for the context and show the dialog again.
    if (OnMessageHelp) OnMessageHelp(helpCtx);
  }
}

int TQtMessageService::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  const auto buttons = BoxButtons(flags);
  // A box with more than one button counts as a question.
  if (LoggedAtTheEnd(caption.empty() ? ApplicationTitle() : caption, text, buttons.size() > 1))
    return EscapeBoxResult(flags);
  QMessageBox box(BoxIcon(flags), Q(caption.empty() ? ApplicationTitle() : caption), Q(text), QMessageBox::NoButton,
                  DialogParent());
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const auto& [label, id] : buttons) {
    // Roles let QMessageBox lay the buttons out the platform's way; only Cancel gets the reject
    // role.
    const auto role = id == IDCANCEL ? QMessageBox::RejectRole
                      : id == IDNO   ? QMessageBox::NoRole
                                     : QMessageBox::AcceptRole;
    results.emplace_back(box.addButton(QString::fromLatin1(label), role), id);
  }
  const size_t def = (flags & MB_DEFMASK) >> 8;
  // Same index rule as DefaultBoxResult, so the shown default and the recorder's default agree.
  box.setDefaultButton(static_cast<QPushButton*>(results[def < results.size() ? def : 0].first));
  QAbstractButton* escape = nullptr;
  for (const auto& [button, id] : results)
    if (id == EscapeBoxResult(flags)) escape = button;
  SetEscapeAnswer(box, escape);
  RunBox(box);
  // After Escape or the close box no button matches, and the loop falls through.
  for (const auto& [button, id] : results)
    if (button == box.clickedButton()) return id;
  return EscapeBoxResult(flags);  // Escape or the close box
}

void TQtMessageService::Beep(unsigned) { QApplication::beep(); }

// Empty unless the program sets it: Help then only shows the dialog again.
std::function<void(int)> OnMessageHelp;

// ---- Recorder ----------------------------------------------------------------------------------

int TMessageRecorder::NextAnswer(int fallback) {
  if (!Answers.empty()) {
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  // Queued answers come first, in order; a DefaultAnswer of 0 means none is set, so the dialog's
  // own default is used.
  return DefaultAnswer != 0 ? DefaultAnswer : fallback;
}

void TMessageRecorder::ShowMessage(const std::string& text) {
  TMessageCall call;
  call.Kind = mcShowMessage;
  call.Text = text;
  call.Caption = ApplicationTitle();
  // ShowMessage takes no scripted answer and records OK as its result.
  call.Buttons = mbOK;
  call.Result = mrOk;
  Calls.push_back(call);
}

TModalResult TMessageRecorder::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                          int helpCtx) {
  TMessageCall call;
  call.Kind = mcMessageDlg;
  call.Text = text;
  call.DlgType = type;
  call.Buttons = buttons;
  call.HelpCtx = helpCtx;
  call.Result = NextAnswer(DefaultDlgResult(buttons));
  // Example: answers queued mrYes then EscapeAnswer on mbYesNoCancel: the first call gives mrYes,
  // the second mrCancel. An answer is recorded as given, even when no button of the dialog carries
  // it.
  if (call.Result == EscapeAnswer) call.Result = EscapeDlgResult(buttons);
  Calls.push_back(call);
  return call.Result;
}

int TMessageRecorder::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  TMessageCall call;
  call.Kind = mcMessageBox;
  call.Text = text;
  call.Caption = caption;
  call.Flags = flags;
  call.Result = NextAnswer(DefaultBoxResult(flags));
  // The same rule for boxes: EscapeAnswer on MB_YESNO gives IDCANCEL.
  if (call.Result == EscapeAnswer) call.Result = EscapeBoxResult(flags);
  Calls.push_back(call);
  return call.Result;
}

void TMessageRecorder::Beep(unsigned type) {
  TMessageCall call;
  call.Kind = mcBeep;
  // The beep type goes in Flags; a beep has no result and takes no queued answer.
  call.Flags = type;
  Calls.push_back(call);
}

std::vector<TMessageCall> TMessageRecorder::Messages() const {
  std::vector<TMessageCall> out;
  for (const auto& c : Calls)
    if (c.Kind != mcBeep) out.push_back(c);
  return out;
}

std::vector<std::string> TMessageRecorder::Texts() const {
  std::vector<std::string> out;
  for (const auto& c : Calls)
    if (c.Kind != mcBeep) out.push_back(c.Text);
  return out;
}

int TMessageRecorder::BeepCount() const {
  int n = 0;
  // Each beep adds 1, the bool converted to int.
  for (const auto& c : Calls) n += c.Kind == mcBeep;
  return n;
}

TMessageCall TMessageRecorder::Last() const {
  for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
    if (it->Kind != mcBeep) return *it;
  // A default call: Kind mcShowMessage and empty text, so an empty recorder's Last looks like a
  // ShowMessage without text.
  return {};
}
