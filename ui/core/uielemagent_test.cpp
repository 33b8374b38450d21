// The element agent: drawing of each item kind, the borrow of resource bitmaps and its lock,
// masks merged through themselves and host bitmaps blended through their masks (against a blend
// model), the texture look-ups and their fallbacks, updates, fonts, and creation that leaves
// nothing behind when memory runs out.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdutils.h"
#include "test_bitmap.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uielemagent.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_testutil.h"

using namespace uieltest;

namespace {

// The text function is BlockText, which a test can also call itself to get the coverage the agent
// should have drawn. Tests destroy their elements before the fixture leaves scope, because its
// destructor takes the widget and the image source away.
struct Fixture {
  uiapptest::Instance in;
  qvtest::RecordingEngine *eng = nullptr;
  DMTextureMgr *tm = nullptr;
  Widget w;
  Images images;
  Fixture() {
    UIAPP_TestDisplay d = {};
    d.displayType = 2;
    eng = in.WithEngine(d);
    const DMTM_CreateParam p = {in.app, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
    EXPECT_EQ(DMTM_Create(&p, &tm), 0u);
    // The manager is created from the application handle, so it can be put into the application
    // only after both exist.
    in.A()->textureMgr = tm;
    UIAPP_SetFnDrawTextToBuf(in.app, BlockText);
    InstallFakeWidget();
    w.engine = eng;
    images.Install(in.app);
  }
  // The body runs before the members are destroyed, and images, declared last, goes before the
  // application instance in. The application therefore has to drop its image source here, while
  // both still exist.
  ~Fixture() {
    RemoveFakeWidget();
    UIAPP_TestSetImageSource(in.app, nullptr);
  }
  // Builds an element from the texture descriptions and gives it an engine object. The same object
  // goes into slot 1 of the widget and into the element; a second call replaces the slot's object.
  // The caller destroys the element.
  MHandle Make(const std::vector<UIElementTexture> &textures) {
    UIElementInitParam p = Description(in.app, &w, 1, textures);
    MHandle el = nullptr;
    EXPECT_EQ(UIET_Create(in.cm, &p, &el), 0u);
    QVAE_Object obj = nullptr;
    eng->vt.CreateObject(eng, 0, 1, 1, &obj);
    w.objects[1] = obj;
    UIET_SetQVAEObject(el, obj);
    return el;
  }
  // The first word of an element is a pointer to its interface table, so the handle is read as a
  // pointer to that pointer and the call goes through the table.
  static MVoid Destroy(MHandle el) { (*(const UIViewObjInterface **)el)->Destroy(el); }
};

// Returns the four bytes in memory order, which is red, green, blue, alpha for the agent's
// bitmaps. The bitmap must be 32-bit and the position inside it; rows are found by the pitch,
// which may exceed width * 4.
std::vector<MByte> Pixel(const MBITMAP *b, int x, int y) {
  const MByte *p = b->plane[0] + (size_t)y * b->pitch[0] + (size_t)x * 4;
  return std::vector<MByte>(p, p + 4);
}

// The colour 0x00FF0000 is red, so the bytes are FF 00 00 with alpha FF. Checking (0, 0) and (3,
// 2), the first and last pixel of 4 x 3, shows that the fill reaches both ends. Without items the
// bitmap still counts as something to show, and the mask stays at 255.
TEST(ElementAgent, ABackgroundOnlyTextureIsItsColour) {
  Fixture f;
  MHandle el = f.Make({Texture(1, 0x00FF0000, 4, 3)});
  MBITMAP *bmp = nullptr, *mask = nullptr;
  ASSERT_EQ(UIEA_GenerateTextureByFlag(UIET_GetAgent(el), 1, &bmp, &mask), 0u);
  EXPECT_EQ(bmp->colorId, (MUInt32)QVCOLOR_ARGB8888);
  EXPECT_EQ(Pixel(bmp, 0, 0), (std::vector<MByte>{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(Pixel(bmp, 3, 2), (std::vector<MByte>{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(mask->colorId, (MUInt32)QVCOLOR_GRAY8);
  EXPECT_EQ(mask->plane[0][0], 255);
  EXPECT_EQ(UIEA_GetUseSrcAttr(UIET_GetAgent(el)), 1);
  Fixture::Destroy(el);
}

// Two separate fallbacks are covered: drawing texture 1 takes the first texture when the ID is
// missing, while the look-up by ID turns a missing ID into 6. A plain index or size query has
// neither and reports the miss.
TEST(ElementAgent, TextureLookUpsAndFallbacks) {
  Fixture f;
  MHandle el = f.Make({Texture(5, 0, 2, 2)});
  UIElemAgent *a = UIET_GetAgent(el);
  MBITMAP *bmp, *mask;
  EXPECT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask),
            0u);  // texture 1 falls back to the first
  EXPECT_EQ(UIEA_GenerateTextureByFlag(a, 2, &bmp, &mask), 2u);
  // The ID is passed in and out. Here the agent has neither 3 nor the fallback 6, so the look-up
  // fails.
  MDWord id = 3;
  EXPECT_FALSE(UIEA_FindTextureByID(a, &id));
  Fixture::Destroy(el);
  el = f.Make({Texture(1, 0, 2, 2), Texture(6, 0, 2, 2)});
  a = UIET_GetAgent(el);
  id = 3;
  EXPECT_TRUE(UIEA_FindTextureByID(a, &id));
  EXPECT_EQ(id, 6u);
  id = 1;
  EXPECT_TRUE(UIEA_FindTextureByID(a, &id));
  EXPECT_EQ(id, 1u);
  // The index is the position in the texture list and not the ID: texture 6 was described second,
  // so its index is 1.
  EXPECT_EQ(UIEA_GetTextureIndexByID(a, 6), 1);
  EXPECT_EQ(UIEA_GetTextureIndexByID(a, 9), -1);
  MInt32 w = 0, h = 0;
  EXPECT_EQ(UIEA_SetTextureSize(a, 6, 9, 7), 0u);
  EXPECT_EQ(UIEA_GetTextureSize(a, 6, &w, &h), 0u);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(UIEA_GetTextureSize(a, 9, &w, &h), 2u);
  EXPECT_EQ(UIEA_RemoveTexture(a, 6), 0u);
  EXPECT_EQ(UIEA_RemoveTexture(a, 6), 2u);
  // A size of 0 is accepted when it is set and refused when the texture is drawn, so the error
  // shows up in the later call.
  EXPECT_EQ(UIEA_SetTextureSize(a, 1, 0, 2), 0u);
  EXPECT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask), 2u);  // a size of 0
  Fixture::Destroy(el);
}

// The image is 8 x 8 like the texture, and that equality is what makes the agent borrow it. The
// mask ID 0x40000001 is just above the threshold, so the mask is asked for and locked as well.
TEST(ElementAgent, BorrowedResourceBitmapsStayLockedWhileHeld) {
  Fixture f;
  f.images.Add(7, Solid(8, 8, 0, 0, 255), UTIL_MBitmapCreate(8, 8, QVCOLOR_GRAY8));
  const std::vector<UIEA_TextureItem> items = {ImageItem(7, 0x40000001)};
  MHandle el = f.Make({Texture(1, 0, 8, 8, &items)});
  UIElemAgent *a = UIET_GetAgent(el);
  // The texture is set through the element instead of being drawn by the agent directly, because
  // the element's texture label is checked further down.
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  EXPECT_EQ(UIEA_FromRes(a), 1);
  // For borrowed bitmaps the texture manager's keys are the resource IDs, so 7 and 0x40000001 and
  // not addresses.
  EXPECT_EQ(UIEA_GetUserID(a), 7);
  EXPECT_EQ(UIEA_GetMaskID(a), 0x40000001);
  EXPECT_EQ(a->bitmap, f.images.entries[7].bitmap);
  // Locked while the agent holds them, even when the cache lets go of the image.
  EXPECT_EQ(f.images.Locks(), 2);
  f.images.Drop(7);
  f.images.Drop(7 | 0x80000000u);
  EXPECT_EQ(((UIElement *)el)->textures[0].label.lKind, DMTB_KIND_RESOURCE);
  // A second drawing gives the borrowed bitmaps back before it locks again.
  ASSERT_EQ(UIET_RefreshTexture(el), 0u);
  EXPECT_EQ(f.images.Locks(), 0);  // the dropped image is gone: nothing to lock now
  Fixture::Destroy(el);
  // The count must still be 0: destroying the element may not unlock a second time what the
  // refresh already gave back.
  EXPECT_EQ(f.images.Locks(), 0);
}

// The first item fits the texture and is borrowed; the text item then draws over it and forces the
// private copy. The text is aligned to the top left, the corner whose pixel is checked in the
// cached image.
TEST(ElementAgent, AnItemOverABorrowedBitmapDrawsOnACopy) {
  Fixture f;
  f.images.Add(7, Solid(8, 8, 0, 0, 255));
  const std::vector<UIEA_TextureItem> items = {
      ImageItem(7), TextItem("a", 0xFF0000, QVUI_ALIGN_LEFT | QVUI_ALIGN_TOP, 8)};
  MHandle el = f.Make({Texture(1, 0, 8, 8, &items)});
  UIElemAgent *a = UIET_GetAgent(el);
  MBITMAP *bmp, *mask;
  ASSERT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask), 0u);
  // The cached image is unchanged, the agent's bitmap is its own and named by the element.
  EXPECT_EQ(Pixel(f.images.entries[7].bitmap, 0, 0), (std::vector<MByte>{0, 0, 255, 255}));
  EXPECT_NE(bmp, f.images.entries[7].bitmap);
  // Taking the copy ends the borrow: the lock is gone while the element still lives, and the key
  // changes from the resource ID to the element's handle.
  EXPECT_EQ(UIEA_FromRes(a), 0);
  EXPECT_EQ(UIEA_GetUserID(a), (intptr_t)el);
  EXPECT_EQ(f.images.Locks(), 0);
  Fixture::Destroy(el);
}

// A 2 x 2 image in a 4 x 4 texture cannot be borrowed, so it is drawn into the agent's own bitmap
// and its lock lasts only for the drawing. Pixel (1, 1) is the last one the image covers.
TEST(ElementAgent, ImagesOfAnotherSizeAreDrawnAndMasksAskedAboveTheThreshold) {
  Fixture f;
  f.images.Add(3, Solid(2, 2, 0, 255, 0));
  const std::vector<UIEA_TextureItem> items = {ImageItem(3, 0x40000000)};
  MHandle el = f.Make({Texture(1, 0x0000FF, 4, 4, &items)});
  UIElemAgent *a = UIET_GetAgent(el);
  MBITMAP *bmp, *mask;
  ASSERT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask), 0u);
  EXPECT_EQ(UIEA_FromRes(a), 0);
  EXPECT_EQ(Pixel(bmp, 1, 1), (std::vector<MByte>{0, 255, 0, 255}));  // at its own size
  EXPECT_EQ(f.images.Locks(), 0);                                     // unlocked at once
  ASSERT_EQ(f.images.keys.size(), 1u);
  EXPECT_EQ(f.images.keys[0].dwImageID, 3u);
  EXPECT_EQ(f.images.keys[0].dwColorID, (MUInt32)QVCOLOR_BGR888);  // the display's colour space
  // The threshold is exclusive: 0x40000000 asks for no mask (the lock got a null mask pointer).
  Fixture::Destroy(el);
}

