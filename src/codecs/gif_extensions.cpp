// The extension blocks ahead of a frame: graphic control, plain text, comment, application
// (looping and unknown ones) and blocks of unknown labels kept as raw data.
#include <algorithm>
#include <cstring>

#include "codecs/gif_image.h"
#include "platform/streams.h"

namespace {
// Pairs an extension label byte with the kind of block it introduces; FindExtension matches the
// byte read from the stream against Label.
struct TExtensionRecord {
  uint8_t Label;
  TGIFExtensionKind Kind;
};
struct TAppExtensionRecord {
  std::string Identifier;
  TGIFExtensionKind Kind;
};

// The table is built on first use and only grows: RegisterExtension appends to it, and
// FindExtension scans it from the back, so a label registered later takes precedence over a
// built-in entry with the same byte.
std::vector<TExtensionRecord>& ExtensionList() {
  static std::vector<TExtensionRecord> list = {{0x01, TGIFExtensionKind::Text},
                                               {0xF9, TGIFExtensionKind::GraphicControl},
                                               {0xFE, TGIFExtensionKind::Comment},
                                               {0xFF, TGIFExtensionKind::Application}};
  return list;
}

// Identifiers are stored and compared as exactly 11 bytes, the size of an application identifier
// block; both listed identifiers are read as the looping extension.
std::vector<TAppExtensionRecord>& AppExtensionList() {
  static std::vector<TAppExtensionRecord> list = {{"NETSCAPE2.0", TGIFExtensionKind::NSLoop},
                                                  {"ANIMEXTS1.0", TGIFExtensionKind::NSLoop}};
  return list;
}

// The more specific class of an application extension, read from its block size and identifier.
// Blocks of other sizes than 10 and 11 are read as unknown application extensions (the size is
// checked when the block itself is read).
TGIFExtensionKind FindAppSubExtension(TStream& stream) {
  // End of stream gives Base, which CreateOfKind turns into no object, so the list loader raises
  // "Unknown extension type".
  const int size = StreamReadByte(stream);
  if (size < 0) return TGIFExtensionKind::Base;
  if (size == 10) {
    uint8_t id[10];
    return stream.Read(id, 10) == 10 ? TGIFExtensionKind::UnknownApp : TGIFExtensionKind::Base;
  }
  if (size == 11) {
    char id[11];
    // A short identifier still yields UnknownApp, so an object is created and its own
    // LoadFromStream meets the missing bytes.
    if (stream.Read(id, 11) != 11) return TGIFExtensionKind::UnknownApp;
    const std::string identifier(id, 11);
    const auto& list = AppExtensionList();
    // Scanned from the back so an identifier added by RegisterAppExtension overrides an earlier
    // entry.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->Identifier == identifier) return it->Kind;
    return TGIFExtensionKind::UnknownApp;
  }
  return TGIFExtensionKind::UnknownApp;
}
}  // namespace

// Appended after the built-in labels; because lookups run from the end, registering an existing
// label replaces its meaning.
void RegisterExtension(uint8_t label, TGIFExtensionKind kind) { ExtensionList().push_back({label, kind}); }

void RegisterAppExtension(const std::string& identifier, TGIFExtensionKind kind) {
  // Padded or cut to 11 bytes with NULs so it can equal the raw identifier read from a file, e.g.
  // "ABC" becomes "ABC" followed by eight '\0'.
  std::string id = identifier;
  id.resize(11, '\0');
  AppExtensionList().push_back({id, kind});
}

// ---- TGIFExtension

TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage ? subImage->Image : nullptr), SubImage(subImage) {}

// Unlinks itself from its frame's list so the list never keeps a pointer to a deleted extension.
TGIFExtension::~TGIFExtension() {
  if (SubImage) SubImage->Extensions.Remove(this);
}

// Writes the introducer 0x21 and this class's label; each subclass calls this first and then
// writes its body.
void TGIFExtension::SaveToStream(TStream& stream) {
  const uint8_t start[2] = {0x21, GetExtensionType()};
  stream.WriteBuffer(start, 2);
}

