// The string loader on files from the test-side writer: truncation and the cache, eviction,
// package switching, random requests against the writer's texts, malformed files, signed IDs and
// every allocation failed in turn.
#include "ui/resources/uisl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "string_file_writer.h"

namespace {

using qvtest::TextEntry;

std::u16string Text(const MWChar *buffer) {
  std::u16string s;
  while (*buffer) s.push_back(char16_t(*buffer++));
  return s;
}

std::u16string Digits(size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char16_t(u'0' + i % 10));
  return s;
}

class StringLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uisl-XXXXXX").string();
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (loader_) UISL_Destroy(loader_);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string Write(const std::string &name, const qvtest::Bytes &bytes) {
    EXPECT_TRUE(qvtest::WriteFile(Path(name), bytes));
    return Path(name);
  }
  std::string Write(const std::string &name, const std::vector<TextEntry> &entries) {
    return Write(name, qvtest::WriteStringFile(qvtest::SortedById(entries)).bytes);
  }
  MRESULT Open(const std::string &path) {
    const UISL_CreateParam p = {nullptr, path.c_str()};
    return UISL_Create(&p, &loader_);
  }
  // The text, or the failure code as the text's only unit.
  std::u16string Load(MDWord id, MInt32 size, MRESULT *res = nullptr) {
    std::vector<MWChar> buffer(size > 0 ? size : 1, 0xBEEF);
    const MRESULT r = UISL_LoadString(loader_, id, buffer.data(), size);
    if (res) *res = r;
    return r == 0 ? Text(buffer.data()) : std::u16string();
  }
  std::vector<MDWord> CachedIds() const {
    std::vector<MDWord> ids;
    for (MInt32 i = 0; i < UISL_GetCacheCount(loader_); ++i) {
      UISL_CacheInfo info;
      UISL_GetCacheInfo(loader_, i, &info);
      ids.push_back(info.textId);
    }
    return ids;
  }
  std::string dir_;
  MHandle loader_ = nullptr;
};

TEST(StringFileWriterTest, MatchesHandWrittenBytes) {
  const qvtest::StringFile f = qvtest::WriteStringFile({{5, u"Hi"}, {9, u""}});
  const std::vector<uint8_t> expect = {
      2,    0,    0,    0,                                   // N
      0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,        // 32 bytes not read
      0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,        //
      0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,        //
      0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,        //
      5,    0,    0,    0,    52,   0,    0,    0,           // {5, 52}
      9,    0,    0,    0,    62,   0,    0,    0,           // {9, 62}
      2,    0,    0,    0,    'H',  0,    'i',  0,    0, 0,  // L = 2, "Hi", 0
      0,    0,    0,    0,    0,    0};                      // L = 0, 0
  EXPECT_EQ(f.bytes, expect);
  EXPECT_EQ(f.textOffsets, (std::vector<uint32_t>{52, 62}));
}

TEST_F(StringLoaderTest, TruncatedEntriesAreReadAgainForMore) {
  ASSERT_EQ(Open(Write("text_en.dat", {{3, Digits(10)}, {4, u"x"}})), 0u);
  EXPECT_EQ(Load(3, 5), u"0123");
  UISL_CacheInfo info;
  ASSERT_EQ(UISL_GetCacheInfo(loader_, 0, &info), 0u);
  EXPECT_EQ(info.length, 4);
  EXPECT_TRUE(info.truncated);
  EXPECT_EQ(UISL_GetFileReads(loader_), 1u);
  EXPECT_EQ(Load(3, 3), u"01");  // from the copy
  EXPECT_EQ(UISL_GetFileReads(loader_), 1u);
  EXPECT_EQ(Load(3, 20), Digits(10));  // more than the copy holds: the file again
  EXPECT_EQ(UISL_GetFileReads(loader_), 2u);
  ASSERT_EQ(UISL_GetCacheInfo(loader_, 0, &info), 0u);
  EXPECT_EQ(info.length, 10);
  EXPECT_FALSE(info.truncated);
  EXPECT_EQ(info.hits, 3);
  EXPECT_EQ(Load(3, 20), Digits(10));
  EXPECT_EQ(UISL_GetFileReads(loader_), 2u);
  // Size 1 gives an empty text; sizes below 1, null arguments and unknown IDs give 2.
  EXPECT_EQ(Load(4, 1), u"");
  MRESULT res = 0;
  for (MInt32 size : {0, -1}) {
    Load(4, size, &res);
    EXPECT_EQ(res, 2u) << size;
  }
  Load(5, 10, &res);
  EXPECT_EQ(res, 2u);
  MWChar b[4];
  EXPECT_EQ(UISL_LoadString(nullptr, 4, b, 4), 2u);
  EXPECT_EQ(UISL_LoadString(loader_, 4, nullptr, 4), 2u);
}

