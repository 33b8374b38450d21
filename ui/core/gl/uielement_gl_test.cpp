// Elements on Mesa: the texture an element draws reaches the real engine through the texture
// manager and is read back: a colour as exact red, an image at its own size and zoomed, text ink
// in the font colour placed by the alignment bits, the enabled, disabled and focused looks, a
// hidden element, a host bitmap blended over another through its mask, and a host out-texture on
// slot 0.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "qvui/qvcolor.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/gl/uigl_testutil.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_testutil.h"

using namespace uigltest;
using namespace uieltest;

namespace {

class ElementsOnMesa : public UIOnMesa {
 protected:
  void SetUp() override {
    drawText_ = BlockText;
    UIOnMesa::SetUp();
  }
  void TearDown() override {
    for (MHandle el : elements_) (*(const UIViewObjInterface **)el)->Destroy(el);
    elements_.clear();
    if (tm_) {
      EXPECT_EQ(DMLI_Size(tm_->blocks), 0u);
      EXPECT_EQ(DMTM_GetOutTextureCount(tm_), 0);
    }
    RemoveFakeWidget();
    if (app_) UIAPP_TestSetImageSource(app_, nullptr);
    UIOnMesa::TearDown();
  }
  // The engine on a quad of 1200 x 900 units (57 x 43 pixels), and a texture manager.
  void StartElements(MInt32 mode = DMTM_MODE_SHARED) {
    Start({{-600, -450, 600, 450}});
    const DMTM_CreateParam p = {app_, mode, DMTM_DEFAULT_CACHE_LIMIT};
    ASSERT_EQ(DMTM_Create(&p, &tm_), 0u);
    ((UIAPP_Context *)app_)->textureMgr = tm_;
    InstallFakeWidget();
    w_.engine = engine_;
    images_.Install(app_);
  }
  MHandle Element(const std::vector<UIElementTexture> &textures) {
    UIElementInitParam p = Description(app_, &w_, 1, textures);
    MHandle el = nullptr;
    EXPECT_EQ(UIET_Create(cm_, &p, &el), 0u);
    QVAE_Object obj = Make(10);
    w_.objects[1] = obj;
    UIET_SetQVAEObject(el, obj);
    elements_.push_back(el);
    return el;
  }
  Rgba Centre() { return At(kW / 2, kH / 2); }
  // Columns of the middle rows whose pixel is the colour.
  std::vector<int> Columns(Rgba colour, MInt32 y0, MInt32 y1) {
    std::vector<int> xs;
    for (MInt32 x = 0; x < kW; x++)
      for (MInt32 y = y0; y < y1; y++)
        if (qvgltest::Near(At(x, y), colour, 2)) {
          xs.push_back(x);
          break;
        }
    return xs;
  }
  DMTextureMgr *tm_ = nullptr;
  Widget w_;
  Images images_;
  std::vector<MHandle> elements_;
};

TEST_F(ElementsOnMesa, AColourIsExactRed) {
#if !defined(__arm__)
  StartElements();
  MHandle el = Element({Texture(1, 0x00FF0000, 16, 16)});
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  Draw();
  EXPECT_TRUE(qvgltest::Near(Centre(), kRed));
  EXPECT_TRUE(qvgltest::Near(At(1, 1), kBlack));  // outside: the clear colour
#endif
}

TEST_F(ElementsOnMesa, TheEnabledDisabledAndFocusedLooksAndAHiddenElement) {
#if !defined(__arm__)
  StartElements();
  MHandle el = Element(
      {Texture(1, 0xFF0000, 16, 16), Texture(3, 0x00FF00, 16, 16), Texture(7, 0x0000FF, 16, 16)});
  const struct {
    MDWord id;
    Rgba want;
  } looks[] = {{1, kRed}, {3, kGreen}, {7, kBlue}, {1, kRed}, {0, kBlack}, {9, kBlack}};
  for (const auto &l : looks) {
    SCOPED_TRACE(l.id);
    ASSERT_EQ(UIET_SetTexture(el, l.id), 0u);
    Draw();
    EXPECT_TRUE(qvgltest::Near(Centre(), l.want));
  }
#endif
}

TEST_F(ElementsOnMesa, AnImageAtItsOwnSizeAndZoomed) {
#if !defined(__arm__)
  StartElements(DMTM_MODE_EXACT);
  // 2 x 2 texels: red, green in row 0; blue, white in row 1. Row 0 lies at the quad's bottom.
  MBITMAP *img = UTIL_MBitmapCreate(2, 2, QVCOLOR_ARGB8888);
  const MByte px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  for (int y = 0; y < 2; y++) memcpy(img->plane[0] + y * img->pitch[0], px + y * 8, 8);
  images_.Add(5, img);
  const std::vector<UIEA_TextureItem> own = {ImageItem(5)};
  const std::vector<UIEA_TextureItem> zoomed = {ImageItem(5, 0, 1)};
  MHandle el = Element({Texture(1, 0, 4, 4, &own), Texture(3, 0, 4, 4, &zoomed)});
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  Draw();
  // Own size: the image fills the texture's first two rows and columns; the rest is white.
  const MInt32 qx = kW / 2 - 21, qy = kH / 2 - 16;  // inside the quad's first texel
  EXPECT_TRUE(qvgltest::Near(At(qx, qy), kRed));
  EXPECT_TRUE(qvgltest::Near(At(kW - 1 - qx, kH - 1 - qy), kWhite));
  EXPECT_TRUE(qvgltest::Near(At(kW - 1 - qx, qy), kWhite));
  ASSERT_EQ(UIET_SetTexture(el, 3), 0u);
  Draw();
  // Zoomed to the texture: the quarters.
  EXPECT_TRUE(qvgltest::Near(At(qx, qy), kRed, 2));
  EXPECT_TRUE(qvgltest::Near(At(kW - 1 - qx, qy), kGreen, 2));
  EXPECT_TRUE(qvgltest::Near(At(qx, kH - 1 - qy), kBlue, 2));
  EXPECT_TRUE(qvgltest::Near(At(kW - 1 - qx, kH - 1 - qy), kWhite, 2));
#endif
}

TEST_F(ElementsOnMesa, TextInkInTheFontColourMovesWithTheAlignment) {
#if !defined(__arm__)
  StartElements(DMTM_MODE_EXACT);
  // A texture of the quad's size in pixels, so that each texel is one pixel.
  const std::vector<UIEA_TextureItem> left = {TextItem("ab", 0x00FF00, QVUI_ALIGN_LEFT, 8)};
  const std::vector<UIEA_TextureItem> right = {TextItem("ab", 0x00FF00, QVUI_ALIGN_RIGHT, 8)};
  MHandle el = Element({Texture(1, 0, 57, 43, &left), Texture(3, 0, 57, 43, &right)});
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  Draw();
  const std::vector<int> l = Columns(kGreen, kH / 2 - 2, kH / 2 + 2);
  ASSERT_FALSE(l.empty());
  EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), kBlack));  // no ink: the clear colour
  ASSERT_EQ(UIET_SetTexture(el, 3), 0u);
  Draw();
  const std::vector<int> r = Columns(kGreen, kH / 2 - 2, kH / 2 + 2);
  ASSERT_FALSE(r.empty());
  // Two blocks of 4 with a gap of 2: 10 columns at the quad's left edge, then at its right.
  EXPECT_EQ(l.size(), 8u);
  EXPECT_EQ(r.size(), 8u);
  EXPECT_LT(l.front(), kW / 2 - 20);
  EXPECT_GT(r.back(), kW / 2 + 20);
  EXPECT_EQ(l.back() - l.front(), 9);
  EXPECT_EQ(r.back() - r.front(), 9);
