// The cell table: blank page, layout, gaps, script sizes and offsets, run-length expansion.
#include <vector>

#include "fake_text_host.h"

using CellTable = TextPageTest;

// FillCanvas lays 20-pixel lines down from y = 48, so cell 104 sits at 2108, still above 2112, and
// cell 105 at 2128 is the last placed; LastUsedIndex reports 105 while LastTextCell is 0 because
// no cell holds a code.
TEST_F(CellTable, BlankPageIsAColumnOfEmptyLinesToTwiceThePageHeight) {
  PageHeight = 1056;
  form->FillCanvas();
  // Cells 1, 2, ... at y = 48, 68, ...; the last grid cell is the first at or below 2112.
  for (int i = 1; i <= 104; ++i) {
    ASSERT_EQ(form->CharPositions[i], TPoint(48, 48 + 20 * (i - 1))) << i;
    ASSERT_EQ(form->CharCodes[i], 0) << i;
  }
  EXPECT_EQ(form->CharPositions[105], TPoint(48, 2128));
  // Cells the grid does not reach keep Y = 0, which is how the later checks tell a placed cell
  // from an unplaced one.
  for (int i = 106; i <= MaxCharacters; ++i) ASSERT_EQ(form->CharPositions[i].Y, 0) << i;
  EXPECT_EQ(form->CurrentI, 1);
  EXPECT_EQ(form->LastTextCell(), 0);
  EXPECT_EQ(form->FirstTextCell(), 1);
  EXPECT_EQ(form->LastUsedIndex(), 105);
  // However small the line height, the grid stops at cell 4094.
  LineHeight = 0;
  form->FillCanvas();
  // With zero line height every line falls on the top margin, yet the final cell is still left
  // unplaced.
  EXPECT_EQ(form->CharPositions[4094].Y, tMargin);
  EXPECT_EQ(form->CharPositions[MaxCharacters].Y, 0);
}

TEST_F(CellTable, LayoutPlacesGlyphsOnePixelApartAndBreaksAtLineEnds) {
  // "ab|" then "c|": a superscript first on the second line loses its offset.
  const uint8_t codes[] = {'a', 'b', 0, 'c', 0};
  // Cells are numbered from 1, so the five codes fill cells 1 to 5 and the two zeros are the line
  // ends.
  for (int i = 0; i < 5; ++i) form->CharCodes[size_t(i + 1)] = codes[i];
  form->CharOffsets[4] = -7;
  form->CharOffsets[2] = -3;
  form->LayoutTextCells();
  EXPECT_EQ(form->CharPositions[1], TPoint(48, 48));
  // Each glyph starts one pixel past the right edge of the glyph before it, measured with that
  // cell's own font.
  EXPECT_EQ(form->CharPositions[2], TPoint(48 + W(1) + 1, 48));
  EXPECT_EQ(form->CharPositions[3], TPoint(form->CharPositions[2].X + W(2) + 1, 48));
  EXPECT_EQ(form->CharPositions[4], TPoint(48, 68));
  EXPECT_EQ(form->CharOffsets[4], 0);
  EXPECT_EQ(form->CharOffsets[2], -3);  // inside a line an offset stays
  // The line end at cell 5 opens a third line, 20 pixels below the second.
  EXPECT_EQ(form->CharPositions[6], TPoint(48, 88));
  EXPECT_EQ(form->CharPositions[MaxCharacters].Y, 0);  // never laid out
}

// The first gap follows a Symbol cell, which is in the host's symbol font list, so it takes the
// main font; the second follows Arial 17, so both opened cells copy size 17 and 'y' moves from
// cell 3 to cell 5.
TEST_F(CellTable, ShiftDataUpGivesTheGapTheFontBeforeUnlessItIsASymbolFont) {
  form->CharCodes[1] = 'x';
  form->CharFonts[1]->Assign(TFont("Symbol", 20, 0, clRed, SYMBOL_CHARSET));
  form->CharCodes[2] = 'y';
  form->ShiftDataUp(2, 1);
  EXPECT_EQ(form->CharFonts[2]->Name, host.MainFont().Name);
  EXPECT_EQ(form->CharCodes[3], 'y');
  form->CharFonts[1]->Assign(TFont("Arial", 17));
  form->ShiftDataUp(2, 2);
  EXPECT_EQ(form->CharFonts[2]->Size(), 17);
  EXPECT_EQ(form->CharFonts[3]->Size(), 17);
  EXPECT_EQ(form->CharCodes[5], 'y');
  // Every cell keeps an object of its own.
  form->CharFonts[2]->SetSize(30);
  EXPECT_EQ(form->CharFonts[3]->Size(), 17);
}

