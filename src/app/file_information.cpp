// File > Information: the lines the information window shows, and the window itself.
#include "app/file_information.h"

#include "app/main_window.h"
#include "app/window_hosts.h"
#include "cad/engine.h"
#include "helpers/page_surface.h"
#include "page/graphic_names.h"
#include "page/page_tables.h"
#include "platform/graphic.h"
#include "platform/streams.h"

// Made the first time it is asked for while Form1 exists, then the same window is returned; null
// while Form1 is null.
TFileInfoDlg1* GetFileInfoDlg() {
  if (!FileInfoDlg1 && Form1) FileInfoDlg1 = new TFileInfoDlg1(Form1->Hosts(), Form1);
  return FileInfoDlg1;
}

namespace {

// Width and height come from the stored edges, e.g. Left 10 and Right 110 give Width 100; two tabs
// place them under their entry.
void RectLines(std::vector<std::string>& Lines, const TStoredRect& R) {
  Lines.push_back("\t\tLeft: " + std::to_string(R.Left));
  Lines.push_back("\t\tTop: " + std::to_string(R.Top));
  Lines.push_back("\t\tWidth: " + std::to_string(R.Right - R.Left));
  Lines.push_back("\t\tHeight: " + std::to_string(R.Bottom - R.Top));
}

// The size of a graphic written out, and its class name.
void GraphicLines(std::vector<std::string>& Lines, TGraphic* Graphic) {
  // The size is of the graphic saved to a memory stream, not of a file; it stays 0 for a null
  // graphic or a failed save.
  int64_t size = 0;
  if (Graphic) {
    try {
      TMemoryStream stream;
      Graphic->SaveToStream(stream);
      size = stream.Size();
    } catch (const std::exception&) {
      size = 0;
    }
  }
  std::string name;
  GraphicClassName(Graphic, name);
  Lines.push_back("\tSize in memory:" + std::to_string(size));
  Lines.push_back("\tGraphic class: " + name);
}

// The named entries of a paste or picture table: each file with its size on disk, or the line
// MissingLine gives (from the entry's index and file name) when the file is gone, then its
// rectangle. Every name shown is also added to Files.
template <class Rec, size_t N, class MissingText>
void RecordFileLines(std::vector<std::string>& Lines, std::vector<std::string>& Files, const std::array<Rec, N>& Recs,
                     int Count, MissingText MissingLine) {
  // Bounded by the table's size as well as Count, so a count above N reads no further than the
  // array.
  for (int i = 0; i < Count && i < int(N); ++i) {
    const Rec& rec = Recs[size_t(i)];
    const std::string name = rec.Name();
    // Unnamed entries give no line at all: no file, no size, no rectangle.
    if (name.empty()) continue;
    Lines.push_back("\t" + name);
    Files.push_back(name);
    const int64_t size = FileSizeOf(name);
    // A negative size is read as the file being gone.
    if (size >= 0)
      Lines.push_back("\t\tSize on Disk: " + std::to_string(size));
    else
      Lines.push_back(MissingLine(i, name));
    RectLines(Lines, rec.Rect);
  }
}

}  // namespace

// Lines come in this order: the text's lines, image objects, pastes, pictures, shapes and units,
// then every file name collected on the way.
std::vector<std::string> FileInformationLines(TForm1& Form) {
  std::vector<std::string> lines = Form.TextInformationLines();
  std::vector<std::string> files;
  lines.push_back("Floating Images: " + std::to_string(Form.ImageCount));
  // Slots without a control are counted in the header but get no lines.
  for (int i = 0; i < Form.ImageCount && i < MaxImageObjects; ++i) {
    TSizeChangedImage* control = Form.Images[size_t(i)];
    if (!control) continue;
    const TImageObjectRec& rec = Form.ImageRecs[size_t(i)];
    const std::string name = rec.Name();
    if (!name.empty()) {
      lines.push_back("\t" + name);
      files.push_back(name);
      const int64_t size = FileSizeOf(name);
      if (size >= 0) {
        lines.push_back("\t\tSize on Disk: " + std::to_string(size));
      } else {
        // Without the file, the picture's in-memory size and class are shown instead.
        lines.push_back("\tFile not on Disk->" + name);
        GraphicLines(lines, control->Picture.Graphic());
      }
    } else {
      // An image with no file name is known only by its slot index.
      lines.push_back("\tUnsave Image->" + std::to_string(i));
      GraphicLines(lines, control->Picture.Graphic());
    }
    RectLines(lines, rec.Rect);
    if (control->property("Modified").toBool()) lines.push_back("\t\tModified");
  }
  lines.push_back(" ");
  lines.push_back("Pasted images: " + std::to_string(Form.PasteCount));
  RecordFileLines(lines, files, Pastes, Form.PasteCount,
                  [](int, const std::string& name) { return "Missing file: " + name; });
  lines.push_back("Pictures: " + std::to_string(Form.PictureCount));
  RecordFileLines(lines, files, Pictures, Form.PictureCount,
                  [](int i, const std::string&) { return "Missing file. Index: " + std::to_string(i); });
  lines.push_back(" ");
  // With no figure list the count is 0 and the system shown is US/Imperial.
  lines.push_back("Vector shapes: " + std::to_string(Figures ? Figures->Count() : 0));
  lines.push_back(Figures && Figures->Metric ? "Measurement system: Metric" : "Measurement system: US/Imperial");
  // Names are listed in the order found (images, pastes, pictures), and repeats are kept.
  if (!files.empty()) {
    lines.push_back(" ");
    lines.push_back("All graphics files:");
    lines.insert(lines.end(), files.begin(), files.end());
  }
  return lines;
}
