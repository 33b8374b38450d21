// The texture manager and its blocks over the recording engine: the exact texture calls of packed
// and exact blocks, colour preparation, refreshes, the budget and its eviction, user textures,
// refused deletes, sizes beyond 32 bits, and every allocation failed in turn.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "test_bitmap.h"
#include "ui/core/dmtextureblock.h"
#include "ui/core/dmtextureblocklite.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp_testutil.h"

using qvtest::RecordingEngine;
using qvtest::TestBitmap;
using qvtest::TextureCall;

namespace {

// Drives the manager against a recording engine and checks both what callers get back and which
// texture calls reached the engine. A Fixture builds the application instance, the engine and a
// manager of the wanted mode and limit. Tests then load bitmaps under labels and read
// textureCalls, where slot 16 is a texture load and slot 36 a write into an existing texture,
// while the engine's textures map shows what is still alive. Results queued or set for a slot make
// the engine refuse that call, which is how failed uploads and deletes are reached.
constexpr MInt32 kDisplayGL2 = 2;

// An instance with the recording engine and a texture manager that the application owns.
struct Fixture {
  uiapptest::Instance in;
  RecordingEngine *eng = nullptr;
  DMTextureMgr *tm = nullptr;
  explicit Fixture(MInt32 mode, MInt32 limit = DMTM_DEFAULT_CACHE_LIMIT,
                   MInt32 displayType = kDisplayGL2) {
    UIAPP_TestDisplay d = {};
    d.displayType = displayType;
    eng = in.WithEngine(d);
    const DMTM_CreateParam p = {in.app, mode, limit};
    EXPECT_EQ(DMTM_Create(&p, &tm), 0u);
    // From here the instance holds the manager and the fixture itself frees nothing; a test that
    // destroys the manager by hand has to clear this field.
    in.A()->textureMgr = tm;
  }
};

// Returns an entry of a static ring, so a pointer stays good for the next seven calls and is
// overwritten by the eighth. A label needed longer has to be copied. Words not passed in, such as
// the UID, are zero.
const DMTB_ImgLabel *Label(intptr_t id, MInt32 kind = DMTB_KIND_GENERATED, MInt32 refresh = 0) {
  static DMTB_ImgLabel ring[8];
  static int next = 0;
  DMTB_ImgLabel &l = ring[next++ % 8];
  memset(&l, 0, sizeof(l));
  l.lKind = kind;
  l.lUserID = id;
  l.lRefresh = refresh;
  return &l;
}

// The bytes a texture block of w x h starts with: 0xFF everywhere, the image at (x, y).
std::vector<MByte> BlockImage(int w, int h, int bpp, TestBitmap &img, int x, int y) {
  // Row r of the image starts at pixel (y + r) * w + x of the block; in a block 64 wide with 3
  // bytes a pixel, row 1 of an image at 0, 0 starts at byte 192. The rows are copied one at a time
  // because the bitmap's pitch may be longer than its pixels.
  std::vector<MByte> v((size_t)w * h * bpp, 0xFF);
  for (int r = 0; r < img.bm()->height; r++)
    memcpy(&v[((size_t)(y + r) * w + x) * bpp], img.At(0, r), (size_t)img.bm()->width * bpp);
  return v;
}

// The image's rows without padding.
std::vector<MByte> Rows(TestBitmap &img) {
  std::vector<MByte> v;
  for (int r = 0; r < img.bm()->height; r++)
    v.insert(v.end(), img.At(0, r), img.At(0, r) + (size_t)img.bm()->width * img.bpp());
  return v;
}

// Adds up afresh what usedBytes keeps as a running total: the cache sizes of the blocks and the
// cached sizes of the user textures.
MInt64 ListedBytes(const DMTextureMgr *tm) {
  MInt64 total = 0;
  for (DMLINode *n = DMLI_Begin(tm->blocks); n; n = DMLI_Next(tm->blocks, n))
    total += DMTB_GetCacheSize((DMTextureBlock *)n->value);
  for (DMLINode *n = DMLI_Begin(tm->userTextures); n; n = DMLI_Next(tm->userTextures, n))
    total += ((DMTextureBlockLite *)n->value)->cachedSize;
  return total;
}

TEST(TextureManager, SharedBlocksPackImagesWhereTheAllocatorPlacesThem) {
  Fixture f(DMTM_MODE_SHARED);
  TestBitmap a(QVCOLOR_ARGB8888, 5, 5, 4, 1), b(QVCOLOR_ARGB8888, 17, 40, 0, 2),
      c(QVCOLOR_ARGB8888, 10, 10, 8, 3);
  DMTB_ImgInfo ia, ib, ic;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), a.bm(), &ia), 0u);
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(2), b.bm(), &ib), 0u);
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(3), c.bm(), &ic), 0u);

  // 5 x 5 fills a 16 x 16 block; 17 x 40 opens 32 x 64; 10 x 10 goes below it at (0, 48).
  const auto &calls = f.eng->textureCalls;
  // Two calls for each new block, the load and a write of the same pixels, and one write for the
  // third image, which joins an existing block.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].slot, 16);
  EXPECT_EQ(calls[0].width, 16);
  EXPECT_EQ(calls[0].height, 16);
  EXPECT_EQ(calls[0].option, -1);
  EXPECT_EQ(calls[0].pixels, BlockImage(16, 16, 4, a, 0, 0));
  EXPECT_EQ(calls[1].slot, 36);  // the whole bitmap again at 0, 0
  EXPECT_EQ(calls[1].key, calls[0].key);
  EXPECT_EQ(calls[1].pixels, calls[0].pixels);
  EXPECT_EQ(calls[2].slot, 16);
  EXPECT_EQ(calls[2].width, 32);
  EXPECT_EQ(calls[2].height, 64);
  EXPECT_EQ(calls[2].pixels, BlockImage(32, 64, 4, b, 0, 0));
  EXPECT_EQ(calls[3].slot, 36);
  EXPECT_EQ(calls[4].slot, 36);
  EXPECT_EQ(calls[4].key, calls[2].key);
  // In 16-pixel cells the 17 x 40 image covers 2 x 3 of the block's 2 x 4, so the first free cell
  // starts at y = 3 * 16 = 48.
  EXPECT_EQ(calls[4].x, 0);
  EXPECT_EQ(calls[4].y, 48);
  EXPECT_EQ(calls[4].pixels, Rows(c));

  EXPECT_EQ(ia.key, calls[0].key);
  EXPECT_EQ(ib.key, ic.key);
  EXPECT_EQ(ic.lTexWidth, 32);
  EXPECT_EQ(ic.lTexHeight, 64);
  EXPECT_EQ(ib.rect.right, 17);
  EXPECT_EQ(ib.rect.bottom, 40);
  EXPECT_EQ(ic.rect.left, 0);
  EXPECT_EQ(ic.rect.top, 48);
  EXPECT_EQ(ic.rect.right, 10);
  EXPECT_EQ(ic.rect.bottom, 58);
  EXPECT_NE(ic.hPlacement, nullptr);
  EXPECT_EQ(ic.label.lUserID, 3);
  // 1024 + 8192 bytes: a block counts in full from the start, and the third image adds nothing.
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 16 * 16 * 4 + 32 * 64 * 4);
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 2u);

  // A second format is turned away by every block and opens its own.
  TestBitmap g(QVCOLOR_GRAY8, 4, 4);
  DMTB_ImgInfo ig;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(4), g.bm(), &ig), 0u);
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 3u);
  EXPECT_NE(ig.key, ia.key);
  EXPECT_NE(ig.key, ib.key);
}

