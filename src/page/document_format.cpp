// The document file's byte layout, its writer's payload and its reader.
#include "page/document_format.h"
#include "page/record_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codecs/compress.h"
#include "page/old_documents.h"
#include "platform/font.h"
#include "platform/streams.h"
#include "text/text_page.h"

namespace {
// A length byte beyond its field's capacity.
bool LengthBeyond(const uint8_t* field, size_t capacity) { return field[0] > capacity; }

// Compared with the raw file's first five bytes. Read as a u32 in either byte order, these bytes
// can never fall in 1..6, so a container is never mistaken for a plain file.
constexpr char ContainerSignature[5] = {'V', 'E', 'L', 'K', 0x1A};

// A font name field of the record, into Name. A page has 4,096 of them: a name of ASCII bytes
// alone (nearly every name) reads the same in each stored form and is taken as it stands; only
// the others go through the conversion, whose Qt strings and their allocations made most of a
// page's read time.
void ReadFontName(const uint8_t* Field, size_t Capacity, std::string& Name) {
  // The length byte is capped at the field's capacity, so a corrupt length can never read past the
  // field; ReadDocumentPayload has already refused such records through CheckRecordStrings.
  const size_t n = std::min<size_t>(Field[0], Capacity);
  const char* bytes = reinterpret_cast<const char*>(Field + 1);
  if (std::all_of(bytes, bytes + n, [](char c) { return uint8_t(c) < 0x80; }))
    Name.assign(bytes, n);
  else
    Name = FontNameFromStoredBytes(std::string_view(bytes, n));
}

// The cells of a page mostly share a few fonts: a conversion of a font name is reused for the
// cells after it that have the same name.
class TLastConversion {
public:
  // Holds a single input/output pair; the reference returned by operator() stays valid only until
  // the next call with a different name.
  explicit TLastConversion(std::string (*convert)(const std::string&)) : Convert(convert) {}
  const std::string& operator()(const std::string& in) {
    // The first call always converts, because Valid starts false; this also covers an empty first
    // name equal to the empty Last.
    if (!Valid || in != Last) {
      Last = in;
      Out = Convert(in);
      Valid = true;
    }
    return Out;
  }

private:
  std::string (*Convert)(const std::string&);
  bool Valid = false;
  std::string Last, Out;
};
}  // namespace

void PackDocumentRecord(const TDocument& Doc, TDocumentRec& Rec) {
  // Resizing to the full size with zeros leaves every byte the packer skips at zero, such as the
  // old shape records and the padding.
  Rec.assign(DocumentRecSize, 0);
  PackDocumentRecord(Doc, Rec.data());
}