// Every entry is out of range in index or count; each must throw, and reaching ADD_FAILURE means
// the call returned. Each direction has one fixed message, whatever the bad argument was.
TEST_F(CellTable, GapOperationsRefuseIndexesOutsideTheTable) {
  const struct {
    bool Up;
    int Index, Count;
  } bad[] = {{true, 0, 1},  {true, 4096, 1}, {true, 4095, 2},  {true, 1, 4096},  {true, 5, -1},
             {false, 0, 1}, {false, -3, 1},  {false, 4096, 1}, {false, 4095, 2}, {false, 5, -1}};
  for (const auto& c : bad) {
    try {
      if (c.Up)
        form->ShiftDataUp(c.Index, c.Count);
      else
        form->ShiftDataDown(c.Index, c.Count);
      ADD_FAILURE() << c.Up << " " << c.Index << " " << c.Count;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.Up ? "Unable to shift data up: MaxCharacters - count < 1"
                                : "Unable to shift data down: CurrentI - count > MaxCharacters-1");
    }
  }
  // The last cell itself can be opened and closed.
  form->CharCodes[MaxCharacters] = 'z';
  // Closing the top cell clears it, and it can be opened again without an exception.
  form->ShiftDataDown(MaxCharacters, 1);
  EXPECT_EQ(form->CharCodes[MaxCharacters], 0);
  form->ShiftDataUp(MaxCharacters, 1);
}

// Removing the line end at cell 2 pulls 'b' back onto the first line, but cell 3, where the caret
// was, keeps its place at the left margin of the second line, and the freed top cell reads 0.
TEST_F(CellTable, ShiftDataDownKeepsACaretAtTheMarginThere) {
  form->CharCodes[1] = 'a';
  form->CharCodes[2] = 0;
  form->CharCodes[3] = 'b';
  form->LayoutTextCells();
  form->CurrentI = 3;  // at the start of the second line
  form->ShiftDataDown(2, 1);
  EXPECT_EQ(form->CharPositions[3], TPoint(48, 68));
  EXPECT_EQ(form->CharCodes[2], 'b');
  EXPECT_EQ(form->CharCodes[4095], 0);
}

TEST_F(CellTable, ScriptSizesOffsetsAndKinds) {
  host.ScriptPercentSetting = 60;
  // 60 percent of 12 is 7.2, kept as 7; at 20 percent, size 10 gives 2. A kind outside the three
  // script kinds gives offset 0.
  EXPECT_EQ(form->ScriptFontSize(12), 7);
  EXPECT_EQ(form->ScriptOffset(12, skSuperscript), -10);
  EXPECT_EQ(form->ScriptOffset(12, skSubscript), 3);
  EXPECT_EQ(form->ScriptOffset(12, skMidscript), -4);
  EXPECT_EQ(form->ScriptOffset(12, 9), 0);
  host.ScriptPercentSetting = 20;  // the least the main font settings give
  EXPECT_EQ(form->ScriptFontSize(10), 2);
  host.ScriptPercentSetting = 50;
  form->CharCodes[1] = 'a';
  form->CharFonts[1]->SetSize(12);
  const struct {
    int Offset, Kind;
  } kinds[] = {{-10, skSuperscript}, {-4, skMidscript}, {3, skSubscript},
               {-1, skNone},         {0, skNone},       {65536 - 10, skSuperscript}};
  for (const auto& k : kinds) {
    form->CharCodes[2] = 'b';
    form->CharOffsets[2] = k.Offset;
    EXPECT_EQ(form->CellScriptKind(2), k.Kind) << k.Offset;
  }
  EXPECT_EQ(form->CellScriptKind(0), skNone);
}

