// The sample of a font in the font dialogs, and the face their font lists show.
#pragma once

#include <QAbstractItemModel>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "platform/font.h"
#include "platform/win_types.h"

// Shows Font on Sample: its face, size and style, and its colour as the text colour.
inline void ShowFontSample(QWidget& Sample, const TFont& Font) {
  Sample.setFont(Font.ToQFont());
  QPalette pal = Sample.palette();
  const TColor rgb = ColorToRGB(Font.Color);
  pal.setColor(QPalette::WindowText, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
  Sample.setPalette(pal);
}

// The row of a font list (a list's or a combo box's model) that names the face Name, for the
// caller to select. A dialog that starts from a stored font shows that font's face even when the
// system has no family of that name (the default "Times New Roman" on most Linux systems): the
// name is put first in the list, so that OK hands the face back as it came unless the user picks
// another. A face put there for an earlier font, and not the one now shown, is taken out first.
// -1 for an empty name.
inline int StoredFontNameRow(QAbstractItemModel& List, const QString& Name) {
  constexpr int StoredFaceRole = Qt::UserRole + 41;
  for (int r = List.rowCount() - 1; r >= 0; --r) {
    const QModelIndex at = List.index(r, 0);
    if (at.data(StoredFaceRole).toBool() && at.data().toString().compare(Name, Qt::CaseInsensitive) != 0)
      List.removeRow(r);
  }
  if (Name.isEmpty()) return -1;
  if (List.rowCount() > 0) {
    const QModelIndexList found = List.match(List.index(0, 0), Qt::DisplayRole, Name, 1, Qt::MatchFixedString);
    if (!found.isEmpty()) return found.first().row();
  }
  if (!List.insertRow(0)) return -1;
  List.setData(List.index(0, 0), Name);
  List.setData(List.index(0, 0), true, StoredFaceRole);
  return 0;
}