TEST_F(StringLoaderTest, EvictsTheLeastUsedEntry) {
  std::vector<TextEntry> texts;
  for (MDWord id = 1; id <= 40; ++id) texts.push_back({id, u"t" + Digits(id % 7)});
  ASSERT_EQ(Open(Write("text_en.dat", texts)), 0u);
  // Forty IDs read once each in descending order: when the cache is full every entry has one hit
  // and the lowest ID goes, which is the one read just before.
  for (MDWord id = 40; id >= 1; --id) ASSERT_EQ(Load(id, 16), texts[id - 1].text);
  std::vector<MDWord> expect = {1};
  for (MDWord id = 10; id <= 40; ++id) expect.push_back(id);
  EXPECT_EQ(CachedIds(), expect);
  const MDWord reads = UISL_GetFileReads(loader_);
  for (MDWord id : expect) ASSERT_EQ(Load(id, 16), texts[id - 1].text);
  EXPECT_EQ(UISL_GetFileReads(loader_), reads);
  // Every entry has two hits now; one more read of all but ID 11 leaves it with the fewest, so a
  // new text evicts it rather than the lowest ID.
  for (MDWord id : expect) {
    if (id != 11) Load(id, 16);
  }
  Load(2, 16);
  expect.erase(std::find(expect.begin(), expect.end(), 11));
  expect.insert(expect.begin() + 1, 2);
  EXPECT_EQ(CachedIds(), expect);
}

TEST_F(StringLoaderTest, SwitchingPackages) {
  const std::string en = Write("text_en.dat", {{1, u"one"}});
  const std::string de = Write("text_de.dat", {{1, u"eins"}});
  ASSERT_EQ(Open(en), 0u);
  EXPECT_EQ(Load(1, 8), u"one");
  EXPECT_EQ(UISL_SetTextPacakge(loader_, en.c_str()), 2u);  // the current name keeps the cache
  EXPECT_EQ(UISL_GetCacheCount(loader_), 1);
  // Case counts: the same file under another spelling is another package (and missing here).
  std::string upper = en;
  upper.replace(upper.size() - 6, 2, "EN");
  EXPECT_EQ(UISL_SetTextPacakge(loader_, upper.c_str()), 0x8000000Eu);
  EXPECT_EQ(UISL_GetCacheCount(loader_), 0);
  MRESULT res = 0;
  Load(1, 8, &res);
  EXPECT_EQ(res, 2u);  // no file
  EXPECT_EQ(UISL_SetTextPacakge(loader_, de.c_str()), 0u);
  EXPECT_EQ(Load(1, 8), u"eins");
  EXPECT_EQ(UISL_SetTextPacakge(loader_, std::string(256, 'a').c_str()), 2u);
  EXPECT_EQ(UISL_SetTextPacakge(loader_, nullptr), 2u);
  EXPECT_EQ(UISL_SetTextPacakge(nullptr, de.c_str()), 2u);
  EXPECT_EQ(Load(1, 8), u"eins");
}

TEST_F(StringLoaderTest, CreateOpensTheNamedPackage) {
  MHandle l = nullptr;
  struct {
    const char *name;
    MRESULT expect;
  } cases[] = {{nullptr, 0}, {"missing.dat", 0x1008}, {"", 0x1008}};
  for (const auto &c : cases) {
    const std::string path = c.name && *c.name ? Path(c.name) : std::string();
    const UISL_CreateParam p = {nullptr, c.name ? path.c_str() : nullptr};
    l = nullptr;
    EXPECT_EQ(UISL_Create(&p, &l), c.expect) << (c.name ? c.name : "null");
    EXPECT_EQ(l != nullptr, c.expect == 0);
    if (l) {
      EXPECT_EQ(UISL_Destroy(l), 0u);
    }
  }
  const std::string longName(UISL_NAME_SIZE, 'n');
  const UISL_CreateParam p = {nullptr, longName.c_str()};
  EXPECT_EQ(UISL_Create(&p, &l), 2u);
  EXPECT_EQ(UISL_Create(nullptr, &l), 2u);
  EXPECT_EQ(UISL_Create(&p, nullptr), 2u);
  EXPECT_EQ(UISL_Destroy(nullptr), 2u);
}

TEST_F(StringLoaderTest, RandomRequestsEqualTheTexts) {
  std::mt19937 rng(107);
  std::vector<TextEntry> texts;
  for (MDWord id = 3; texts.size() < 60; id += 1 + rng() % 5) {
    std::u16string t;
    const size_t n = rng() % 40;
    for (size_t i = 0; i < n; ++i) t.push_back(char16_t(1 + rng() % 0xD7FF));
    texts.push_back({id, t});
  }
  ASSERT_EQ(Open(Write("text_en.dat", texts)), 0u);
  for (int i = 0; i < 3000; ++i) {
    const bool missing = rng() % 10 == 0;
    const TextEntry &e = texts[rng() % texts.size()];
    const MDWord id = missing ? e.id + 300 : e.id;
    const MInt32 size = 1 + MInt32(rng() % 48);
    MRESULT res = 0;
    const std::u16string got = Load(id, size, &res);
    if (missing) {
      ASSERT_EQ(res, 2u) << id;
      continue;
    }
    ASSERT_EQ(res, 0u);
    ASSERT_EQ(got, e.text.substr(0, size_t(size - 1))) << "id " << id << " size " << size;
  }
}

