// The texture manager against an independent model of its budget and block list: random loads
// (sizes, formats, labels, refreshes), references, unloads, limit changes and cache clearing in
// both modes give the same results, used bytes, block order, images per block and hits.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "test_bitmap.h"
#include "ui/core/dmtextureblock.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp_testutil.h"

namespace {

// Plays the same random loads, references, unloads, limit changes and evictions into the real
// manager and into a small model, and demands equal results after each step. The model keeps its
// blocks in a vector with the oldest in front, each with a grid of 16-pixel cells and its images,
// and counts the bytes in use. Both sides are turned into text with one layout, so a difference in
// order, size, image or reference count shows as a string mismatch. Both must get the same
// operations in the same order, since eviction depends on the whole history.
struct MImage {
  intptr_t id;
  int col, row, cw, ch;  // cells (mode 0)
  int w, h;
  int refs;
};

struct MBlock {
  MUInt32 format;
  int w, h;
  std::vector<char> cells;  // 16 x 16 cells, row by row
  std::vector<MImage> images;
  int gw() const { return (w + 15) / 16; }
  int gh() const { return (h + 15) / 16; }
};

int Bpp(MUInt32 f) {
  return f == QVCOLOR_ARGB8888 ? 4 : f == QVCOLOR_RGB888 ? 3 : 1;
}

// The rules of the budget, written from their description.
struct Model {
  int mode;
  long long used = 0, limit;
  std::vector<MBlock> blocks;
  Model(int m, long long l) : mode(m), limit(l) {}

