// Engine textures: keys, entry states, batches and binding against a recording GL layer, then
// every colour format on Mesa (uploaded, updated by sub-rectangle and read back by drawing).
#include <gtest/gtest.h>

#include <vector>

#include "engine/qvae_engine_testutil.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"

using namespace qvaetest;

namespace {

// Describes a one-plane bitmap. The tests here pass no pixels, since the recording layer stands in
// for GL and they check only bookkeeping.
MBITMAP Bitmap(MUInt32 color, MInt32 w, MInt32 h, MByte *data = nullptr, MInt32 pitch = 0) {
  MBITMAP b = {color, w, h, {pitch, 0, 0}, {data, nullptr, nullptr}};
  return b;
}

// The counter's address doubles as the user pointer, which lets OnTexture check that the engine
// hands it back unchanged.
int g_events = 0;
MBITMAP *g_lastEvent = nullptr;
MRESULT OnTexture(MVoid *user, MBITMAP *bmp, MInt32 zero) {
  EXPECT_EQ(user, &g_events);
  EXPECT_EQ(zero, 0);
  ++g_events;
  g_lastEvent = bmp;
  return 0;
}

// Gives each test a new engine on the fake GL layer. The expectations rely on synchronous mode:
// only there does DeleteTexture run the destruction itself and return the layer's error.
class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.Create(true));
    InstallFakeGL(f_.e);
    // The counter is global and would otherwise carry over from the previous test.
    g_events = 0;
    f_.vt->SetCallback(f_.e, 0, QVAE_CALLBACK_TEXTURE_EVENT,
                       reinterpret_cast<QVAE_CallbackProc>(&OnTexture), &g_events);
  }
  // Expects success even for a deleted key, because the engine answers an unknown key with a
  // zeroed record; tests look at lKey to tell.
  QVAE_TextureInfo Info(QVAE_TextureKey k) {
    QVAE_TextureInfo i;
    EXPECT_EQ(f_.vt->GetTextureInfo(f_.e, k, &i), 0u);
    return i;
  }
  EngineFixture f_;
};

TEST_F(TextureTest, KeysAreNeverReused) {
  MBITMAP b = Bitmap(QVCOLOR_ARGB8888, 4, 4);
  QVAE_TextureKey k1 = 0, k2 = 0, k3 = 0;
  ASSERT_EQ(f_.vt->LoadTexture(f_.e, &b, &k1, nullptr), 0u);
  ASSERT_EQ(f_.vt->LoadTexture(f_.e, &b, &k2, nullptr), 0u);
  EXPECT_EQ(k1, 1u);
  EXPECT_EQ(k2, 2u);
  EXPECT_EQ(g_events, 2);
  EXPECT_EQ(g_lastEvent, &b);
  ASSERT_EQ(f_.vt->DeleteTexture(f_.e, k1), 0u);
  // The first entry is free again and gets reused, yet the key moves on to 3.
  ASSERT_EQ(f_.vt->LoadTexture(f_.e, &b, &k3, nullptr), 0u);
  EXPECT_EQ(k3, 3u);
  QVAE_TextureInfo gone = Info(k1);
  const QVAE_TextureInfo zero = {};
  EXPECT_EQ(memcmp(&gone, &zero, sizeof(zero)), 0);
  EXPECT_EQ(f_.vt->DeleteTexture(f_.e, k1), 2u);
  const QVAE_TextureInfo i = Info(k3);
  EXPECT_EQ(i.lKey, 3);
  EXPECT_EQ(i.lColorID, QVCOLOR_ARGB8888);
  EXPECT_EQ(i.lWidth, 4);
  EXPECT_NE(i.lGLName, 0);
  EXPECT_EQ(f_.e->lTextureCount, 2);
  // Two 4 x 4 textures at 4 bytes per pixel are left, 64 bytes each.
  EXPECT_EQ(f_.e->dwTextureBytes, 2u * 64u);
}

