// Bold, italic, underline, strikeout and the three scripts, applied to the selected cells or to
// the characters typed next; Normal; the font of a selection; the text layer; the Format menu.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/numeric.h"
#include "text/cell_changes.h"
#include "text/text_change.h"
#include "text/text_glue.h"
#include "text/text_page.h"

namespace {
// A cell's size scaled with the selection's, within the sizes a cell takes (CellFontSize): a small
// script scaled down with its base rounded to 0, and the font steps over a selection grew past
// what a document keeps.
int ScaledSize(int Size, double Ratio) { return CellFontSize(Round(Size * Ratio)); }
}  // namespace

// Keeps only the four font style bits, each turned into the matching sf flag; any other style bit
// is dropped.
uint8_t TTextPage::StyleToFlags(TFontStyles Style) {
  uint8_t f = 0;
  if (Style & fsBold) f |= sfBold;
  if (Style & fsItalic) f |= sfItalic;
  if (Style & fsUnderline) f |= sfUnderline;
  if (Style & fsStrikeOut) f |= sfStrikeOut;
  return f;
}

// Reverses StyleToFlags for the four style flags only: script flags such as sfSuperscript, or any
// other bit, have no font style here and are dropped.
TFontStyles TTextPage::FlagsToStyle(uint8_t Flags) {
  TFontStyles s = 0;
  if (Flags & sfBold) s |= fsBold;
  if (Flags & sfItalic) s |= fsItalic;
  if (Flags & sfUnderline) s |= fsUnderline;
  if (Flags & sfStrikeOut) s |= fsStrikeOut;
  return s;
}

// An index outside 0..CellCount-1 is never a prefix; otherwise the cell's code is checked against
// codes that count only in a Symbol face, only outside it, or only in ZQVSerif.
bool TTextPage::IsPrefixCell(int32_t Index) {
  if (Index < 0 || Index >= CellCount) return false;
  const uint8_t c = CharCodes[Index];
  const std::string& name = CharFonts[Index]->Name;
  const bool symbol = SameFontName(name, "Symbol");
  return (c == 183 && symbol) || ((c == 164 || c == 187) && !symbol) ||
         (c == chTabMark && SameFontName(name, "ZQVSerif"));
}

// Every character of a symbol-charset or ZQVRelMath font counts; a ZQVSerif character counts only
// for the codes InSpecialSerifCodes accepts.
bool TTextPage::IsSpecialFontChar(const TFont& Font, uint8_t Ch) {
  return Font.Charset == SYMBOL_CHARSET || SameFontName(Font.Name, "ZQVRelMath") ||
         (SameFontName(Font.Name, "ZQVSerif") && InSpecialSerifCodes(Ch));
}

namespace {

struct StyleCommand {
  TextButton Button;
  TextMenu Menu;
  int Kind;
};

}  // namespace

// The toolbar button toggles itself before its click arrives; for any other sender the menu
// check toggles (the menu item itself has done so when it is the sender) and the button follows.
static bool ToggleFromSender(TTextHost* Host, QObject* Sender, TextButton button, TextMenu menu) {
  if (Sender != Host->ButtonObject(button)) {
    if (!Host->IsMenu(Sender, menu)) Host->SetMenuChecked(menu, !Host->MenuChecked(menu));
    Host->SetButtonDown(button, Host->MenuChecked(menu));
  } else {
    Host->SetMenuChecked(menu, Host->ButtonDown(button));
  }
  // After either branch the menu check and the button agree, so the returned check is the style's
  // new state.
  return Host->MenuChecked(menu);
}

static void ReturnToTextMode(TTextHost* Host) {
  // Turning a style or script on while the draw tool is down switches back to the text tool by
  // clicking it.
  if (Host->ButtonDown(TextButton::tbDraw)) Host->ClickTextTool();
}

static void StyleClick(TTextPage* page, QObject* Sender, TextButton button, TextMenu menu, int kind) {
  const bool checked = ToggleFromSender(page->Host, Sender, button, menu);
  // A style now checked is added to the selection and one now unchecked is removed (Remove is the
  // inverse of the check).
  if (page->HasTextSelection()) page->ApplyStyleToSelection(Sender, kind, !checked);
  if (checked) ReturnToTextMode(page->Host);
}

