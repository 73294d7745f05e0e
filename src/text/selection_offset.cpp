/*
 * Adds a whole-pixel offset to the offsets of the selected text cells as one text step, then
 * clears the selection and refreshes the page images; the value form rounds and negates first.
 */
#include "text/selection_offset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/cell_changes.h"
#include "text/text_change.h"
#include "text/text_host.h"
#include "text/text_page.h"

void ApplySelectionOffset(TTextPage& Page, QObject* Sender, int32_t Amount) {
  if (Page.SelStart < Page.SelEnd) {
    // One text step, none for an offset of 0.
    TTextChange change(*Page.Host, Sender);
    const int32_t first = std::max<int32_t>(Page.SelStart, 0);
    const int32_t last = std::min<int32_t>(Page.SelEnd, int32_t(Page.CharOffsets.size()));
    // Noted only when at least one cell will change, so an empty or zero-offset selection records
    // nothing.
    if (first < last && Amount != 0) TextCellChanges.Note(&Page.CharCodes);
    for (int32_t c = first; c < last; ++c) Page.CharOffsets[size_t(c)] += Amount;
  }
  Page.ClearSelectionRange();
  Page.Host->RefreshAllImages(Sender, false);
}

void ApplySelectionOffsetValue(TTextPage& Page, QObject* Sender, double Value) {
  // A selection this large is left as it is, still selected.
  if (std::abs(int64_t(Page.SelEnd) - int64_t(Page.SelStart)) >= MaxOffsetSelection) return;
  // For example, 3.6 rounds to 4 and each selected cell's offset gains -4.
  ApplySelectionOffset(Page, Sender, -int32_t(std::nearbyint(Value)));
}