  static long long Size(const MBlock &b) { return (long long)b.w * b.h * Bpp(b.format); }
  // Starts at the 16 of DMTM_POW2_MIN and doubles until n fits: 5 gives 16, 17 gives 32, 40 gives
  // 64, and an exact power such as 32 stays.
  static int Pow2(int n) {
    int p = 16;
    while (p < n) p *= 2;
    return p;
  }
  // First fit, row by row from the top left corner; the spot matters because it decides which
  // later images still find room. A 17 x 40 image needs 2 x 3 cells, so in a 32 x 64 block it
  // leaves the bottom row of cells free. On failure neither the grid nor img is changed.
  bool Place(MBlock &b, int w, int h, MImage &img) {
    const int cw = (w + 15) / 16, ch = (h + 15) / 16;
    if (w > b.w || h > b.h) return false;
    for (int y = 0; y + ch <= b.gh(); y++)
      for (int x = 0; x + cw <= b.gw(); x++) {
        bool free = true;
        for (int j = 0; j < ch && free; j++)
          for (int i = 0; i < cw && free; i++) free = !b.cells[(y + j) * b.gw() + x + i];
        if (!free) continue;
        for (int j = 0; j < ch; j++)
          for (int i = 0; i < cw; i++) b.cells[(y + j) * b.gw() + x + i] = 1;
        img.col = x, img.row = y, img.cw = cw, img.ch = ch, img.w = w, img.h = h;
        return true;
      }
    return false;
  }
  void Unplace(MBlock &b, const MImage &img) {
    if (mode != 0) return;
    for (int j = 0; j < img.ch; j++)
      for (int i = 0; i < img.cw; i++) b.cells[(img.row + j) * b.gw() + img.col + i] = 0;
  }
  static bool Referenced(const MBlock &b) {
    for (const MImage &i : b.images)
      if (i.refs) return true;
    return false;
  }
  int Find(intptr_t id, int *img) const {
    for (size_t b = 0; b < blocks.size(); b++)
      for (size_t i = 0; i < blocks[b].images.size(); i++)
        if (blocks[b].images[i].id == id) {
          if (img) *img = (int)i;
          return (int)b;
        }
    return -1;
  }
  // Handles each block at most once, as n is taken before the loop moves referenced blocks to the
  // tail. A referenced block keeps its bytes but loses its unreferenced images. The test against
  // bytes comes after a block is handled, so a request of 0 still drops or strips the oldest one.
  // DMTM_ERR_OVERFLOW does not undo what was evicted on the way.
  MRESULT Evict(long long bytes) {
    const long long before = used;
    const size_t n = blocks.size();
    if (n == 0) return bytes <= 0 ? 0 : DMTM_ERR_OVERFLOW;
    for (size_t k = 0; k < n; k++) {
      MBlock b = blocks.front();
      blocks.erase(blocks.begin());
      if (!Referenced(b)) {
        used -= Size(b);
      } else {
        // Runs backwards so that erasing an image leaves the indexes still to be visited
        // unchanged.
        for (size_t i = b.images.size(); i-- > 0;)
          if (!b.images[i].refs) {
            Unplace(b, b.images[i]);
            b.images.erase(b.images.begin() + i);
          }
        blocks.push_back(b);
      }
      if (before - used >= bytes) return 0;
    }
    return DMTM_ERR_OVERFLOW;
  }
  MRESULT Load(intptr_t id, MUInt32 format, int w, int h, bool refresh, bool *hit) {
    *hit = false;
    int ii = -1;
    const int bi = Find(id, &ii);
    if (bi >= 0) {
      MBlock &b = blocks[bi];
      MImage &img = b.images[ii];
      if (!refresh) {
        *hit = true;
        return 0;
      }
      const bool same = format == b.format && w == img.w && h == img.h;
      // An exact block follows the new size in place: its bytes are swapped in the total with no
      // check against the limit, and the reference count stays.
      if (mode == 2) {
        if (!same) {
          used -= Size(b);
          b.w = w, b.h = h, b.format = format;
          img.w = w, img.h = h;
          used += Size(b);
        }
        return 0;
      }
      if (same) return 0;
      // A referenced image of another size cannot move. Otherwise it gives up its cells first and
      // is then treated as a new image, so it may land in the same block; a block emptied this way
      // stays listed and counted.
      if (img.refs) return MERR_UNSUPPORTED;
      Unplace(b, img);
      b.images.erase(b.images.begin() + ii);
    }
    if (mode == 0)
      for (MBlock &b : blocks) {
        MImage img = {id, 0, 0, 0, 0, 0, 0, 0};
        if (b.format == format && Place(b, w, h, img)) {
          b.images.push_back(img);
          return 0;
        }
      }
    MBlock nb;
    nb.format = format;
    nb.w = mode == 0 ? Pow2(w) : w;
    nb.h = mode == 0 ? Pow2(h) : h;
    const long long need = Size(nb);
    if (mode == 2) {
      // Exact mode asks for room once and goes on as soon as need bytes were freed, even if a
      // lowered limit is still exceeded.
      if (used + need > limit) {
        const MRESULT r = Evict(need);
        if (r) return r;
      }
    } else {
      // Shared mode repeats until the new block fits or no block is left, so an image larger than
      // the limit still loads into an empty cache. A failed eviction may have freed enough all the
      // same: with limit 1000, used 900 and need 200, freeing 100 gives 800 + 200, which fits.
      while (used + need > limit && !blocks.empty()) {
        const MRESULT r = Evict(need);
        if (r == 0) continue;
        if (used + need > limit) return r;
        break;
      }
    }
    nb.cells.assign((size_t)nb.gw() * nb.gh(), 0);
    MImage img = {id, 0, 0, 0, 0, w, h, 0};
    if (mode == 0) Place(nb, w, h, img);
    nb.images.push_back(img);
    blocks.push_back(nb);
    used += need;
    return 0;
  }
  MRESULT Ref(intptr_t id, int delta) {
    int ii;
    const int bi = Find(id, &ii);
    if (bi < 0) return DMTM_ERR_TEXTURE;
    MImage &img = blocks[bi].images[ii];
    if (delta < 0 && img.refs <= 0) return MERR_BAD_STATE;
    img.refs += delta;
    return 0;
  }
  MRESULT Unload(intptr_t id) {
    const int bi = Find(id, nullptr);
    if (bi < 0) return DMTM_ERR_TEXTURE;
    // One referenced image protects the whole block, and the call still counts as a success;
    // without a reference, the other images of the block go too.
    if (Referenced(blocks[bi])) return 0;
    used -= Size(blocks[bi]);
    blocks.erase(blocks.begin() + bi);
    return 0;
  }
  void Clear() {
    blocks.clear();
    used = 0;
  }
};

std::string Describe(const Model &m) {
  std::string s;
  for (const MBlock &b : m.blocks) {
    s +=
        std::to_string(b.w) + "x" + std::to_string(b.h) + "/" + std::to_string(Bpp(b.format)) + "[";
    for (const MImage &i : b.images) s += std::to_string(i.id) + ":" + std::to_string(i.refs) + " ";
    s += "] ";
  }
  return s;
}

std::string Describe(const DMTextureMgr *tm) {
  std::string s;
  for (DMLINode *n = DMLI_Begin(tm->blocks); n; n = DMLI_Next(tm->blocks, n)) {
    const DMTextureBlock *b = (const DMTextureBlock *)n->value;
    s += std::to_string(b->width) + "x" + std::to_string(b->height) + "/" +
         std::to_string(Bpp(b->colorId)) + "[";
    for (DMLINode *i = DMLI_Begin(b->images); i; i = DMLI_Next(b->images, i)) {
      const DMTB_ImgInfo *r = (const DMTB_ImgInfo *)i->value;
      s += std::to_string(r->label.lUserID) + ":" + std::to_string(r->lRefCount) + " ";
    }
    s += "] ";
  }
  return s;
}

// The pointer leads into a static ring of eight labels, so the eighth call after this one
// overwrites it.
const DMTB_ImgLabel *Label(intptr_t id, bool refresh) {
  static DMTB_ImgLabel ring[8];
  static int next = 0;
  DMTB_ImgLabel &l = ring[next++ % 8];
  memset(&l, 0, sizeof(l));
  l.lKind = DMTB_KIND_GENERATED;
  l.lUserID = id;
  l.lRefresh = refresh;
  return &l;
}

TEST(TextureManagerModel, RandomOperationsAgree) {
  const MUInt32 formats[] = {QVCOLOR_ARGB8888, QVCOLOR_RGB888, QVCOLOR_GRAY8};
  for (int mode : {0, 2}) {
    for (unsigned seed = 1; seed <= 12; seed++) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " seed " << seed);
      uiapptest::Instance in;
      UIAPP_TestDisplay d = {};
      d.displayType = 2;
      qvtest::RecordingEngine *eng = in.WithEngine(d);
      const int limit = 20000;
      DMTextureMgr *tm = nullptr;
      const DMTM_CreateParam p = {in.app, mode, limit};
      ASSERT_EQ(DMTM_Create(&p, &tm), 0u);
      in.A()->textureMgr = tm;
      Model model(mode, limit);
      std::mt19937 rng(seed);
      // Takes the remainder of the raw generator output, so a seed gives the same sequence with
      // every standard library.
      auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
      for (int step = 0; step < 400; step++) {
        const intptr_t id = 1 + pick(14);
        const int op = pick(100);
        MRESULT got = 0, want = 0;
        std::string what;
        if (op < 50) {
          const MUInt32 f = formats[pick(3)];
          const int w = 1 + pick(40), h = 1 + pick(40);
          const bool refresh = pick(4) == 0;
          qvtest::TestBitmap bmp(f, w, h, 0, (uint32_t)step);
          const size_t calls = eng->textureCalls.size();
          DMTB_ImgInfo info;
          got = DMTM_LoadTexture(tm, Label(id, refresh), bmp.bm(), &info);
          bool hit;
          want = model.Load(id, f, w, h, refresh, &hit);
          what = "load " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h);
          if (hit) {
            EXPECT_EQ(eng->textureCalls.size(), calls) << what;
          }
          if (got == 0) {
            EXPECT_EQ(info.label.lUserID, id);
          }
        } else if (op < 65) {
          got = DMTM_RefTexture(tm, Label(id, false));
          want = model.Ref(id, 1);
          what = "ref";
        } else if (op < 80) {
          got = DMTM_UnRefTexture(tm, Label(id, false));
          want = model.Ref(id, -1);
          what = "unref";
        } else if (op < 90) {
          got = DMTM_UnloadTexture(tm, Label(id, false));
          want = model.Unload(id);
          what = "unload";
        } else if (op < 95) {
          const int l = 2000 + pick(30000);
          DMTM_SetCacheLimit(tm, l);
          model.limit = l;
          what = "limit";
        } else if (op < 99) {
          const int bytes = pick(3) == 0 ? 0 : pick(8000);
          got = DMTM_ClearUnRefCache(tm, bytes);
          want = model.Evict(bytes);
          what = "evict";
        } else {
          got = DMTM_ClearCache(tm);
          model.Clear();
          what = "clear";
        }
        // Stops at the first difference, because the two states have parted and later mismatches
        // would only be consequences of it.
        ASSERT_EQ(got, want) << "step " << step << " " << what;
        ASSERT_EQ(DMTM_GetCurrentCacheSize(tm), model.used) << "step " << step << " " << what;
        ASSERT_EQ(Describe(tm), Describe(model)) << "step " << step << " " << what;
      }
      // One engine texture per block: a surplus would be a texture that was dropped from the list
      // but not deleted.
      EXPECT_EQ(eng->textures.size(), DMLI_Size(tm->blocks));
    }
  }
}

}  // namespace
