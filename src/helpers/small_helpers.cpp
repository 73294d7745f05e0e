/*
 * Keeps a menu's recent-file items and the ini file in step, asks the user before a file is
 * overwritten or replaced, and scales geometry with half-even rounding clamped to 32 bits.
 * AddRecentFile runs PutRecentFileFirst, which reorders the captions through RecentFileOf and
 * SetRecentFileItem, then writes all eight RecentFileKeys from the reordered menu. ScaleRect,
 * ScalePointAbout and ScaleFigureRecords share RoundHalfEven32; the last reads and writes
 * little-endian points in place in raw old-format records.
 */
#include "helpers/small_helpers.h"

#include <sys/stat.h>
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <limits>

#include "helpers/page_surface.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "platform/streams.h"

bool ServicePackWarned = false;

const char* const RecentFileKeys[8] = {"FirstFile", "SecondFile", "ThirdFile",   "FourthFile",
                                       "FifthFile", "SixthFile",  "SeventhFile", "EigthFile"};

namespace {
// Nearest integer with exact halves to the even neighbour, kept inside 32 bits.
int32_t RoundHalfEven32(long double v) {
  if (std::isnan(v)) return 0;
  // nearbyintl follows the current rounding mode, to-nearest-even by default, so 2.5 gives 2 and
  // 3.5 gives 4; results past either 32-bit limit are clamped to it.
  const long double r = std::nearbyintl(v);
  if (r >= static_cast<long double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<long double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

QString ToQ(const std::string& s) { return QString::fromUtf8(s.c_str()); }
}  // namespace

void SetRecentFileItem(QAction* Item, const std::string& FileName) {
  // Doubling each '&' keeps the toolkit from taking it as a mnemonic; RecentFileOf undoes it, so a
  // name round-trips.
  Item->setText(ToQ(FileName).replace('&', QLatin1String("&&")));
}

std::string RecentFileOf(const QAction* Item) {
  return Item->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
}

bool PutRecentFileFirst(const std::string& FileName, QMenu* Menu) {
  if (Menu == nullptr) return false;
  const std::string name = FileName.find('~') != std::string::npos ? GetLongFileName(FileName) : FileName;
  const QString qname = ToQ(name);
  // A name that is not valid UTF-8 does not survive the conversion, and the menu is left as it is.
  if (qname.toStdString() != name) return false;
  // Only the first eight actions hold recent files; later actions are never touched.
  QList<QAction*> items = Menu->actions();
  while (items.size() > 8) items.removeLast();
  if (items.isEmpty()) return false;
  // Names are compared as the file system compares them: case matters ("Report.zqv" and
  // "report.zqv" are two files).
  if (ToQ(RecentFileOf(items[0])) == qname) return false;
  QStringList list;
  for (QAction* a : items) list << ToQ(RecentFileOf(a));
  int found = -1;
  for (int i = 1; i < list.size(); ++i)
    if (list[i] == qname) {
      found = i;
      break;
    }
  // Captions A, B, C with D added give D, A, B, C, and only three items are rewritten, so C drops
  // off; adding B instead gives B, A, C.
  if (found > 0)
    list.move(found, 0);
  else
    list.insert(0, qname);
  for (int i = 0; i < items.size(); ++i) {
    // Stops at the first empty name, so items past the used list keep their text and visibility.
    if (i >= list.size() || list[i].isEmpty()) break;
    SetRecentFileItem(items[i], list[i].toStdString());
    items[i]->setVisible(true);
  }
  return true;
}

void AddRecentFile(const std::string& FileName, const std::string& IniFileName, QMenu* Menu) {
  if (!PutRecentFileFirst(FileName, Menu)) return;
  const QList<QAction*> items = Menu->actions();
  TMemIniFile ini(IniFileName);
  // All eight keys are written every time, empty past the menu's actions, so a shorter list clears
  // old ini entries.
  for (int i = 0; i < 8; ++i) {
    const std::string caption = i < items.size() ? RecentFileOf(items[i]) : std::string();
    ini.WriteString("RecentFiles", RecentFileKeys[i], caption);
  }
  ini.UpdateFile();
}

bool AskShowAgain() {
  // Only No turns the message off: Escape or the close box leaves it as it was, on.
  return MessageDlg("Show this message again?", mtConfirmation, mbYes | mbNo | mbNoLosesWork, 20) != mrNo;
}

std::string GetLongFileName(const std::string& ShortName) { return ShortName; }

void KeepFormOnScreen(QWidget* Form) {
  if (Form == nullptr) return;
  const QScreen* screen = Form->screen() != nullptr ? Form->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect s = screen->geometry();
  int left = Form->x();
  int top = Form->y();
  const int width = Form->width();
  const int height = Form->height();
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  // At least half the form stays inside the right and bottom edges: on a 1920×1080 screen a
  // 400×300 form at (1800, 1000) moves to (1720, 930); left and top are clamped to zero.
  if (top > s.height() - height / 2) top = s.height() - height / 2;
  if (left + width / 2 > s.width()) left = s.width() - width / 2;
  Form->move(left, top);
}

void ScaleRect(TRect& R, long double Factor) {
  R.Left = RoundHalfEven32(R.Left * Factor);
  R.Top = RoundHalfEven32(R.Top * Factor);
  R.Right = RoundHalfEven32(R.Right * Factor);
  R.Bottom = RoundHalfEven32(R.Bottom * Factor);
}

void ScalePointAbout(TPoint& P, TPoint Origin, long double FactorX, long double FactorY) {
  // Only the offset from Origin is scaled and rounded: X 30 about 10 with factor 1.5 is 10 + 20 ×
  // 1.5 = 40.
  P.X = Origin.X + RoundHalfEven32((static_cast<long double>(P.X) - Origin.X) * FactorX);
  P.Y = Origin.Y + RoundHalfEven32((static_cast<long double>(P.Y) - Origin.Y) * FactorY);
}

bool PtInRectInclusive(int32_t X, int32_t Y, const TRect& R) {
  // Edges count as inside, Right and Bottom included.
  return R.Left <= X && X <= R.Right && R.Top <= Y && Y <= R.Bottom;
}

bool IsInNameList(const std::string& Name, const std::vector<std::string>& Names, int High) {
  const QString q = ToQ(Name);
  // High is the last index checked, inclusive, and is cut to the vector's size; a negative High
  // finds nothing.
  for (int i = 0; i <= High && i < int(Names.size()); ++i)
    if (ToQ(Names[size_t(i)]).compare(q, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void ColorToHexString(TColor Color, std::string& S) {
  // The colour value as a whole number in hexadecimal: an RGB value (top bit clear) has the eight
  // digits the components are taken from; a system colour reference is a negative number whose
  // digits are no colour.
  char buffer[24];
  // 0x00FF8040 prints as "00FF8040" and comes out as "$4080FF", low byte first; a negative value
  // sign-extends to sixteen digits and fails the length check.
  std::snprintf(buffer, sizeof buffer, "%08llX", static_cast<unsigned long long>(static_cast<long long>(Color)));
  const std::string digits = buffer;
  if (digits.size() != 8) {
    S = "Error";
    return;
  }
  S = "$" + digits.substr(6, 2) + digits.substr(4, 2) + digits.substr(2, 2);
}

long double Hypot(long double X, long double Y) { return std::sqrt(X * X + Y * Y); }

namespace {
int32_t ReadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void WriteI32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}
}  // namespace

void ScaleFigureRecords(int32_t FileDpi, int32_t ScreenDpi, uint8_t* Records, size_t RecordsSize, int32_t Last,
                        int32_t First) {
  // Equal or zero DPIs and an empty range leave the records as they are.
  if (Records == nullptr || FileDpi == 0 || ScreenDpi == 0 || FileDpi == ScreenDpi || Last < First) return;
  const int64_t available = int64_t(RecordsSize / OldFigureRecordSize);
  if (First < 0) First = 0;
  // The range is clipped to the whole records the buffer holds.
  if (Last >= available) Last = int32_t(available - 1);
  // FileDpi 96 and ScreenDpi 120 give 1.25: the point (10, 7) becomes (12, 9), 12.5 rounding to
  // the even 12.
  const long double factor = static_cast<long double>(ScreenDpi) / FileDpi;
  for (int32_t r = First; r <= Last; ++r) {
    uint8_t* rec = Records + size_t(r) * OldFigureRecordSize;
    const uint8_t kind = rec[145];
    // Other kinds scale points 0 to 5, the first 48 bytes; a negative stored count scales none.
    int32_t lastPoint = 5;
    if (kind == 49 || kind == 50 || kind == 54) {  // the irregular polygons and the Bezier ellipse
      // The record holds 15 points whatever its count says.
      lastPoint = ReadI32(rec + 120);
      if (lastPoint > 14) lastPoint = 14;
    }
    for (int32_t i = 0; i <= lastPoint; ++i) {
      TPoint p(ReadI32(rec + i * 8), ReadI32(rec + i * 8 + 4));
      ScalePointAbout(p, TPoint(0, 0), factor, factor);
      WriteI32(rec + i * 8, p.X);
      WriteI32(rec + i * 8 + 4, p.Y);
    }
  }
}

bool ImageHoldsBitmap(const TSizeChangedImage* Image) {
  // The test is by dynamic type, so a graphic of a class derived from TBitmap also counts.
  return Image && dynamic_cast<const TBitmap*>(Image->Picture.Graphic()) != nullptr;
}

void SetToggleKey(int Key, bool TurnOn, TKeyboardState& Saved) {
  // Saved is filled before any check, so the caller can restore it even when the key was out of
  // range or already as asked.
  GetKeyboardState(Saved);
  if (Key < 0 || Key >= int(Saved.size())) return;
  // Bit 0 of a key's state byte is its toggle; it is flipped on a copy, so Saved keeps the state
  // before the change.
  if (bool(Saved[size_t(Key)] & 1) == TurnOn) return;
  TKeyboardState state = Saved;
  state[size_t(Key)] ^= 1;
  SetKeyboardState(state);
}

bool ConfirmOverwrite(const std::string& FileName, const std::string& Operation) {
  if (!FileExists(FileName)) return true;
  // Read-only by its permission bits (not by the access test, which always passes for root).
  struct stat st {};
  if (stat(FileName.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    ShowMessage("The file " + FileName + " is a read only file. Exiting " + Operation);
    return false;
  }
  // The read-only test comes first, so the user is never asked to overwrite a file that cannot be
  // written.
  if (MessageDlg("The File: " + FileName + " already exists. Overwrite?", mtWarning, mbYes | mbNo, 310) == mrYes)
    return true;
  ShowMessage("Exiting " + Operation);
  return false;
}

bool MayReplaceChangedFile(const std::string& FileName, const TFileIdentity& Known) {
  const TFileIdentity now = FileIdentityOf(FileName);
  // A file missing now or never recorded is no conflict; only two existing, differing identities
  // lead to the question.
  if (!Known.Exists || !now.Exists || now == Known) return true;
  return MessageDlg("The File: " + FileName + " has been changed on disk since it was opened or saved. Overwrite?",
                    mtWarning, mbYes | mbNo, 310) == mrYes;
}