TEST(TextureManager, ColoursArePreparedOnCopies) {
  struct Case {
    MUInt32 format;
    MInt32 displayType;
    MUInt32 uploaded;
    int kind;  // 0 unchanged, 1 bytes 0 and 2 swapped, 2 inverted
  } cases[] = {
      {QVCOLOR_RGB888, kDisplayGL2, QVCOLOR_BGR888, 1},
      {QVCOLOR_RGB888, DMTB_DISPLAY_NO_GL, QVCOLOR_RGB888, 0},
      {QVCOLOR_BGR888, kDisplayGL2, QVCOLOR_BGR888, 0},
      {QVCOLOR_GRAY8, kDisplayGL2, QVCOLOR_GRAY8, 2},
      {QVCOLOR_GRAY8, DMTB_DISPLAY_NO_GL, QVCOLOR_GRAY8, 2},
      {QVCOLOR_ARGB8888, kDisplayGL2, QVCOLOR_ARGB8888, 0},
  };
  for (MInt32 mode : {DMTM_MODE_SHARED, DMTM_MODE_EXACT}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << c.format << " display " << c.displayType << " mode " << mode);
      Fixture f(mode, DMTM_DEFAULT_CACHE_LIMIT, c.displayType);
      // In mode 0 the 33 x 2 image opens a 64 x 16 block and takes three of its four cells, which
      // leaves the last one for the 2 x 2 image.
      TestBitmap img(c.format, 33, 2, 1, 7), packed(c.format, 2, 2, 0, 8);
      const qvtest::Pixels before = img.Copy();
      DMTB_ImgInfo info;
      ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), 0u);
      ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(2), packed.bm(), &info), 0u);
      EXPECT_EQ(img.Diff(before), "");
      EXPECT_EQ(img.bm()->colorId, c.format);
      const int bpp = img.bpp();
      std::vector<MByte> want =
          mode == DMTM_MODE_SHARED ? BlockImage(64, 16, bpp, img, 0, 0) : Rows(img);
      std::vector<MByte> want2 = Rows(packed);
      // The background around a packed image is converted along with it: swapping bytes leaves
      // 0xFF as it is, inverting turns it into 0.
      for (std::vector<MByte> *v : {&want, &want2}) {
        for (size_t i = 0; i < v->size(); i += bpp) {
          if (c.kind == 1) std::swap((*v)[i], (*v)[i + 2]);
          if (c.kind == 2) (*v)[i] = 255 - (*v)[i];
        }
      }
      const std::vector<TextureCall> loads = f.eng->TextureCalls(16);
      const std::vector<TextureCall> updates = f.eng->TextureCalls(36);
      ASSERT_EQ(loads.size(), mode == DMTM_MODE_SHARED ? 1u : 2u);
      // The whole bitmap again at 0, 0 after each load, except without GL surface; mode 0 writes
      // the second image into its place.
      const bool noGL = c.displayType == DMTB_DISPLAY_NO_GL;
      ASSERT_EQ(updates.size(), mode == DMTM_MODE_SHARED ? (noGL ? 1u : 2u) : (noGL ? 0u : 2u));
      EXPECT_EQ(loads[0].colorId, c.uploaded);
      EXPECT_EQ(loads[0].pixels, want);
      // The second image: a sub-image write in mode 0, a texture of its own in mode 2.
      const TextureCall &second = mode == DMTM_MODE_SHARED ? updates.back() : loads.back();
      EXPECT_EQ(second.colorId, c.uploaded);
      EXPECT_EQ(second.pixels, want2);
    }
  }
}