// The weight of a merge at opacity 100 through a mask byte.
int64_t MaskWeight(MByte m) {
  // The sense is inverted: a low mask byte gives a high weight. A byte of 0 gives 8100 * 255 =
  // 2065500, 128 gives 8100 * 127 = 1028700, and 255 gives 0, which leaves the target as it was.
  return int64_t(100) * 81 * (255 - m);
}

// The image is 3 x 2 and the texture 5 x 4, so the image is drawn and not borrowed. The mask bytes
// include both ends, 0 and 255, and values between them.
TEST(ElementAgent, AnImageMaskIsMergedIntoTheAgentsMaskThroughItself) {
  Fixture f;
  MBITMAP *mask = UTIL_MBitmapCreate(3, 2, QVCOLOR_GRAY8);
  const MByte m[2][3] = {{0, 40, 128}, {200, 254, 255}};
  // Copied row by row, since the pitch of the mask may be larger than its 3 bytes of width.
  for (int y = 0; y < 2; y++) memcpy(mask->plane[0] + y * mask->pitch[0], m[y], 3);
  f.images.Add(7, Solid(3, 2, 10, 20, 30), mask);
  const std::vector<UIEA_TextureItem> items = {ImageItem(7, 0x40000001)};
  MHandle el = f.Make({Texture(1, 0, 5, 4, &items)});
  UIElemAgent *a = UIET_GetAgent(el);
  MBITMAP *bmp, *out;
  ASSERT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &out), 0u);
  EXPECT_EQ(UIEA_FromRes(a), 0);
  EXPECT_EQ(UIEA_GetUseMaskAttr(a), 1);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) {
      const bool under = x < 3 && y < 2;
      // The agent's mask starts at 255 and moves towards the image's mask by its own weight.
      const MByte want = under ? qvtest::Toward(255, m[y][x], MaskWeight(m[y][x])) : 255;
      EXPECT_EQ(out->plane[0][y * out->pitch[0] + x], want) << x << "," << y;
      // The image's colours arrive unweighted even where its mask is 255; the mask affects the
      // agent's mask alone. Outside the image the pixels are white although the description's
      // background colour is 0.
      EXPECT_EQ(Pixel(bmp, x, y), under ? (std::vector<MByte>{10, 20, 30, 255})
                                        : (std::vector<MByte>{255, 255, 255, 255}));
    }
  EXPECT_EQ(f.images.Locks(), 0);
  Fixture::Destroy(el);
}

