// The effect catalogue over every ID from 0x1100 to 0x5400: refused IDs, block sizes, the classes
// creation accepts and the queries support, point effects, windows, fusion sets and the
// parameter write-backs.
#include <gtest/gtest.h>

#include <string>

#include "effects/mip_test_util.h"

namespace {

using miptest::Ctx;
using miptest::Image;
using miptest::List;

// These negative markers stand in for a block size. They become a zero-byte block before creation,
// except kTex, which is replaced by the size of a filled texture record.
constexpr MInt32 kAny = -1;   // no parameters: any block
constexpr MInt32 kNone = -2;  // not an effect
constexpr MInt32 kTex = -3;   // the texture record

// One expected row per ID. Creation and MIPIsSupport have separate class strings because they
// disagree for some effects: 0x1B00 is created for R but reported for RGY, while 0x3F00 is the
// other way round.
struct Row {
  MUInt32 id;
  MInt32 size;
  const char *classes;  // accepted at creation
  const char *support;  // MIPIsSupport
  int point;
  // lines counts the rows needed above and again below, so the window height is 2 * lines + 1:
  // 0x4200 expects 2 and therefore 5 rows. cols is independent of it, as 0x3100 with 0 lines and 4
  // columns shows.
  int lines, cols;  // window of a 16 x 16 image with zeroed parameters
  // setB is the answer when this ID comes second, after 0x1300; setA is the answer when it comes
  // first, before 0x1800. They differ for 0x1600, which may lead a fusion but not follow.
  int setA, setB;
};

const Row kRows[] = {
    {0x1100, 8, "RGY", "RGY", 1, 0, 0, 0, 0},    {0x1200, 8, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x1300, 8, "RG", "RG", 1, 0, 0, 1, 1},      {0x1400, 8, "R", "R", 1, 0, 0, 0, 0},
    {0x1500, kNone, "", "", 1, 0, 0, 0, 0},      {0x1600, 48, "RG", "RG", 1, 0, 0, 1, 0},
    {0x1700, kAny, "RGY", "RGY", 1, 0, 0, 0, 0}, {0x1800, kAny, "RGY", "RGY", 1, 0, 0, 1, 1},
    {0x1900, kNone, "", "", 1, 0, 0, 0, 0},      {0x1A00, 4, "RGY", "RGY", 0, 1, 1, 0, 0},
    {0x1B00, 4, "R", "RGY", 0, 3, 3, 0, 0},      {0x1C00, kAny, "RG", "RG", 0, 1, 1, 0, 0},
    {0x1D00, 8, "RGY", "RGY", 0, 1, 1, 0, 0},    {0x1E00, 8, "RGY", "RGY", 0, 1, 1, 0, 0},
    {0x1F00, 12, "R", "R", 1, 0, 0, 1, 1},       {0x2000, kAny, "RG", "RG", 1, 0, 0, 0, 0},
    {0x2100, kAny, "RG", "RG", 1, 0, 0, 1, 1},   {0x2200, 4, "R", "RG", 0, 1, 1, 0, 0},
    {0x2300, kNone, "", "", 0, 0, 0, 0, 0},      {0x2400, kNone, "", "", 0, 0, 0, 0, 0},
    {0x2500, 8, "RGY", "RGY", 0, 1, 1, 0, 0},    {0x2600, 4, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x2700, kAny, "RY", "RY", 1, 0, 0, 0, 0},   {0x2800, kAny, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x2900, kNone, "", "", 0, 0, 0, 0, 0},      {0x2A00, kAny, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x2B00, 12, "RG", "RG", 1, 0, 0, 0, 0},     {0x2C00, 8, "RGY", "RGY", 0, 1, 1, 0, 0},
    {0x2D00, 4, "R", "R", 1, 0, 0, 1, 1},        {0x2E00, kAny, "R", "R", 1, 0, 0, 0, 0},
    {0x2F00, kAny, "RGY", "RGY", 1, 0, 0, 0, 0}, {0x3000, kAny, "RG", "RG", 1, 0, 0, 1, 1},
    {0x3100, 12, "RGY", "RGY", 0, 0, 4, 0, 0},   {0x3200, kNone, "", "", 0, 0, 0, 0, 0},
    {0x3300, kAny, "R", "R", 1, 0, 0, 0, 0},     {0x3400, kAny, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x3500, 8, "RGY", "RGY", 0, 1, 1, 0, 0},    {0x3600, kNone, "", "", 0, 0, 0, 0, 0},
    {0x3700, kTex, "RGY", "RGY", 1, 0, 0, 0, 0}, {0x3800, 4, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x3900, kTex, "RGY", "RGY", 1, 0, 0, 0, 0}, {0x3A00, kNone, "", "", 0, 0, 0, 0, 0},
    {0x3B00, kNone, "", "", 0, 0, 0, 0, 0},      {0x3C00, kAny, "R", "R", 1, 0, 0, 0, 0},
    {0x3D00, kAny, "R", "R", 1, 0, 0, 0, 0},     {0x3E00, kNone, "", "", 0, 0, 0, 0, 0},
    {0x3F00, kAny, "RGY", "R", 0, 1, 1, 0, 0},   {0x4000, kNone, "", "", 0, 0, 0, 0, 0},
    {0x4100, kNone, "", "", 0, 0, 0, 0, 0},      {0x4200, 4, "RGY", "RGY", 0, 2, 2, 0, 0},
    {0x4300, kNone, "", "", 0, 0, 0, 0, 0},      {0x4400, 8, "RGY", "RGY", 0, 1, 1, 0, 0},
    {0x4500, 48, "RG", "RG", 1, 0, 0, 1, 0},     {0x4600, 48, "RG", "RG", 1, 0, 0, 1, 0},
    {0x4700, 48, "R", "R", 1, 0, 0, 0, 0},       {0x4800, kAny, "R", "R", 1, 0, 0, 1, 1},
    {0x4900, kAny, "R", "R", 1, 0, 0, 1, 1},     {0x4A00, 16, "RGY", "RGY", 1, 0, 0, 0, 0},
    {0x4B00, 12, "R", "R", 1, 0, 0, 0, 0},       {0x4C00, 12, "R", "R", 1, 0, 0, 0, 0},
    {0x4D00, 264, "R", "R", 1, 0, 0, 0, 0},      {0x4E00, kAny, "R", "RGY", 0, 0, 0, 0, 0},
    {0x4F00, kAny, "RGY", "R", 0, 0, 0, 0, 0},   {0x5000, kAny, "R", "R", 0, 0, 0, 0, 0},
    {0x5100, 1, "R", "R", 0, 0, 0, 0, 0},        {0x5200, 4, "RY", "", 0, 1, 1, 0, 0},
    {0x5300, kAny, "R", "", 0, 1, 1, 0, 0},      {0x5400, 120, "R", "", 0, 1, 1, 0, 0},
};

struct ClassCase {
  char letter;
  MUInt32 id;
};
// One representative format per class letter. Formats inside a class can still differ, which the
// kernel test further down covers.
constexpr ClassCase kClasses[] = {
    {'R', QVCOLOR_RGB888}, {'G', QVCOLOR_GRAY8}, {'Y', QVCOLOR_YUV420P}};

// An empty class string contains no letter, so rows marked kNone come out as refused and
// unsupported for each class.
bool Has(const char *s, char c) {
  return std::string(s).find(c) != std::string::npos;
}

TEST(Catalogue, EveryIdFromTheFirstToTheLast) {
  // (0x5400 - 0x1100) / 0x100 + 1 is 68 rows. This checks the count alone, so a duplicated ID with
  // another one left out would pass here; keep the rows in ID order when editing.
  ASSERT_EQ(sizeof(kRows) / sizeof(kRows[0]), size_t((0x5400 - 0x1100) / 0x100 + 1));
  MByte texPixels[16] = {};
  // Must hold the largest block plus the four extra bytes of the wrong-size case: 264 + 4 = 268.
  alignas(8) MByte block[300] = {};
  for (const Row &row : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.id);
    // These three queries run for kNone rows too: 0x1500 and 0x1900 expect 1 here although
    // creation refuses them.
    EXPECT_EQ(MIPIsSameInOutArea(row.id), row.point);
    EXPECT_EQ(MIPIsSupEffMerge(0x1300, row.id), row.setB);
    EXPECT_EQ(MIPIsSupEffMerge(row.id, 0x1800), row.setA);
    for (const ClassCase &c : kClasses) {
      SCOPED_TRACE(c.letter);
      EXPECT_EQ(MIPIsSupport(c.id, row.id), Has(row.support, c.letter) ? 1 : 0);
      // Cleared on each pass because creation can write a clamped value back, as it turns 0 into 1
      // for 0x1100, and because a texture row leaves its record behind. The expected windows hold
      // for zeroed parameters.
      std::memset(block, 0, sizeof block);
      MInt32 size = row.size < 0 ? 0 : row.size;
      if (row.size == kTex) {
        MIPTextureParam t{};
        // A zeroed record would be refused, so texture rows get a real 4 x 4 grey bitmap whose
        // pitch equals its width.
        t.texture = MBITMAP{QVCOLOR_GRAY8, 4, 4, {4, 0, 0}, {texPixels, nullptr, nullptr}};
        std::memcpy(block, &t, sizeof t);
        size = sizeof t;
      }
      Image img(c.id, 16, 16);
      List list;
      list.Add(row.id, block, size);
      MIPHandle h = nullptr;
      const MRESULT r = miptest::Create(img, list, &h);
      // Refusal must also leave the handle null, so there is nothing to destroy before moving to
      // the next class.
      if (row.size == kNone || !Has(row.classes, c.letter)) {
        EXPECT_EQ(r, MERR_UNSUPPORTED);
        EXPECT_EQ(h, nullptr);
        continue;
      }
      // Fatal on failure, because the following lines read the stage through the handle.
      ASSERT_EQ(r, 0u);
      const MIPStage &st = Ctx(h)->stages[0];
      EXPECT_EQ(st.above, row.lines);
      EXPECT_EQ(st.below, row.lines);
      EXPECT_EQ(st.colsLeft, row.cols);
      EXPECT_EQ(st.windowHeight, 2 * row.lines + 1);
      MIPDestroy(h);
      // kAny rows skip this part, since they have no required size to violate.
      if (row.size > 0 || row.size == kTex) {  // a block of another size is refused
        List wrong;
        wrong.Add(row.id, block, size + 4);
        EXPECT_EQ(miptest::Create(img, wrong, &h), MERR_INVALID_PARAM);
        // The right size with a null pointer must be refused as well: a correct size alone is not
        // enough.
        List none;
        none.Add(row.id, nullptr, size);
        EXPECT_EQ(miptest::Create(img, none, &h), MERR_INVALID_PARAM);
      }
    }
  }
  // 0x1800 supports R, G and Y in the table, so these two zeros come from the colour formats and
  // not from the effect.
  EXPECT_EQ(MIPIsSupport(QVCOLOR_ARGB8888, 0x1800), 0);
  EXPECT_EQ(MIPIsSupport(QVCOLOR_NV21, 0x1800), 0);
  // The IDs just outside both ends of the catalogue must not be reported as point effects.
  EXPECT_EQ(MIPIsSameInOutArea(0x1000), 0);
  EXPECT_EQ(MIPIsSameInOutArea(0x5500), 0);
}