void PackDocumentRecord(const TDocument& Doc, uint8_t* r) {
  // Converts to at most 32 stored bytes, matching the field; consecutive cells with the same font
  // reuse one conversion.
  TLastConversion stored([](const std::string& name) { return FontNameToStoredBytes(name, 32); });
  for (size_t i = 0; i < DocumentCellCount; ++i) {
    const TDocumentCell& c = Doc.Cells[i];
    // Each name field is 33 bytes, a length byte then 32 bytes: cell 2's field starts at FontNames
    // + 66.
    SetShortString(r + docrec::FontNames + i * 33, 32, stored(c.FontName));
    r[docrec::FontStyles + i] = c.Style;
    r[docrec::FontCharsets + i] = c.Charset;
    PutU16(r + docrec::FontSizes + i * 2, c.Size);
    PutU32(r + docrec::FontColors + i * 4, c.Color);
    r[docrec::ZOrderFlags + i] = c.Front ? 1 : 0;
    PutI32(r + docrec::CellOffsets + i * 4, c.Offset);
    // Eight bytes per cell, X at +0 and Y at +4, the layout UnpackDocumentRecord reads back.
    PutI32(r + docrec::CellPositions + i * 8, c.Position.X);
    PutI32(r + docrec::CellPositions + i * 8 + 4, c.Position.Y);
    r[docrec::CellCodes + i] = c.Code;
  }
  // The main font block sits in old shape record 0; no old shape is written.
  PutU32(r + docrec::MainFontColor, Doc.MainFont.Color);
  SetShortString(r + docrec::MainFontName, 32, FontNameToStoredBytes(Doc.MainFont.Name, 32));
  PutU16(r + docrec::MainFontSizeInBlock, Doc.MainFont.Size);
  r[docrec::MainFontStyle] = Doc.MainFont.Style;
  r[docrec::MainFontCharset] = Doc.MainFont.Charset;
  PutI32(r + docrec::ScriptPercent, Doc.MainFont.ScriptPercent);
  PutI32(r + docrec::CustomOffset, Doc.MainFont.CustomOffset);
  // Both tables are copied whole, entries beyond PictureCount and PasteCount included.
  std::memcpy(r + docrec::PictureTable, Doc.PictureTable.data(), sizeof(TPictureRec) * MaxPictures);
  std::memcpy(r + docrec::PasteTable, Doc.PasteTable.data(), sizeof(TPasteRec) * MaxPastes);
  r[docrec::PictureCount] = Doc.PictureCount;
  r[docrec::OldShapeCount] = 0;
  r[docrec::PasteCount] = Doc.PasteCount;
  r[docrec::LineHeight] = Doc.LineHeight;
  PutU16(r + docrec::MainFontSize, Doc.MainFontSize);
  // Stored as its 16-bit pattern; UnpackDocumentRecord casts it back to int16_t.
  PutU16(r + docrec::CurrentI, uint16_t(Doc.CurrentI));
  r[docrec::MetricFlag] = Doc.MetricFlag;
  PutU16(r + docrec::CaretY, Doc.CaretY);
  PutF32(r + docrec::LeftMargin, Doc.LeftMargin);
  PutF32(r + docrec::TopMargin, Doc.TopMargin);
  PutF32(r + docrec::BottomMargin, Doc.BottomMargin);
  PutF32(r + docrec::RightMargin, Doc.RightMargin);
  SetShortString(r + docrec::FontComboText, 255, FontNameToStoredBytes(Doc.FontComboText, 255));
  SetShortString(r + docrec::CharsetText, 255, Doc.CharsetText);
  r[docrec::PageStyle] = Doc.PageStyle;
  PutU32(r + docrec::SavedPixelsPerInch, Doc.SavedPixelsPerInch);
  // The same value is written into both pixels-per-inch fields; the reader takes only the first.
  PutU32(r + docrec::SavedPixelsPerInch2, Doc.SavedPixelsPerInch);
}

std::vector<uint8_t> BuildDocumentPayload(const TDocument& Doc) {
  std::vector<uint8_t> out;
  // Reserving room for the shapes lets the insert at the end append without reallocating.
  out.reserve(DocShapesOffset + Doc.Shapes.size());
  out.resize(DocShapesOffset);
  PutU32(out.data(), DocumentVersion);
  // Seven bytes without the terminating NUL, filling bytes 4 to 10, so the head is 11 bytes.
  std::memcpy(out.data() + 4, DocumentSignature, 7);
  // The record is packed where it lies in the payload (over half a megabyte, zeroed by the resize).
  PackDocumentRecord(Doc, out.data() + DocumentHeadSize);
  PutU32(out.data() + DocImageCountOffset, uint32_t(Doc.ImageCount));
  // The whole table is copied whatever ImageCount is.
  std::memcpy(out.data() + DocImageTableOffset, Doc.ImageRecs.data(), sizeof(TImageObjectRec) * MaxImageObjects);
  out.insert(out.end(), Doc.Shapes.begin(), Doc.Shapes.end());
  return out;
}

void WriteDocumentFile(const std::string& FileName, const std::vector<uint8_t>& Payload, TCompress& Compress,
                       const std::function<void()>& BeforeNaming) {
  TBytesStream source(Payload.data(), Payload.size());
  TFileStream file(FileName, fmCreate);
  try {
    // The whole payload is compressed with LH5 into the file stream before anything is committed.
    Compress.CompressStream(file, source, cmLH5);
    file.Complete();
    // Runs after Complete and before Commit; anything it throws lands in the catch, which discards
    // the new file and rethrows.
    if (BeforeNaming) BeforeNaming();
    file.Commit();
  } catch (...) {
    // Every exception, whatever its type, discards the partial file and is then rethrown
    // unchanged.
    file.Discard();
    throw;
  }
}