// Kinds 0 to 3 reach ChangeSelectionStyle as the flag 1 << Kind, read through FlagsToStyle, so
// each kind must be the bit position of its sf flag.
void TTextPage::BoldClick(QObject* Sender) { StyleClick(this, Sender, TextButton::tbBold, TextMenu::Bold, 0); }
void TTextPage::_ItalicsClick(QObject* Sender) {
  StyleClick(this, Sender, TextButton::tbItalics, TextMenu::_Italics, 1);
}
void TTextPage::Underline2Click(QObject* Sender) {
  StyleClick(this, Sender, TextButton::tbUnderline, TextMenu::Underline2, 2);
}
void TTextPage::Strikeout2Click(QObject* Sender) {
  StyleClick(this, Sender, TextButton::tbStrikeOut, TextMenu::Strikeout2, 3);
}

static void ScriptClick(TTextPage* page, QObject* Sender, TextButton button, TextMenu menu, int kind) {
  TTextHost* Host = page->Host;
  const bool checked = ToggleFromSender(Host, Sender, button, menu);
  // One script at most: the other two buttons and their checks are released.
  const TextButton buttons[3] = {TextButton::tbSuperScript, TextButton::tbSubscript, TextButton::tbMidscript};
  const TextMenu menus[3] = {TextMenu::Superscripts1, TextMenu::Subscripts1, TextMenu::MidScripts1};
  for (int k = 0; k < 3; ++k) {
    if (buttons[k] == button) continue;
    // The other scripts are released only when this one goes on; when it goes off they keep their
    // state, and their menu checks follow their buttons either way.
    if (checked) Host->SetButtonDown(buttons[k], false);
    Host->SetMenuChecked(menus[k], Host->ButtonDown(buttons[k]));
  }
  if (page->HasTextSelection()) page->ApplyStyleToSelection(Sender, kind, !checked);
  if (checked) {
    // A palette count above 0 would make TypeKey copy the palette cell's font and offset and skip
    // the script buttons, so it is cleared for the script to take effect.
    page->PaletteInsertCount = 0;
    Host->SetPageCursorIBeam();
  }
  // Unlike StyleClick, the draw tool is left whether the script went on or off.
  if (Host->ButtonDown(TextButton::tbDraw)) {
    Host->ClickTextTool();
    Host->SetPageCursorIBeam();
  }
}

void TTextPage::_SuperScriptClick(QObject* Sender) {
  ScriptClick(this, Sender, TextButton::tbSuperScript, TextMenu::Superscripts1, skSuperscript);
}
void TTextPage::_SubscriptsClick(QObject* Sender) {
  ScriptClick(this, Sender, TextButton::tbSubscript, TextMenu::Subscripts1, skSubscript);
}
void TTextPage::_MidScriptClick(QObject* Sender) {
  ScriptClick(this, Sender, TextButton::tbMidscript, TextMenu::MidScripts1, skMidscript);
}

void TTextPage::Normal1Click(QObject* Sender) {
  PaletteInsertCount = 0;
  if (!HasTextSelection()) {
    // With no selection only the typing state resets: scripts released, style buttons set from the
    // main font, and the loop below brings the four menu checks in line with them.
    ClearScriptButtons();
    SetStyleButtonsFromFont(Host->MainFont());
    for (auto [b, m] :
         {std::pair{TextButton::tbBold, TextMenu::Bold}, std::pair{TextButton::tbItalics, TextMenu::_Italics},
          std::pair{TextButton::tbUnderline, TextMenu::Underline2},
          std::pair{TextButton::tbStrikeOut, TextMenu::Strikeout2}})
      Host->SetMenuChecked(m, Host->ButtonDown(b));
    // TypeKey gives the next typed character the main font while this is set, then clears it.
    MainFontPending = true;
    SetCaretPosition(Sender, 0, 0);
  } else {
    // skNone resets each selected cell to the main font, or strips the style from symbol-like
    // cells.
    ApplyStyleToSelection(Sender, skNone, false);
  }
}

