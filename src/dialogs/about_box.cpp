/*
 * Fills and prints the About box. The constructor wires the buttons, styles the title, loads the
 * logo and runs FormCreate, which fills the memory labels from ReadMemoryStatus. On the first
 * show, FormShow puts the licence text into the viewer and appends the VersionListing of a record
 * taken from VersionRecordSource, or from ProgramVersionRecord when no source is set; the dialog
 * is then centred. Button1Click prints the viewer's document to the printer that AboutPrinterSetup
 * prepares, to the default printer, or to a PDF file the user names when no printer is installed.
 */
#include "dialogs/about_box.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextCursor>
#include <cstdio>

#include "dialogs/program_pictures.h"
#include "helpers/save_name.h"
#include "helpers/small_helpers.h"
#include "helpers/zqv_gif.h"
#include "platform/app_dir.h"
#include "platform/exceptions.h"
#include "platform/guarded.h"
#include "platform/streams.h"

#ifndef KV_VERSION_MAJOR
// Each version part is 0 when the build defines none, so the record then reads 0.0.0.0.
#define KV_VERSION_MAJOR 0
#endif
#ifndef KV_VERSION_MINOR
#define KV_VERSION_MINOR 0
#endif
#ifndef KV_VERSION_RELEASE
#define KV_VERSION_RELEASE 0
#endif
#ifndef KV_VERSION_BUILD
#define KV_VERSION_BUILD 0
#endif

// The destructor resets this only when it names the box being destroyed.
TAboutBox* AboutBox = nullptr;
std::function<bool(TVersionRecord&)> VersionRecordSource;
std::function<void(QPrinter&)> AboutPrinterSetup;
std::function<std::string(const std::string&)> AboutPdfFileHook;

namespace {
// Button1Click reports every printing failure with this type; its button slot runs it through
// Guarded.
KV_DECLARE_EXCEPTION(EPrinter, Exception)

constexpr const char* kProductTitle = "Korvalis V(tm)";
constexpr const char* kPrintDocument = "About Korvalis V.txt";

// Upper-case hex, padded on the left with zeros to the given number of digits: HexText(0x409, 4)
// gives "0409".
QString HexText(uint64_t value, int digits) { return QString("%1").arg(value, digits, 16, QChar('0')).toUpper(); }

// The build date as YYYY-MM-DD, from the compiler's "Mmm dd yyyy".
std::string BuildDate() {
  // The compiler pads a one-digit day with a space, and simplified() collapses it so the format
  // "MMM d yyyy" matches; the C locale keeps English month names. If parsing fails, the raw
  // compiler text is returned instead.
  const QDate date = QLocale(QLocale::C).toDate(QString(__DATE__).simplified(), "MMM d yyyy");
  return date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string(__DATE__);
}
}  // namespace

TVersionRecord ProgramVersionRecord() {
  TVersionRecord r;
  // Major goes in the high 16 bits and minor in the low 16 bits: version 6.2 gives 0x00060002.
  r.FileVersionMS = uint32_t(KV_VERSION_MAJOR) << 16 | uint32_t(KV_VERSION_MINOR);
  r.FileVersionLS = uint32_t(KV_VERSION_RELEASE) << 16 | uint32_t(KV_VERSION_BUILD);
#ifndef NDEBUG
  // VersionListing reports this flag because the default mask 0x3F includes it.
  r.FileFlags |= VS_FF_DEBUG;
#endif
  const std::string version = std::to_string(KV_VERSION_MAJOR) + "." + std::to_string(KV_VERSION_MINOR) + "." +
                              std::to_string(KV_VERSION_RELEASE) + "." + std::to_string(KV_VERSION_BUILD);
  r.Strings[0] = "ZQVWare";
  r.Strings[1] = "Korvalis V equation and technical drawing editor";
  r.Strings[2] = version + ", built " + BuildDate();
  r.Strings[3] = "korvalis";
  r.Strings[4] = "Copyright (C) ZQVWare. All rights reserved.";
  r.Strings[5] = "korvalis";
  r.Strings[6] = "Korvalis V";
  r.Strings[7] = std::to_string(KV_VERSION_MAJOR) + "." + std::to_string(KV_VERSION_MINOR);
  return r;
}