// FontBefore(4) passes over cell 3 (special) and cell 2 (raised by -5) and returns cell 1's Arial
// 14; for cell 0 it returns the host's main font object itself, compared by address.
TEST_F(CellTable, FontBeforeSkipsScriptedAndSpecialCells) {
  form->CharCodes[1] = 'a';
  form->CharFonts[1]->Assign(TFont("Arial", 14));
  form->CharCodes[2] = 'b';
  form->CharOffsets[2] = -5;
  form->CharCodes[3] = 143;
  form->CharFonts[3]->Assign(TFont("zqvserif", 33));
  form->CharCodes[4] = 'c';
  EXPECT_TRUE(form->IsSpecialCell(3));
  EXPECT_EQ(form->FontBefore(4)->Size(), 14);
  EXPECT_EQ(form->FontBefore(0), &host.MainFont());
  // A cell whose font is in the host's symbol font list counts as special even for 'A'; ZQVSerif
  // with 'A' does not.
  form->CharFonts[3]->Assign(TFont("ZQVRelMath", 8));
  form->CharCodes[3] = 'A';
  EXPECT_TRUE(form->IsSpecialCell(3));
  form->CharFonts[3]->Assign(TFont("ZQVSerif", 8));
  EXPECT_FALSE(form->IsSpecialCell(3));
}

namespace {
// Builds a stream of position and length pairs, each a little-endian 32-bit word, followed by the
// literal bytes.
std::vector<uint8_t> RunStream(const std::vector<std::pair<uint32_t, uint32_t>>& runs, const std::string& literals) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
  };
  for (auto [p, l] : runs) {
    put(p);
    put(l);
  }
  b.insert(b.end(), literals.begin(), literals.end());
  return b;
}
}  // namespace