void TTextPage::ApplyStyleToSelection(QObject* Sender, int Kind, bool Remove) {
  // One undo step whatever the selection's length: a single selected cell too, or one Undo would
  // take back the change before it and leave this one.
  TTextChange change(*Host, Sender);
  // Layout and repaint run only when a selection was there to change; ChangeSelectionStyle returns
  // false without one.
  if (ChangeSelectionStyle(Sender, Kind, Remove)) {
    LayoutTextCells();
    Host->RefreshAllImages(Sender, false);
  }
  // UseSelection is false because the selection range has just been cleared, so the buttons follow
  // the caret's reference cell.
  UpdateStyleButtons(Sender, false, 0);
  // The selection is gone, so cut, copy and paste have nothing to act on.
  Host->SetButtonEnabled(TextButton::tbCutText, false);
  Host->SetButtonEnabled(TextButton::tbPaste, false);
  Host->SetButtonEnabled(TextButton::tbCopy, false);
}

bool TTextPage::ChangeSelectionStyle(QObject* Sender, int Kind, bool Remove) {
  if (!HasTextSelection()) return false;
  // Cell 0 is never changed and the range stops before MaxCharacters; for example SelStart 0 and
  // SelEnd 5 change cells 1 to 4.
  const int first = std::max(SelStart, 1);
  const int last = std::min(SelEnd - 1, MaxCharacters - 1);
  const int base = FontBefore(first)->Size();
  // For a kind from skSuperscript through skSubscript the offset is taken once, from the font
  // before the first cell, while each cell's size below follows the font before that cell.
  const int newOffset = (Kind >= skSuperscript && Kind <= skSubscript) ? ScriptOffset(base, Kind) : 0;
  for (int i = first; i <= std::min(SelEnd - 1, MaxCharacters); ++i) UnhighlightChar(i);
  const TFont& main = Host->MainFont();
  // The cells are noted for undo once, before the first one changes, and only when the range holds
  // a cell.
  if (first <= last) TextCellChanges.Note(&CharCodes);
  for (int i = first; i <= last; ++i) {
    // Special cells may lose a script or a style but never gain one.
    const bool special = IsSpecialCell(i);
    TMyFont& f = *CharFonts[i];
    if (Kind >= skSuperscript && Kind <= skSubscript) {
      if (Remove) {
        // Removing a script puts the cell back on the baseline at the size of the font before it.
        CharOffsets[i] = 0;
        f.SetSize(FontBefore(i)->Size());
      } else if (!special) {
        const int size = FontBefore(i)->Size();
        CharOffsets[i] = newOffset;
        f.SetSize(ScriptFontSize(size));
      }
    } else if (Kind >= 0 && Kind <= 3) {
      const TFontStyles bit = FlagsToStyle(uint8_t(1u << Kind));
      if (Remove)
        f.Style = f.Style & ~bit;
      else if (!special)
        f.Style = f.Style | bit;
    } else if (Kind == skNone) {
      const uint8_t c = CharCodes[i];
      // Symbol-like cells (special serif codes, symbol charset, ZQVRelMath, or code 126 and up)
      // keep face, size and offset and lose only their style; every other cell becomes the main
      // font, on the baseline.
      if (InSpecialSerifCodes(c) || f.Charset == SYMBOL_CHARSET || SameFontName(f.Name, "ZQVRelMath") || c >= 126) {
        f.Style = TFontStyles();
      } else {
        f.Assign(main);
        CharOffsets[i] = 0;
      }
    }
  }
  // True is returned whenever a selection existed, even when its range held no changeable cell.
  ClearSelectionRange();
  return true;
}