TEST(Catalogue, ParameterClampsAndWriteBacks) {
  Image img(QVCOLOR_RGB888, 16, 16);
  Image yuv(QVCOLOR_YUV420P, 16, 16);
  // Feeds the words of in to creation and expects param[word] to hold stored. The number of words
  // also sets the block size, at four bytes each, so it must match the effect's size in kRows.
  struct C {
    MUInt32 id;
    const Image *img;
    std::vector<MInt32> in;
    int word;
    MInt32 stored;
  };
  // Several rows may share one input to check different words. Stored values can be converted as
  // well as clamped: for 0x1400, word 1 is negated and scaled by 65536 / 100, so 50 becomes
  // -32768, and -150 stops at -100 and becomes 65536. The limit can depend on the image too:
  // 0x1E00 keeps 100 on RGB but stores 80 on YUV.
  const C cases[] = {
      {0x1100, &img, {0, 7}, 0, 1},
      {0x1200, &img, {250, 0}, 0, 100},
      {0x1200, &img, {55, 0}, 0, 55},
      {0x1300, &img, {300, -300}, 0, 127},
      {0x1300, &img, {300, -300}, 1, -128},
      {0x1400, &img, {0, -150}, 1, 65536},
      {0x1400, &img, {200, 50}, 0, 180},
      {0x1400, &img, {0, 50}, 1, -32768},
      {0x1A00, &img, {150}, 0, 100},
      {0x1B00, &img, {0}, 0, 3},
      {0x1B00, &img, {5}, 0, 11},
      {0x1B00, &img, {40000}, 0, 65536},
      {0x1D00, &img, {999, 0}, 0, 255},
      {0x1E00, &yuv, {100, 0}, 0, 80},
      {0x1E00, &img, {100, 0}, 0, 100},
      {0x1F00, &img, {-300, 300, 0}, 0, -100},
      {0x1F00, &img, {-300, 300, 0}, 1, 255},
      {0x2200, &img, {0}, 0, 1},
      {0x2500, &img, {1, 500}, 1, 100},
      {0x2600, &img, {90}, 0, 32},
      {0x2B00, &img, {99999, -5, 99}, 0, 32767},
      {0x2B00, &img, {3, -5, 99}, 2, 16},
      {0x2B00, &img, {3, -5, 99}, 1, 0},
      {0x2C00, &img, {9, 1}, 0, 7},
      {0x2C00, &img, {9, 1}, 1, 2},
      {0x3100, &img, {0, 3, 3}, 0, 1},
      {0x3800, &img, {1000}, 0, 16},
      {0x3800, &img, {1}, 0, 2},
      {0x4200, &img, {5}, 0, 8},
      {0x4200, &img, {1000}, 0, 256},
      {0x4400, &img, {-999, 0}, 0, -360},
      {0x4A00, &img, {-200, 200, 5, 0}, 0, -100},
      {0x4C00, &img, {0, 99, 99}, 0, 1},
      {0x5200, &img, {40}, 0, 20},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " word " << c.word);
    // A copy, because the cases are const and creation may write into the caller's block.
    std::vector<MInt32> block = c.in;
    List list;
    list.Add(c.id, block.data(), MInt32(4 * block.size()));
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(*c.img, list, &h), 0u);
    EXPECT_EQ(Ctx(h)->param[c.word], c.stored);
    // The caller's own block is checked for these two effects alone; the other rows check just the
    // context.
    if (c.id == 0x1100 || c.id == 0x1200) {
      EXPECT_EQ(block[0], c.stored);  // written back
    }
    MIPDestroy(h);
  }
  // The hue presets take any block and store their fixed pair.
  List preset;
  preset.Add(0x2E00);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(img, preset, &h), 0u);
  EXPECT_EQ(Ctx(h)->param[0], 0);
  EXPECT_EQ(Ctx(h)->param[1], -32768);
  EXPECT_EQ(Ctx(h)->clampLower[0], 1);
  EXPECT_EQ(Ctx(h)->clampUpper[0], 0);
  MIPDestroy(h);
}