void UnpackDocumentRecord(const uint8_t* r, uint32_t Version, TDocument& Doc) {
  Doc.Version = Version;
  for (size_t i = 0; i < DocumentCellCount; ++i) {
    TDocumentCell& c = Doc.Cells[i];
    ReadFontName(r + docrec::FontNames + i * 33, 32, c.FontName);
    // Only the low four bits are kept, so high bits set in a stored style byte are dropped.
    c.Style = r[docrec::FontStyles + i] & 0x0F;
    c.Charset = r[docrec::FontCharsets + i];
    c.Size = GetU16(r + docrec::FontSizes + i * 2);
    c.Color = GetU32(r + docrec::FontColors + i * 4);
    c.Front = r[docrec::ZOrderFlags + i] != 0;
    c.Offset = GetI32(r + docrec::CellOffsets + i * 4);
    c.Position = TPoint(GetI32(r + docrec::CellPositions + i * 8), GetI32(r + docrec::CellPositions + i * 8 + 4));
    c.Code = r[docrec::CellCodes + i];
  }
  // The old shape area is kept raw for every version; in version 6 its record 0 holds the
  // main-font block, which is read separately below.
  Doc.OldShapes.assign(r + docrec::OldShapes, r + docrec::OldShapes + OldShapeRecCount * OldShapeRecBytes);
  std::memcpy(Doc.PictureTable.data(), r + docrec::PictureTable, sizeof(TPictureRec) * MaxPictures);
  std::memcpy(Doc.PasteTable.data(), r + docrec::PasteTable, sizeof(TPasteRec) * MaxPastes);
  Doc.PictureCount = r[docrec::PictureCount];
  Doc.OldShapeCount = r[docrec::OldShapeCount];
  Doc.PasteCount = r[docrec::PasteCount];
  Doc.LineHeight = r[docrec::LineHeight];
  Doc.MainFontSize = GetU16(r + docrec::MainFontSize);
  // Reinterprets the stored 16 bits as signed, so a stored 0xFFFF becomes -1, which CheckDocument
  // refuses.
  Doc.CurrentI = int16_t(GetU16(r + docrec::CurrentI));
  Doc.MetricFlag = r[docrec::MetricFlag];
  Doc.CaretY = GetU16(r + docrec::CaretY);
  Doc.LeftMargin = GetF32(r + docrec::LeftMargin);
  Doc.TopMargin = GetF32(r + docrec::TopMargin);
  Doc.BottomMargin = GetF32(r + docrec::BottomMargin);
  Doc.RightMargin = GetF32(r + docrec::RightMargin);
  ReadFontName(r + docrec::FontComboText, 255, Doc.FontComboText);
  Doc.CharsetText = GetShortString(r + docrec::CharsetText, 255);
  Doc.PageStyle = r[docrec::PageStyle];
  Doc.SavedPixelsPerInch = GetU32(r + docrec::SavedPixelsPerInch);
  // Reset first, so versions before 6 get a default block rather than what Doc held before.
  Doc.MainFont = TMainFontBlock{};
  if (Version >= 6) {
    Doc.MainFont.Color = GetU32(r + docrec::MainFontColor);
    ReadFontName(r + docrec::MainFontName, 32, Doc.MainFont.Name);
    Doc.MainFont.Size = GetU16(r + docrec::MainFontSizeInBlock);
    Doc.MainFont.Style = r[docrec::MainFontStyle] & 0x0F;
    Doc.MainFont.Charset = r[docrec::MainFontCharset];
    Doc.MainFont.ScriptPercent = GetI32(r + docrec::ScriptPercent);
    Doc.MainFont.CustomOffset = GetI32(r + docrec::CustomOffset);
  }
}

namespace {
// The string fields of a record whose length byte exceeds the field.
std::string CheckRecordStrings(const uint8_t* r, uint32_t Version) {
  // Checks every one of the 4096 name fields, since each stored length byte can be anything.
  for (size_t i = 0; i < DocumentCellCount; ++i)
    if (LengthBeyond(r + docrec::FontNames + i * 33, 32)) return "cell font name length";
  if (LengthBeyond(r + docrec::FontComboText, 255) || LengthBeyond(r + docrec::CharsetText, 255))
    return "font text length";
  // The main-font name is checked only for versions that unpack it.
  if (Version >= 6 && LengthBeyond(r + docrec::MainFontName, 32)) return "main font name length";
  return {};
}

// isfinite rejects NaN and infinities, which would otherwise slip through the range comparisons.
bool FiniteMargin(float m) { return std::isfinite(m) && m >= 0.0f && m <= MaxDocumentMargin; }

bool OnPage(int64_t v) { return v >= -MaxDocumentCoordinate && v <= MaxDocumentCoordinate; }
// A rectangle of page pixels whose corners and sides the page can hold.
bool RectOnPage(const TStoredRect& r) {
  // Widening to int64_t keeps Right - Left from overflowing: corners at -2^20 and 2^20 differ by
  // 2^21, which is then refused as a side over 2^16.
  return OnPage(r.Left) && OnPage(r.Top) && OnPage(r.Right) && OnPage(r.Bottom) &&
         std::abs(int64_t(r.Right) - r.Left) <= MaxDocumentRectSide &&
         std::abs(int64_t(r.Bottom) - r.Top) <= MaxDocumentRectSide;
}
}  // namespace