TEST(TextureManager, LookUpsHitWithoutUploading) {
  for (MInt32 mode : {DMTM_MODE_SHARED, DMTM_MODE_EXACT}) {
    SCOPED_TRACE(mode);
    Fixture f(mode);
    TestBitmap img(QVCOLOR_ARGB8888, 20, 12);
    DMTB_ImgInfo first, again, nobmp;
    ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(9), img.bm(), &first), 0u);
    const size_t calls = f.eng->textureCalls.size();
    const MInt64 used = DMTM_GetCurrentCacheSize(f.tm);
    ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(9), img.bm(), &again), 0u);
    ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(9), nullptr, &nobmp), 0u);
    EXPECT_EQ(f.eng->textureCalls.size(), calls);
    EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), used);
    // Byte equality of the whole record covers the key, place, block and reference count at once.
    EXPECT_EQ(memcmp(&first, &again, sizeof(first)), 0);
    EXPECT_EQ(memcmp(&first, &nobmp, sizeof(first)), 0);
    // The wrap word and owner are carried, not compared.
    DMTB_ImgLabel other = *Label(9);
    other.lWrapType = 5;
    other.pOwner = &f;
    EXPECT_EQ(DMTM_LoadTexture(f.tm, &other, nullptr, &again), 0u);
    EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(10), nullptr, &again), DMTM_ERR_TEXTURE);
    // A refresh needs pixels, so without a bitmap it fails even though label 9 is cached.
    EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(9, DMTB_KIND_GENERATED, 1), nullptr, &again),
              DMTM_ERR_TEXTURE);
    DMTB_ImgLabel uid = *Label(9);
    uid.uid.dwUID[3] = 1;
    EXPECT_EQ(DMTM_LoadTexture(f.tm, &uid, nullptr, &again), DMTM_ERR_TEXTURE);
    EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(9, DMTB_KIND_RESOURCE), nullptr, &again),
              DMTM_ERR_TEXTURE);
  }
}

TEST(TextureManager, ExactBlocksTakeOneImageAndFollowItsSizeOnRefresh) {
  Fixture f(DMTM_MODE_EXACT);
  TestBitmap a(QVCOLOR_ARGB8888, 20, 12, 0, 1), same(QVCOLOR_ARGB8888, 20, 12, 0, 2),
      bigger(QVCOLOR_ARGB8888, 30, 40, 0, 3);
  DMTB_ImgInfo info;
  // The refresh flag has no effect on a label that is not cached yet: the image is loaded as new.
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1, DMTB_KIND_GENERATED, 1), a.bm(), &info), 0u);
  EXPECT_EQ(info.lTexWidth, 20);
  EXPECT_EQ(info.rect.right, 20);
  EXPECT_EQ(info.hPlacement, nullptr);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 20 * 12 * 4);
  DMTextureBlock *block = info.pBlock;
  TestBitmap other(QVCOLOR_ARGB8888, 20, 12);
  DMTB_ImgInfo tmp;
  // The block is already full with one image, so another label is turned away; asking for the
  // label it holds succeeds.
  EXPECT_EQ(DMTB_InsertImage(block, Label(2), other.bm(), &tmp), DMTM_ERR_TEXTURE);
  EXPECT_EQ(DMTB_InsertImage(block, Label(1), other.bm(), &tmp), 0u);  // its own label

  // A refresh of the same size rewrites the texture; the key stays.
  const QVAE_TextureKey key = info.key;
  f.eng->textureCalls.clear();
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1, DMTB_KIND_GENERATED, 1), same.bm(), &info), 0u);
  ASSERT_EQ(f.eng->textureCalls.size(), 1u);
  EXPECT_EQ(f.eng->textureCalls[0].slot, 36);
  EXPECT_EQ(f.eng->textureCalls[0].pixels, Rows(same));
  EXPECT_EQ(info.key, key);

  // Another size: a new texture; block, record and budget take its size.
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1, DMTB_KIND_GENERATED, 1), bigger.bm(), &info), 0u);
  EXPECT_NE(info.key, key);
  // The texture of the old size has to be gone from the engine, or each size change would leave
  // one behind.
  EXPECT_EQ(f.eng->textures.count(key), 0u);
  EXPECT_EQ(info.lTexWidth, 30);
  EXPECT_EQ(info.lTexHeight, 40);
  EXPECT_EQ(info.rect.right, 30);
  EXPECT_EQ(info.rect.bottom, 40);
  // 4800 bytes replace the former 960; adding them to the old amount would let the total drift.
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 30 * 40 * 4);
  DMTB_ImgInfo stored;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), nullptr, &stored), 0u);
  // The record kept in the block was updated too, not just the copy handed to the caller.
  EXPECT_EQ(memcmp(&stored, &info, sizeof(info)), 0);
}

TEST(TextureManager, SharedRefreshStaysInsideTheImage) {
  Fixture f(DMTM_MODE_SHARED);
  // 33 x 20 takes 3 x 2 cells of a 64 x 32 block; 8 x 8 goes to the free column at (48, 0).
  TestBitmap a(QVCOLOR_ARGB8888, 33, 20, 0, 1), b(QVCOLOR_ARGB8888, 8, 8, 0, 2),
      a2(QVCOLOR_ARGB8888, 33, 20, 0, 3), other(QVCOLOR_ARGB8888, 40, 30, 0, 4),
      tall(QVCOLOR_ARGB8888, 40, 40, 0, 5);
  DMTB_ImgInfo ia, ib;
  const DMTB_ImgLabel la = *Label(1, DMTB_KIND_GENERATED, 1);
  ASSERT_EQ(DMTM_LoadTexture(f.tm, &la, a.bm(), &ia), 0u);
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(2), b.bm(), &ib), 0u);
  ASSERT_EQ(ib.key, ia.key);
  ASSERT_EQ(ib.rect.left, 48);

  // Same size: written at the image's place.
  f.eng->textureCalls.clear();
  ASSERT_EQ(DMTM_LoadTexture(f.tm, &la, a2.bm(), &ia), 0u);
  ASSERT_EQ(f.eng->textureCalls.size(), 1u);
  EXPECT_EQ(f.eng->textureCalls[0].x, 0);
  EXPECT_EQ(f.eng->textureCalls[0].y, 0);
  EXPECT_EQ(f.eng->textureCalls[0].width, 33);

  // Another size while referenced: refused, nothing written.
  ASSERT_EQ(DMTM_RefTexture(f.tm, &la), 0u);
  f.eng->textureCalls.clear();
  // A reference means that an element may still rely on the old rectangle, so the image must not
  // move.
  EXPECT_EQ(DMTM_LoadTexture(f.tm, &la, other.bm(), &ia), (MRESULT)MERR_UNSUPPORTED);
  EXPECT_TRUE(f.eng->textureCalls.empty());

  // Unreferenced: the old place is given back and the image is placed anew, where the write
  // stays inside its own rectangle.
  ASSERT_EQ(DMTM_UnRefTexture(f.tm, &la), 0u);
  DMTB_ImgInfo io;
  // 40 x 30 again needs 3 x 2 cells. With image b in the fourth column, they are free only because
  // the old place was given back before the search.
  ASSERT_EQ(DMTM_LoadTexture(f.tm, &la, other.bm(), &io), 0u);
  EXPECT_EQ(io.key, ia.key);
  EXPECT_EQ(io.rect.left, 0);
  EXPECT_EQ(io.rect.right, 40);
  EXPECT_EQ(io.rect.bottom, 30);
  ASSERT_EQ(f.eng->textureCalls.size(), 1u);
  EXPECT_EQ(f.eng->textureCalls[0].width, 40);
  EXPECT_EQ(f.eng->textureCalls[0].height, 30);
  EXPECT_EQ(DMLI_Size(ia.pBlock->images), 2u);
  // Taller than the block: it leaves it for a new one.
  DMTB_ImgInfo it;
  // 40 pixels of height need three rows of cells and the block has two. The old block stays listed
  // with b in it, so ia.pBlock can still be read below.
  ASSERT_EQ(DMTM_LoadTexture(f.tm, &la, tall.bm(), &it), 0u);
  EXPECT_NE(it.key, ia.key);
  EXPECT_EQ(it.lTexHeight, 64);
  EXPECT_EQ(DMLI_Size(ia.pBlock->images), 1u);  // only b is left there
  // Among the images used here 40 is the height of the tall one alone, so it identifies a write of
  // that image under the old key.
  for (const TextureCall &c : f.eng->TextureCalls(36))
    if (c.key == ia.key && c.height == 40)
      ADD_FAILURE() << "wrote the tall image into the old block";
}