QStringList VersionListing(const TVersionRecord& r) {
  QStringList lines;
  lines << "Signature: " + HexText(r.Signature, 16);
  lines << QString("Major version number: %1").arg(r.FileVersionMS >> 16);
  lines << QString("Minor version number: %1").arg(r.FileVersionMS & 0xFFFF);
  lines << QString("Release version number: %1").arg(r.FileVersionLS >> 16);
  lines << QString("Build version number: %1").arg(r.FileVersionLS & 0xFFFF);
  // A flag outside FileFlagsMask is not listed even when it is set.
  const uint32_t flags = r.FileFlags & r.FileFlagsMask;
  if (flags & VS_FF_DEBUG) lines << "Debug info included";
  if (flags & VS_FF_PRERELEASE) lines << "Pre-release (beta) version";
  if (flags & VS_FF_PRIVATEBUILD) lines << "Private Build";
  if (flags & VS_FF_SPECIALBUILD) lines << "Special Build";
  // Language first, then code page: the defaults 0x0409 and 0x04E4 give "040904E4".
  const QString translation = HexText(r.Language, 4) + HexText(r.CodePage, 4);
  static const char* const captions[8] = {
      "Company Name: ",    "File Description: ",   "File Version: ", "Internal Name: ",
      "Legal Copyright: ", "Original File Name: ", "Product Name: ", "Product Version: "};
  // The captions follow the same order as Strings.
  for (int i = 0; i < 8; ++i) lines << QString(captions[i]) + QString::fromStdString(r.Strings[i]);
  lines << "Translation: " + translation;
  return lines;
}

bool ReadMemoryStatus(uint64_t& TotalKB, int& LoadPercent, const QString& MemInfo) {
  QString text = MemInfo;
  // Text passed in by the caller replaces /proc/meminfo; at most 64 KiB of the file is read.
  if (text.isEmpty()) {
    QFile file("/proc/meminfo");
    if (!file.open(QIODevice::ReadOnly)) return false;
    text = QString::fromLatin1(file.read(64 * 1024));
  }
  uint64_t total = 0, available = 0;
  bool haveTotal = false, haveAvailable = false;
  // MultilineOption lets ^ match at the start of every line, so each "Name:   123 kB" line is
  // found.
  static const QRegularExpression line(R"(^(\w+):\s+(\d+)\s*kB)", QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1) == "MemTotal") haveTotal = true, total = m.captured(2).toULongLong();
    if (m.captured(1) == "MemAvailable") haveAvailable = true, available = m.captured(2).toULongLong();
  }
  // A zero total is rejected so that it is never used as a divisor.
  if (!haveTotal || total == 0) return false;
  // When MemAvailable is missing or larger than the total, all memory counts as free, which gives
  // a load of 0.
  if (!haveAvailable || available > total) available = total;
  TotalKB = total;
  // Rounded to the nearest percent: total 1000 and available 575 give (42500 + 500) / 1000 = 43.
  LoadPercent = int(((total - available) * 100 + total / 2) / total);
  return true;
}

QString PhysicalMemoryText(uint64_t TotalKB) {
  return "Physical memory: " + QLocale().toString(qulonglong(TotalKB)) + " KB";
}

// Right-aligned in three places: 42 gives " 42".
QString MemoryLoadText(int LoadPercent) { return "Memory in use: " + QString("%1").arg(LoadPercent, 3) + " %"; }

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  // The dialog frees itself when closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(Button1, &QPushButton::clicked, this,
          [this] { Guarded("TAboutBox.Button1Click", [this] { Button1Click(); }); });
  QFont title = Label3->font();
  title.setBold(true);
  title.setPixelSize(27);
  Label3->setFont(title);
  Label3->setStyleSheet("color: #800000;");
  // Any failure while loading the logo is ignored, and the image stays empty.
  try {
    TZQVGif logo;
    LoadGifResource("LOGO", logo);
    Image1->setPixmap(GifPixmap(logo));
  } catch (...) {}
  FormCreate();
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FormCreate() {
  HelpFile = ShippedFile("zqveq6kv.hlp");
  uint64_t total = 0;
  int load = 0;
  if (ReadMemoryStatus(total, load)) {
    PhysMem->setText(PhysicalMemoryText(total));
    FreeRes->setText(MemoryLoadText(load));
  } else {
    PhysMem->setText("Physical memory: ");
    FreeRes->setText("Memory in use: ");
  }
}