std::string CheckDocument(const TDocument& Doc) {
  // A count equal to the table size is refused; at most MaxPictures - 1 entries are accepted.
  if (Doc.PictureCount > MaxPictures - 1) return "picture count";
  if (Doc.PasteCount > MaxPastes - 1) return "paste count";
  // Accepts 1 to 4095, so cell 0 can never be the caret cell.
  if (Doc.CurrentI < 1 || Doc.CurrentI > int(DocumentCellCount) - 1) return "caret cell";
  if (Doc.LineHeight == 0) return "line height";
  // Zero passes without a range check; any other value must lie between 24 and 2400.
  if (Doc.SavedPixelsPerInch != 0 &&
      (Doc.SavedPixelsPerInch < MinDocumentPixelsPerInch || Doc.SavedPixelsPerInch > MaxDocumentPixelsPerInch))
    return "pixels per inch";
  if (!FiniteMargin(Doc.LeftMargin) || !FiniteMargin(Doc.TopMargin) || !FiniteMargin(Doc.BottomMargin) ||
      !FiniteMargin(Doc.RightMargin))
    return "margins";
  for (const TDocumentCell& c : Doc.Cells) {
    if (c.Size > MaxDocumentFontSize) return "font size";
    // Offset is bounded like a coordinate, since the page adds it to positions.
    if (!OnPage(c.Position.X) || !OnPage(c.Position.Y) || !OnPage(c.Offset)) return "cell position";
  }
  for (int i = 0; i < Doc.PictureCount; ++i)
    if (!RectOnPage(Doc.PictureTable[size_t(i)].Rect)) return "picture rectangle";
  for (int i = 0; i < Doc.PasteCount; ++i)
    if (!RectOnPage(Doc.PasteTable[size_t(i)].Rect)) return "paste rectangle";
  // Checked only from version 6, the first version whose main-font block UnpackDocumentRecord
  // reads; a size of 0 is refused.
  if (Doc.Version >= 6 && (Doc.MainFont.Size == 0 || Doc.MainFont.Size > MaxDocumentFontSize)) return "main font size";
  if (Doc.ImageCount < 0 || Doc.ImageCount > MaxImageObjects) return "image-object count";
  if (Doc.Version < 3 && Doc.ImageCount != 0) return "image objects in an old version";
  for (int i = 0; i < Doc.ImageCount; ++i)
    if (!RectOnPage(Doc.ImageRecs[size_t(i)].Rect)) return "image-object rectangle";
  // The shapes of the older versions, in the record: bounded as a shapes stream's are.
  if (Doc.Version < 5 && Doc.OldShapeCount > 1)
    return CheckOldShapeRecords(Doc.OldShapes.data(), Doc.OldShapes.size(), Doc.OldShapeCount);
  return {};
}