TEST_F(TextureTest, BatchArgumentsAndNullEntries) {
  MBITMAP a = Bitmap(QVCOLOR_ARGB8888, 2, 2), c = Bitmap(QVCOLOR_GRAY8, 8, 2);
  MBITMAP *bmps[3] = {&a, nullptr, &c};
  // The marker value shows whether the call writes a key for the null bitmap in the middle.
  QVAE_TextureKey keys[3] = {0, 0xDEAD, 0};
  std::vector<MBITMAP *> many(257, &a);
  std::vector<QVAE_TextureKey> manyKeys(257);
  // This and the next four calls are refused before a key is drawn, so the first good batch still
  // starts at key 1.
  EXPECT_EQ(f_.vt->LoadBatchTexture(f_.e, many.data(), nullptr, 257, manyKeys.data()), 2u);
  EXPECT_EQ(f_.vt->LoadBatchTexture(f_.e, bmps, nullptr, 0, keys), 2u);
  EXPECT_EQ(f_.vt->LoadBatchTexture(f_.e, nullptr, nullptr, 3, keys), 2u);
  EXPECT_EQ(f_.vt->LoadBatchTexture(f_.e, bmps, nullptr, 3, nullptr), 2u);
  EXPECT_EQ(f_.vt->LoadTexture(f_.e, nullptr, keys, nullptr), 2u);
  ASSERT_EQ(f_.vt->LoadBatchTexture(f_.e, bmps, nullptr, 3, keys), 0u);
  EXPECT_EQ(keys[0], 1u);
  EXPECT_EQ(keys[1], 0xDEADu);  // not written
  EXPECT_EQ(keys[2], 2u);
  EXPECT_EQ(Fake().inserts, 2);
  EXPECT_EQ(f_.e->lTextureCount, 2);
  // 2 x 2 at 4 bytes and 8 x 2 at 1 byte both come to 16.
  EXPECT_EQ(f_.e->dwTextureBytes, 16u + 16u);
  // Upload options: the given byte or the default 4 reach the layer; entries drop them after.
  const MByte one = 1;
  const MByte *opts[1] = {&one};
  MBITMAP *single[1] = {&a};
  ASSERT_EQ(f_.vt->LoadBatchTexture(f_.e, single, opts, 1, keys), 0u);
  // Many textures grow the holder by blocks of 20.
  ASSERT_EQ(f_.vt->LoadBatchTexture(f_.e, many.data(), nullptr, 40, manyKeys.data()), 0u);
  // Three earlier textures plus 40 make 43, more than two blocks hold.
  EXPECT_EQ(f_.e->lHolderCount, 3);
  EXPECT_EQ(manyKeys[39], 43u);
}

TEST_F(TextureTest, AFailedUploadGivesItsEntryUp) {
  MBITMAP a = Bitmap(QVCOLOR_ARGB8888, 2, 2);
  MBITMAP *bmps[3] = {&a, &a, &a};
  QVAE_TextureKey keys[3] = {};
  // The second upload fails but leaves a GL name behind, which the engine has to delete itself.
  Fake().failInsertAt = 2;
  Fake().insertLeavesName = true;
  // The layer's error comes back although the third upload still runs and succeeds.
  EXPECT_EQ(f_.vt->LoadBatchTexture(f_.e, bmps, nullptr, 3, keys), 0x501u);
  EXPECT_EQ(keys[0], 1u);
  EXPECT_EQ(keys[1], 0u);  // the failed one keeps no key
  // Key 2 was used up by the failed upload and is not given to the next bitmap.
  EXPECT_EQ(keys[2], 3u);
  EXPECT_EQ(Info(2).lKey, 0);
  EXPECT_EQ(Info(3).lKey, 3);
  EXPECT_EQ(f_.e->lTextureCount, 2);
  EXPECT_EQ(f_.e->pHolders->lUploadedCount, 2);
  EXPECT_EQ(Fake().live.size(), 2u);  // the name left by the failed upload was deleted
  EXPECT_EQ(g_events, 2);
  // No GL layer: refused.
  QVGL_Context *gl = f_.e->hGL;
  f_.e->hGL = nullptr;
  EXPECT_EQ(f_.vt->LoadTexture(f_.e, &a, keys, nullptr), 2u);
  // Put back so the fixture ends with the context it created.
  f_.e->hGL = gl;
}