// The run at position 3 of length 4 copies literals up to position 3, "ABC", then repeats 'C'
// three more times; 'D' is never read, and dest[6] stays 0.
TEST_F(CellTable, ExpandRunLengthsRepeatsTheRunByteAndStopsAfterTheLastRun) {
  TMemoryStream s;
  const auto bytes = RunStream({{3, 4}}, "ABCD");
  s.Write(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  std::vector<uint8_t> dest(16, 0);
  // The last argument counts runs beyond the first: 0 reads one pair, 1 reads two.
  ASSERT_TRUE(form->ExpandRunLengths(dest, &s, 0));
  EXPECT_EQ(std::string(dest.begin(), dest.begin() + 7), std::string("ABCCCC") + '\0');
  EXPECT_EQ(s.Position(), 8 + 3);  // exactly three literal bytes read
  // Two runs.
  TMemoryStream t;
  const auto two = RunStream({{1, 2}, {3, 3}}, "xyz");
  t.Write(two.data(), int64_t(two.size()));
  t.SetPosition(0);
  ASSERT_TRUE(form->ExpandRunLengths(dest, &t, 1));
  // 'x' is copied and repeated once, then 'y' and 'z' are copied and 'z' is repeated twice.
  EXPECT_EQ(std::string(dest.begin(), dest.begin() + 6), "xxyzzz");
  EXPECT_TRUE(rec->Texts().empty());
}

TEST_F(CellTable, ExpandRunLengthsFailsOnDamagedRunsWithoutWritingPastTheRecord) {
  const struct {
    std::vector<std::pair<uint32_t, uint32_t>> Runs;
    std::string Literals;
    uint32_t RunCount;
  } damaged[] = {
      {{{3, 100}}, "ABC", 0},          // runs past the end of the record
      {{{5, 2}, {2, 2}}, "ABCDE", 1},  // positions going back
      {{{3, 2}}, "AB", 0},             // literals missing
      {{{3, 2}}, "ABC", 0x7FFFFFFF},   // a run count the stream cannot hold
      {{{0, 2}}, "A", 0},              // position 0
  };
  for (const auto& d : damaged) {
    rec->Clear();
    TMemoryStream s;
    const auto bytes = RunStream(d.Runs, d.Literals);
    s.Write(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    // The 8-byte record is what makes the first case's 102 output bytes overrun.
    std::vector<uint8_t> dest(8, 0);
    EXPECT_FALSE(form->ExpandRunLengths(dest, &s, d.RunCount));
    EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Invalid File"});
  }
  rec->Clear();
  std::vector<uint8_t> dest(8, 0);
  // A missing stream gets its own message rather than "Invalid File".
  EXPECT_FALSE(form->ExpandRunLengths(dest, nullptr, 0));
  EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Problem creating TFileStream"});
}

TEST_F(CellTable, RescaleRectsByResolution) {
  std::vector<uint8_t> pastes(280 * 2, 0);
  auto put = [&](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) pastes[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
  };
  put(256, 10), put(260, 20), put(264, 30), put(268, 41);
  // Scaling from 96 to 120 multiplies by 1.25: 10 gives 12.5, 20 gives 25, 30 gives 37.5 and 41
  // gives 51.25.
  form->RescalePasteRects(96, 120, 0, pastes);
  auto get = [&](size_t at) {
    return int32_t(pastes[at] | pastes[at + 1] << 8 | pastes[at + 2] << 16 | pastes[at + 3] << 24);
  };
  EXPECT_EQ(get(256), 12);  // 12.5 to the even neighbour
  EXPECT_EQ(get(260), 25);
  EXPECT_EQ(get(264), 38);                        // 37.5
  EXPECT_EQ(get(268), 51);                        // 51.25
  // The two 16-bit fields after the four words are expected to read 25 and 12 once rescaled.
  EXPECT_EQ(pastes[272] | pastes[273] << 8, 25);  // Top
  EXPECT_EQ(pastes[274] | pastes[275] << 8, 12);  // Left
  // A LastIndex past the table is bounded by it; below 0 changes nothing.
  form->RescaleImageRects(96, 192, 500, std::span<uint8_t>(pastes.data(), 272));
  // Doubling from 96 to 192 turns 12 into 24, and the call with -1 must leave that 24 unchanged.
  EXPECT_EQ(get(256), 24);
  form->RescaleImageRects(96, 192, -1, std::span<uint8_t>(pastes.data(), 272));
  EXPECT_EQ(get(256), 24);
}

TEST_F(CellTable, ExpandRunLengthsOnRandomStreamsStaysInsideTheRecordAndMatchesTheFormat) {
  // Random run tables, valid and damaged, against a plain reading of the format.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run sees the same streams; the low
  // 8 bits are dropped before the modulus.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int validSeen = 0, damagedSeen = 0;
  for (int round = 0; round < 400; ++round) {
    // runCount is 0 to 3, so each stream carries 1 to 4 runs.
    const uint32_t runCount = next(4);
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint32_t pos = 0;
    for (uint32_t r = 0; r <= runCount; ++r) {
      pos += 1 + next(5);
      if (next(10) == 0) pos -= next(3);  // sometimes out of order
      // One run in ten gets a length up to 199, which can be 0 or overflow the 24-byte record; the
      // others are 2 to 5.
      runs.push_back({pos, next(10) == 0 ? next(200) : 2 + next(4)});
    }
    std::string literals;
    // One stream in eight loses two literals, so some end before the last run's position.
    const uint32_t literalCount = pos + next(3) - (next(8) == 0 ? 2 : 0);
    for (uint32_t k = 0; k < literalCount; ++k) literals += char('a' + next(26));
    const auto bytes = RunStream(runs, literals);
    TMemoryStream s;
    s.Write(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
    std::vector<uint8_t> dest(24, 0);
    rec->Clear();
    const bool ok = form->ExpandRunLengths(dest, &s, runCount);
    // The reference: valid when positions rise, lengths are at least 1, the literals last and
    // the output fits the record.
    std::string expect;
    bool valid = true;
    uint32_t prev = 0, li = 0;
    for (auto [p, l] : runs) {
      // p <= prev catches both position 0 and positions that fall or repeat; p past the literals
      // catches a short stream.
      if (p <= prev || l < 1 || p > literals.size()) {
        valid = false;
        break;
      }
      while (li < p) expect += literals[li++];
      // The literal at position p (index p - 1) is already copied, so l - 1 more copies follow.
      expect.append(l - 1, literals[p - 1]);
      prev = p;
    }
    if (expect.size() > dest.size()) valid = false;
    ASSERT_EQ(ok, valid) << round;
    (ok ? validSeen : damagedSeen)++;
    if (ok) {
      EXPECT_EQ(std::string(dest.begin(), dest.begin() + std::ptrdiff_t(expect.size())), expect) << round;
    } else {
      EXPECT_EQ(rec->Texts(), std::vector<std::string>{"Invalid File"}) << round;
    }
  }
  // Both outcomes must occur often in the 400 rounds, so the comparison covers the success and the
  // failure paths.
  EXPECT_GT(validSeen, 50);
  EXPECT_GT(damagedSeen, 50);
}
