// Decoded picture files kept by name: a kept decoding is used again only while the file is the one
// it was decoded from, whatever way the file was changed, and however soon after it was read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "page/kept_pictures.h"
#include "platform/graphic.h"
#include "platform/streams.h"

namespace {
// A "picture" that is its file's bytes.
struct TBytesGraphic : TGraphic {
  std::string Bytes;
  void LoadFromStream(TStream& s) override {
    Bytes.resize(size_t(s.Size()));
    s.ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
    if (Bytes.starts_with("bad")) throw std::runtime_error("not a picture");
  }
  void SaveToStream(TStream&) override {}
  int Width() const override { return int(Bytes.size()); }
  int Height() const override { return 1; }
  bool Empty() const override { return Bytes.empty(); }
  void Draw(TCanvas&, const TRect&) override {}
};

struct KeptPicturesTest : ::testing::Test {
  QTemporaryDir dir;
  std::atomic<int> decodes{0};  // decoding ahead runs the decoder on several threads
  std::string Path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  TKeptPictures::TDecoder Decoder() {
    return [this](TStream& s) -> std::unique_ptr<TGraphic> {
      ++decodes;
      auto g = std::make_unique<TBytesGraphic>();
      g->LoadFromStream(s);
      return g;
    };
  }
  std::string Content(TKeptPictures& kept, const std::string& name) {
    TGraphic* g = kept.Get(name, Decoder());
    return g ? static_cast<TBytesGraphic*>(g)->Bytes : "(none)";
  }
};

void WriteInPlace(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Replace(const std::string& name, const std::string& bytes) {
  WriteFileAtomically(name, bytes.data(), bytes.size());
}
}  // namespace

TEST_F(KeptPicturesTest, ADecodingIsUsedAgainOnlyForTheUnchangedFile) {
  struct Case {
    const char* name;
    int64_t settledAfter;  // 0: the file's times prove it unchanged as soon as a tick has passed
    std::function<void(const std::string&)> change;
    std::string expected;
    int decodes;
  };
  const auto later = [](auto change) {
    return [change](const std::string& name) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      change(name);
    };
  };
  const std::vector<Case> cases = {
      {"unchanged", 2'000'000'000, [](const std::string&) {}, "picture-1", 1},
      {"unchanged, settled", 0, later([](const std::string&) {}), "picture-1", 1},
      {"rewritten in place at once", 2'000'000'000, [](const std::string& n) { WriteInPlace(n, "picture-2"); },
       "picture-2", 2},
      {"rewritten in place, settled", 0, later([](const std::string& n) { WriteInPlace(n, "picture-2"); }), "picture-2",
       2},
      {"replaced", 2'000'000'000, [](const std::string& n) { Replace(n, "picture-3"); }, "picture-3", 2},
      {"replaced, settled", 0, later([](const std::string& n) { Replace(n, "picture-3"); }), "picture-3", 2},
      {"removed", 2'000'000'000, [](const std::string& n) { DeleteFile(n); }, "(none)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decodes = 0;
    const std::string name = Path(std::string(c.name) + ".pic");
    Replace(name, "picture-1");
    TKeptPictures kept(c.settledAfter);
    EXPECT_EQ(Content(kept, name), "picture-1");
    c.change(name);
    EXPECT_EQ(Content(kept, name), c.expected);
    EXPECT_EQ(Content(kept, name), c.expected);
    EXPECT_EQ(decodes, c.decodes);
  }
}

TEST_F(KeptPicturesTest, AFileThatCannotBeDecodedIsTriedAgainOnlyOnceChanged) {
  const std::string name = Path("bad.pic");
  Replace(name, "bad bytes");
  TKeptPictures kept;
  EXPECT_EQ(Content(kept, name), "(none)");
  EXPECT_EQ(Content(kept, name), "(none)");
  EXPECT_EQ(decodes, 1);
  Replace(name, "good bytes");
  EXPECT_EQ(Content(kept, name), "good bytes");
  EXPECT_EQ(decodes, 2);
}

TEST_F(KeptPicturesTest, PicturesStillShownStayAndTheOthersGo) {
  const std::string a = Path("a.pic"), b = Path("b.pic");
  Replace(a, "a"), Replace(b, "b");
  TKeptPictures kept;
  TGraphic* first = kept.Get(a, Decoder());
  kept.Get(b, Decoder());
  EXPECT_EQ(kept.Get(a, Decoder()), first);
  kept.KeepOnly({a});
  EXPECT_EQ(kept.Count(), 1u);
  EXPECT_EQ(kept.Get(a, Decoder()), first);
  EXPECT_EQ(decodes, 2);
}

// Files decoded ahead, side by side, for two stores: each file that exists is decoded once for
// each store that asked for it, whatever the threads did; a file already kept, a name asked twice
// and a missing file are not decoded; a later Get finds what was decoded (a failure as none)
// and decodes nothing.
TEST_F(KeptPicturesTest, FilesDecodedAheadAreKeptAsGetWouldKeepThem) {
  const std::string a = Path("a.pic"), b = Path("b.pic"), c = Path("c.pic"), bad = Path("bad.pic"),
                    missing = Path("missing.pic");
  Replace(a, "a"), Replace(b, "b"), Replace(c, "c"), Replace(bad, "bad bytes");
  TKeptPictures one, two;
  EXPECT_EQ(Content(one, c), "c");
  std::atomic<int> ahead{0};
  const TKeptPictures::TDecoder decode = [&](TStream& s) -> std::unique_ptr<TGraphic> {
    ++ahead;
    auto g = std::make_unique<TBytesGraphic>();
    g->LoadFromStream(s);
    return g;
  };
  TKeptPictures::DecodeAhead({{&one, a, decode},
                              {&one, bad, decode},
                              {&one, missing, decode},
                              {&one, c, decode},
                              {&two, b, decode},
                              {&two, a, decode},
                              {&one, a, decode}});
  EXPECT_EQ(ahead.load(), 4);
  EXPECT_EQ(one.Count(), 3u);
  EXPECT_EQ(two.Count(), 2u);
  decodes = 0;
  EXPECT_EQ(Content(one, a), "a");
  EXPECT_EQ(Content(one, bad), "(none)");
  EXPECT_EQ(Content(one, c), "c");
  EXPECT_EQ(Content(one, missing), "(none)");
  EXPECT_EQ(Content(two, a), "a");
  EXPECT_EQ(Content(two, b), "b");
  EXPECT_EQ(decodes, 0);
}

// Files of the same bytes share one decoding, by Get and by decoding ahead; a file of the same size
// but other bytes has its own, and a changed file is decoded again.
TEST_F(KeptPicturesTest, FilesOfTheSameBytesShareOneDecoding) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "decoded ahead" : "by Get");
    const std::string tag = ahead ? "ahead" : "get";
    const std::string a = Path(tag + "a.pic"), b = Path(tag + "b.pic"), c = Path(tag + "c.pic"),
                      other = Path(tag + "other.pic");
    Replace(a, "same bytes"), Replace(b, "same bytes"), Replace(c, "same bytes"), Replace(other, "other byte");
    TKeptPictures kept;
    decodes = 0;
    if (ahead) TKeptPictures::DecodeAhead({{&kept, a, Decoder()}, {&kept, b, Decoder()}, {&kept, other, Decoder()}});
    TGraphic* first = kept.Get(a, Decoder());
    EXPECT_EQ(kept.Get(b, Decoder()), first);
    EXPECT_EQ(kept.Get(c, Decoder()), first);
    TGraphic* own = kept.Get(other, Decoder());
    EXPECT_NE(own, first);
    EXPECT_EQ(static_cast<TBytesGraphic*>(own)->Bytes, "other byte");
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(kept.Count(), 4u);
    Replace(b, "new bytes!");
    EXPECT_EQ(Content(kept, b), "new bytes!");
    EXPECT_EQ(Content(kept, a), "same bytes");
    EXPECT_EQ(decodes, 3);
  }
}