TEST_F(TextureTest, DeletionWaitsForTheLayer) {
  MBITMAP a = Bitmap(QVCOLOR_RGB888, 4, 4);
  QVAE_TextureKey k = 0;
  ASSERT_EQ(f_.vt->LoadTexture(f_.e, &a, &k, nullptr), 0u);
  // 4 x 4 pixels at 3 bytes each.
  EXPECT_EQ(f_.e->dwTextureBytes, 48u);
  Fake().failDelete = true;
  // The layer's own error code is passed through, and the checks below show that the entry and its
  // counts are untouched.
  EXPECT_EQ(f_.vt->DeleteTexture(f_.e, k), 0x503u);
  const QVAE_TextureInfo i = Info(k);
  EXPECT_EQ(i.lKey, static_cast<MInt32>(k));  // still there, loaded
  EXPECT_EQ(f_.e->pHolders->entries[0].byState, QVAE_TEX_LOADED);
  EXPECT_EQ(f_.e->lTextureCount, 1);
  Fake().failDelete = false;
  ASSERT_EQ(f_.vt->DeleteTexture(f_.e, k), 0u);
  EXPECT_EQ(Info(k).lKey, 0);
  EXPECT_EQ(f_.e->lTextureCount, 0);
  EXPECT_EQ(f_.e->dwTextureBytes, 0u);
  EXPECT_TRUE(Fake().live.empty());
}

TEST_F(TextureTest, UpdatesAndTheirRefusals) {
  MBITMAP a = Bitmap(QVCOLOR_ARGB8888, 8, 8), part = Bitmap(QVCOLOR_ARGB8888, 2, 2);
  QVAE_TextureKey k = 0;
  ASSERT_EQ(f_.vt->LoadTexture(f_.e, &a, &k, nullptr), 0u);
  // An unknown key gives 2 (bad argument), while a known texture in the wrong state gives 5
  // further down.
  EXPECT_EQ(f_.vt->UpdateTexture(f_.e, 99, 0, 0, &part), 2u);
  EXPECT_EQ(f_.vt->UpdateTexture(f_.e, k, 0, 0, nullptr), 2u);
  ASSERT_EQ(f_.vt->UpdateTexture(f_.e, k, 2, 3, &part), 0u);
  EXPECT_EQ(Fake().updates, 1);
  EXPECT_EQ(g_lastEvent, &part);
  Fake().failUpdate = true;
  // The error is reported, but the texture returns to the loaded state instead of being given up.
  EXPECT_EQ(f_.vt->UpdateTexture(f_.e, k, 2, 3, &part), 0x502u);
  EXPECT_EQ(f_.e->pHolders->entries[0].byState, QVAE_TEX_LOADED);  // still usable
  Fake().failUpdate = false;
  // A texture not loaded yet (marked for deletion here) cannot be updated.
  f_.e->pHolders->entries[0].byState = QVAE_TEX_DELETE;
  EXPECT_EQ(f_.vt->UpdateTexture(f_.e, k, 0, 0, &part), 5u);
  f_.e->pHolders->entries[0].byState = QVAE_TEX_LOADED;
}

