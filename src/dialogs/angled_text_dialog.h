// The "Angled Text" dialog: the text, the font and the with-line choice (kind 17 with a line,
// kind 48 without) of the CAD engine's property template for angled text; with a selection on
// the page, OK gives the font and text to the selected figures and the template stays as it was.
// Created at start-up, shown modally, hidden when closed.
#pragma once

#include "dialogs/draw_dialog_base.h"
#include "platform/font.h"
#include "ui_angled_text_dialog.h"

class TAngledTextFm : public TDrawDialogBase, public Ui::TAngledTextFm {
  Q_OBJECT
public:
  explicit TAngledTextFm(TDrawDialogHost& Host, QWidget* parent = nullptr);
  ~TAngledTextFm() override;

  // The shared font dialog's font as it was at the last OK.
  TFont SavedFont;
  // The font being edited, shown by the sample label.
  TFont SampleFont;

  void FormShow();
  void UpdateSample();
  void atFontClick();
  void OKBtnClick(QObject* Sender);
  void CancelBtnClick();

protected:
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The bytes of the figure's text for Text in font: the byte each character is in the font
  // (a symbol font's byte glyphs as typed, or the character the page shows for one of its bytes),
  // false with Missing, the first character the font cannot draw.
  static bool TextToFigureBytes(const TFont& font, const QString& Text, std::string& Bytes, char32_t& Missing);

private:
  void ShowCaretPosition();
  // Refuses a character the sample font cannot draw: the edit gets its previous text back and a
  // message says which character; true when the text was refused.
  bool RefuseMissingCharacter();
  QString AcceptedText;  // the edit's text as last accepted
};

extern TAngledTextFm* AngledTextFm;
