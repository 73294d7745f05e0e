/*
 * Fills a read-only properties dialog from QFileInfo for a single regular file. ShowFile returns
 * false before touching any field when the path is missing or is not a file, so ShowFileProperties
 * then shows nothing.
 */
#include "dialogs/file_properties_dialog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

TFilePropertiesDlg::TFilePropertiesDlg(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

QString TFilePropertiesDlg::AccessText(bool Read, bool Write) {
  if (Read && Write) return "Read and write";
  if (Read) return "Read-only";
  if (Write) return "Write-only";
  return "None";
}

QString TFilePropertiesDlg::FileSizeText(qint64 Bytes) {
  const QLocale english(QLocale::English);
  // Example: 1 gives "1 byte" and 1234 gives "1,234 bytes", with English grouping whatever the
  // system locale.
  const QString bytes = english.toString(Bytes) + (Bytes == 1 ? " byte" : " bytes");
  // Below 1000 only the byte count is shown; from 1000 the SI size comes first, for example "1.2
  // kB (1,234 bytes)".
  if (Bytes < 1000) return bytes;
  return english.formattedDataSize(Bytes, 1, QLocale::DataSizeSIFormat) + " (" + bytes + ")";
}

bool TFilePropertiesDlg::ShowFile(const std::string& FileName) {
  const QFileInfo info(QString::fromStdString(FileName));
  // A directory or other non-file also yields false.
  if (!info.exists() || !info.isFile()) return false;
  setWindowTitle(info.fileName() + " Properties");
  NameText->setText(info.fileName());
  FolderText->setText(info.absolutePath());
  SizeText->setText(FileSizeText(info.size()));
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  // Falls back to the bare MIME name when the type has no description.
  TypeText->setText(type.comment().isEmpty() ? type.name() : type.comment() + " (" + type.name() + ")");
  const QLocale english(QLocale::English);
  // A time the file system does not record, often the birth time, gives an invalid QDateTime and
  // shows "Unknown".
  auto when = [&](const QDateTime& t) { return t.isValid() ? english.toString(t, "ddd d MMM yyyy HH:mm:ss") : "Unknown"; };
  ModifiedText->setText(when(info.lastModified()));
  AccessedText->setText(when(info.lastRead()));
  CreatedText->setText(when(info.birthTime()));
  const QFile::Permissions p = info.permissions();
  // Without a resolvable owner name, the numeric owner id is shown; the group works the same way.
  OwnerText->setText(info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner());
  OwnerAccessText->setText(AccessText(p & QFile::ReadOwner, p & QFile::WriteOwner));
  GroupText->setText(info.group().isEmpty() ? QString::number(info.groupId()) : info.group());
  GroupAccessText->setText(AccessText(p & QFile::ReadGroup, p & QFile::WriteGroup));
  OthersAccessText->setText(AccessText(p & QFile::ReadOther, p & QFile::WriteOther));
  // Any one of the three execute bits counts as runnable.
  ExecuteText->setText(p & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther) ? "Allowed to run as a program"
                                                                                 : "Not a program");
  return true;
}

bool ShowFileProperties(const std::string& FileName, QWidget* Parent) {
  TFilePropertiesDlg dialog(Parent);
  if (!dialog.ShowFile(FileName)) return false;
  dialog.exec();
  return true;
}