void TAboutBox::FormShow() {
  Label3->setText(kProductTitle);
  setWindowTitle(QString("About ") + kProductTitle);
  Label3->setAlignment(Qt::AlignCenter);
  RichEdit1->clear();
  // The file is found case-insensitively; the result is empty when no such file exists.
  const std::string licence = FindFileNoCase(ShippedDataDir(), "docs/license.txt");
  QString text;
  bool loaded = false;
  if (!licence.empty()) {
    try {
      // The file is read with a 4 MiB limit; any Exception thrown here leaves the missing-licence
      // notice.
      const auto bytes = ReadWholeFile(licence, 4 << 20);
      text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
      loaded = true;
    } catch (const Exception&) {
      loaded = false;
    }
  }
  if (!loaded)
    text = "MISSING LICENSE FILE. PLEASE READ THE RELEVANT SECTIONS IN THE HELP FILE FOR IMPORTANT INFORMATION";
  if (!text.endsWith('\n')) text += '\n';
  // This blank line separates the licence from the version listing.
  text += " \n";
  TVersionRecord record;
  // A source that returns false suppresses the listing.
  const bool haveRecord = VersionRecordSource ? VersionRecordSource(record) : (record = ProgramVersionRecord(), true);
  if (haveRecord) text += VersionListing(record).join('\n') + '\n';
  RichEdit1->setPlainText(text);
  // Moves the cursor to the start so the viewer opens at the top of the text.
  QTextCursor start = RichEdit1->textCursor();
  start.movePosition(QTextCursor::Start);
  RichEdit1->setTextCursor(start);
}

void TAboutBox::OKButtonClick() { close(); }

void TAboutBox::Button1Click() {
  QPrinter printer;
  printer.setDocName(kPrintDocument);
  // When set, this hook replaces both the default printer and the PDF fallback.
  if (AboutPrinterSetup) {
    AboutPrinterSetup(printer);
  } else if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    // No printer installed: the text goes to a PDF file the user names, as File > Print does.
    const std::string name = AskPrintFileName(this, QDir::homePath().toStdString(), AboutPdfFileHook);
    // Cancelling the file dialog ends the click without printing anything.
    if (name.empty()) return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(name));
  }
  const QString error = QString("Unable to print \"%1\"").arg(kPrintDocument);
  // A PDF without a file name goes nowhere.
  const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
  const bool nowhere = pdf ? printer.outputFileName().isEmpty() : printer.printerName().isEmpty();
  if (!printer.isValid() || nowhere) throw EPrinter((error + ": no printer is installed.").toStdString());
  // A file is written beside its name and takes the name only when complete.
  const QString target = printer.outputFileName();
  QString temporary;
  if (pdf) {
    // The temporary file sits beside the target with a random suffix. It is kept after close() so
    // the printer can write into it.
    QTemporaryFile file(target + ".XXXXXX");
    file.setAutoRemove(false);
    if (!file.open())
      throw EPrinter((error + ": the file " + target + " cannot be written. " + file.errorString()).toStdString());
    temporary = file.fileName();
    file.close();
    printer.setOutputFileName(temporary);
  }
  RichEdit1->document()->print(&printer);
  // An error or an abort counts as failure for both PDF and printer output.
  const bool failed = printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted;
  if (pdf) {
    // Renaming within the same folder replaces any existing target. On failure the temporary file
    // is removed and the target is left untouched.
    if (failed || std::rename(temporary.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0) {
      QFile::remove(temporary);
      throw EPrinter((error + ": the file " + target + " cannot be written.").toStdString());
    }
    // Gives the finished file the mode rw-r--r--.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ReadOther);
  } else if (failed) {
    throw EPrinter((error + ": the printer " + printer.printerName() + " refused the job.").toStdString());
  }
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow and the centring run only on the first show, so later shows keep the text and the
  // window position.
  if (!Shown) {
    Shown = true;
    FormShow();
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  }
}