// The 6 x 5 bitmap A fills the texture and the 4 x 3 bitmap B lies over its top left corner. Both
// runs differ only in whether A has a mask, which decides what B's mask is merged into.
TEST(ElementAgent, AHostBitmapWithAMaskAfterTheFirstBlendsThroughIt) {
  for (bool firstMasked : {true, false}) {
    SCOPED_TRACE(firstMasked ? "first item with a mask" : "first item without one");
    Fixture f;
    // The items start as colours and become host bitmaps through updates, because a description
    // cannot carry host bitmaps.
    const std::vector<UIEA_TextureItem> items = {ColourItem(), ColourItem()};
    MHandle el = f.Make({Texture(1, 0, 6, 5, &items)});
    UIElemAgent *a = UIET_GetAgent(el);
    qvtest::TestBitmap A(QVCOLOR_ARGB8888, 6, 5, 0, 1), MA(QVCOLOR_GRAY8, 6, 5, 0, 2);
    qvtest::TestBitmap B(QVCOLOR_ARGB8888, 4, 3, 0, 3), MB(QVCOLOR_GRAY8, 4, 3, 0, 4);
    UIEA_TextureUpdate u0 = HostBitmapUpdate(0, A.bm(), firstMasked ? MA.bm() : nullptr);
    UIEA_TextureUpdate u1 = HostBitmapUpdate(1, B.bm(), MB.bm());
    ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u0), 0u);
    ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u1), 0u);
    MBITMAP *bmp, *mask;
    ASSERT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask), 0u);
    // The first item is copied (its mask too, or the mask cleared under it); the second is
    // blended through its mask, every byte alpha included, and so is its mask into the agent's.
    qvtest::Pixels want = A.Copy(), wantMask = MA.Copy();
    if (!firstMasked) std::fill(wantMask.bytes.begin(), wantMask.bytes.end(), 0);
    const qvtest::Pixels b = B.Copy(), mb = MB.Copy();
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 4; x++) {
        // One weight, taken from B's mask, serves the four colour bytes and the mask byte. For
        // example, a mask byte of 255 gives weight 0, so A's pixel and the agent's mask both stay.
        const int64_t w = MaskWeight(*mb.At(x, y));
        for (int k = 0; k < 4; k++)
          want.At(x, y)[k] = qvtest::Toward(want.At(x, y)[k], b.At(x, y)[k], w);
        *wantMask.At(x, y) = qvtest::Toward(*wantMask.At(x, y), *mb.At(x, y), w);
      }
    // The whole texture is compared, so the pixels outside B's 4 x 3 must still be A's.
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 6; x++) {
        ASSERT_EQ(Pixel(bmp, x, y), std::vector<MByte>(want.At(x, y), want.At(x, y) + 4))
            << x << "," << y;
        ASSERT_EQ(mask->plane[0][y * mask->pitch[0] + x], *wantMask.At(x, y)) << x << "," << y;
      }
    UIEA_TextureItem *item = nullptr;
    ASSERT_EQ(UIEA_GetTextureItem(a, 0, 1, &item), 0u);
    // The keys are the addresses of the last item's own copies, not of the host's B and MB.
    EXPECT_EQ(UIEA_GetUserID(a), (intptr_t)item->u.bitmap.pBitmap);
    EXPECT_EQ(UIEA_GetMaskID(a), (intptr_t)item->u.bitmap.pMask);
    Fixture::Destroy(el);
  }
}