TEST(TextureManager, PayloadsGetExactBlocksAndCountNothing) {
  Fixture f(DMTM_MODE_SHARED);
  std::vector<MByte> bytes(32 * 16 / 2, 0x5A);
  MBITMAP pay = {};
  pay.colorId = QVCOLOR_TEXTURE_PAYLOAD;
  pay.width = 32;
  pay.height = 16;
  // For a payload the first pitch holds the byte count of the whole plane, 256 here, and not the
  // length of a row.
  pay.pitch[0] = (MInt32)bytes.size();
  pay.plane[0] = bytes.data();
  DMTB_ImgInfo a, b;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), &pay, &a), 0u);
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(2), &pay, &b), 0u);
  EXPECT_NE(a.key, b.key);  // never packed together
  EXPECT_EQ(a.lTexWidth, 32);
  EXPECT_EQ(a.lTexHeight, 16);
  EXPECT_EQ(a.rect.right, 32);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 0);
  ASSERT_EQ(f.eng->TextureCalls(16).size(), 2u);
  EXPECT_EQ(f.eng->TextureCalls(16)[0].pixels, bytes);
  EXPECT_TRUE(f.eng->TextureCalls(36).empty());  // a payload takes no second write
}

TEST(TextureManager, BudgetEvictsOldestFirstAndKeepsReferencedBlocks) {
  // Three 16 x 16 ARGB images of 1024 bytes each fill a limit of 3072.
  Fixture f(DMTM_MODE_SHARED, 3 * 1024);
  TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
  DMTB_ImgInfo info;
  for (int i = 1; i <= 3; i++) ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(i), img.bm(), &info), 0u);
  // The reference puts block 1 out of reach of the eviction below although it is the oldest.
  ASSERT_EQ(DMTM_RefTexture(f.tm, Label(1)), 0u);
  // The fourth evicts block 2 (block 1 is referenced and moves to the tail).
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(4), img.bm(), &info), 0u);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 3 * 1024);
  std::vector<intptr_t> order;
  for (DMLINode *n = DMLI_Begin(f.tm->blocks); n; n = DMLI_Next(f.tm->blocks, n)) {
    DMTextureBlock *b = (DMTextureBlock *)n->value;
    order.push_back(((DMTB_ImgInfo *)DMLI_Front(b->images))->label.lUserID);
  }
  // Block 1 went from head to tail when it was passed over, and 4 was appended after it.
  EXPECT_EQ(order, (std::vector<intptr_t>{3, 1, 4}));

  // A lowered limit evicts nothing until the next load, which then evicts until it fits.
  EXPECT_EQ(DMTM_SetCacheLimit(f.tm, 1024), 3 * 1024);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 3 * 1024);
  // The first two rounds free one block each, from 3072 bytes to 2048 and then 1024; the third
  // meets block 1 alone and gives up. The load fails, but the evicted blocks stay gone.
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(5), img.bm(), &info), DMTM_ERR_OVERFLOW);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 1024);  // 3 and 4 went, 1 is referenced
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(5), nullptr, &info), DMTM_ERR_TEXTURE);

  // With 0 bytes asked the oldest block is still handled; an empty cache answers 0.
  ASSERT_EQ(DMTM_UnRefTexture(f.tm, Label(1)), 0u);
  EXPECT_EQ(DMTM_UnRefTexture(f.tm, Label(1)), (MRESULT)MERR_BAD_STATE);
  EXPECT_EQ(DMTM_ClearUnRefCache(f.tm, 0), 0u);
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
  EXPECT_EQ(DMTM_ClearUnRefCache(f.tm, 0), 0u);
  EXPECT_EQ(DMTM_ClearUnRefCache(f.tm, 1), DMTM_ERR_OVERFLOW);
  EXPECT_TRUE(f.eng->textures.empty());

  // An image over the limit loads into an empty mode-0 cache, never into an exact one.
  TestBitmap big(QVCOLOR_ARGB8888, 40, 40);
  // 40 x 40 rounds to 64 x 64 and takes 16384 bytes against a limit of 1024; with no block to
  // evict, mode 0 goes ahead.
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(6), big.bm(), &info), 0u);
  Fixture g(DMTM_MODE_EXACT, 1024);
  // 6400 bytes exceed the limit, and the refusal comes before a texture call is made.
  EXPECT_EQ(DMTM_LoadTexture(g.tm, Label(6), big.bm(), &info), DMTM_ERR_OVERFLOW);
  EXPECT_TRUE(g.eng->textureCalls.empty());
}

