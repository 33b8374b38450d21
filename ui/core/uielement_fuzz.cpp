// Fuzzes element texture updates and the host's text callback: update records (flags, item
// indices, sizes and colour IDs of host bitmaps, texts, unterminated fonts) are applied to an
// element, whose textures are then drawn and loaded through the texture manager into a stand-in
// engine that reads every pixel it is given; the text callback answers and inks as the input
// says.
//
// Input: width, height, mode byte, then commands of one byte each followed by their data.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_testutil.h"

namespace {

struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
};

// The stand-in engine: texture keys from a counter; every pixel of a bitmap is read.
struct Engine {
  const QVAE_Interface *pVTable;
  MHandle hQvcm;
  QVAE_Interface vt;
  QVAE_TextureKey next = 1;
  std::vector<QVAE_TextureKey> live;
  unsigned sum = 0;
};

Engine *G(MHandle e) {
  return (Engine *)e;
}

MVoid Touch(Engine *e, const MBITMAP *b) {
  if (!b || !b->plane[0]) return;
  if (b->colorId == QVCOLOR_TEXTURE_PAYLOAD) {
    for (MInt32 i = 0; i < b->pitch[0]; i++) e->sum += b->plane[0][i];
    return;
  }
  const MInt32 bpp = UTIL_GetPixelBytesEX(b->colorId);
  for (MInt32 y = 0; y < b->height; y++)
    for (MInt32 x = 0; x < b->width * bpp; x++) e->sum += b->plane[0][(size_t)y * b->pitch[0] + x];
}

MRESULT Load(MHandle e, MBITMAP *b, QVAE_TextureKey *key, const MByte *) {
  Touch(G(e), b);
  *key = G(e)->next++;
  G(e)->live.push_back(*key);
  return 0;
}
MRESULT Update(MHandle e, QVAE_TextureKey, MInt32, MInt32, MBITMAP *b) {
  Touch(G(e), b);
  return 0;
}
MRESULT Delete(MHandle e, QVAE_TextureKey key) {
  auto &l = G(e)->live;
  for (size_t i = 0; i < l.size(); i++)
    if (l[i] == key) {
      l.erase(l.begin() + i);
      return 0;
    }
  return 2;
}
MRESULT Bind(MHandle, QVAE_Object, QVAE_TextureKey, const MFloat *, MInt32) {
  return 0;
}
MRESULT Unbind(MHandle, QVAE_Object, MInt32) {
  return 0;
}
MRESULT ObjProp(MHandle, QVAE_Object, MDWord, MVoid *, MInt32) {
  return 0;
}

// The text callback: its answer and its ink come from the input.
Input *s_in = nullptr;
MInt32 FuzzText(MHandle, const MChar *text, const QVUI_FontInfo *font, MRECT *rect, MBITMAP *bmp) {
  if (!text || !font || !rect || !bmp) return 2;
  const uint8_t mode = s_in ? s_in->Byte() : 0;
  if (mode & 1) return mode;  // a failure
  if (mode & 2) return uieltest::BlockText(nullptr, text, font, rect, bmp);
  for (MInt32 y = 0; y < bmp->height; y++)
    for (MInt32 x = 0; x < bmp->width; x++)
      bmp->plane[0][(size_t)y * bmp->pitch[0] + x] = s_in ? s_in->Byte() : 0;
  return 0;
}

const MUInt32 kFormats[] = {QVCOLOR_ARGB8888, QVCOLOR_RGB888,   QVCOLOR_BGR888,  QVCOLOR_GRAY8,
                            QVCOLOR_RGB565,   QVCOLOR_ABGR8888, QVCOLOR_YUV420P, 0};

