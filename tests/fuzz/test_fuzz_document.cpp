// The document reader's fuzz target over its seeds and the inputs fuzz runs found, and the reader's
// two steps as the target runs them (blocks kept from one file to the next) against the editor's
// one-call read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "codecs/compress.h"
#include "page/document_format.h"
#include "platform/font.h"
#include "platform/streams.h"

extern "C" int FuzzOne_document(const uint8_t* data, size_t size);

namespace {
using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
  const QByteArray bytes = f.readAll();
  return Bytes(bytes.begin(), bytes.end());
}

// A sound page (version 6, plain: the seed's small page expanded) whose first cells' font names
// are the given stored bytes, with a shapes stream of the given length.
Bytes PagePayload(const std::vector<std::string>& storedNames, size_t shapesBytes) {
  const Bytes seed = FileBytes(QString(KV_SOURCE_DIR) + "/fuzz/seeds/document/v6_small_page");
  TCompress compress;
  TBytesStream source(seed.data() + 1, seed.size() - 1);
  TMemoryStream page;
  compress.ExpandStream(page, source);
  Bytes p = page.Data;
  p.resize(DocShapesOffset);
  p.resize(DocShapesOffset + shapesBytes, 0x5A);
  for (size_t i = 0; i < storedNames.size(); ++i)
    SetShortString(p.data() + DocumentHeadSize + docrec::FontNames + i * 33, 32, storedNames[i]);
  return p;
}

Bytes Contained(const Bytes& payload) {
  TCompress compress;
  TBytesStream source(payload.data(), payload.size());
  TMemoryStream file;
  compress.CompressStream(file, source, cmLH5);
  return file.Data;
}
}  // namespace

TEST(FuzzTargets, DocumentSeedsAndFoundInputsRunCleanly) {
  int files = 0;
  for (const char* folder : {"seeds/document", "regressions/document"}) {
    const QDir dir(QString(KV_SOURCE_DIR) + "/fuzz/" + folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      const Bytes bytes = FileBytes(dir.filePath(name));
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(FuzzOne_document(bytes.data(), bytes.size()), 0);
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

// Every stored name comes out as the font-name conversion makes it, whichever form it was stored
// in (ASCII, Windows-1252, UTF-8, control bytes, a full field).
TEST(FuzzTargets, DocumentReaderTakesStoredFontNamesAsTheConversionDoes) {
  const std::vector<std::string> names = {
      "Arial", "Times New Roman", "Caf\xe9", "Caf\xc3\xa9", "\x80\x8d\x9f", "\x01\x1f\x7f", std::string(32, 'W'), ""};
  Bytes payload = PagePayload(names, 0);
  SetShortString(payload.data() + DocumentHeadSize + docrec::MainFontName, 32, "Caf\xe9 Sans");
  SetShortString(payload.data() + DocumentHeadSize + docrec::FontComboText, 255, "\xc3\x9c" + std::string(200, 'x'));
  TCompress compress;
  TDocument d;
  const TDocReadResult r = ReadDocumentBytes(payload, compress, d);
  ASSERT_EQ(r.Status, TDocReadStatus::Ok) << r.Detail;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(d.Cells[i].FontName, FontNameFromStoredBytes(names[i])) << "cell " << i;
  EXPECT_EQ(d.MainFont.Name, FontNameFromStoredBytes("Caf\xe9 Sans"));
  EXPECT_EQ(d.FontComboText, FontNameFromStoredBytes("\xc3\x9c" + std::string(200, 'x')));
}

// The fuzz target reads with blocks it keeps from one input to the next (the expanded payload,
// version 2's record, the document itself): each file reads as the editor reads it alone, whatever
// the file before it left in those blocks.
TEST(FuzzTargets, DocumentReadWithKeptBlocksAgreesWithAFreshRead) {
  const Bytes large = Contained(PagePayload({"Arial", "Caf\xe9", "Symbol"}, 300000));
  const Bytes small = Contained(PagePayload({"Courier New"}, 10));
  Bytes cut(small.begin(), small.end() - 40);
  Bytes badSum = small;
  badSum[badSum.size() / 2] ^= 0x10;
  Bytes version1 = PagePayload({"Symbol"}, 0);
  version1[0] = 1;
  version1.resize(DocumentHeadSize + DocumentRecSize);
  // Version 2: the same record run-coded as one run (all of it literal, its last byte once), and
  // a damaged one (the seed's runs leave the pixels per inch out of range).
  Bytes version2(version1.begin(), version1.begin() + DocumentHeadSize);
  version2[0] = 2;
  const uint8_t oneRun[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x24, 0x82, 0x08, 0, 1, 0, 0, 0};
  static_assert(DocumentRecSize == 0x088224);
  version2.insert(version2.end(), oneRun, oneRun + 16);
  version2.insert(version2.end(), version1.begin() + DocumentHeadSize, version1.end());
  const Bytes v2Input = FileBytes(QString(KV_SOURCE_DIR) + "/fuzz/seeds/document/v2_runs");
  Bytes damaged2(version2.begin(), version2.begin() + DocumentHeadSize);
  damaged2.insert(damaged2.end(), v2Input.begin() + 1, v2Input.end());
  const struct {
    const char* Name;
    Bytes File;
  } files[] = {{"large page", large},
               {"small page", small},
               {"cut container", cut},
               {"bad checksum", badSum},
               {"version 2", version2},
               {"large page again", large},
               {"damaged version 2", damaged2},
               {"version 1", version1},
               {"plain page", PagePayload({}, 5)},
               {"empty", {}},
               {"small page again", small}};

  TCompress keptCompress;
  Bytes expanded;
  TDocumentRec runRecord;
  const TDocument blank;
  TDocument kept;
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    kept = blank;
    TDocReadResult viaSteps;
    if (const Bytes* payload = ExpandDocumentBytes(f.File, keptCompress, expanded, viaSteps))
      viaSteps = ReadDocumentPayload(*payload, kept, runRecord);
    TCompress compress;
    TDocument fresh;
    const TDocReadResult alone = ReadDocumentBytes(f.File, compress, fresh);
    EXPECT_EQ(viaSteps.Status, alone.Status);
    EXPECT_EQ(viaSteps.Detail, alone.Detail);
    EXPECT_EQ(viaSteps.Version, alone.Version);
    EXPECT_EQ(viaSteps.Signed, alone.Signed);
    if (alone.Status == TDocReadStatus::Ok) { EXPECT_TRUE(kept == fresh); }
  }
}