TEST(Catalogue, RefusedBlocksAndModes) {
  Image img(QVCOLOR_RGB888, 16, 16);
  MByte tex[16] = {};
  struct C {
    const char *what;
    MUInt32 id;
    MIPTextureParam t;
    MRESULT r;
  };
  // The first row is the valid baseline, and each later row breaks one property of it. The RGB565
  // row has a pitch of 8, enough for four 2-byte pixels, so its colour is the sole reason for
  // refusal; the short pitch of 3 is one byte less than the width.
  const C tcases[] = {
      {"grey texture", 0x3700, {{QVCOLOR_GRAY8, 4, 4, {4, 0, 0}, {tex, 0, 0}}, 1}, 0},
      {"other colour", 0x3700, {{QVCOLOR_RGB565, 4, 4, {8, 0, 0}, {tex, 0, 0}}, 1}, 2},
      {"no plane", 0x3900, {{QVCOLOR_GRAY8, 4, 4, {4, 0, 0}, {0, 0, 0}}, 1}, 2},
      {"no width", 0x3700, {{QVCOLOR_GRAY8, 0, 4, {4, 0, 0}, {tex, 0, 0}}, 1}, 2},
      {"no height", 0x3700, {{QVCOLOR_GRAY8, 4, 0, {4, 0, 0}, {tex, 0, 0}}, 1}, 2},
      {"short pitch", 0x3900, {{QVCOLOR_GRAY8, 4, 4, {3, 0, 0}, {tex, 0, 0}}, 1}, 2},
  };
  for (const C &c : tcases) {
    MIPTextureParam t = c.t;
    List list;
    list.Add(c.id, &t, sizeof t);
    MIPHandle h = nullptr;
    EXPECT_EQ(miptest::Create(img, list, &h), c.r) << c.what;
    MIPDestroy(h);
  }
  for (MInt32 mode : {-5, 0, 2, 9}) {  // the texture's mode counts within 0..2
    MIPTextureParam t{{QVCOLOR_GRAY8, 4, 4, {4, 0, 0}, {tex, 0, 0}}, mode};
    List list;
    list.Add(0x3700, &t, sizeof t);
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(img, list, &h), 0u);
    MIPTextureParam stored;
    // The context keeps the record as raw parameter words, so it is copied out instead of being
    // read through a cast pointer.
    std::memcpy(&stored, Ctx(h)->param, sizeof stored);
    EXPECT_EQ(stored.mode, MipClampI(mode, 0, 2));
    MIPDestroy(h);
  }
  struct W {
    MUInt32 id;
    std::vector<MInt32> words;
    MRESULT r;
  };
  // The mode is the low byte of the first word: 9 is past the last mode, while 0x108 reduces to 8
  // and passes. Modes 1 and 8 take temperature and tint from the caller, and the last two rows
  // show that zero or negative temperatures do not make creation fail.
  const W wcases[] = {
      {0x4B00, {9, 5000, 10}, MERR_UNSUPPORTED},
      {0x4B00, {0x108, 5000, 10}, 0},
      {0x4B00, {1, 0, 10}, 0},
      {0x4B00, {8, -300, 0}, 0},
  };
  for (const W &c : wcases) {
    std::vector<MInt32> w = c.words;
    List list;
    list.Add(c.id, w.data(), MInt32(4 * w.size()));
    MIPHandle h = nullptr;
    EXPECT_EQ(miptest::Create(img, list, &h), c.r) << w[0];
    MIPDestroy(h);
  }
  // Modes 0 to 2 are accepted. Mode 1 alone carries 512 extra four-byte entries, so its table has
  // 1536 + 2048 = 3584 bytes.
  for (MByte mode : {0, 1, 2, 3, 200}) {
    List list;
    list.Add(0x5100, &mode, 1);
    MIPHandle h = nullptr;
    EXPECT_EQ(miptest::Create(img, list, &h), mode <= 2 ? 0u : MERR_INVALID_PARAM) << int(mode);
    if (h) {
      EXPECT_EQ(Ctx(h)->lutSize, mode == 1 ? 3584 : 1536);
    }
    MIPDestroy(h);
  }
}