// One update record is reused from step to step, so fields set earlier stay in it and the flags
// alone decide which of them count. The item pointer fetched once stays good, as updates change
// the item's record in place.
TEST(ElementAgent, UpdatesChangeItemsAndCopyHostBitmaps) {
  Fixture f;
  const std::vector<UIEA_TextureItem> items = {TextItem("x")};
  MHandle el = f.Make({Texture(1, 0, 4, 4, &items)});
  UIElemAgent *a = UIET_GetAgent(el);
  MBITMAP *host = Solid(4, 4, 9, 8, 7);
  UIEA_TextureUpdate u;
  memset(&u, 0, sizeof(u));
  u.dwFlags = UIEA_UPDATE_IMAGE | UIEA_UPDATE_REFLECT;
  u.lSourceKind = UIEA_SOURCE_BITMAP;
  u.pBitmap = host;
  u.dwImageID = 11;
  ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u), 0u);
  UIEA_TextureItem *item = nullptr;
  ASSERT_EQ(UIEA_GetTextureItem(a, 0, 0, &item), 0u);
  EXPECT_EQ(item->dwKind, (MDWord)UIEA_ITEM_BITMAP);
  ASSERT_NE(item->u.bitmap.pBitmap, nullptr);
  EXPECT_NE(item->u.bitmap.pBitmap, host);  // a copy the item owns
  // For a host bitmap the image ID is merely stored with the item; no resource is looked up by it.
  EXPECT_EQ(item->u.bitmap.dwWord1, 11u);
  EXPECT_EQ(UIEA_GetLoadReflectAttr(a), 1);
  UTIL_MBitmapFree(host);  // the host's bitmap may go at once
  MBITMAP *bmp, *mask;
  ASSERT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask), 0u);
  EXPECT_EQ(Pixel(bmp, 3, 3), (std::vector<MByte>{9, 8, 7, 255}));
  EXPECT_EQ(mask->plane[0][0], 0);  // the mask cleared under the bitmap
  // 0x100 keeps the host's bitmaps out; the reflect attribute stays.
  u.dwFlags = UIEA_UPDATE_IMAGE | UIEA_UPDATE_NO_COPY;
  // The record still holds the pointer to the freed host bitmap. From here on its flags must not
  // ask for a copy of that bitmap unless a new one is set.
  ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u), 0u);
  EXPECT_EQ(item->u.bitmap.pBitmap, nullptr);
  EXPECT_EQ(UIEA_GetLoadReflectAttr(a), 1);
  // Colour, text and font; conflicting flags change nothing.
  u.dwFlags = UIEA_UPDATE_COLOR;
  u.dwColor = 0x123456;
  ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u), 0u);
  EXPECT_EQ(item->dwKind, (MDWord)UIEA_ITEM_COLOR);
  EXPECT_EQ(item->u.dwColor, 0x123456u);
  u.dwFlags = UIEA_UPDATE_TEXT | UIEA_UPDATE_FONT | UIEA_UPDATE_BG_COLOR | UIEA_UPDATE_VALUE;
  u.pszText = "hello";
  u.font.dwFlags = QVUI_FONT_SIZE | QVUI_FONT_FACE;
  u.font.lSize = 30;
  memset(u.font.szFaceName, 'F', sizeof(u.font.szFaceName));  // unterminated
  u.dwTextureColor = 0xABCDEF;
  u.dwItemValue = 5;
  ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u), 0u);
  EXPECT_EQ(item->dwKind, (MDWord)UIEA_ITEM_TEXT);
  EXPECT_STREQ(item->u.text.pszText, "hello");
  EXPECT_EQ(item->u.text.font.lSize, 30);
  // The record's weight is 0, but its flags name only size and face, so the merge leaves the
  // item's weight of 400 alone.
  EXPECT_EQ(item->u.text.font.lWeight, 400);
  // The face buffer has no terminator; the agent keeps 31 characters and ends them itself.
  EXPECT_EQ(strlen(item->u.text.font.szFaceName), 31u);
  EXPECT_EQ(item->dwValue, 5u);
  QVUI_FontInfo font;
  ASSERT_EQ(UIEA_GetFontinfo(a, 1, &font), 0u);
  EXPECT_EQ(font.lSize, 30);
  UIEA_Texture *t = nullptr;
  ASSERT_EQ(UIEA_GetTextureByIndex(a, 0, &t), 0u);
  EXPECT_EQ(t->dwBgColor, 0xABCDEFu);
  u.dwFlags = UIEA_UPDATE_COLOR | UIEA_UPDATE_TEXT;
  // Colour and text together still return 0, so a caller cannot tell from the result that the item
  // was left alone.
  ASSERT_EQ(UIEA_UpdateTexture(a, 0, &u), 0u);
  EXPECT_EQ(item->dwKind, (MDWord)UIEA_ITEM_TEXT);
  // The texture has a single item, so index 3 is out of range; the next call has a texture index
  // out of range as well.
  u.lItemIndex = 3;
  EXPECT_EQ(UIEA_UpdateTexture(a, 0, &u), 2u);
  EXPECT_EQ(UIEA_UpdateTexture(a, 4, &u), 2u);
  QVUI_FontInfo dst;
  UIEA_DefaultFontInfo(&dst);
  QVUI_FontInfo src = {};
  EXPECT_EQ(UIEA_SetFontInfo(&dst, &src), 2u);  // flags 0
  Fixture::Destroy(el);
}