std::string DocumentProblemText(const TDocReadResult& Res) {
  static const std::pair<const char*, const char*> problems[] = {
      {"expanded size", "it would expand to more than any document holds"},
      {"head", "it ends before its record does"},
      {"record size", "it ends before its record does"},
      {"run table head", "it ends before its record does"},
      {"run table", "its text record is damaged"},
      {"string length", "a font name is longer than its field"},
      {"picture count", "it counts more pictures than a page holds"},
      {"paste count", "it counts more pasted pictures than a page holds"},
      {"caret cell", "the caret lies outside the text"},
      {"line height", "its line height is 0"},
      {"pixels per inch", "its resolution is not one a screen or printer has"},
      {"margins", "a margin is wider than any page"},
      {"font size", "a character's font is larger than any font"},
      {"main font size", "the main font is larger than any font, or of no size"},
      {"cell position", "a character lies far beyond the page"},
      {"picture rectangle", "a picture is larger than any page or lies far beyond it"},
      {"paste rectangle", "a pasted picture is larger than any page or lies far beyond it"},
      {"image-object count", "it counts more image objects than a page holds"},
      {"image objects in an old version", "it holds image objects, which its version cannot"},
      {"image-object rectangle", "an image object is larger than any page or lies far beyond it"},
      {"shapes", "its drawings hold what no drawing can"},
      {"old drawing point", "a drawing's point lies far beyond the page"},
      {"old drawing radius", "a drawing's radius reaches far beyond the page"},
      {"old drawing font size", "a drawing's font is larger than any font"},
      {"old grid cells", "a grid has no cells"},
      {"old drawing text length", "a drawing's font name is longer than its field"},
      {"old drawing pen or brush", "a drawing's pen or brush is of no kind there is"},
  };
  // The first entry whose key equals Detail gives the text; "checksum" and "signature" are not
  // listed and reach the tests below.
  for (const auto& [detail, text] : problems)
    if (Res.Detail == detail) return text;
  // Every other failure of the expansion is the compression codec's word for damaged data.
  if (Res.Status == TDocReadStatus::DecompressFailure && Res.Detail != "memory")
    return "its compressed contents cannot be expanded";
  return {};
}

namespace {
TDocReadResult Failed(TDocReadStatus Status, std::string Detail) {
  TDocReadResult res;
  res.Status = Status;
  res.Detail = std::move(Detail);
  return res;
}
}  // namespace

const std::vector<uint8_t>* ExpandDocumentBytes(const std::vector<uint8_t>& Raw, TCompress& Compress,
                                                std::vector<uint8_t>& Expanded, TDocReadResult& Res,
                                                uint32_t MaxPayload) {
  // Cleared so a reused result carries nothing from an earlier read.
  Res = TDocReadResult{};
  if (Raw.empty()) {
    Res.Status = TDocReadStatus::Empty;
    return nullptr;
  }
  // The raw file's own head first: versions 1 and 2 are plain files.
  const uint32_t version = Raw.size() >= 4 ? GetU32(Raw.data()) : 0;
  // A version from 1 to 6 at the start means a plain file. A file too short for a container head,
  // or without its signature, is also returned as it is, and ReadDocumentPayload then refuses it.
  if ((version >= 1 && version <= 6) || Raw.size() < CompressHeaderSize ||
      std::memcmp(Raw.data(), ContainerSignature, 5) != 0)
    return &Raw;
  // The expanded size stated at offset 8 is checked before any expansion, so an oversized claim
  // fails without allocating.
  if (GetU32(Raw.data() + 8) > MaxPayload) {
    Res = Failed(TDocReadStatus::DecompressFailure, "expanded size");
    return nullptr;
  }
  // The expansion writes into the caller's block, which keeps its capacity whatever the outcome.
  TMemoryStream dest(std::move(Expanded));
  struct TGiveBack {
    TMemoryStream& From;
    std::vector<uint8_t>& To;
    // The destructor moves the buffer back on every way out, normal return or exception alike, so
    // Expanded always gets its block back.
    ~TGiveBack() { To = std::move(From.Data); }
  } giveBack{dest, Expanded};
  // Drops the contents left by an earlier read while keeping the capacity.
  dest.Clear();
  try {
    TBytesStream source(Raw.data(), Raw.size());
    // A checksum mismatch, running out of memory and other codec errors each map to their own
    // status below; e.what() becomes the Detail.
    Compress.ExpandStream(dest, source);
  } catch (const EBadChecksum&) {
    Res = Failed(TDocReadStatus::BadChecksum, "checksum");
    return nullptr;
  } catch (const std::bad_alloc&) {
    Res = Failed(TDocReadStatus::DecompressFailure, "memory");
    return nullptr;
  } catch (const std::exception& e) {
    Res = Failed(TDocReadStatus::DecompressFailure, e.what());
    return nullptr;
  }
  // The pointer refers to the caller's Expanded and stays valid only as long as that vector is
  // neither changed nor destroyed.
  return &Expanded;
}