struct World {
  MHandle cm = nullptr, app = nullptr;
  Engine engine;
  World() {
    QVCM_Create(nullptr, &cm);
    QVUI_AppInitParam ip = {};
    ip.fnDrawText = FuzzText;
    QVUI_Create(cm, &app, &ip);
    memset(&engine.vt, 0, sizeof(engine.vt));
    engine.pVTable = &engine.vt;
    engine.vt.LoadTexture = Load;
    engine.vt.UpdateTexture = Update;
    engine.vt.DeleteTexture = Delete;
    engine.vt.ObjectBindTexture = Bind;
    engine.vt.ObjectUnbindTexture = Unbind;
    engine.vt.SetObjectProp = ObjProp;
    UIAPP_TestDisplay d = {};
    d.engine = &engine;
    d.displayType = 2;
    UIAPP_TestSetDisplay(app, &d);
    uieltest::InstallFakeWidget();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static World world;
  Input in = {data, size};
  s_in = &in;
  const MInt32 w = 1 + in.Byte() % 64, h = 1 + in.Byte() % 64;
  const MInt32 mode = (in.Byte() & 1) ? DMTM_MODE_EXACT : DMTM_MODE_SHARED;
  DMTextureMgr *tm = nullptr;
  const DMTM_CreateParam tp = {world.app, mode, 1 << 20};
  if (DMTM_Create(&tp, &tm) != 0) return 0;
  ((UIAPP_Context *)world.app)->textureMgr = tm;

  char text[] = "fuzz";
  std::vector<UIEA_TextureItem> items = {uieltest::TextItem(text), uieltest::ImageItem(0),
                                         uieltest::TextItem(nullptr)};
  const std::vector<UIElementTexture> tex = {uieltest::Texture(1, 0x112233, w, h, &items),
                                             uieltest::Texture(3, 0, w, h)};
  uieltest::Widget owner;
  owner.engine = &world.engine;
  UIElementInitParam p = uieltest::Description(world.app, &owner, 1, tex);
  MHandle el = nullptr;
  if (UIET_Create(world.cm, &p, &el) == 0) {
    static int object;
    owner.objects[1] = (QVAE_Object)&object;
    UIET_SetQVAEObject(el, (QVAE_Object)&object);
    std::vector<MBITMAP *> hosts;
    for (int step = 0; step < 32 && in.n; step++) {
      const uint8_t op = in.Byte() % 4;
      if (op == 0) {
        UIEA_TextureUpdate u;
        memset(&u, 0, sizeof(u));
        u.dwFlags = in.Word() & 0x3FE;
        u.lItemIndex = (MInt32)(in.Byte() % 5) - 1;
        u.lSourceKind = in.Byte() % 4;
        u.dwImageID = in.Word();
        u.dwMaskID = in.Word();
        u.dwColor = in.Word();
        u.dwTextureColor = in.Word();
        u.dwItemValue = in.Word();
        MByte *font = (MByte *)&u.font;
        for (size_t i = 0; i < sizeof(u.font); i++) font[i] = in.Byte();  // unterminated face
        char buf[40];
        const size_t len = in.Byte() % sizeof(buf);
        for (size_t i = 0; i < len; i++) buf[i] = (char)in.Byte();
        buf[len] = 0;
        u.pszText = (in.Byte() & 1) ? buf : nullptr;
        for (MBITMAP **b : {&u.pBitmap, &u.pMask}) {
          const uint8_t shape = in.Byte();
          if (shape & 1) {
            *b = UTIL_MBitmapCreate(1 + shape % 70, 1 + in.Byte() % 70, kFormats[in.Byte() % 8]);
            if (*b) hosts.push_back(*b);
          }
        }
        UIET_UpdateTexture(el, in.Byte() % 3, &u);
      } else if (op == 1) {
        MBITMAP *bmp = nullptr, *mask = nullptr;
        UIEA_GenerateTextureByFlag(UIET_GetAgent(el), in.Byte() % 4, &bmp, &mask);
      } else if (op == 2) {
        UIET_SetTexture(el, in.Byte() % 8);
      } else {
        // A font as raw bytes: its face name need not be terminated.
        QVUI_FontInfo font;
        MByte *f = (MByte *)&font;
        for (size_t i = 0; i < sizeof(font); i++) f[i] = in.Byte();
        UIET_SetFont(el, &font);
      }
    }
    for (MBITMAP *b : hosts) UTIL_MBitmapFree(b);
  }
  if (el) (*(const UIViewObjInterface **)el)->Destroy(el);
  DMTM_Destroy(tm);
  ((UIAPP_Context *)world.app)->textureMgr = nullptr;
  s_in = nullptr;
  if (!world.engine.live.empty()) __builtin_trap();  // a texture the manager forgot
  return 0;
}