// Compares the agent's text drawing with the longer route of fill, coverage and combination, for
// both byte orders of a 24-bit colour space.
TEST(ElementAgent, TextInA24BitColourSpaceIsTheFilledColourOverTheCoverage) {
  Fixture f;
  const std::vector<UIEA_TextureItem> items = {TextItem("ab", 0x123456, QVUI_ALIGN_RIGHT, 5)};
  MHandle el = f.Make({Texture(1, 0, 20, 9, &items)});
  UIElemAgent *a = UIET_GetAgent(el);
  for (MUInt32 space : {QVCOLOR_BGR888, QVCOLOR_RGB888}) {
    SCOPED_TRACE(testing::Message() << std::hex << space);
    // Written straight into the agent, so that one element can be drawn in both colour spaces.
    a->colorSpace = space;
    MBITMAP *bmp, *mask;
    ASSERT_EQ(UIEA_GenerateTextureByFlag(a, 1, &bmp, &mask), 0u);
    // The same text the long way: a filled colour bitmap combined with the coverage.
    MBITMAP *colour = UTIL_MBitmapCreate(20, 9, space);
    MBITMAP *cover = UTIL_MBitmapCreate(20, 9, QVCOLOR_GRAY8);
    MRECT all = {0, 0, 20, 9};
    // The fill takes the colour with its outer bytes swapped: the item's 0x123456 has red 0x12 on
    // top, while 0x563412 has it in the lowest byte.
    ASSERT_EQ(MdBitmapFillColor(f.in.cm, colour, 0x563412, &all, nullptr, 100), 0u);
    QVUI_FontInfo font = items[0].u.text.font;
    ASSERT_EQ(BlockText(nullptr, "ab", &font, &all, cover), 0);
    MBITMAP *want = nullptr;
    ASSERT_EQ(UTIL_MBitmapFrom24And8To32(colour, cover, &want), 0u);
    for (int y = 0; y < 9; y++)
      for (int x = 0; x < 20; x++) ASSERT_EQ(Pixel(bmp, x, y), Pixel(want, x, y)) << x << "," << y;
    // These three belong to the test and are freed in each pass; bmp and mask belong to the agent
    // and are not.
    UTIL_MBitmapFree(colour);
    UTIL_MBitmapFree(cover);
    UTIL_MBitmapFree(want);
  }
  Fixture::Destroy(el);
}