void TTextPage::UpdateStyleButtons(QObject* Sender, bool UseSelection, uint16_t Key) {
  if (!TextPageReady()) return;
  uint8_t flags = 0;
  // The reference cell is the caret cell when insert is on, else the cell before it, clamped;
  // CurrentI 1 with insert off gives cell 0.
  int ref = std::clamp(InsertToggleOn() ? CurrentI : CurrentI - 1, 0, MaxCharacters);
  // Over a selection the flags are a union: a button shows down when any selected cell has that
  // style or script; a space key (32) leaves the script flags out.
  if (UseSelection && HasTextSelection()) {
    for (int i = std::max(SelStart, 1); i < std::min(SelEnd, CellCount); ++i) {
      flags |= StyleToFlags(CharFonts[i]->Style);
      if (Key != 32) {
        switch (CellScriptKind(i)) {
          case skSuperscript: flags |= sfSuperscript; break;
          case skMidscript: flags |= sfMidscript; break;
          case skSubscript: flags |= sfSubscript; break;
          default: break;
        }
      }
    }
  } else {
    // Forced false so the typing font and script steps below take the reference-cell path.
    UseSelection = false;
    flags = StyleToFlags(CharFonts[ref]->Style);
  }
  Host->SetButtonDown(TextButton::tbBold, flags & sfBold);
  Host->SetButtonDown(TextButton::tbItalics, flags & sfItalic);
  Host->SetButtonDown(TextButton::tbUnderline, flags & sfUnderline);
  Host->SetButtonDown(TextButton::tbStrikeOut, flags & sfStrikeOut);
  Host->SetMenuChecked(TextMenu::Bold, flags & sfBold);
  Host->SetMenuChecked(TextMenu::_Italics, flags & sfItalic);
  Host->SetMenuChecked(TextMenu::Underline2, flags & sfUnderline);
  Host->SetMenuChecked(TextMenu::Strikeout2, flags & sfStrikeOut);

  int refOffset = 0;
  if (UseSelection) {
    // Over a selection only the typing font's style changes; its face and size stay.
    TypingFont->Style = FlagsToStyle(flags);
  } else {
    const TFont& rf = *CharFonts[ref];
    refOffset = CharOffsets[ref];
    // The typing font copies the reference cell unless that cell is symbol-like or the sender is
    // the change-attributes menu item; then it takes the standard font and no offset.
    if (CharCodes[ref] < 126 && !SameFontName(rf.Name, "ZQVRelMath") && rf.Charset != SYMBOL_CHARSET &&
        !Host->IsMenu(Sender, TextMenu::ChangeSelectedTextAttributes1)) {
      TypingFont->Assign(rf);
    } else {
      TypingFont->Assign(*StandardFont);
      refOffset = 0;
    }
  }
  int kind = skNone;
  // Without a selection the flags hold no script bits, so a script shows only when the reference
  // cell is raised or lowered, and its kind is read from the cell before the caret; over a
  // selection superscript wins over midscript, then subscript.
  if (!UseSelection && refOffset != 0) {
    if (Key != 32) kind = CellScriptKind(CurrentI - 1);
  } else if (flags & sfSuperscript) {
    kind = skSuperscript;
  } else if (flags & sfMidscript) {
    kind = skMidscript;
  } else if (flags & sfSubscript) {
    kind = skSubscript;
  }
  Host->SetButtonDown(TextButton::tbSuperScript, kind == skSuperscript);
  Host->SetButtonDown(TextButton::tbMidscript, kind == skMidscript);
  Host->SetButtonDown(TextButton::tbSubscript, kind == skSubscript);
  Host->SetMenuChecked(TextMenu::Superscripts1, kind == skSuperscript);
  Host->SetMenuChecked(TextMenu::MidScripts1, kind == skMidscript);
  Host->SetMenuChecked(TextMenu::Subscripts1, kind == skSubscript);
}

// Only the buttons change; a caller that wants the menu checks to match sets them, as Normal1Click
// does.
void TTextPage::SetStyleButtonsFromFont(const TFont& Font) {
  Host->SetButtonDown(TextButton::tbBold, Font.Style & fsBold);
  Host->SetButtonDown(TextButton::tbItalics, Font.Style & fsItalic);
  Host->SetButtonDown(TextButton::tbUnderline, Font.Style & fsUnderline);
  Host->SetButtonDown(TextButton::tbStrikeOut, Font.Style & fsStrikeOut);
}