TEST(TextureManager, ANeedOfZeroSkipsTheRoomStep) {
  // A fully referenced cache over its limit: a load of 0 bytes must not wait for room.
  Fixture f(DMTM_MODE_SHARED, 1024);
  TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
  DMTB_ImgInfo info;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), 0u);
  ASSERT_EQ(DMTM_RefTexture(f.tm, Label(1)), 0u);
  // 1024 bytes are now in use against a limit of 10 and the one block is referenced, so a request
  // for room could not succeed.
  DMTM_SetCacheLimit(f.tm, 10);
  MByte byte = 0;
  MBITMAP pay = {};
  pay.colorId = QVCOLOR_TEXTURE_PAYLOAD;
  pay.width = 4;
  pay.height = 4;
  pay.plane[0] = &byte;  // pitch 0: a payload of 0 bytes
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(2), &pay, &info), 0u);
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 2u);
}

TEST(TextureManager, SizesBeyond32BitsAreOverTheLimit) {
  // Headers only: nothing may read these pixels.
  MByte byte = 0;
  // Products cut to 32 bits would pass as small: 40000 x 40000 x 4 leaves 2105032704, below the
  // limit of 0x7FFFFFFF, and 2^34 leaves 0. A side of 0x40000001 is refused because it is past the
  // largest power of two that rounding may give.
  struct Case {
    MInt32 mode, w, h;
    MRESULT want;
  } cases[] = {
      {DMTM_MODE_EXACT, 40000, 40000, DMTM_ERR_OVERFLOW},   // 6.4e9 bytes
      {DMTM_MODE_SHARED, 40000, 40000, DMTM_ERR_OVERFLOW},  // 65536^2 x 4 = 2^34
      {DMTM_MODE_SHARED, 0x40000001, 1, MERR_INVALID_PARAM},
      {DMTM_MODE_SHARED, 1, 0x7FFFFFFF, MERR_INVALID_PARAM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.w << " x " << c.h);
    Fixture f(c.mode, 0x7FFFFFFF);
    MBITMAP huge = {};
    huge.colorId = QVCOLOR_ARGB8888;
    huge.width = c.w;
    huge.height = c.h;
    // The plane is a single byte, so a copy of the pixels promised by width and height would run
    // far past it.
    huge.pitch[0] = 4;
    huge.plane[0] = &byte;
    DMTB_ImgInfo info;
    EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(1), &huge, &info), c.want);
    QVAE_TextureKey key = 0;
    // Any error will do for the user texture, as long as no call reached the engine and no bytes
    // were counted.
    EXPECT_NE(DMTM_LoadOutTexture(f.tm, &huge, 0, &key), 0u);
    EXPECT_TRUE(f.eng->textureCalls.empty());
    EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 0);
  }
}

TEST(TextureManager, AFailedFirstImageLeavesNoBlock) {
  for (MInt32 mode : {DMTM_MODE_SHARED, DMTM_MODE_EXACT}) {
    // Slot 16 fails the load itself, slot 36 the write that follows it; in the second case the
    // engine already holds a texture that must be deleted again.
    for (int failing : {16, 36}) {
      SCOPED_TRACE(testing::Message() << mode << " slot " << failing);
      Fixture f(mode);
      // A queued result serves one call, so the second load below meets a working engine.
      f.eng->queuedResults[failing].push_back(MERR_UNKNOWN);
      TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
      DMTB_ImgInfo info;
      EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), (MRESULT)MERR_UNKNOWN);
      EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
      EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 0);
      EXPECT_TRUE(f.eng->textures.empty());  // a texture made before the failure is deleted
      EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), 0u);
      EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 16 * 16 * 4);
    }
  }
}

TEST(TextureManager, ARefusedDeleteKeepsTheTextureListed) {
  Fixture f(DMTM_MODE_SHARED, 1024);
  TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
  DMTB_ImgInfo info;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), 0u);
  QVAE_TextureKey user = 0;
  // The image already fills the limit of 1024, so the user texture needs a higher one; lowering it
  // again afterwards makes the load of label 2 try to evict.
  DMTM_SetCacheLimit(f.tm, 4096);
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, img.bm(), 0, &user), 0u);
  DMTM_SetCacheLimit(f.tm, 1024);
  // A slot result holds until it is erased, unlike a queued one, so each delete below is refused.
  f.eng->slotResults[17] = QVAE_ERR_TEXTURE_IN_USE;
  EXPECT_EQ(DMTM_UnloadTexture(f.tm, Label(1)), (MRESULT)QVAE_ERR_TEXTURE_IN_USE);
  EXPECT_EQ(DMTM_ClearUnRefCache(f.tm, 1), (MRESULT)QVAE_ERR_TEXTURE_IN_USE);
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(2), img.bm(), &info), (MRESULT)QVAE_ERR_TEXTURE_IN_USE);
  EXPECT_EQ(DMTM_ClearCache(f.tm), (MRESULT)QVAE_ERR_TEXTURE_IN_USE);
  EXPECT_EQ(DMTM_UnloadOutTexture(f.tm, user), (MRESULT)QVAE_ERR_TEXTURE_IN_USE);
  // After five refused attempts the lists and the byte count still match what the engine holds,
  // which is what makes a later retry possible.
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 1u);
  EXPECT_EQ(DMTM_GetOutTextureCount(f.tm), 1);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 2 * 1024);
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(1), nullptr, &info), 0u);
  // Once the engine lets go, they go.
  f.eng->slotResults.erase(17);
  EXPECT_EQ(DMTM_UnloadTexture(f.tm, Label(1)), 0u);
  EXPECT_EQ(DMTM_UnloadOutTexture(f.tm, user), 0u);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 0);
  EXPECT_TRUE(f.eng->textures.empty());
}