// Reads the same two bytes back; a label that differs from this class's means the caller created
// the wrong kind.
void TGIFExtension::LoadFromStream(TStream& stream) {
  uint8_t start[2];
  ReadExact(stream, start, 2);
  if (start[0] != 0x21) RaiseGifError("Invalid extension introducer");
  if (start[1] != GetExtensionType())
    RaiseGifError("Internal error: Extension Instance does not match Extension Label");
}

// Only peeks: the caller has already consumed the 0x21, and the position is restored afterwards,
// so the chosen object can read the block from its label on. For 0xFF it also reads the size and
// identifier before rewinding.
TGIFExtensionKind TGIFExtension::FindExtension(TStream& stream) {
  const int64_t pos = stream.Position();
  TGIFExtensionKind kind = TGIFExtensionKind::Base;
  const int label = StreamReadByte(stream);
  if (label >= 0) {
    kind = TGIFExtensionKind::Unknown;
    const auto& list = ExtensionList();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->Label == label) {
        kind = it->Kind;
        break;
      }
    if (kind == TGIFExtensionKind::Application) kind = FindAppSubExtension(stream);
  }
  stream.SetPosition(pos);
  return kind;
}

// Base and the plain Application kind give nullptr; FindExtension always refines Application
// through FindAppSubExtension.
TGIFExtension* TGIFExtension::CreateOfKind(TGIFExtensionKind kind, TGIFSubImage* subImage) {
  switch (kind) {
    case TGIFExtensionKind::Text: return new TGIFTextExtension(subImage);
    case TGIFExtensionKind::GraphicControl: return new TGIFGraphicControlExtension(subImage);
    case TGIFExtensionKind::Comment: return new TGIFCommentExtension(subImage);
    case TGIFExtensionKind::UnknownApp: return new TGIFUnknownAppExtension(subImage);
    case TGIFExtensionKind::NSLoop: return new TGIFAppExtNSLoop(subImage);
    case TGIFExtensionKind::Unknown: return new TGIFUnknownExtension(subImage);
    default: return nullptr;
  }
}

// ---- Graphic control

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
  // Only the first graphic control block of a frame becomes its GraphicControlExtension; later
  // ones are only kept in the list.
  if (SubImage && !SubImage->GraphicControlExtension) SubImage->GraphicControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (SubImage) {
    // Removing the block that made the frame transparent clears the frame's transparency too.
    if (Transparent()) SubImage->Transparent = false;
    if (SubImage->GraphicControlExtension == this) SubImage->GraphicControlExtension = nullptr;
  }
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // Seven bytes: block size, packed flags, 16-bit little-endian delay, transparent index,
  // terminator; e.g. DelayValue 300 is written as 0x2C, 0x01.
  const uint8_t d[6] = {BlockSize,        PackedFields, uint8_t(DelayValue), uint8_t(DelayValue >> 8),
                        TransparentIndex, Terminator};
  stream.WriteBuffer(d, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  uint8_t d[6];
  // A short block only warns and keeps the previous field values instead of failing the whole
  // image.
  if (stream.Read(d, 6) != 6) {
    Warning(1, "Premature end of data");
    return;
  }
  BlockSize = d[0];
  PackedFields = d[1];
  DelayValue = uint16_t(d[2] | (d[3] << 8));
  TransparentIndex = d[4];
  Terminator = d[5];
  // Bit 0 of the packed fields is the transparency flag; the frame mirrors it.
  if (Transparent() && SubImage) SubImage->Transparent = true;
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
  // Sets or clears bit 0 and keeps the frame's flag in step.
  PackedFields = uint8_t(value ? PackedFields | 1 : PackedFields & ~1);
  if (SubImage) SubImage->Transparent = value;
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
  if (SubImage) {
    const TGIFColorMap& map = SubImage->ActiveColorMap();
    // Checked only when a colour map exists: an out-of-range index warns and becomes 0; with an
    // empty map any value is kept, cut to one byte.
    if (map.Count > 0 && (index < 0 || index >= map.Count)) {
      Warning(1, "Invalid color index");
      index = 0;
    }
  }
  TransparentIndex = uint8_t(index);
}