// The caller's text is overwritten after creation, and the face name has no terminator, so the
// agent must hold its own text and a shortened name of 31 characters.
TEST(ElementAgent, DescriptionsAreCopied) {
  Fixture f;
  char text[] = "copied";
  std::vector<UIEA_TextureItem> items = {TextItem(text), ImageItem(4)};
  UIEA_TextureItem odd = items[1];
  odd.dwKind = 8;  // host bitmaps are not taken from descriptions
  items.push_back(odd);
  memset(items[0].u.text.font.szFaceName, 'Z', sizeof(items[0].u.text.font.szFaceName));
  MHandle el = f.Make({Texture(1, 0, 4, 4, &items)});
  text[0] = 'X';
  UIEA_TextureItem *item = nullptr;
  ASSERT_EQ(UIEA_GetTextureItem(UIET_GetAgent(el), 0, 0, &item), 0u);
  EXPECT_STREQ(item->u.text.pszText, "copied");
  EXPECT_EQ(strlen(item->u.text.font.szFaceName), 31u);
  UIEA_Texture *t = nullptr;
  ASSERT_EQ(UIEA_GetTextureByIndex(UIET_GetAgent(el), 0, &t), 0u);
  // Three items were described, but the one of kind 8 is skipped without an error, which leaves
  // two.
  EXPECT_EQ(DMLI_Size(t->items), 2u);
  Fixture::Destroy(el);
}