TEST(TextureManager, DestroyDeletesEveryTexture) {
  Fixture f(DMTM_MODE_SHARED);
  TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
  DMTB_ImgInfo info;
  QVAE_TextureKey user = 0;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), 0u);
  ASSERT_EQ(DMTM_RefTexture(f.tm, Label(1)), 0u);
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, img.bm(), 0, &user), 0u);
  ASSERT_EQ(DMTM_RefOutTexture(f.tm, user), 0u);
  EXPECT_EQ(f.eng->textures.size(), 2u);
  // The image and the user texture are both still referenced; destruction deletes them regardless.
  DMTM_Destroy(f.tm);
  // The instance must not be left holding the destroyed manager.
  f.in.A()->textureMgr = nullptr;
  EXPECT_TRUE(f.eng->textures.empty());
}

TEST(TextureManager, UserTextures) {
  // A 20 x 9 image is padded to 32 x 16 in mode 0 and keeps its size in mode 2, so an ARGB image
  // counts 2048 or 720 bytes. The padding is 0 for grey and 0xFF for the two colour formats.
  struct Case {
    MInt32 mode;
    MUInt32 format;
    MInt32 texW, texH;  // 0: not padded, size and rectangle stay 0
    MByte pad;
  } cases[] = {
      {DMTM_MODE_SHARED, QVCOLOR_ARGB8888, 32, 16, 0xFF},
      {DMTM_MODE_SHARED, QVCOLOR_GRAY8, 32, 16, 0},
      {DMTM_MODE_SHARED, QVCOLOR_RGB888, 32, 16, 0xFF},
      {DMTM_MODE_EXACT, QVCOLOR_ARGB8888, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << std::hex << c.format);
    Fixture f(c.mode);
    TestBitmap img(c.format, 20, 9, 2);
    const int bpp = img.bpp();
    QVAE_TextureKey key = 0;
    const MByte option = 1;
    ASSERT_EQ(DMTM_LoadOutTextureEx(f.tm, img.bm(), &option, &key), 0u);
    const std::vector<TextureCall> loads = f.eng->TextureCalls(16);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].option, 1);
    EXPECT_EQ(loads[0].colorId, c.format);  // no colour preparation
    std::vector<MByte> want = Rows(img);
    MInt64 bytes = 20 * 9 * bpp;
    if (c.texW) {
      std::vector<MByte> padded((size_t)c.texW * c.texH * bpp, c.pad);
      for (int r = 0; r < 9; r++)
        memcpy(&padded[(size_t)r * c.texW * bpp], img.At(0, r), (size_t)20 * bpp);
      want = padded;
      bytes = (MInt64)c.texW * c.texH * bpp;
    }
    EXPECT_EQ(loads[0].pixels, want);
    EXPECT_EQ(DMTM_GetOutTextureSize(f.tm), bytes);
    EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), bytes);
    DMTB_ImgInfo info;
    // Fills the record with a pattern to show which words the call writes and which it leaves.
    memset(&info, 0xAB, sizeof(info));
    ASSERT_EQ(DMTM_GetOutTextureInfo(f.tm, key, &info), 0u);
    EXPECT_EQ(info.label.lKind, DMTB_KIND_OUT_TEXTURE);
    EXPECT_EQ(info.key, key);
    EXPECT_EQ(info.lTexWidth, c.texW);
    EXPECT_EQ(info.lTexHeight, c.texH);
    // The rectangle covers the image without its padding, 20 x 9 of 32 x 16.
    EXPECT_EQ(info.rect.right, c.texW ? 20 : 0);
    EXPECT_EQ(info.rect.bottom, c.texW ? 9 : 0);
    EXPECT_EQ(info.label.lUserID, (intptr_t)(intptr_t)0xABABABABABABABABull);  // left alone

    // Referenced user textures stay; they are never evicted.
    ASSERT_EQ(DMTM_RefOutTexture(f.tm, key), 0u);
    EXPECT_EQ(DMTM_GetOutRefCount(f.tm, key), 1);
    EXPECT_EQ(DMTM_UnloadOutTexture(f.tm, key), DMTM_ERR_TEXTURE);
    // With no blocks listed, asking for one byte fails: user textures do not count as something to
    // evict.
    EXPECT_EQ(DMTM_ClearUnRefCache(f.tm, 1), DMTM_ERR_OVERFLOW);
    EXPECT_EQ(DMTM_ClearCache(f.tm), 0u);
    EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), bytes);
    ASSERT_EQ(DMTM_UnRefOutTexture(f.tm, key), 0u);
    // At a count of 0 this gives DMTM_ERR_TEXTURE, where an image gives MERR_BAD_STATE.
    EXPECT_EQ(DMTM_UnRefOutTexture(f.tm, key), DMTM_ERR_TEXTURE);
    EXPECT_EQ(DMTM_UnloadOutTexture(f.tm, key), 0u);
    EXPECT_EQ(DMTM_GetOutTextureCount(f.tm), 0);
    EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 0);
    EXPECT_TRUE(f.eng->textures.empty());
    EXPECT_EQ(DMTM_RefOutTexture(f.tm, key), DMTM_ERR_TEXTURE);
    EXPECT_EQ(DMTM_GetOutTextureInfo(f.tm, key, &info), DMTM_ERR_TEXTURE);
  }
}

