// The texture manager on Mesa with the real engine: packed images drawn through their
// sub-rectangles (24-bit images swapped, grey masks inverted), an exact image, a padded user
// texture and a render of two objects into a user texture read back exactly.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qvui/qvcolor.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/gl/uigl_testutil.h"

using namespace uigltest;

namespace {

class TexturesOnMesa : public UIOnMesa {
 protected:
  DMTextureMgr *Manager(MInt32 mode) {
    DMTextureMgr *tm = nullptr;
    const DMTM_CreateParam p = {app_, mode, DMTM_DEFAULT_CACHE_LIMIT};
    EXPECT_EQ(DMTM_Create(&p, &tm), 0u);
    ((UIAPP_Context *)app_)->textureMgr = tm;  // destroyed with the instance
    return tm;
  }
  MRESULT BindRect(QVAE_Object o, QVAE_TextureKey key, const MRECT &r, MInt32 slot = 0) {
    const MFloat rect[4] = {(MFloat)r.left, (MFloat)r.top, (MFloat)r.right, (MFloat)r.bottom};
    return vt_->ObjectBindTexture(engine_, o, key, rect, slot);
  }
  // The quarters of the quad: bottom left, bottom right, top left, top right.
  void ExpectQuarters(Rgba bl, Rgba br, Rgba tl, Rgba tr) {
    EXPECT_TRUE(qvgltest::Near(At(kL, kB), bl));
    EXPECT_TRUE(qvgltest::Near(At(kR, kB), br));
    EXPECT_TRUE(qvgltest::Near(At(kL, kT), tl));
    EXPECT_TRUE(qvgltest::Near(At(kR, kT), tr));
  }
  // A bitmap over bytes the test keeps.
  MBITMAP Bitmap(MUInt32 format, MInt32 w, MInt32 h, std::vector<MByte> bytes) {
    keep_.push_back(std::move(bytes));
    MBITMAP b = {};
    b.colorId = format;
    b.width = w;
    b.height = h;
    b.pitch[0] = (MInt32)keep_.back().size() / h;
    b.plane[0] = keep_.back().data();
    return b;
  }
  const DMTB_ImgLabel *Label(intptr_t id) {
    static DMTB_ImgLabel ring[8];
    static int next = 0;
    DMTB_ImgLabel &l = ring[next++ % 8];
    memset(&l, 0, sizeof(l));
    l.lKind = DMTB_KIND_GENERATED;
    l.lUserID = id;
    return &l;
  }
  std::deque<std::vector<MByte>> keep_;
};

// 24-bit pixels as a caller holds them in QVCOLOR_RGB888: bytes B, G, R.
std::vector<MByte> Bgr(std::initializer_list<Rgba> px) {
  std::vector<MByte> out;
  for (const Rgba &p : px) out.insert(out.end(), {(MByte)p.b, (MByte)p.g, (MByte)p.r});
  return out;
}

TEST_F(TexturesOnMesa, PackedImagesDrawThroughTheirSubRectangles) {
#if !defined(__arm__)
  Start({{-200, -200, 200, 200}, {-200, -200, 200, 200}});
  DMTextureMgr *tm = Manager(DMTM_MODE_SHARED);
  QVAE_Object quad = Make(10);
  // Two 24-bit images in one block; the rows of a bitmap run top down, the quad's texture
  // coordinates bottom up.
  MBITMAP a = Bitmap(QVCOLOR_RGB888, 2, 2, Bgr({kRed, kGreen, kBlue, kWhite}));
  MBITMAP b = Bitmap(QVCOLOR_RGB888, 2, 2, Bgr({kGreen, kGreen, kRed, kBlue}));
  // A 33 x 20 image opens a 64 x 32 block and leaves its last column of cells free.
  MBITMAP opener = Bitmap(QVCOLOR_RGB888, 33, 20, std::vector<MByte>(33 * 3 * 20, 0x80));
  DMTB_ImgInfo io, ia, ib;
  ASSERT_EQ(DMTM_LoadTexture(tm, Label(9), &opener, &io), 0u);
  ASSERT_EQ(DMTM_LoadTexture(tm, Label(1), &a, &ia), 0u);
  ASSERT_EQ(DMTM_LoadTexture(tm, Label(2), &b, &ib), 0u);
  ASSERT_EQ(ia.key, io.key);
  ASSERT_EQ(ib.key, io.key);
  EXPECT_EQ(ia.rect.left, 48);
  EXPECT_EQ(ib.rect.top, 16);
  ASSERT_EQ(BindRect(quad, ia.key, ia.rect), 0u);
  Draw();
  ExpectQuarters(kRed, kGreen, kBlue, kWhite);
  ASSERT_EQ(vt_->ObjectUnbindTexture(engine_, quad, 0), 0u);
  ASSERT_EQ(BindRect(quad, ib.key, ib.rect), 0u);
  Draw();
  ExpectQuarters(kGreen, kGreen, kRed, kBlue);
  // A 32-bit image of its own block, and the caller's bitmaps kept their bytes.
  MBITMAP c = Bitmap(QVCOLOR_ARGB8888, 2, 2, Rgba8({kBlue, kRed, kWhite, kGreen}));
  DMTB_ImgInfo ic;
  ASSERT_EQ(DMTM_LoadTexture(tm, Label(3), &c, &ic), 0u);
  ASSERT_EQ(vt_->ObjectUnbindTexture(engine_, quad, 0), 0u);
  ASSERT_EQ(BindRect(quad, ic.key, ic.rect), 0u);
  Draw();
  ExpectQuarters(kBlue, kRed, kWhite, kGreen);
  EXPECT_EQ(keep_[0], Bgr({kRed, kGreen, kBlue, kWhite}));

  // A grey mask, inverted on its way: the caller's 0 shows, 255 hides.
  QVAE_Object green = Make(11);
  ASSERT_EQ(Show(quad, 0), 0u);
  MBITMAP m = Bitmap(QVCOLOR_GRAY8, 2, 1, {0, 255});
  DMTB_ImgInfo im;
  ASSERT_EQ(DMTM_LoadTexture(tm, Label(4), &m, &im), 0u);
  MBITMAP pic = Bitmap(QVCOLOR_ARGB8888, 1, 1, Rgba8({kGreen}));
  DMTB_ImgInfo ip;
  ASSERT_EQ(DMTM_LoadTexture(tm, Label(5), &pic, &ip), 0u);
  ASSERT_EQ(BindRect(green, ip.key, ip.rect, 0), 0u);
  ASSERT_EQ(BindRect(green, im.key, im.rect, 1), 0u);
  Draw();
  EXPECT_TRUE(qvgltest::Near(At(kL, kH / 2), kGreen));
  EXPECT_TRUE(qvgltest::Near(At(kR, kH / 2), kBlack));
  EXPECT_EQ(keep_.back()[0], kGreen.r);
#endif
}

TEST_F(TexturesOnMesa, ExactImagesAndPaddedUserTexturesDrawWhole) {
#if !defined(__arm__)
  Start({{-200, -200, 200, 200}});
  QVAE_Object quad = Make(10);
  {
    DMTextureMgr *tm = Manager(DMTM_MODE_EXACT);
    MBITMAP a = Bitmap(QVCOLOR_ARGB8888, 2, 2, Rgba8({kRed, kGreen, kBlue, kWhite}));
    DMTB_ImgInfo ia;
    ASSERT_EQ(DMTM_LoadTexture(tm, Label(1), &a, &ia), 0u);
    EXPECT_EQ(ia.lTexWidth, 2);
    ASSERT_EQ(vt_->ObjectBindTexture(engine_, quad, ia.key, nullptr, 0), 0u);
    Draw();
    ExpectQuarters(kRed, kGreen, kBlue, kWhite);
    ASSERT_EQ(vt_->ObjectUnbindTexture(engine_, quad, 0), 0u);
    DMTM_Destroy(tm);
  }
  DMTextureMgr *tm = Manager(DMTM_MODE_SHARED);
  MBITMAP u = Bitmap(QVCOLOR_ARGB8888, 2, 2, Rgba8({kWhite, kBlue, kGreen, kRed}));
  QVAE_TextureKey key = 0;
  ASSERT_EQ(DMTM_LoadOutTexture(tm, &u, 0, &key), 0u);
  DMTB_ImgInfo info = {};
  ASSERT_EQ(DMTM_GetOutTextureInfo(tm, key, &info), 0u);
  EXPECT_EQ(info.lTexWidth, 16);
  ASSERT_EQ(BindRect(quad, key, info.rect), 0u);
  Draw();
  ExpectQuarters(kWhite, kBlue, kGreen, kRed);
  // The padding is white.
  ASSERT_EQ(vt_->ObjectUnbindTexture(engine_, quad, 0), 0u);
  ASSERT_EQ(BindRect(quad, key, MRECT{8, 8, 16, 16}), 0u);
  Draw();
  ExpectQuarters(kWhite, kWhite, kWhite, kWhite);
#endif
}

TEST_F(TexturesOnMesa, TwoObjectsRenderIntoAUserTexture) {
#if !defined(__arm__)
  // A red quad on the left half and a green one on the right; a third quad shows the render.
  Start({{-400, -300, 0, 300}, {0, -300, 400, 300}, {-200, -200, 200, 200}});
  DMTextureMgr *tm = Manager(DMTM_MODE_SHARED);
  QVAE_Object left = Make(10), right = Make(11), screen = Make(12);
  MBITMAP r = Bitmap(QVCOLOR_ARGB8888, 1, 1, Rgba8({kRed}));
  MBITMAP g = Bitmap(QVCOLOR_ARGB8888, 1, 1, Rgba8({kGreen}));
  QVAE_TextureKey kr = 0, kg = 0;
  ASSERT_EQ(DMTM_LoadOutTexture(tm, &r, 0, &kr), 0u);
  ASSERT_EQ(DMTM_LoadOutTexture(tm, &g, 0, &kg), 0u);
  ASSERT_EQ(BindRect(left, kr, MRECT{0, 0, 1, 1}), 0u);
  ASSERT_EQ(BindRect(right, kg, MRECT{0, 0, 1, 1}), 0u);
  ASSERT_EQ(Show(screen, 0), 0u);
  Draw();
  ASSERT_TRUE(qvgltest::Near(At(kL, kH / 2), kRed));
  ASSERT_TRUE(qvgltest::Near(At(kR, kH / 2), kGreen));
  const QVAE_Object objects[2] = {left, right};
  const MRECT all = {0, 0, kW, kH};
  const MByte clear[4] = {0, 0, 255, 255};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(DMTM_RenderToTexture(tm, objects, 2, &all, 0, 0, clear, &key), 0u);
  DMTB_ImgInfo info = {};
  ASSERT_EQ(DMTM_GetOutTextureInfo(tm, key, &info), 0u);
  EXPECT_EQ(info.lTexWidth, kW);
  EXPECT_EQ(info.lTexHeight, kH);
  EXPECT_EQ(DMTM_GetOutTextureCount(tm), 3);
  // The quad shows the whole render: left red, right green, and the clear colour at the edges.
  ASSERT_EQ(Show(left, 0), 0u);
  ASSERT_EQ(Show(right, 0), 0u);
  ASSERT_EQ(Show(screen, 1), 0u);
  ASSERT_EQ(vt_->ObjectBindTexture(engine_, screen, key, nullptr, 0), 0u);
  Draw();
  EXPECT_TRUE(qvgltest::Near(At(kW / 2 - 2, kH / 2), kRed));
  EXPECT_TRUE(qvgltest::Near(At(kW / 2 + 2, kH / 2), kGreen));
#endif
}

}  // namespace