void TTextPage::ChangeSelectedTextAttributes1Click(QObject* Sender) {
  if (!HasTextSelection()) {
    SetModified();
    return;
  }
  // The sample cell: the first selected cell that is neither a symbol character, a special
  // character nor a prefix cell; a single selected cell itself; else the cell after the selection.
  int sample = -1;
  if (SelEnd - SelStart == 1) {
    sample = SelStart;
  } else {
    for (int i = SelStart; i < SelEnd && i < MaxCharacters; ++i) {
      if (!IsSymbolFontChar(CharFonts[i].get(), CharCodes[i]) && !IsSpecialFontChar(*CharFonts[i], CharCodes[i]) &&
          !IsPrefixCell(i)) {
        sample = i;
        break;
      }
    }
    // When every selected cell is excluded, the cell after the selection, clamped to
    // MaxCharacters, is the sample.
    if (sample < 0) sample = std::min(SelEnd, MaxCharacters);
  }
  TMyFont copy(*CharFonts[sample]);
  // The untouched copy is kept to find which fields the dialog changed.
  TMyFont chosen(copy);
  if (Host->ExecuteFontDialog(chosen)) {
    // Only what the user changed in the dialog reaches the selection: a size changed alone keeps
    // every cell's face (and the character set that goes with it) and style, also in a selection
    // of several faces that the sample stood for.
    uint8_t mask = 0;
    // Mask bits: 4 face, 1 size, 2 colour, 8 style, 16 character set.
    if (!SameFontName(chosen.Name, copy.Name.c_str())) mask |= 4;
    if (chosen.Size() != copy.Size()) mask |= 1;
    if (chosen.Color != copy.Color) mask |= 2;
    if (chosen.Style != copy.Style) mask |= 8;
    if (chosen.Charset != copy.Charset) mask |= 16;
    // The sample's old size sets the scale: a sample at 12 set to 18 gives ratio 1.5 for the other
    // cells.
    if (mask != 0) ApplyFontToSelection(Sender, mask, chosen, copy.Size());
    ClearSelection(true);
  }
  SetModified();
}

void TTextPage::ApplyFontToSelection(QObject* Sender, uint8_t Mask, const TFont& Font, int32_t OldSize) {
  if (!HasTextSelection()) return;
  // Insert is turned off for the change and put back as it was at the end.
  const bool insertWas = InsertToggleOn();
  SetInsertToggle(false);
  const int first = std::max(SelStart, 1);
  const int last = std::min(SelEnd - 1, MaxCharacters - 1);
  const bool single = (SelEnd - SelStart) == 1;
  std::vector<int> kinds(size_t(last - first + 1), skNone);
  // Each cell's script kind is read before any cell's size or offset changes.
  for (int i = first; i <= last; ++i) kinds[size_t(i - first)] = CellScriptKind(i);
  TTextChange change(*Host, Sender);
  // A damaged cell may hold size 0: then sizes are kept (ratio 1).
  const double ratio = OldSize != 0 ? double(Font.Size()) / double(OldSize) : 1.0;
  const bool stepButton = Host->IsFontStepButton(Sender);
  const TFont& main = Host->MainFont();
  if (first <= last) TextCellChanges.Note(&CharCodes);
  for (int i = first; i <= last; ++i) {
    TMyFont& f = *CharFonts[i];
    const bool symbolChar = IsSymbolFontChar(&f, CharCodes[i]);
    const bool special = IsSpecialFontChar(f, CharCodes[i]);
    if (Mask & 4) {
      // A lone selected cell always takes the new face; in a longer selection symbol and special
      // cells keep theirs. The character set follows the main font with the face.
      if (single || (!special && !symbolChar)) {
        f.Name = Font.Name;
        f.Charset = main.Charset;
      }
    }
    if (Mask & 1) {
      const int kind = kinds[size_t(i - first)];
      // Script cells get an offset recomputed from the font before them; other raised or lowered
      // cells, and cells sized by a font step button, are scaled by the ratio, so with ratio 1.5
      // an offset of 4 becomes 6 and size 8 asks CellFontSize for 12. Plain cells take the dialog
      // size.
      if (kind != skNone) {
        CharOffsets[i] = ScriptOffset(FontBefore(i)->Size(), kind);
        f.SetSize(ScaledSize(f.Size(), ratio));
      } else if (CharOffsets[i] != 0) {
        CharOffsets[i] = Round32(CharOffsets[i] * ratio);
        f.SetSize(ScaledSize(f.Size(), ratio));
      } else if (stepButton) {
        f.SetSize(ScaledSize(f.Size(), ratio));
      } else {
        f.SetSize(CellFontSize(Font.Size()));
      }
    }
    if (Mask & 8) {
      // Special cells never take a new style; prefix cells take one only when selected alone.
      if (!IsSpecialCell(i) && (single || !IsPrefixCell(i))) f.Style = Font.Style;
    }
    if (Mask & 2) f.Color = Font.Color;
    if (Mask & 16) {
      if (!special && (single || !symbolChar)) f.Charset = Font.Charset;
    }
  }
  // Colour or character set alone changes no widths, so only face, size and style need a new
  // layout.
  if (Mask & (1 | 4 | 8)) LayoutTextCells();
  SetModified();
  if (Mask != 0) Host->RefreshAllImages(Sender, false);
  SetInsertToggle(insertWas);
}