TEST(TextureManager, UserTextureRefusals) {
  Fixture f(DMTM_MODE_SHARED, 1000);
  TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
  QVAE_TextureKey key = 0;
  // YUV420P has no size per pixel, so DMTM_CalcBitmapSize gives 0 and the load is refused.
  MBITMAP yuv = {};
  MByte byte = 0;
  yuv.colorId = QVCOLOR_YUV420P;
  yuv.width = yuv.height = 4;
  yuv.plane[0] = &byte;
  EXPECT_EQ(DMTM_LoadOutTexture(f.tm, &yuv, 0, &key), DMTM_ERR_TEXTURE);       // 0 bytes
  EXPECT_EQ(DMTM_LoadOutTexture(f.tm, img.bm(), 0, &key), DMTM_ERR_OVERFLOW);  // 1024 > 1000
  EXPECT_EQ(DMTM_LoadOutTexture(nullptr, img.bm(), 0, &key), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(DMTM_LoadOutTextureEx(f.tm, img.bm(), nullptr, &key), (MRESULT)MERR_INVALID_PARAM);
  // A failed write after the load deletes the texture the engine made.
  DMTM_SetCacheLimit(f.tm, 4096);
  f.eng->queuedResults[36].push_back(MERR_UNKNOWN);
  EXPECT_EQ(DMTM_LoadOutTexture(f.tm, img.bm(), 0, &key), (MRESULT)MERR_UNKNOWN);
  EXPECT_EQ(DMTM_GetOutTextureCount(f.tm), 0);
  EXPECT_TRUE(f.eng->textures.empty());
  // The earlier refusals made no texture calls, so these three are the load, the failed write and
  // the delete.
  EXPECT_TRUE(f.eng->textureCalls.size() == 3u);
}

TEST(TextureManager, RenderedUserTextures) {
  Fixture f(DMTM_MODE_SHARED);
  int objs[2];
  const QVAE_Object objects[2] = {(QVAE_Object)&objs[0], (QVAE_Object)&objs[1]};
  const MRECT rect = {10, 20, 110, 70};
  const MByte clear[4] = {1, 2, 3, 4};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(DMTM_RenderToTexture(f.tm, objects, 2, &rect, 9, 9, clear, &key), 0u);
  const qvtest::RenderRequest &q = f.eng->lastRenderRequest;
  EXPECT_EQ(q.count, 2);
  EXPECT_EQ(q.mode, 0);
  EXPECT_EQ(memcmp(q.clearColor, clear, 4), 0);
  EXPECT_EQ(f.eng->lastRenderObjects, (std::vector<const MVoid *>{objects[0], objects[1]}));
  EXPECT_EQ(f.eng->lastRenderRect, (std::vector<MInt32>{10, 20, 110, 70}));
  DMTB_ImgInfo info = {};
  ASSERT_EQ(DMTM_GetOutTextureInfo(f.tm, key, &info), 0u);
  // 110 - 10 and 70 - 20: the texture has the rectangle's exact size, without rounding up to a
  // power of two even in mode 0.
  EXPECT_EQ(info.lTexWidth, 100);
  EXPECT_EQ(info.lTexHeight, 50);
  EXPECT_EQ(info.rect.right, 100);
  EXPECT_EQ(info.rect.bottom, 50);
  EXPECT_EQ(DMTM_GetOutTextureCount(f.tm), 1);
  // A rendered texture is listed but counts 0 bytes.
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 0);
  EXPECT_EQ(DMTM_RenderToTexture(f.tm, objects, 2, nullptr, 0, 0, clear, &key),
            (MRESULT)MERR_INVALID_PARAM);
  // A failed render must not leave a record, so the count below is still one.
  f.eng->queuedResults[20].push_back(MERR_NO_MEMORY);
  EXPECT_EQ(DMTM_RenderToTexture(f.tm, objects, 2, &rect, 0, 0, clear, &key),
            (MRESULT)MERR_NO_MEMORY);
  EXPECT_EQ(DMTM_GetOutTextureCount(f.tm), 1);
}

TEST(TextureManager, ClearCacheAndDeepSuspendKeepUserTextures) {
  Fixture f(DMTM_MODE_SHARED);
  TestBitmap img(QVCOLOR_ARGB8888, 16, 16);
  DMTB_ImgInfo info;
  QVAE_TextureKey key = 0;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), 0u);
  ASSERT_EQ(DMTM_RefTexture(f.tm, Label(1)), 0u);
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, img.bm(), 0, &key), 0u);
  // Deep suspension clears the cache, referenced blocks included; the user texture keeps its key
  // and its 1024 bytes.
  ASSERT_EQ(UIAPP_StateControl(f.in.app, UIAPP_STATE_DEEP_SUSPENDED), 0u);
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), DMTM_GetOutTextureSize(f.tm));
  EXPECT_EQ(DMTM_GetCurrentCacheSize(f.tm), 1024);
  EXPECT_EQ(f.eng->textures.size(), 1u);
  EXPECT_EQ(f.eng->textures.count(key), 1u);
}

TEST(TextureManager, SmallFunctionsAndNullArguments) {
  // The result is the largest of 4, 2 and 1 that divides the pitch: 66 gives 2, an odd 65 gives 1.
  struct {
    MInt32 pitch, want;
  } aligns[] = {{64, 4}, {66, 2}, {65, 1}, {67, 1}, {4, 4}};
  for (const auto &a : aligns) {
    MBITMAP b = {};
    b.pitch[0] = a.pitch;
    EXPECT_EQ(DMTM_GetAlignMode(&b), a.want) << a.pitch;
  }
  EXPECT_EQ(DMTM_GetAlignMode(nullptr), 0);
  // The sizes are for 20 x 10 pixels; the payload ignores both sides and answers with its pitch of
  // 77.
  struct {
    MUInt32 format;
    MInt64 want;
  } sizes[] = {{QVCOLOR_ARGB8888, 800}, {QVCOLOR_RGB888, 600}, {QVCOLOR_RGB565, 400},
               {QVCOLOR_GRAY8, 200},    {QVCOLOR_YUV420P, 0},  {QVCOLOR_TEXTURE_PAYLOAD, 77}};
  for (const auto &s : sizes) {
    MBITMAP b = {};
    b.colorId = s.format;
    b.pitch[0] = 77;
    EXPECT_EQ(DMTM_CalcBitmapSize(&b, 20, 10), s.want) << std::hex << s.format;
  }
  EXPECT_EQ(DMTM_GetMode(nullptr), -1);
  EXPECT_EQ(DMTM_GetOutTextureCount(nullptr), 0);
  EXPECT_EQ(DMTM_GetCacheLimit(nullptr), 0);
  EXPECT_EQ(DMTM_SetCacheLimit(nullptr, 5), 0);
  EXPECT_EQ(DMTM_GetCurrentCacheSize(nullptr), 0);
  EXPECT_EQ(DMTM_GetOutRefCount(nullptr, 1), 0);
  DMTB_ImgInfo info;
  EXPECT_EQ(DMTM_LoadTexture(nullptr, Label(1), nullptr, &info), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(DMTM_RefTexture(nullptr, Label(1)), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(DMTM_Create(nullptr, nullptr), (MRESULT)MERR_INVALID_PARAM);
  DMTM_Destroy(nullptr);
  Fixture f(7);
  TestBitmap img(QVCOLOR_ARGB8888, 4, 4);
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(1), img.bm(), &info), (MRESULT)MERR_UNSUPPORTED);
  EXPECT_EQ(DMTM_RefTexture(f.tm, Label(1)), DMTM_ERR_TEXTURE);
  EXPECT_EQ(DMTM_UnloadTexture(f.tm, Label(1)), DMTM_ERR_TEXTURE);
  EXPECT_EQ(DMTM_ChangeUserID(f.tm, 4, 1, 2), DMTM_ERR_TEXTURE);
  // A block needs an engine.
  uiapptest::Instance bare;
  // The instance bare was set up without WithEngine, so creating a block ends in MERR_BAD_STATE.
  const DMTB_CreateParam bp = {bare.app, QVCOLOR_ARGB8888, 16, 16, 0};
  DMTextureBlock *block = nullptr;
  EXPECT_EQ(DMTB_Create(&bp, &block), (MRESULT)MERR_BAD_STATE);
}

