// The setting up of the number boxes of the drawing dialogs.
#pragma once

#include "helpers/num_spin_edit.h"

// A box for numbers with the given decimals, step (none when 0) and range.
inline void SetUpFloat(TNumSpinEdit* e, int decimals, double step, double lo, double hi) {
  e->SetValueType(vtFloat);
  e->SetDecimal(decimals);
  if (step > 0) e->SetIncrement(step);
  e->SetMinValue(lo);
  e->SetMaxValue(hi);
}

// A box for whole numbers that steps by one within the range.
inline void SetUpInteger(TNumSpinEdit* e, double lo, double hi) {
  e->SetValueType(vtInteger);
  e->SetIncrement(1);
  e->SetMinValue(lo);
  e->SetMaxValue(hi);
}