// Fails the first allocation, then the second and so on, until a run ends before its chosen
// allocation is reached. Textures with items stand on both sides of one without, so that failures
// also strike when finished textures have to be undone.
TEST(ElementAgent, CreationFailsCleanlyWithEveryAllocationFailed) {
  Fixture f;
  char text[] = "abc";
  const std::vector<UIEA_TextureItem> items = {TextItem(text), ImageItem(4), TextItem(text)};
  const std::vector<UIElementTexture> tex = {Texture(1, 0, 4, 4, &items), Texture(2, 0, 4, 4),
                                             Texture(3, 0, 4, 4, &items)};
  for (MInt32 n = 1; n < 100; n++) {
    UIEA_CreateParam p = {f.in.app, f.in.cm, nullptr, QVCOLOR_BGR888, 3, tex.data()};
    UIElemAgent *a = nullptr;
    QvTestFailAllocation(n);
    const MRESULT r = UIEA_Create(&p, &a);
    // The count is read before the failure is switched off. It is below n when creation needed
    // fewer than n allocations, which means each of them has already been failed once.
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    // Success is accepted even if an allocation failed, but then the agent must have all three
    // textures.
    if (r == 0) {
      EXPECT_EQ(DMLI_Size(a->textures), 3u);
      UIEA_Destroy(a);
    } else {
      EXPECT_EQ(r, (MRESULT)MERR_NO_MEMORY) << n;
      EXPECT_EQ(a, nullptr);
    }
    if (!hit) return;
  }
  // Reached only if creation still makes 99 or more allocations; the loop's bound then has to
  // grow, or the test would end without having failed them all.
  ADD_FAILURE() << "never ran through";
}

}  // namespace
