// The bitmap cache: its budget rules, references, clearing, a model of counts and bytes over
// random sequences, sizes beyond 32 bits, and every allocation failed in turn.
#include "ui/resources/uirlmgr.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"

namespace {

constexpr MInt32 kKiB = 1024;

// Bitmap records whose size the cache reads from pitch and height; their plane points at one
// shared byte, since the cache never touches pixels. The free function counts what it is given.
MByte s_pixel;
struct Freed {
  std::vector<const MBITMAP *> bitmaps;
};
MVoid CountFree(MVoid *context, MBITMAP *bitmap) {
  static_cast<Freed *>(context)->bitmaps.push_back(bitmap);
}

struct Fixture {
  MHandle cache = nullptr;
  Freed freed;
  UIRLMGR_FreeFunc fn = {&freed, CountFree};
  std::vector<std::unique_ptr<MBITMAP>> bitmaps;
  explicit Fixture(MInt32 limit = 0) {
    const UIRLMGR_CreateParam p = {nullptr, limit};
    EXPECT_EQ(UIRLMGR_Create(&p, &cache), 0u);
  }
  ~Fixture() { UIRLMGR_Destroy(cache); }
  // A bitmap of `bytes` bytes (one row) in the colour format.
  MBITMAP *Bitmap(MInt64 bytes, MUInt32 colorId = QVCOLOR_GRAY8, MInt32 rows = 1) {
    bitmaps.push_back(std::make_unique<MBITMAP>());
    MBITMAP *b = bitmaps.back().get();
    *b = {};
    b->colorId = colorId;
    b->width = 1;
    b->height = rows;
    b->pitch[0] = (MInt32)(bytes / rows);
    b->plane[0] = &s_pixel;
    return b;
  }
  MRESULT Add(MDWord imageId, MBITMAP *b) {
    const ImageKey k = Key(imageId, b->colorId);
    return UIRLMGR_AddItemInCache(cache, &k, &fn, b);
  }
  static ImageKey Key(MDWord imageId, MUInt32 colorId = QVCOLOR_GRAY8) {
    ImageKey k = {};
    k.uid.dwUID[0] = 0x11;
    k.uid.dwUID[3] = 0x44;
    k.dwImageID = imageId;
    k.dwColorID = colorId;
    return k;
  }
  MBITMAP *Find(MDWord imageId, MUInt32 colorId = QVCOLOR_GRAY8) {
    const ImageKey k = Key(imageId, colorId);
    MBITMAP *b = nullptr;
    return UIRLMGR_FindItemInCache(cache, &k, &b) == 0 ? b : nullptr;
  }
};

TEST(BitmapCacheTest, BudgetRules) {
  {
    Fixture f;  // the default limit
    EXPECT_EQ(UIRLMGR_GetCacheLimit(f.cache), 0x100000);
    EXPECT_EQ(f.Add(1, f.Bitmap(0x100000 + 1)), 9u);
    EXPECT_EQ(UIRLMGR_GetItemCount(f.cache), 0u);
    EXPECT_TRUE(f.freed.bitmaps.empty());  // the caller keeps it
    EXPECT_EQ(f.Add(1, f.Bitmap(0x100000)), 0u);
  }
  {
    // 800 KiB in use and 100 KiB idle: 200 KiB more frees the idle item.
    Fixture f;
    MBITMAP *idle = f.Bitmap(100 * kKiB);
    ASSERT_EQ(f.Add(1, f.Bitmap(800 * kKiB)), 0u);
    ASSERT_EQ(f.Add(2, idle), 0u);
    ASSERT_EQ(UIRLMGR_UnlockBitmap(f.cache, idle), 0u);
    EXPECT_EQ(f.Add(3, f.Bitmap(200 * kKiB)), 0u);
    EXPECT_EQ(f.freed.bitmaps, std::vector<const MBITMAP *>{idle});
    EXPECT_EQ(UIRLMGR_GetUsedSize(f.cache), 1000 * kKiB);
    EXPECT_EQ(f.Find(2), nullptr);
  }
  {
    // 900 KiB all in use: 200 KiB more does not fit and nothing changes.
    Fixture f;
    ASSERT_EQ(f.Add(1, f.Bitmap(900 * kKiB)), 0u);
    EXPECT_EQ(f.Add(2, f.Bitmap(200 * kKiB)), 9u);
    EXPECT_EQ(UIRLMGR_GetUsedSize(f.cache), 900 * kKiB);
    EXPECT_EQ(UIRLMGR_GetItemCount(f.cache), 1u);
  }
  {
    Fixture f(UIRLMGR_NO_LIMIT);
    EXPECT_EQ(f.Add(1, f.Bitmap(64 << 20)), 0u);
    EXPECT_EQ(UIRLMGR_SetCacheLimit(f.cache, 0), 2u);
    EXPECT_EQ(UIRLMGR_SetCacheLimit(f.cache, -1), 2u);
    EXPECT_EQ(UIRLMGR_GetCacheLimit(f.cache), UIRLMGR_NO_LIMIT);
    EXPECT_EQ(UIRLMGR_SetCacheLimit(f.cache, 5000), 0u);
    EXPECT_EQ(UIRLMGR_GetCacheLimit(f.cache), 5000);
  }
}

TEST(BitmapCacheTest, ReferencesAndMatching) {
  Fixture f;
  MBITMAP *b = f.Bitmap(64, QVCOLOR_RGB888);
  ASSERT_EQ(f.Add(7, b), 0u);
  EXPECT_EQ(UIRLMGR_UnlockBitmap(f.cache, b), 0u);
  EXPECT_EQ(UIRLMGR_GetInUseCount(f.cache), 0u);
  // Idle, still found; found again it is in use with one reference.
  EXPECT_EQ(f.Find(7, QVCOLOR_RGB888), b);
  EXPECT_EQ(UIRLMGR_GetInUseCount(f.cache), 1u);
  EXPECT_EQ(UIRLMGR_UnlockBitmap(f.cache, b), 0u);
  EXPECT_EQ(UIRLMGR_UnlockBitmap(f.cache, b), 5u);  // once more than it was locked
  // Width and height are not compared; the UID, the image ID and the colour format are.
  ImageKey k = Fixture::Key(7, QVCOLOR_RGB888);
  k.lWidth = 99;
  k.lHeight = -3;
  MBITMAP *out = nullptr;
  EXPECT_EQ(UIRLMGR_FindItemInCache(f.cache, &k, &out), 0u);
  EXPECT_EQ(out, b);
  struct {
    int word;
    MDWord value;
  } misses[] = {{0, 0x12}, {3, 0}, {4, 8}, {7, QVCOLOR_BGR888}};
  for (const auto &m : misses) {
    ImageKey other = Fixture::Key(7, QVCOLOR_RGB888);
    reinterpret_cast<MDWord *>(&other)[m.word] = m.value;
    EXPECT_EQ(UIRLMGR_FindItemInCache(f.cache, &other, &out), 1u) << m.word;
  }
  // Null arguments.
  const UIRLMGR_FreeFunc fn = f.fn;
  EXPECT_EQ(UIRLMGR_FindItemInCache(nullptr, &k, &out), 2u);
  EXPECT_EQ(UIRLMGR_FindItemInCache(f.cache, nullptr, &out), 2u);
  EXPECT_EQ(UIRLMGR_FindItemInCache(f.cache, &k, nullptr), 2u);
  EXPECT_EQ(UIRLMGR_AddItemInCache(f.cache, &k, &fn, nullptr), 2u);
  EXPECT_EQ(UIRLMGR_AddItemInCache(f.cache, &k, nullptr, b), 2u);
  EXPECT_EQ(UIRLMGR_UnlockBitmap(nullptr, b), 2u);
  EXPECT_EQ(UIRLMGR_ClearUnusedCache(nullptr), 2u);
  EXPECT_EQ(UIRLMGR_ClearAllCache(nullptr), 2u);
  EXPECT_EQ(UIRLMGR_GetCacheLimit(nullptr), 0);
  UIRLMGR_Destroy(nullptr);
}

TEST(BitmapCacheTest, ClearingAndDestroyFreeEachBitmapOnce) {
  Freed freed;
  {
    Fixture f;
    MBITMAP *used = f.Bitmap(10), *idle = f.Bitmap(20), *other = f.Bitmap(30);
    ASSERT_EQ(f.Add(1, used), 0u);
    ASSERT_EQ(f.Add(2, idle), 0u);
    ASSERT_EQ(f.Add(3, other), 0u);
    ASSERT_EQ(UIRLMGR_UnlockBitmap(f.cache, idle), 0u);
    EXPECT_EQ(UIRLMGR_ClearUnusedCache(f.cache), 0u);
    EXPECT_EQ(f.freed.bitmaps, std::vector<const MBITMAP *>{idle});
    EXPECT_EQ(UIRLMGR_GetUsedSize(f.cache), 40);
    EXPECT_EQ(f.Find(1), used);
    EXPECT_EQ(UIRLMGR_ClearAllCache(f.cache), 0u);
    EXPECT_EQ(f.freed.bitmaps.size(), 3u);
    EXPECT_EQ(UIRLMGR_GetUsedSize(f.cache), 0);
    EXPECT_EQ(UIRLMGR_GetInUseCount(f.cache), 0u);
    ASSERT_EQ(f.Add(4, f.Bitmap(5)), 0u);
    f.fn.context = &freed;  // the next add frees into the outer record
    ASSERT_EQ(f.Add(5, f.Bitmap(6)), 0u);
  }
  EXPECT_EQ(freed.bitmaps.size(), 1u);  // destroy freed the last one too
}

// Sizes beyond 32 bits: used bytes are summed in 64 bits, so a sum past 4 GiB neither wraps into
// the limit nor reports a small size.
TEST(BitmapCacheTest, UsedBytesDoNotWrap) {
  {
    Fixture f(0x7FFFFFFF);
    ASSERT_EQ(f.Add(1, f.Bitmap(MInt64(3) << 29, QVCOLOR_GRAY8, 1 << 16)), 0u);  // 1.5 GiB
    EXPECT_EQ(f.Add(2, f.Bitmap(MInt64(3) << 30, QVCOLOR_GRAY8, 1 << 16)), 9u);  // 3 GiB more
    EXPECT_EQ(UIRLMGR_GetItemCount(f.cache), 1u);
  }
  {
    Fixture f(UIRLMGR_NO_LIMIT);
    for (MDWord i = 0; i < 3; ++i)
      ASSERT_EQ(f.Add(i, f.Bitmap(MInt64(1) << 31, QVCOLOR_GRAY8, 1 << 16)), 0u);
    EXPECT_EQ(UIRLMGR_GetUsedSize(f.cache), MInt64(3) << 31);
  }
}

// Random find, add, unlock and clear sequences against a model of the items, their references,
// their order and the bytes. Image IDs repeat, so two items can share a key: the model's order
// then decides which one a find returns.
TEST(BitmapCacheTest, FollowsModelOverRandomSequences) {
  struct ModelItem {
    const MBITMAP *bitmap;
    MDWord imageId;
    MUInt32 colorId;
    MInt64 bytes;
    int refs;
  };
  std::mt19937 rng(29);
  const MUInt32 formats[] = {QVCOLOR_GRAY8, QVCOLOR_RGB888};
  for (int round = 0; round < 40; ++round) {
    Fixture f(4000);
    std::vector<ModelItem> items;        // insertion order (as reordered by clearing)
    std::vector<const MBITMAP *> inUse;  // the order items became used
    auto used = [&] {
      MInt64 s = 0;
      for (const ModelItem &m : items) s += m.bytes;
      return s;
    };
    auto clearUnused = [&] {
      const size_t before = items.size();
      items.erase(std::remove_if(items.begin(), items.end(),
                                 [](const ModelItem &m) { return m.refs == 0; }),
                  items.end());
      if (items.size() == before) return;
      std::vector<ModelItem> ordered;
      for (const MBITMAP *b : inUse)
        for (const ModelItem &m : items)
          if (m.bitmap == b) ordered.push_back(m);
      items = ordered;
    };
    for (int step = 0; step < 200; ++step) {
      const MDWord id = rng() % 6;
      const MUInt32 fmt = formats[rng() % 2];
      switch (rng() % 5) {
        case 0:
        case 1: {  // add
          const MInt64 bytes = 100 + rng() % 1500;
          MBITMAP *b = f.Bitmap(bytes, fmt);
          MRESULT expect = 0;
          if (used() + bytes > 4000) clearUnused();
          if (used() + bytes > 4000) expect = 9;
          ASSERT_EQ(f.Add(id, b), expect);
          if (expect == 0) {
            items.push_back({b, id, fmt, bytes, 1});
            inUse.push_back(b);
          }
          break;
        }
        case 2: {  // find
          ModelItem *hit = nullptr;
          for (ModelItem &m : items)
            if (m.imageId == id && m.colorId == fmt) {
              hit = &m;
              break;
            }
          ASSERT_EQ(f.Find(id, fmt), hit ? hit->bitmap : nullptr);
          if (hit && hit->refs++ == 0) inUse.push_back(hit->bitmap);
          break;
        }
        case 3: {  // unlock one in use, or one not in use
          if (inUse.empty() || rng() % 8 == 0) {
            ASSERT_EQ(UIRLMGR_UnlockBitmap(f.cache, f.Bitmap(1)), 5u);
            break;
          }
          const MBITMAP *b = inUse[rng() % inUse.size()];
          ASSERT_EQ(UIRLMGR_UnlockBitmap(f.cache, b), 0u);
          for (ModelItem &m : items)
            if (m.bitmap == b && --m.refs == 0)
              inUse.erase(std::find(inUse.begin(), inUse.end(), b));
          break;
        }
        default:
          if (rng() % 4 == 0) {
            ASSERT_EQ(UIRLMGR_ClearAllCache(f.cache), 0u);
            items.clear();
            inUse.clear();
          } else {
            ASSERT_EQ(UIRLMGR_ClearUnusedCache(f.cache), 0u);
            clearUnused();
          }
      }
      ASSERT_EQ(UIRLMGR_GetUsedSize(f.cache), used()) << "round " << round << " step " << step;
      ASSERT_EQ(UIRLMGR_GetItemCount(f.cache), items.size());
      ASSERT_EQ(UIRLMGR_GetInUseCount(f.cache), inUse.size());
    }
  }
}

TEST(BitmapCacheTest, EachAllocationFailedInTurn) {
  for (MInt32 n = 1;; ++n) {
    MHandle cache = nullptr;
    const UIRLMGR_CreateParam p = {nullptr, 0};
    QvTestFailAllocation(n);
    const MRESULT res = UIRLMGR_Create(&p, &cache);
    QvTestFailAllocation(0);
    if (res == 0) {
      UIRLMGR_Destroy(cache);
      EXPECT_GT(n, 1);
      break;
    }
    EXPECT_EQ(res, 4u);
    EXPECT_EQ(cache, nullptr);
  }
  // An add that fails leaves the caller its bitmap and the cache as it was; a find that cannot
  // mark the idle item in use hands out nothing.
  for (MInt32 n = 1;; ++n) {
    Fixture f;
    MBITMAP *first = f.Bitmap(10), *second = f.Bitmap(20);
    ASSERT_EQ(f.Add(1, first), 0u);
    ASSERT_EQ(UIRLMGR_UnlockBitmap(f.cache, first), 0u);
    QvTestFailAllocation(n);
    const MRESULT add = f.Add(2, second);
    QvTestFailAllocation(0);
    if (add == 0) break;
    EXPECT_EQ(add, 4u);
    EXPECT_TRUE(f.freed.bitmaps.empty());
    EXPECT_EQ(UIRLMGR_GetItemCount(f.cache), 1u);
    EXPECT_EQ(UIRLMGR_GetUsedSize(f.cache), 10);
    QvTestFailAllocation(1);
    MBITMAP *out = nullptr;
    const ImageKey k = Fixture::Key(1);
    EXPECT_EQ(UIRLMGR_FindItemInCache(f.cache, &k, &out), 4u);
    QvTestFailAllocation(0);
    EXPECT_EQ(UIRLMGR_GetInUseCount(f.cache), 0u);
    EXPECT_EQ(UIRLMGR_UnlockBitmap(f.cache, first), 5u);
  }
}

}  // namespace