TDocReadResult ReadDocumentBytes(const std::vector<uint8_t>& Raw, TCompress& Compress, TDocument& Doc,
                                 uint32_t MaxPayload) {
  TDocReadResult res;
  // This one-shot path makes fresh buffers that are freed on return.
  std::vector<uint8_t> expanded;
  const std::vector<uint8_t>* payload = ExpandDocumentBytes(Raw, Compress, expanded, res, MaxPayload);
  if (!payload) return res;
  TDocumentRec runRecord;
  // payload points into Raw or into expanded, and both live until this call ends.
  return ReadDocumentPayload(*payload, Doc, runRecord);
}

TDocReadResult ReadDocumentPayload(const std::vector<uint8_t>& Payload, TDocument& Doc, TDocumentRec& RunRecord) {
  TDocReadResult res;
  // Returns a copy of res with the status and detail set, so each check can exit in one statement.
  auto fail = [&](TDocReadStatus s, const char* what) {
    res.Status = s;
    res.Detail = what;
    return res;
  };
  const std::vector<uint8_t>& p = Payload;
  // A payload shorter than four bytes reads as version 0, which is refused below.
  const uint32_t version = p.size() >= 4 ? GetU32(p.data()) : 0;
  res.Version = version;
  if (version == 0 || version > 6) {
    // Records whether the signature follows the version, telling a document of another version
    // apart from foreign data.
    res.Signed = p.size() >= 11 && std::memcmp(p.data() + 4, DocumentSignature, 7) == 0;
    return fail(TDocReadStatus::BadVersion, "version");
  }
  if (p.size() < DocumentHeadSize) return fail(TDocReadStatus::Damaged, "head");
  if (std::memcmp(p.data() + 4, DocumentSignature, 7) != 0) return fail(TDocReadStatus::BadSignature, "signature");

  // The record is read where it lies in the payload; only version 2's run-coded record is
  // expanded into a record of its own (the record is over half a megabyte).
  const uint8_t* r = p.data() + DocumentHeadSize;
  // Version 1 stores the whole record uncoded and needs all of it present.
  if (version == 1) {
    if (p.size() < DocumentHeadSize + DocumentRecSize) return fail(TDocReadStatus::Damaged, "record size");
  } else if (version == 2) {
    if (p.size() < DocumentHeadSize + 8) return fail(TDocReadStatus::Damaged, "run table head");
    // The u32 after the first four record bytes is passed as the run count; a negative result from
    // ExpandRunBytes means the runs are damaged.
    const uint32_t n = GetU32(p.data() + DocumentHeadSize + 4);
    RunRecord.assign(DocumentRecSize, 0);
    if (ExpandRunBytes(p.data() + DocumentHeadSize + 8, p.size() - DocumentHeadSize - 8, n,
                       std::span<uint8_t>(RunRecord.data(), RunRecord.size())) < 0)
      return fail(TDocReadStatus::Damaged, "run table");
    // From here the record is read from the caller's RunRecord, so that buffer must not change
    // before the unpack below.
    r = RunRecord.data();
  } else {
    // Versions 3 to 6 need the head, the record, the image count and the image table present; the
    // shapes stream may be empty.
    if (p.size() < DocShapesOffset) return fail(TDocReadStatus::Damaged, "record size");
  }
  // String lengths are checked on the raw bytes before anything is unpacked.
  if (std::string bad = CheckRecordStrings(r, version); !bad.empty())
    return fail(TDocReadStatus::Damaged, "string length");
  UnpackDocumentRecord(r, version, Doc);
  // Fields that older versions lack are reset, so nothing from a previous read stays in a reused
  // Doc.
  Doc.ImageCount = 0;
  Doc.ImageRecs = TImageRecTable{};
  Doc.Shapes.clear();
  if (version >= 3) {
    Doc.ImageCount = GetI32(p.data() + DocImageCountOffset);
    std::memcpy(Doc.ImageRecs.data(), p.data() + DocImageTableOffset, sizeof(TImageObjectRec) * MaxImageObjects);
    // The shapes stream is everything after the image table, to the end of the payload.
    if (version >= 5) Doc.Shapes.assign(p.begin() + DocShapesOffset, p.end());
  }
  // Old documents keep their shapes in the record; the newer ones have none there.
  if (version >= 5) Doc.OldShapeCount = 0;
  // When this check fails, Doc already holds the unpacked fields; only the result says they are
  // not to be used.
  if (std::string bad = CheckDocument(Doc); !bad.empty()) {
    res.Status = TDocReadStatus::Damaged;
    res.Detail = bad;
    return res;
  }
  return res;
}