TEST(Catalogue, EffectsWithoutAKernelForTheFormatAreRefused) {
  struct C {
    MUInt32 id;
    MInt32 size;
    MUInt32 color;
    MRESULT r;
  };
  // Class support is not enough, because the exact format needs a kernel: 0x1B00 runs on BGR888
  // but not on RGB565, and 0x5200 on NV21 but not on YUV422P, although each pair belongs to one
  // class.
  const C cases[] = {
      {0x1B00, 4, QVCOLOR_BGR888, 0},
      {0x1B00, 4, QVCOLOR_RGB565, MERR_UNSUPPORTED},
      {0x2200, 4, QVCOLOR_XRGB8888, MERR_UNSUPPORTED},
      {0x5300, 0, QVCOLOR_RGB565, MERR_UNSUPPORTED},
      {0x5400, 120, QVCOLOR_RGB666, MERR_UNSUPPORTED},
      {0x5100, 1, QVCOLOR_BGR565, MERR_UNSUPPORTED},
      {0x5200, 4, QVCOLOR_RGB565, MERR_UNSUPPORTED},
      {0x5200, 4, QVCOLOR_YUV422P, MERR_UNSUPPORTED},
      {0x5200, 4, QVCOLOR_NV21, 0},
      {0x5200, 4, QVCOLOR_GRAY8, MERR_UNSUPPORTED},
  };
  // Sized for the largest block among the cases, the 120 bytes of 0x5400.
  alignas(8) MByte block[120] = {};
  for (const C &c : cases) {
    const MImageInfo i{c.color, 8, 8, nullptr};
    List l;
    l.Add(c.id, block, c.size);
    MIPHandle h = nullptr;
    EXPECT_EQ(MIPCreate(&i, &i, &l.l, &h), c.r) << std::hex << c.id << " " << c.color;
    MIPDestroy(h);
  }
}

TEST(Catalogue, MergeableLists) {
  // MIPIsSupEffMerge(0x1300, 0x1600) is 0 in the table above, yet this pair must be reported as
  // mergeable. The two queries follow different rules and cannot replace each other.
  List two;
  two.Add(0x1300).Add(0x1600);
  List one;
  one.Add(0x1300);
  List other;
  other.Add(0x1300).Add(0x1400);
  EXPECT_EQ(MIPMergeable(QVCOLOR_RGB888, &two), 1);  // wider than creation's fusion
  // A single effect has no partner, so the answer is 0 even though 0x1300 can take part in a
  // merge.
  EXPECT_EQ(MIPMergeable(QVCOLOR_RGB888, &one), 0);
  EXPECT_EQ(MIPMergeable(QVCOLOR_RGB888, &other), 0);
  EXPECT_EQ(MIPMergeable(0x06000000u, &two), 0);  // bits 28-30 all clear
  EXPECT_EQ(MIPMergeable(QVCOLOR_RGB888, nullptr), 0);
}

}  // namespace