// ---- Plain text and comment

void TGIFTextExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // Thirteen header bytes: block size, left, top, width and height as little-endian 16-bit pairs,
  // cell width and height, then the two colour indices; the text follows as sub-blocks.
  const uint8_t d[13] = {
      BlockSize,      uint8_t(Left),       uint8_t(Left >> 8), uint8_t(Top),         uint8_t(Top >> 8),
      uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height),    uint8_t(Height >> 8), CellWidth,
      CellHeight,     TextFGColorIndex,    TextBGColorIndex};
  stream.WriteBuffer(d, 13);
  WriteSubBlocks(stream, Text);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  uint8_t d[13];
  ReadExact(stream, d, 13);
  BlockSize = d[0];
  Left = uint16_t(d[1] | (d[2] << 8));
  Top = uint16_t(d[3] | (d[4] << 8));
  Width = uint16_t(d[5] | (d[6] << 8));
  Height = uint16_t(d[7] | (d[8] << 8));
  CellWidth = d[9];
  CellHeight = d[10];
  TextFGColorIndex = d[11];
  TextBGColorIndex = d[12];
  ReadSubBlocks(stream, Text);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteSubBlocks(stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  ReadSubBlocks(stream, Text);
}

// ---- Application extensions

void TGIFApplicationExtension::SetIdentifier(const std::string& id) {
  // Zeroed first so a shorter identifier is NUL-padded; a longer one is cut to 11 bytes.
  std::memset(IdentifierBlock, 0, 11);
  std::memcpy(IdentifierBlock, id.data(), std::min<size_t>(11, id.size()));
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // Always writes an 11-byte identifier block, whatever size was read.
  StreamWriteByte(stream, 11);
  stream.WriteBuffer(IdentifierBlock, 11);
  SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  int size = StreamReadByte(stream);
  // End of stream counts as size 0, which fails the check below; sizes of 10 and more are
  // accepted.
  if (size < 0) size = 0;
  if (size < 10) RaiseGifError("Unsupported Application Extension block size");
  ReadExact(stream, IdentifierBlock, 11);
  // A 10-byte identifier block: the byte read beyond it belongs to the data and is given back.
  if (size == 10) IdentifierBlock[10] = 0;
  // Skips identifier bytes beyond 11; for size 10 this seeks back one byte, for size 12 it skips
  // one.
  stream.Seek(size - 11, soCurrent);
  LoadData(stream);
}

void TGIFBlock::SaveToStream(TStream& stream) const {
  // Size must equal Data's length: one length byte, then that many bytes.
  StreamWriteByte(stream, Size);
  stream.WriteBuffer(Data.data(), Size);
}

void TGIFBlock::LoadFromStream(TStream& stream) {
  // Size is set by the caller before loading; LoadRawBlocks sets it from the length byte.
  Data.assign(Size, 0);
  ReadExact(stream, Data.data(), Size);
}

namespace {
// Keeps each sub-block as raw bytes so an unknown block can be written back as read; stops at the
// 0 terminator or at the end of the stream.
void LoadRawBlocks(TStream& stream, std::vector<TGIFBlock>& blocks) {
  blocks.clear();
  for (;;) {
    const int n = StreamReadByte(stream);
    if (n <= 0) break;
    TGIFBlock block{uint8_t(n)};
    block.LoadFromStream(stream);
    blocks.push_back(std::move(block));
  }
}
void SaveRawBlocks(TStream& stream, const std::vector<TGIFBlock>& blocks) {
  for (const TGIFBlock& b : blocks) b.SaveToStream(stream);
  // The 0 terminator is written even when there are no blocks.
  StreamWriteByte(stream, 0);
}
}  // namespace