TEST(TextureManager, ChangeUserIDRelabelsAnImageWithoutUID) {
  Fixture f(DMTM_MODE_SHARED);
  TestBitmap img(QVCOLOR_ARGB8888, 4, 4);
  DMTB_ImgInfo info;
  ASSERT_EQ(DMTM_LoadTexture(f.tm, Label(5), img.bm(), &info), 0u);
  ASSERT_EQ(DMTM_ChangeUserID(f.tm, DMTB_KIND_GENERATED, 5, 6), 0u);
  // The image answers to the new ID alone; both look-ups pass no bitmap, so a miss shows as an
  // error instead of a fresh load.
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(5), nullptr, &info), DMTM_ERR_TEXTURE);
  EXPECT_EQ(DMTM_LoadTexture(f.tm, Label(6), nullptr, &info), 0u);
}

// Runs fn with the n-th allocation failing, for n = 1, 2, ... until it runs without failure.
template <typename Fn>
void EveryAllocationFails(Fn fn) {
  for (MInt32 n = 1; n < 500; n++) {
    SCOPED_TRACE(n);
    // Odd n runs the shared mode, even n the exact one. The fixture is built before the failure is
    // armed, so its own allocations cannot be the failing one.
    Fixture f(n % 2 ? DMTM_MODE_SHARED : DMTM_MODE_EXACT);
    QvTestFailAllocation(n);
    const bool failed = fn(f);
    // Tells whether the n-th allocation was reached at all, and is read before the hook is
    // disarmed.
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    // What is listed is what is counted and what the engine holds.
    EXPECT_EQ(ListedBytes(f.tm), DMTM_GetCurrentCacheSize(f.tm));
    size_t keys = 0;
    for (DMLINode *b = DMLI_Begin(f.tm->blocks); b; b = DMLI_Next(f.tm->blocks, b)) keys++;
    keys += DMLI_Size(f.tm->userTextures);
    // One texture per block and per user texture: fewer listed would mean a texture left behind in
    // the engine, more a record without a texture.
    EXPECT_EQ(f.eng->textures.size(), keys);
    // Fewer than n allocations happened, so this run was undisturbed: it must have succeeded, and
    // no later position is left to try.
    if (!hit) {
      EXPECT_FALSE(failed);
      return;
    }
  }
  ADD_FAILURE() << "never ran through";
}

TEST(TextureManager, EveryAllocationFailedInTurn) {
  EveryAllocationFails([](Fixture &f) {
    // a and b share a format and can share a block, g needs its own; the fourth load refreshes
    // label 1 with another size, so replacing an image is covered as well. The list of results is
    // evaluated in order and in full before the loop looks at one, so later loads run even after a
    // failed one.
    TestBitmap a(QVCOLOR_RGB888, 5, 5), b(QVCOLOR_RGB888, 6, 6), g(QVCOLOR_GRAY8, 8, 8);
    DMTB_ImgInfo info;
    bool failed = false;
    for (MRESULT r : {DMTM_LoadTexture(f.tm, Label(1), a.bm(), &info),
                      DMTM_LoadTexture(f.tm, Label(2), b.bm(), &info),
                      DMTM_LoadTexture(f.tm, Label(3), g.bm(), &info),
                      DMTM_LoadTexture(f.tm, Label(1, DMTB_KIND_GENERATED, 1), b.bm(), &info)}) {
      if (r != 0) {
        EXPECT_TRUE(r == MERR_NO_MEMORY || r == MERR_BAD_STATE || r == DMTM_ERR_TEXTURE) << r;
        failed = true;
      }
    }
    QVAE_TextureKey key;
    const MRESULT r = DMTM_LoadOutTexture(f.tm, g.bm(), 0, &key);
    if (r != 0) {
      EXPECT_TRUE(r == MERR_NO_MEMORY || r == MERR_BAD_STATE) << r;
      failed = true;
    }
    return failed;
  });
  // The manager's own creation.
  for (MInt32 n = 1; n <= 3; n++) {
    uiapptest::Instance in;
    DMTextureMgr *tm = nullptr;
    const DMTM_CreateParam p = {in.app, 0, 100};
    // Where creation makes fewer than n allocations it succeeds, and the manager, which was not
    // handed to the instance, has to be destroyed by the test.
    QvTestFailAllocation(n);
    const MRESULT r = DMTM_Create(&p, &tm);
    QvTestFailAllocation(0);
    if (r == 0)
      DMTM_Destroy(tm);
    else
      EXPECT_EQ(r, (MRESULT)MERR_NO_MEMORY);
  }
}

}  // namespace