void TTextPage::BringToFront1Click(QObject* Sender) {
  TTextChange change(*Host, Sender);
  TextCellChanges.Note(&CharCodes);
  // Each selected cell's flag is flipped, so a second run puts the cells back.
  for (int i = std::max(SelStart, 1); i < std::min(SelEnd, CellCount); ++i) CharZOrder[i] = !CharZOrder[i];
  ClearSelection(true);
  // Redrawing starts from the cell before the caret, never below cell 1.
  Host->RefreshText(Host->PageCanvas(), 1.0, 1.0, false, std::max(CurrentI - 1, 1));
}

void TTextPage::Format1Click(QObject* Sender) {
  Host->SetMenuEnabled(TextMenu::SpecialFonts1, Host->CustomPanelVisible());
  Host->SetMenuEnabled(TextMenu::MainFont1, (Host->PageCanvasState() != nullptr));
  // The style checks follow the cell before the caret, clamped into the table.
  const TFont& f = *CharFonts[std::clamp(CurrentI - 1, 0, MaxCharacters)];
  Host->SetMenuChecked(TextMenu::Bold1, f.Style & fsBold);
  Host->SetMenuChecked(TextMenu::Italic1, f.Style & fsItalic);
  Host->SetMenuChecked(TextMenu::Underline1, f.Style & fsUnderline);
  Host->SetMenuChecked(TextMenu::Strikeout1, f.Style & fsStrikeOut);
  // Every item of the menu that works on the selection, whichever other menu shares it.
  const bool sel = HasTextSelection();
  for (TextMenu m : {TextMenu::Indent1, TextMenu::WrapSelectiontoMargin1, TextMenu::WraptoX1, TextMenu::TrimSelection1,
                     TextMenu::ChangeSelectedTextAttributes3, TextMenu::ChangeSelectedTextAttributes1,
                     TextMenu::BringToFront1, TextMenu::StripBlankLines1, TextMenu::InsertBlankLines1})
    Host->SetMenuEnabled(m, sel);
}

void TTextPage::DeleteText1Click(QObject* Sender) {
  // One text step, as the Delete key on a selection is: none when the selection held nothing the
  // page keeps.
  TTextChange change(*Host, Sender);
  if (HasTextSelection()) {
    Host->DeleteSelectedText(Sender);
    // The caret is set again after the removal shifted the cells.
    SetCaretPosition(Sender, 0, 0);
  }
  SetModified();
}

// Sender is not used; the host saves the application defaults.
void TTextPage::SaveDefaults1Click(QObject* Sender) { Host->SaveApplicationDefaults(); }
