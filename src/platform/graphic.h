// Pictures: the abstract graphic and the registry that picks a graphic class by the upper-case
// file extension (".BMP", ".GIF", ...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

class TStream;
class TCanvas;

enum TProgressStage { psStarting, psRunning, psEnding };

// What a picture is, beside the pixels or records it holds. Every copy of a picture carries them:
// TGraphic's copy takes them, every picture class's copy, assignment and Assign goes through it (a
// conversion into another class takes its source's), and so do the page's copies of an object's
// picture (its undo steps and their restore). A copy of a picture kept smaller therefore knows it
// is one, and is never taken for the picture whole (written over its file, printed or edited as
// the picture).
// What a picture's file may hold beyond the pixels the program keeps of it.
enum TFileHeld : uint8_t {
  fhAlpha = 1,                // an alpha channel (see-through and partly see-through pixels)
  fhPartTransparent = 2,      // palette entries that are partly see-through
  fhDeepSamples = 4,          // 16 bits a sample
};

// The file a picture was decoded from, as it was when it was read: the file's identity, size and
// times, and the digest of the bytes decoded. Whether that file still holds the picture is asked
// of it (FileHoldsPicture, page/kept_pictures.h). Size -1: the picture was not read from a file as
// it is (pasted, made by an edit).
struct TPictureSource {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1;
  int64_t Modified = 0, Changed = 0;  // nanoseconds since the epoch
  uint64_t Digest = 0;
  // The times were old enough when the file was read that, while they stay, the file is unchanged.
  bool Settled = false;
  bool Known() const { return Size >= 0; }
  friend bool operator==(const TPictureSource&, const TPictureSource&) = default;
};

struct TPictureFacts {
  // Decoding: at most this many pixels are kept (0: all of them). A reader that knows it (bitmaps,
  // PNG, JPEG and GIF pictures) samples a larger picture down evenly while it decodes, its
  // proportions kept, so that a picture drawn far smaller than it is never takes its whole size in
  // memory. What was kept within, for a picture decoded so.
  int64_t MostDecodedPixels = 0;
  // The picture's size in its file when it was kept smaller (both 0 when it was kept whole).
  int FileWidth = 0, FileHeight = 0;
  bool KeptSmaller() const { return FileWidth > 0; }
  // The picture's own transparency, whatever the page's Transparent Images setting: the colour its
  // pixels that are not drawn hold (a PNG's tRNS colour or its fully transparent palette entries, a
  // GIF's transparent index), unique to those pixels; clNone for a picture without. The page,
  // export and print leave those pixels out, and every file written in a format that can say so
  // says so (a PNG's tRNS chunk, a GIF's transparent index).
  TColor OwnTransparentColor = clNone;
  // What the picture's file held that the decoded pixels do not (bits of TFileHeld): a save that
  // writes the picture anew, rather than its file's bytes, names these before it writes less.
  uint8_t FileHeldMore = 0;
  // The file the picture was decoded from (not carried by an edit: its pixels are no file's).
  TPictureSource Source;
  friend bool operator==(const TPictureFacts&, const TPictureFacts&) = default;
};

class TGraphic : public TPictureFacts {
public:
  TGraphic() = default;
  virtual ~TGraphic() = default;
  // A copy is the same picture: it takes the picture's facts and its Transparent setting (the
  // progress handler stays with whoever watches the original). Every picture class copies through
  // these.
  TGraphic(const TGraphic& Other) : TPictureFacts(Other), Transparent(Other.Transparent) {}
  TGraphic& operator=(const TGraphic& Other) {
    TakeFactsOf(Other);
    Transparent = Other.Transparent;
    return *this;
  }
  // A picture made from Source (a conversion into another class) is what Source is.
  void TakeFactsOf(const TGraphic& Source) { static_cast<TPictureFacts&>(*this) = Source; }
  // A picture made from Source's pixels by an edit (a turn, a flip, a colour reduction, a
  // resampling): not kept as Source was kept, but it carries Source's own transparency and what
  // Source's file held beside its pixels.
  void TakeOwnFactsOf(const TPictureFacts& Source) {
    OwnTransparentColor = Source.OwnTransparentColor;
    FileHeldMore = Source.FileHeldMore;
  }
  const TPictureFacts& Facts() const { return *this; }

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // Reads the whole file into memory and loads from it.
  virtual void LoadFromFile(const std::string& fileName);
  // Writes through the safe file writer: the old file survives a failed save.
  virtual void SaveToFile(const std::string& fileName);
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  // Draws the picture stretched into rect.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;

  bool Transparent = false;
  // Progress of long operations: stage, percent done, message.
  std::function<void(TProgressStage, int, const std::string&)> OnProgress;
  void Progress(TProgressStage stage, int percent, const std::string& msg) {
    if (OnProgress) OnProgress(stage, percent, msg);
  }
};

// The picture slot of an image control: one graphic of any class (bitmap, metafile, PNG, JPEG,
// GIF), or none.
class TPicture {
public:
  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { FGraphic = std::move(graphic); }
  // Hands the graphic to the caller; the picture is then empty.
  std::unique_ptr<TGraphic> TakeGraphic() { return std::move(FGraphic); }

private:
  std::unique_ptr<TGraphic> FGraphic;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TGraphicFormat {
  std::string Extension;    // upper case, with the dot: ".GIF"
  std::string Description;  // "GIF Image"
  TGraphicFactory Create;
};

// Registers a graphic class for an extension; a later registration of the same extension wins.
void RegisterFileFormat(const std::string& extension, const std::string& description, TGraphicFactory create);
void UnregisterFileFormat(const std::string& extension);
// The graphic class for a file name's or extension's upper-cased extension, or null.
std::unique_ptr<TGraphic> CreateGraphicForFile(const std::string& fileNameOrExt);
const std::vector<TGraphicFormat>& RegisteredFileFormats();

// The size a picture of Width x Height is kept at within MostPixels (0: no limit): the picture's own
// when it fits, else the largest of its proportions that does (each side at least 1). True when
// that is smaller than the picture.
bool FitDecodedSize(int64_t Width, int64_t Height, int64_t MostPixels, int& KeptWidth, int& KeptHeight);
// For each of Kept positions, the position of the source (of Source) it takes its pixel from,
// evenly spread (the middle of its span); Kept <= Source.
std::vector<int32_t> SampledPositions(int Source, int Kept);
// For each of Source positions, the kept position it fills, or -1 (the inverse of the above).
std::vector<int32_t> SampledTargets(int Source, int Kept);
