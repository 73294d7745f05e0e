#include "page/graphic_names.h"

#include "codecs/jpeg_image.h"
#include "codecs/png_image.h"
#include "helpers/zqv_gif.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "platform/streams.h"

void GraphicClassName(const TGraphic* Graphic, std::string& Name) {
  // Derived classes first: a PNG picture is a bitmap, the program's GIF class a GIF picture.
  if (dynamic_cast<const TMetafile*>(Graphic))
    Name = "Metafile Image";
  else if (dynamic_cast<const TPNGImage*>(Graphic))
    Name = "PNG Image";
  else if (dynamic_cast<const TBitmap*>(Graphic))
    Name = "Bitmap Image";
  else if (dynamic_cast<const TJPEGImage*>(Graphic))
    Name = "JPeg Image";
  else if (dynamic_cast<const TZQVGif*>(Graphic))
    Name = "ZQV Image";
  else if (dynamic_cast<const TGIFImage*>(Graphic))
    Name = "GIF Image";
  else
    Name = "Unknown Graphics Format";
}

TRect QuarterTurnedBounds(const TRect& Bounds, int Position) {
  if (Position != 0 && Position != 2) return Bounds;
  return TRect(Bounds.Left, Bounds.Top, Bounds.Left + Bounds.Height(), Bounds.Top + Bounds.Width());
}

std::string PictureProblemText(const std::string& Reason) {
  const size_t first = Reason.find_first_not_of(" \r\n"), last = Reason.find_last_not_of(" \r\n");
  if (first == std::string::npos) return {};
  std::string reason = Reason.substr(first, last - first + 1);
  // An empty line between two lines becomes one line break: the "\r" stays, the "\n\r\n" goes.
  for (size_t at; (at = reason.find("\r\n\r\n")) != std::string::npos;) reason.erase(at + 1, 3);
  // The PNG reader's heading line before its text.
  if (const size_t heading = reason.find(" format handler error\r"); heading != std::string::npos)
    reason = reason.substr(heading + 22);
  // "JPEG error #53 (Premature end of JPEG file)": the text in the brackets.
  if (reason.starts_with("JPEG error #") && reason.back() == ')') {
    const size_t open = reason.find(" (");
    if (open != std::string::npos) reason = reason.substr(open + 2, reason.size() - open - 3);
  }
  if (reason.find("bad_alloc") != std::string::npos) return "There is not enough memory to read it";
  if (reason.starts_with("Internal error")) return "Its data is not valid";
  return reason;
}

namespace {
// A name as a message shows it: a NUL byte it holds (which would end the message there) as "\0".
std::string ShownName(const std::string& FileName) {
  std::string shown;
  for (const char c : FileName) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}
// The reason a picture named FileName did not load: a name holding a NUL byte is no name.
std::string ReasonFor(const std::string& FileName, const std::string& Reason) {
  return FileName.find('\0') != std::string::npos ? InvalidFileNameText : PictureProblemText(Reason);
}
}  // namespace

std::string PictureLoadFailedText(const std::string& FileName, const std::string& Reason) {
  std::string text = "Sorry, picture failed to load: " + ShownName(FileName);
  // The reader's own words for what is wrong, on a line of their own.
  if (const std::string reason = ReasonFor(FileName, Reason); !reason.empty()) text += "\r" + reason;
  return text;
}

std::string PicturesLoadFailedText(const std::vector<TUnloadedPicture>& Files) {
  if (Files.empty()) return {};
  if (Files.size() == 1)
    return PictureLoadFailedText(Files[0].first, Files[0].second) +
           "\rIt stays in the document, not drawn, and saving keeps it there.";
  std::string text = "Sorry, " + std::to_string(Files.size()) + " pictures failed to load:";
  for (size_t i = 0; i < Files.size() && i < MostListedPictures; ++i) {
    text += "\r" + ShownName(Files[i].first);
    if (const std::string reason = ReasonFor(Files[i].first, Files[i].second); !reason.empty()) text += ": " + reason;
  }
  if (Files.size() > MostListedPictures)
    text += "\r... and " + std::to_string(Files.size() - MostListedPictures) + " more.";
  return text + "\rThey stay in the document, not drawn, and saving keeps them there.";
}