// IDs sorted as signed numbers, from the most negative to the most positive: a comparison by
// difference would overflow between the ends and miss some of them.
TEST_F(StringLoaderTest, IdsCompareAsSignedNumbers) {
  const std::vector<MDWord> ids = {0x80000000u, 0xFFFFFFF0u, 0, 5, 0x7FFFFFF0u, 0x7FFFFFFFu};
  std::vector<TextEntry> texts;
  for (MDWord id : ids) texts.push_back({id, u"#" + Digits(id % 9)});
  ASSERT_EQ(Open(Write("text_en.dat", texts)), 0u);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(Load(ids[i], 16), texts[i].text) << ids[i];
  EXPECT_EQ(CachedIds(), ids);
}

// A file whose count, offsets or lengths do not fit in it is refused before anything is read or
// allocated for them.
TEST_F(StringLoaderTest, MalformedFilesAreRefused) {
  const qvtest::StringFile good = qvtest::WriteStringFile({{1, u"abc"}, {2, u"defg"}});
  auto put = [](qvtest::Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  const uint32_t second = good.textOffsets[1];
  struct {
    const char *what;
    qvtest::Bytes bytes;
    MRESULT expect;
  } cases[] = {
      {"count past the file", put(good.bytes, 0, 0x10000000u), 0x1006},
      {"count of all ones", put(good.bytes, 0, 0xFFFFFFFFu), 0x1006},
      {"count one too many", put(good.bytes, 0, 1 + uint32_t(good.bytes.size() - 36) / 8), 0x1006},
      {"offset past the file", put(good.bytes, 36 + 12, 0xFFFFFFF0u), 0x1006},
      {"length past the file", put(good.bytes, second, 0x7FFFFFFFu), 0x1006},
      {"length one unit too long", put(good.bytes, second, 5), 0x1006},
      {"header cut short", qvtest::Bytes(good.bytes.begin(), good.bytes.begin() + 20), 0x1006},
      {"terminator cut off", qvtest::Bytes(good.bytes.begin(), good.bytes.end() - 2), 0x1006},
      {"no texts", put(good.bytes, 0, 0), 2},
      {"empty file", {}, 0x1006},
  };
  for (const auto &c : cases) {
    if (loader_) UISL_Destroy(loader_);
    loader_ = nullptr;
    ASSERT_EQ(Open(Write("bad.dat", c.bytes)), 0u);
    MRESULT res = 0;
    Load(2, 1000, &res);
    EXPECT_EQ(res, c.expect) << c.what;
  }
}

TEST_F(StringLoaderTest, EachAllocationFailedInTurn) {
  const std::string path = Write("text_en.dat", {{1, u"one"}, {2, u"two"}});
  for (MInt32 n = 1;; ++n) {
    MHandle l = nullptr;
    const UISL_CreateParam p = {nullptr, path.c_str()};
    QvTestFailAllocation(n);
    const MRESULT res = UISL_Create(&p, &l);
    QvTestFailAllocation(0);
    if (res == 0) {
      UISL_Destroy(l);
      break;
    }
    // The loader or the stream over the file could not be made.
    EXPECT_TRUE(res == 4u || res == 0x1008u) << res;
    EXPECT_EQ(l, nullptr);
  }
  // A miss: the index that cannot be allocated gives 4; the copy that cannot be allocated leaves
  // the text uncached, the buffer filled and the result 0.
  ASSERT_EQ(Open(path), 0u);
  MWChar b[8];
  QvTestFailAllocation(1);
  EXPECT_EQ(UISL_LoadString(loader_, 1, b, 8), 4u);
  QvTestFailAllocation(2);
  EXPECT_EQ(UISL_LoadString(loader_, 1, b, 8), 0u);
  QvTestFailAllocation(0);
  EXPECT_EQ(Text(b), u"one");
  EXPECT_EQ(UISL_GetCacheCount(loader_), 0);
  // A truncated entry whose longer copy cannot be made keeps its old copy.
  EXPECT_EQ(UISL_LoadString(loader_, 2, b, 2), 0u);
  QvTestFailAllocation(2);
  EXPECT_EQ(UISL_LoadString(loader_, 2, b, 8), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(Load(2, 2), u"t");
}

}  // namespace