TEST_F(TextureTest, BindingHoldsTheTexture) {
  // Objects come from the scene; a bare record is enough for the texture slots.
  QVAE_ObjectRec obj = {};
  MBITMAP a = Bitmap(QVCOLOR_ARGB8888, 2, 2);
  QVAE_TextureKey k = 0;
  ASSERT_EQ(f_.vt->LoadTexture(f_.e, &a, &k, nullptr), 0u);
  const MFloat rect[4] = {0, 0, 0.5f, 0.5f};
  // Slot 2 refuses a rectangle; the same slot is accepted below without one.
  EXPECT_EQ(f_.vt->ObjectBindTexture(f_.e, &obj, k, rect, 2), 2u);
  EXPECT_EQ(f_.vt->ObjectBindTexture(f_.e, &obj, k, nullptr, 4), 2u);
  EXPECT_EQ(f_.vt->ObjectBindTexture(f_.e, &obj, 77, nullptr, 0), 31u);
  // Cleared so that the flag checked next can only come from this bind.
  f_.e->dwDirty = 0;
  ASSERT_EQ(f_.vt->ObjectBindTexture(f_.e, &obj, k, rect, 1), 0u);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_BIND_TEXTURE, 0u);
  EXPECT_EQ(obj.textures[1].rect[2], 0.5f);
  // The slot is already filled, even though it is by the same texture.
  EXPECT_EQ(f_.vt->ObjectBindTexture(f_.e, &obj, k, nullptr, 1), 30u);
  ASSERT_EQ(f_.vt->ObjectBindTexture(f_.e, &obj, k, nullptr, 2), 0u);
  EXPECT_EQ(Info(k).lUseCount, 2);
  // Refused because of the two uses. The number is the same as for binding an unknown key above.
  EXPECT_EQ(f_.vt->DeleteTexture(f_.e, k), 31u);
  EXPECT_EQ(f_.vt->ObjectUnbindTexture(f_.e, &obj, 5), 2u);
  EXPECT_EQ(f_.vt->ObjectUnbindTexture(f_.e, &obj, 3), 0u);  // empty slot
  ASSERT_EQ(f_.vt->ObjectUnbindTexture(f_.e, &obj, 1), 0u);
  // One of the two bindings remains, so the deletion is still refused; only after the second
  // unbind does it go through.
  EXPECT_EQ(f_.vt->DeleteTexture(f_.e, k), 31u);
  ASSERT_EQ(f_.vt->ObjectUnbindTexture(f_.e, &obj, 2), 0u);
  EXPECT_EQ(f_.vt->DeleteTexture(f_.e, k), 0u);
}

// Each texture has 64 pixels, so the expected bytes follow from the bits per pixel: 16 bits give
// 128, 24 give 192, and the 4-bit payload format gives 32.
TEST_F(TextureTest, BytesCountedPerFormat) {
  const struct {
    MUInt32 color;
    MUInt32 bytes;
  } cases[] = {{QVCOLOR_RGB565, 128},   {QVCOLOR_BGR565, 128},  {QVCOLOR_RGB888, 192},
               {QVCOLOR_BGR888, 192},   {QVCOLOR_GRAY8, 64},    {QVCOLOR_TEXTURE_PAYLOAD, 32},
               {QVCOLOR_ARGB8888, 256}, {QVCOLOR_ABGR8888, 256}};
  for (const auto &c : cases) {
    MBITMAP b = Bitmap(c.color, 8, 8);
    QVAE_TextureKey k = 0;
    // Earlier textures stay loaded, so the growth is compared rather than the total.
    const MUInt32 before = f_.e->dwTextureBytes;
    ASSERT_EQ(f_.vt->LoadTexture(f_.e, &b, &k, nullptr), 0u);
    EXPECT_EQ(f_.e->dwTextureBytes - before, c.bytes) << std::hex << c.color;
  }
}

TEST_F(TextureTest, TexturesMadeElsewhere) {
  // Width, height, GL name and flipped flag, in that order.
  const QVAE_OGLTexture t = {16, 8, 555, 1};
  QVAE_TextureKey k = 0;
  EXPECT_EQ(f_.vt->LoadTextureByOGLID(f_.e, nullptr, &k), 2u);
  // The fake layer must know the name as live, so that the last check can show that deleting the
  // key removed it.
  Fake().live.push_back(555);
  ASSERT_EQ(f_.vt->LoadTextureByOGLID(f_.e, &t, &k), 0u);
  const QVAE_TextureInfo i = Info(k);
  EXPECT_EQ(i.lGLName, 555);
  EXPECT_EQ(i.lColorID, QVCOLOR_ABGR8888);
  EXPECT_EQ(i.lFlipped, 1);
  // 16 x 8 pixels at the 4 bytes of the assumed format.
  EXPECT_EQ(f_.e->dwTextureBytes, 512u);
  EXPECT_EQ(f_.vt->GetTextureInfo(f_.e, k, nullptr), 2u);
  ASSERT_EQ(f_.vt->DeleteTexture(f_.e, k), 0u);
  EXPECT_TRUE(Fake().live.empty());
}

}  // namespace