void TGIFUnknownAppExtension::SaveData(TStream& stream) { SaveRawBlocks(stream, Blocks); }

void TGIFUnknownAppExtension::LoadData(TStream& stream) { LoadRawBlocks(stream, Blocks); }

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
  // Set here so a newly made looping block carries its identifier when saved.
  SetIdentifier("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
  // Sub-block of 3 bytes: id 1 and the loop count, little-endian.
  const uint8_t loops[4] = {3, 1, uint8_t(Loops), uint8_t(Loops >> 8)};
  stream.WriteBuffer(loops, 4);
  // The buffering sub-block (id 2, 32-bit size) is written only when a size was set.
  if (BufferSize != 0) {
    const uint8_t buf[6] = {
        5, 2, uint8_t(BufferSize), uint8_t(BufferSize >> 8), uint8_t(BufferSize >> 16), uint8_t(BufferSize >> 24)};
    stream.WriteBuffer(buf, 6);
  }
  StreamWriteByte(stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream& stream) {
  // End of stream reads as 0, which ends the loop as a terminator would.
  auto next = [&] { return std::max(0, StreamReadByte(stream)); };
  int n = next();
  while (n != 0) {
    // Only the low three bits of the sub-block id are used.
    const int id = next() & 7;
    int rest;
    if (id == 1) {
      // n counts the id byte, so id 1 needs n of at least 3; e.g. n = 5 reads the loop count and
      // skips the remaining 2 bytes.
      if (n - 1 < 2) RaiseGifError("Invalid GIF data");
      uint8_t b[2];
      ReadExact(stream, b, 2);
      Loops = uint16_t(b[0] | (b[1] << 8));
      rest = n - 3;
    } else if (id == 2) {
      if (n - 1 < 4) RaiseGifError("Invalid GIF data");
      uint8_t b[4];
      ReadExact(stream, b, 4);
      BufferSize = uint32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
      rest = n - 5;
    } else {
      rest = n - 1;
    }
    // Any bytes left in the sub-block, or all of an unknown one, are skipped.
    if (rest > 0) stream.Seek(rest, soCurrent);
    n = next();
  }
}

// ---- Blocks of unknown labels

void TGIFUnknownExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  SaveRawBlocks(stream, Blocks);
}

// Unlike the base class, the label is not checked but stored, since this kind stands for any
// unlisted label and must write it back.
void TGIFUnknownExtension::LoadFromStream(TStream& stream) {
  uint8_t start[2];
  ReadExact(stream, start, 2);
  if (start[0] != 0x21) RaiseGifError("Invalid extension introducer");
  Label = start[1];
  LoadRawBlocks(stream, Blocks);
}

// ---- Extension list

void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage* parent) {
  // The loop reads one byte per block and ends at an image separator (0x2C) or the trailer (0x3B).
  int b = StreamReadByte(stream);
  if (b < 0) return;
  while (b != 0x2C && b != 0x3B) {
    // Any other byte stops the list with a warning; it is given back to the stream below.
    if (b != 0x21) {
      Warning(1, "Invalid extension introducer");
      break;
    }
    const TGIFExtensionKind kind = TGIFExtension::FindExtension(stream);
    TGIFExtension* extension = TGIFExtension::CreateOfKind(kind, parent);
    if (!extension) RaiseGifError("Unknown extension type");
    // Steps back over the 0x21 because each LoadFromStream reads the introducer itself.
    stream.Seek(-1, soCurrent);
    try {
      extension->LoadFromStream(stream);
    } catch (...) {
      delete extension;
      throw;
    }
    Add(extension);
    b = StreamReadByte(stream);
    // End of stream returns without stepping back, since no byte was read.
    if (b < 0) return;
  }
  // Leaves the separator or trailer in the stream for the frame or image reader.
  stream.Seek(-1, soCurrent);
}