#endif
}

TEST_F(ElementsOnMesa, AHostBitmapBlendsOverAnotherThroughItsMask) {
#if !defined(__arm__)
  StartElements(DMTM_MODE_EXACT);
  // A texel per pixel: red under blue, whose mask shows it (0) in the left 28 columns and keeps
  // the red (255) in the others.
  const std::vector<UIEA_TextureItem> items = {ColourItem(), ColourItem()};
  MHandle el = Element({Texture(1, 0, 57, 43, &items)});
  MBITMAP *red = Solid(57, 43, 255, 0, 0), *blue = Solid(57, 43, 0, 0, 255);
  MBITMAP *mask = UTIL_MBitmapCreate(57, 43, QVCOLOR_GRAY8);
  for (MInt32 y = 0; y < 43; y++) memset(mask->plane[0] + y * mask->pitch[0], 0, 28);
  UIEA_TextureUpdate u0 = HostBitmapUpdate(0, red), u1 = HostBitmapUpdate(1, blue, mask);
  // Each update redraws the texture shown.
  const MRESULT set = UIET_SetTexture(el, 1);
  const MRESULT r0 = UIET_UpdateTexture(el, 0, &u0), r1 = UIET_UpdateTexture(el, 0, &u1);
  UTIL_MBitmapFree(red);
  UTIL_MBitmapFree(blue);
  UTIL_MBitmapFree(mask);
  ASSERT_EQ(set, 0u);
  ASSERT_EQ(r0, 0u);
  ASSERT_EQ(r1, 0u);
  Draw();
  // A full-weight merge moves 64800/65536 of the way: red 255 becomes 2, blue 0 becomes 252.
  const Rgba mostlyBlue = {2, 0, 252, 255};
  const MInt32 left = kW / 2 - 28, y = kH / 2;
  for (MInt32 x = left + 1; x < left + 27; x++)
    EXPECT_TRUE(qvgltest::Near(At(x, y), mostlyBlue, 1)) << x;
  for (MInt32 x = left + 29; x < left + 56; x++) EXPECT_TRUE(qvgltest::Near(At(x, y), kRed)) << x;
#endif
}

TEST_F(ElementsOnMesa, AHostOutTextureShowsOnSlotZero) {
#if !defined(__arm__)
  StartElements(DMTM_MODE_EXACT);
  MHandle el = Element({Texture(1, 0xFF0000, 16, 16)});
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  MBITMAP *blue = Solid(2, 2, 0, 0, 255);
  QVAE_TextureKey key = 0;
  ASSERT_EQ(DMTM_LoadOutTexture(tm_, blue, 0, &key), 0u);
  UTIL_MBitmapFree(blue);
  ASSERT_EQ(UIET_BindTexture(el, 0, key), 0u);
  Draw();
  EXPECT_TRUE(qvgltest::Near(Centre(), kBlue));
  ASSERT_EQ(UIET_UnbindTexture(el, 0), 0u);
  EXPECT_EQ(DMTM_UnloadOutTexture(tm_, key), 0u);
#endif
}

}  // namespace
