// The properties of a file, as a Linux file manager shows them: its name and folder, its size, its
// type, its dates and who may read, write and run it. Shown for the file an image object was
// loaded from or saved to; modal, and nothing in it changes the file.
#pragma once

#include <QDialog>
#include <string>

#include "ui_file_properties_dialog.h"

class TFilePropertiesDlg : public QDialog, public Ui::TFilePropertiesDlg {
  Q_OBJECT
public:
  explicit TFilePropertiesDlg(QWidget* parent = nullptr);
  // Fills the fields from the file; false (the fields left empty) when the file is not there.
  bool ShowFile(const std::string& FileName);

  // "Read and write", "Read-only", "Write-only" or "None".
  static QString AccessText(bool Read, bool Write);
  // The size as a file manager writes it: "1.2 kB (1,234 bytes)".
  static QString FileSizeText(qint64 Bytes);
};

// Shows the properties of the file over Parent and waits until they are closed; false when the
// file is not there (nothing shown).
bool ShowFileProperties(const std::string& FileName, QWidget* Parent);
