// Test helpers of the element tests: a stand-in owner widget that is its own animation agent
// (it binds textures straight to the engine objects of its elements), a text callback that draws
// one block per character, a test image source with lock counts, and an element maker.
#ifndef QVUI_UI_CORE_UIELEMENT_TESTUTIL_H
#define QVUI_UI_CORE_UIELEMENT_TESTUTIL_H

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_peers.h"
#include "ui/core/uiutils.h"

namespace uieltest {

// The owner widget and its animation agent in one.
struct Widget {
  MDWord id = 2;
  MBool visible = MTRUE;
  MInt32 frameType = 0;
  MPOINT viewport = {0, 0};
  MHandle engine = nullptr;
  std::map<MDWord, QVAE_Object> objects;              // by element ID
  std::map<std::pair<MDWord, MInt32>, MInt32> slots;  // engine slot of each bound slot type
  int binds = 0, unbinds = 0;
  MRESULT bindResult = 0;  // a result the next binds give instead of binding
};

inline const QVAE_Interface *Vt(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

inline MRESULT FakeBind(UIAnimAgent *agent, MDWord elemID, const UIAA_TextureBind *b) {
  Widget *w = (Widget *)agent;
  if (!w || !b) return MERR_INVALID_PARAM;
  auto it = w->objects.find(elemID);
  if (it == w->objects.end() || !it->second) return MERR_BAD_STATE;
  if (w->bindResult) return w->bindResult;
  w->binds++;
  MInt32 slot = b->lSlotType == 4 ? 0 : b->lSlotType;
  MRESULT res;
  if (b->lUseSubRect) {
    const MFloat rect[4] = {(MFloat)b->lLeft, (MFloat)b->lTop, (MFloat)b->lRight,
                            (MFloat)b->lBottom};
    slot = 0;
    res = Vt(w->engine)->ObjectBindTexture(w->engine, it->second, b->key, rect, slot);
  } else {
    res = Vt(w->engine)->ObjectBindTexture(w->engine, it->second, b->key, nullptr, slot);
  }
  if (res == 0) w->slots[{elemID, b->lSlotType}] = slot;
  return res;
}

inline MRESULT FakeUnbind(UIAnimAgent *agent, MDWord elemID, const UIAA_TextureBind *b) {
  Widget *w = (Widget *)agent;
  if (!w || !b) return MERR_INVALID_PARAM;
  auto it = w->objects.find(elemID);
  if (it == w->objects.end() || !it->second) return MERR_BAD_STATE;
  w->unbinds++;
  auto s = w->slots.find({elemID, b->lSlotType});
  const MInt32 slot = s != w->slots.end() ? s->second : (b->lSlotType == 4 ? 0 : b->lSlotType);
  if (s != w->slots.end()) w->slots.erase(s);
  return Vt(w->engine)->ObjectUnbindTexture(w->engine, it->second, slot);
}

// The call table as it stood before the stand-in went in (the widget layer's own entries).
struct SavedPeers {
  UIElementPeerCalls calls = {};
  bool installed = false;
};
inline SavedPeers &SavedPeerCalls() {
  static SavedPeers saved;
  return saved;
}

// Installs the stand-in widget functions into the element's call table.
inline MVoid InstallFakeWidget() {
  if (!SavedPeerCalls().installed) SavedPeerCalls().calls = g_UIElementPeerCalls;
  SavedPeerCalls().installed = true;
  UIElementPeerCalls &c = g_UIElementPeerCalls;
  c.UIWT_RepresentIsVisible = [](MHandle w) { return ((Widget *)w)->visible; };
  c.UIWT_GetScreenViewPort = [](MHandle w, MPOINT *p) -> MRESULT {
    *p = ((Widget *)w)->viewport;
    return 0;
  };
  c.UIWT_GetDefaultFrameType = [](MHandle w) { return ((Widget *)w)->frameType; };
  c.UIWT_GetID = [](MHandle w) { return ((Widget *)w)->id; };
  c.UIWT_GetAnimAgent = [](MHandle w) { return (UIAnimAgent *)w; };
  c.UIAA_BindTexture = FakeBind;
  c.UIAA_UnbindTexture = FakeUnbind;
}

inline MVoid RemoveFakeWidget() {
  if (!SavedPeerCalls().installed) return;
  g_UIElementPeerCalls = SavedPeerCalls().calls;
  SavedPeerCalls().installed = false;
}

// Text drawing for tests: one block per character. Characters are 4 pixels wide with 2 pixels
// between them and the font's size high; the line is placed by the alignment bits. Every pixel
// of the rectangle is written: 255 without ink, 0 under a block.
inline MInt32 BlockText(MHandle user, const MChar *text, const QVUI_FontInfo *font, MRECT *rect,
                        MBITMAP *bmp) {
  (void)user;
  if (!text || !font || !rect || !bmp || bmp->colorId != QVCOLOR_GRAY8) return 2;
  const MInt32 w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w > bmp->width || h > bmp->height || w < 0 || h < 0) return 2;
  for (MInt32 y = 0; y < h; y++) memset(bmp->plane[0] + (size_t)y * bmp->pitch[0], 255, (size_t)w);
  const int64_t n = (int64_t)strlen(text);
  const int64_t lineW = n > 0 ? n * 6 - 2 : 0;
  const int64_t lineH = font->lSize < 0 ? 0 : font->lSize;
  const MDWord a = font->dwAlignment;
  const int64_t x0 = (a & QVUI_ALIGN_LEFT)    ? 0
                     : (a & QVUI_ALIGN_RIGHT) ? w - lineW
                                              : (w - lineW) / 2;
  const int64_t y0 = (a & QVUI_ALIGN_TOP)      ? 0
                     : (a & QVUI_ALIGN_BOTTOM) ? h - lineH
                                               : (h - lineH) / 2;
  const int64_t ya = y0 < 0 ? 0 : y0, yb = y0 + lineH > h ? h : y0 + lineH;
  for (int64_t y = ya; y < yb; y++)
    for (int64_t x = x0 < 0 ? 0 : x0; x < w && x < x0 + lineW; x++)
      if ((x - x0) % 6 < 4) bmp->plane[0][(size_t)y * bmp->pitch[0] + (size_t)x] = 0;
  return 0;
}

// Image resources for tests: bitmaps by image ID (and masks by mask ID), locked and unlocked with
// counts; a dropped image is freed once nothing holds it.
struct Images {
  struct Entry {
    MBITMAP *bitmap = nullptr;
    int locks = 0;
    bool dropped = false;
  };
  std::map<MDWord, Entry> entries;
  std::map<MDWord, MBITMAP *> masks;  // by image ID: the mask handed with it
  std::vector<ImageKey> keys;         // the keys asked for
  ~Images() {
    for (auto &e : entries) UTIL_MBitmapFree(e.second.bitmap);
  }
  MVoid Add(MDWord id, MBITMAP *bmp, MBITMAP *mask = nullptr) {
    entries[id].bitmap = bmp;
    if (mask) {
      entries[id | 0x80000000u].bitmap = mask;
      masks[id] = mask;
    }
  }
  // The cache lets go of an image: freed at once when unlocked, else at its last unlock.
  MVoid Drop(MDWord id) {
    Entry &e = entries[id];
    e.dropped = true;
    if (e.locks == 0) {
      UTIL_MBitmapFree(e.bitmap);
      e.bitmap = nullptr;
    }
  }
  int Locks() const {
    int n = 0;
    for (const auto &e : entries) n += e.second.locks;
    return n;
  }
  static MRESULT Lock(MVoid *user, const ImageKey *key, MBITMAP **bmp, MBITMAP **mask) {
    Images *im = (Images *)user;
    im->keys.push_back(*key);
    auto it = im->entries.find(key->dwImageID);
    if (it == im->entries.end() || !it->second.bitmap) return 1;
    it->second.locks++;
    *bmp = it->second.bitmap;
    if (mask) {
      auto m = im->entries.find(key->dwImageID | 0x80000000u);
      *mask = nullptr;
      if (m != im->entries.end() && m->second.bitmap) {
        m->second.locks++;
        *mask = m->second.bitmap;
      }
    }
    return 0;
  }
  static MRESULT Unlock(MVoid *user, MBITMAP *bmp) {
    Images *im = (Images *)user;
    for (auto &e : im->entries) {
      if (e.second.bitmap != bmp) continue;
      e.second.locks--;
      if (e.second.locks == 0 && e.second.dropped) {
        UTIL_MBitmapFree(e.second.bitmap);
        e.second.bitmap = nullptr;
      }
      return 0;
    }
    return 2;
  }
  MVoid Install(MHandle app) {
    const UIAPP_TestImageSource s = {Lock, Unlock, this};
    UIAPP_TestSetImageSource(app, &s);
  }
};

// A 32-bit bitmap of one colour (bytes R, G, B, A).
inline MBITMAP *Solid(MInt32 w, MInt32 h, MByte r, MByte g, MByte b, MByte a = 255) {
  MBITMAP *bmp = UTIL_MBitmapCreate(w, h, QVCOLOR_ARGB8888);
  for (MInt32 y = 0; bmp && y < h; y++)
    for (MInt32 x = 0; x < w; x++) {
      MByte *p = bmp->plane[0] + (size_t)y * bmp->pitch[0] + (size_t)x * 4;
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  return bmp;
}

// Item records of descriptions.
inline UIEA_TextureItem TextItem(const char *text, MDWord color = 0xFFFFFF, MDWord align = 0,
                                 MInt32 size = 8) {
  UIEA_TextureItem it;
  memset(&it, 0, sizeof(it));
  it.dwKind = UIEA_ITEM_TEXT;
  it.u.text.lTextGiven = text ? 1 : 0;
  it.u.text.pszText = (MChar *)text;
  it.u.text.font.lSize = size;
  it.u.text.font.dwColor = color;
  it.u.text.font.dwAlignment = align;
  strcpy(it.u.text.font.szFaceName, "Arial");
  return it;
}

inline UIEA_TextureItem StringItem(MDWord stringID, MDWord color = 0xFFFFFF) {
  UIEA_TextureItem it = TextItem(nullptr, color);
  it.u.text.dwStringID = stringID;
  return it;
}

inline UIEA_TextureItem ImageItem(MDWord imageID, MDWord maskID = 0, MDWord zoom = 0) {
  UIEA_TextureItem it;
  memset(&it, 0, sizeof(it));
  it.dwKind = UIEA_ITEM_IMAGE;
  it.dwZoom = zoom;
  it.u.image.dwImageID = imageID;
  it.u.image.dwMaskID = maskID;
  return it;
}

// A colour item: it draws nothing, so tests turn it into another kind by an update.
inline UIEA_TextureItem ColourItem(MDWord color = 0) {
  UIEA_TextureItem it;
  memset(&it, 0, sizeof(it));
  it.dwKind = UIEA_ITEM_COLOR;
  it.u.dwColor = color;
  return it;
}

// The update that turns an item into a host bitmap (copied), with its mask when one is given.
inline UIEA_TextureUpdate HostBitmapUpdate(MInt32 item, MBITMAP *bmp, MBITMAP *mask = nullptr) {
  UIEA_TextureUpdate u;
  memset(&u, 0, sizeof(u));
  u.dwFlags = mask ? UIEA_UPDATE_IMAGE_MASK : UIEA_UPDATE_IMAGE;
  u.lItemIndex = item;
  u.lSourceKind = UIEA_SOURCE_BITMAP;
  u.pBitmap = bmp;
  u.pMask = mask;
  return u;
}

inline UIElementTexture Texture(MDWord id, MDWord bg, MInt32 w, MInt32 h,
                                const std::vector<UIEA_TextureItem> *items = nullptr) {
  UIElementTexture t;
  memset(&t, 0, sizeof(t));
  t.dwTextureID = id;
  t.dwBgColor = bg;
  t.lWidth = w;
  t.lHeight = h;
  if (items) {
    t.dwItemCount = (MDWord)items->size();
    t.pItems = items->data();
  }
  return t;
}

inline UIElementInitParam Description(MHandle app, Widget *owner, MDWord elemID,
                                      const std::vector<UIElementTexture> &textures) {
  UIElementInitParam p;
  memset(&p, 0, sizeof(p));
  p.dwElemID = elemID;
  p.dwObjID = 10;
  p.lVisible = 1;
  p.hWidget = owner;
  p.dwClassID = UIET_CLASS;
  p.lStyle = UIET_STYLE_2D;
  p.lWidth = 16;
  p.lHeight = 16;
  p.dwTextureCount = (MDWord)textures.size();
  p.pTextures = textures.data();
  p.lFrameType = -1;
  p.hApp = app;
  p.lHasTextures = 1;
  return p;
}

}  // namespace uieltest

#endif