// Decoding ahead, open after open, takes its helpers from threads kept between the calls: no
// thread is made (and its heap set up) for each call.
TEST_F(KeptPicturesTest, DecodingAheadReusesTheSameHelperThreads) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no helpers";
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back(Path("p" + std::to_string(i) + ".pic"));
    Replace(names.back(), "pixels " + std::to_string(i));  // files of the same bytes share one decoding
  }
  std::mutex lock;
  std::set<pid_t> helpers;
  const pid_t caller = gettid();
  const TKeptPictures::TDecoder decode = [&](TStream& s) -> std::unique_ptr<TGraphic> {
    {
      std::lock_guard held(lock);
      if (gettid() != caller) helpers.insert(gettid());
    }
    // Long enough that the helpers take their share.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto g = std::make_unique<TBytesGraphic>();
    g->LoadFromStream(s);
    return g;
  };
  for (int round = 0; round < 12; ++round) {
    TKeptPictures kept;
    std::vector<TKeptPictures::TAhead> files;
    for (const std::string& n : names) files.push_back({&kept, n, decode});
    TKeptPictures::DecodeAhead(std::move(files));
    EXPECT_EQ(kept.Count(), names.size());
  }
  EXPECT_GE(helpers.size(), 1u);
  EXPECT_LE(helpers.size(), 4u);
}
