// Test helpers of the control classes: controls built as the UI library loader builds them (by
// class ID, with XUL properties, elements with rectangles and texture items of their own), on
// the widget layer's test world with the recording engine, a display description, an image
// source and a string table behind the application's services, and a log of every message that
// reached each control's user procedure.
#ifndef QVUI_UI_CONTROLS_UICTRL_TESTUTIL_H
#define QVUI_UI_CONTROLS_UICTRL_TESTUTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvui/qvcolor.h"
#include "recording_engine.h"
#include "ui/controls/uictrl_frame.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uiwidget_testutil.h"

namespace ctest {

// One texture of an element: its ID, size and items.
struct Tex {
  MDWord id;
  MInt32 w, h;
  std::vector<UIEA_TextureItem> items;
};

struct Elem {
  MDWord id;
  MRECT rect;  // in the control's client coordinates
  std::vector<Tex> textures;
  bool main = false;
  MDWord obj = 0;  // the model object; 0: one of its own
};

struct Ctrl {
  std::string name;
  MDWord classId = UIWT_CLASS;
  MDWord id = 0;
  MRECT rect = {0, 0, 100, 100};
  MInt32 enable = 1;
  MInt32 version = 0;
  std::vector<Elem> elements;
  std::vector<std::pair<MDWord, MInt32>> props;  // integer XUL properties
  const UIP_XulLayout *layout = nullptr;
  std::vector<Ctrl> children;
  bool panel = false;  // a class derived from the panel
};

// Items and textures.
inline UIEA_TextureItem TextItem(MDWord stringId) {
  UIEA_TextureItem i = {};
  i.dwKind = UIEA_ITEM_TEXT;
  i.u.text.dwStringID = stringId;
  return i;
}
inline UIEA_TextureItem ImageItem(MDWord imageId, MDWord maskId = 0) {
  UIEA_TextureItem i = {};
  i.dwKind = UIEA_ITEM_IMAGE;
  i.u.image.dwImageID = imageId;
  i.u.image.dwMaskID = maskId;
  return i;
}
inline UIEA_TextureItem ColorItem(MDWord color) {
  UIEA_TextureItem i = {};
  i.dwKind = UIEA_ITEM_COLOR;
  i.u.dwColor = color;
  return i;
}
// The looks 1, 2, 3, 4 and 7, each one colour item (texture 0, the first, carries `first`).
inline std::vector<Tex> Looks(MInt32 w, MInt32 h, UIEA_TextureItem first = ColorItem(0x0000FFu)) {
  return {{1, w, h, {first}},
          {2, w, h, {ColorItem(0x00FF00u)}},
          {3, w, h, {ColorItem(0x808080u)}},
          {4, w, h, {ColorItem(0xFF0000u)}},
          {7, w, h, {ColorItem(0xFFFF00u)}}};
}

class Fixture {
 public:
  wtest::World world;
  std::map<MDWord, std::u16string> strings;
  std::map<MDWord, MBITMAP *> images;  // by image ID, owned
  int lockFailures = 0;                // the next n locks fail with 5
  int locked = 0;                      // locks not given back

  Fixture() { Install(world.Display()); }
  // On an instance made by someone else, with the display that someone gives.
  Fixture(MHandle cm, MHandle app, const UIAPP_TestDisplay &display) : world(cm, app) {
    UIAPP_TestDisplay d = display;
    d.xulLoader = (MHandle)&world;
    Install(d);
  }
  void Install(UIAPP_TestDisplay d) {
    s_fix = this;
    core_.vtp = &coreVt_;
    coreVt_.GetProp = [](MHandle, MDWord, MVoid *record, MInt32, MInt32) -> MRESULT {
      DisplaySurfaceQuery *q = (DisplaySurfaceQuery *)record;
      q->right = 1000;
      q->bottom = 1000;
      q->colorId = QVCOLOR_ARGB8888;
      return 0;
    };
    d.dispCore = &core_;
    EXPECT_EQ(UIAPP_TestSetDisplay(world.app(), &d), 0u);
    source_ = {Lock32, Unlock, this};
    UIAPP_TestSetImageSource(world.app(), &source_);
    UIAPP_Context *a = (UIAPP_Context *)world.app();
    a->fnLoadString = LoadString;
    saved_ = g_UIResourceCalls.QVUI_XulLDLoadElement;
    g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
  }
  ~Fixture() {
    for (MHandle w : roots_) UIWT_Block(w)->vt.Destroy(w);
    UIAPP_TestSetImageSource(world.app(), nullptr);
    g_UIResourceCalls.QVUI_XulLDLoadElement = saved_;
    for (auto &kv : images) UTIL_MBitmapFree(kv.second);
    s_fix = nullptr;
  }
  Fixture(const Fixture &) = delete;
  Fixture &operator=(const Fixture &) = delete;

  MHandle app() const { return world.app(); }
  MHandle W(const std::string &name) const { return world.W(name); }

  // A 32-bit image of one colour, or a grey image whose column x has the value at x.
  void Image(MDWord id, MInt32 w, MInt32 h, MUInt32 bgra = 0xFF336699u) {
    MBITMAP *b = UTIL_MBitmapCreate(w, h, QVCOLOR_ARGB8888);
    for (MInt32 y = 0; y < h; y++)
      for (MInt32 x = 0; x < w; x++) memcpy(b->plane[0] + y * b->pitch[0] + 4 * x, &bgra, 4);
    Replace(id, b);
  }
  void Grey(MDWord id, MInt32 w, MInt32 h, MByte (*value)(MInt32 x)) {
    MBITMAP *b = UTIL_MBitmapCreate(w, h, QVCOLOR_GRAY8);
    for (MInt32 y = 0; y < h; y++)
      for (MInt32 x = 0; x < w; x++) b->plane[0][y * b->pitch[0] + x] = value(x);
    Replace(id, b);
  }

  // Builds a control tree under the parent (null: a root, destroyed with the fixture); null
  // when a create or Init failed (what was made is destroyed).
  MHandle Make(const Ctrl &c, MHandle parent = nullptr) {
    MHandle w = Create(c, parent);
    if (w && !parent) roots_.push_back(w);
    return w;
  }
  // Puts a root panel into the panel manager (it then goes with the instance).
  void AddPanel(MHandle panel) {
    EXPECT_EQ(UIPMGR_AddPanel(world.pm(), panel), 0u);
    Drop(panel);
  }
  // Forgets a root the test destroyed.
  void Drop(MHandle root) {
    for (size_t i = 0; i < roots_.size(); i++)
      if (roots_[i] == root) roots_.erase(roots_.begin() + (long)i);
  }

  // The notifications (IDs and params) that reached a control's user procedure.
  std::vector<wtest::Logged> Got(const std::string &name, MDWord lo = 0xA000u,
                                 MDWord hi = 0xA0FFu) const {
    std::vector<wtest::Logged> v;
    for (const wtest::Logged &l : world.log)
      if (l.widget == name && ((l.id >= lo && l.id <= hi) || l.id == UIMSG_ID_COMMAND))
        v.push_back(l);
    return v;
  }
  std::vector<MDWord> GotIds(const std::string &name) const {
    std::vector<MDWord> v;
    for (const wtest::Logged &l : Got(name)) v.push_back(l.id);
    return v;
  }

  // The recorded rectangle of an element's engine object.
  const MFloat *ObjRect(MHandle element) const {
    return ((qvtest::RecordedObject *)UIET_GetQVAEObject(element))->rect;
  }
  // The texture ID an element shows.
  MDWord Look(MHandle element) const { return ((UIElement *)element)->dwCurTextureID; }
  // The bitmap of a host-bitmap item (texture 0, item 0) of an element.
  const MBITMAP *ItemBitmap(MHandle element) const {
    UIEA_TextureItem *item = nullptr;
    if (UIET_GetTextureItem(element, 0, 0, &item) != 0 || !item) return nullptr;
    return item->u.bitmap.pBitmap;
  }

  static Fixture *Current() { return s_fix; }

 private:
  static inline Fixture *s_fix = nullptr;
  DisplayCoreInterface coreVt_ = {};
  DisplayCore core_ = {};
  UIAPP_TestImageSource source_ = {};
  MHandle (*saved_)(MHandle, MHandle, const MVoid *) = nullptr;
  std::vector<MHandle> roots_;
  std::vector<std::unique_ptr<std::vector<UIElementTexture>>> texStore_;
  MDWord nextObj_ = 100;
  MDWord nextOrder_ = 1;

  void Replace(MDWord id, MBITMAP *b) {
    if (images.count(id)) UTIL_MBitmapFree(images[id]);
    images[id] = b;
  }

  static MInt32 LogProc(MHandle user, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
    wtest::Peer *p = (wtest::Peer *)user;
    p->world->log.push_back({p->name, id, w, l});
    auto it = p->world->react.find(p->name);
    if (it != p->world->react.end() && it->second) it->second(id, w, l);
    return 0;
  }

  static MInt32 LoadString(MHandle, MDWord id, MWChar *buffer, MInt32 capacity) {
    auto it = s_fix->strings.find(id);
    if (it == s_fix->strings.end()) return 5;
    MInt32 n = 0;
    for (; n < capacity - 1 && n < (MInt32)it->second.size(); n++) buffer[n] = it->second[n];
    buffer[n] = 0;
    return 0;
  }

  static MRESULT Lock32(MVoid *user, const ImageKey *key, MBITMAP **bitmap, MBITMAP **mask) {
    Fixture *f = (Fixture *)user;
    if (f->lockFailures > 0) {
      f->lockFailures--;
      return MERR_BAD_STATE;
    }
    auto it = f->images.find(key->dwImageID);
    if (it == f->images.end()) return MERR_INVALID_PARAM;
    *bitmap = it->second;
    if (mask) *mask = nullptr;
    f->locked++;
    return 0;
  }
  static MRESULT Unlock(MVoid *user, MBITMAP *) {
    ((Fixture *)user)->locked--;
    return 0;
  }

  static MHandle LoadElement(MHandle loader, MHandle widget, const MVoid *record) {
    Fixture *f = s_fix;
    const Elem *e = (const Elem *)record;
    if (!f || !e || loader != (MHandle)&f->world) return nullptr;
    UIElementInitParam d;
    memset(&d, 0, sizeof(d));
    d.dwElemID = e->id;
    d.dwObjID = e->obj ? e->obj : f->nextObj_++;
    d.lVisible = 1;
    d.hWidget = widget;
    d.dwClassID = UIET_CLASS;
    d.lStyle = UIET_STYLE_2D;
    d.lX = e->rect.left;
    d.lY = e->rect.top;
    d.lWidth = e->rect.right - e->rect.left;
    d.lHeight = e->rect.bottom - e->rect.top;
    d.hFrameTypeWidget = widget;
    d.hApp = f->world.app();
    d.lDrawOrder = 1;
    d.lMainElement = e->main ? 1 : 0;
    // The engine object stands where the element does on the screen.
    MInt32 x = e->rect.left, y = e->rect.top;
    for (MHandle w = widget; w; w = UIWT_Block(w)->hParent) {
      x += UIWT_Block(w)->rect.left;
      y += UIWT_Block(w)->rect.top;
    }
    if (f->world.engine)
      f->world.engine->modelRects[(MInt32)d.dwObjID] = {
          (MFloat)x, (MFloat)y, (MFloat)(x + d.lWidth), (MFloat)(y + d.lHeight)};
    auto tex = std::make_unique<std::vector<UIElementTexture>>();
    for (const Tex &t : e->textures)
      tex->push_back({t.id, 0xFFFFFFu, t.w, t.h, (MDWord)t.items.size(), t.items.data()});
    d.lHasTextures = tex->empty() ? 0 : 1;
    d.dwTextureCount = (MDWord)tex->size();
    d.pTextures = tex->empty() ? nullptr : tex->data();
    f->texStore_.push_back(std::move(tex));
    MHandle element = nullptr;
    if (UIET_Create(f->world.in.cm, &d, &element) != 0) {
      if (element) ((UIElement *)element)->pVTable->Destroy(element);
      return nullptr;
    }
    return element;
  }

  MHandle Create(const Ctrl &c, MHandle parent) {
    UIPanelInitParam pp;
    memset(&pp, 0, sizeof(pp));
    UIWidgetInitParam &d = pp.widget;
    d.hApp = world.app();
    d.hParent = parent;
    d.hLoader = (MHandle)&world;
    d.rect = c.rect;
    const bool panel = c.classId == UIP_CLASS || c.classId == UICTRL_CLASS_RADIOBOX || c.panel;
    d.dwClassType = c.classId;
    d.lVisible = 1;
    d.lEnable = c.enable;
    d.lPanel = panel ? 1 : 0;
    d.dwClassID = c.classId;
    d.dwID = c.id;
    d.lFrameFlag = 1;
    d.lDefaultFrameType = -1;
    d.dwDrawOrder = nextOrder_++;  // each widget above the ones made before
    d.dwBinID = world.binId;
    d.dwSceneID = world.sceneId;
    d.lVersion = c.version;
    snprintf(d.szClassName, sizeof(d.szClassName), "%s", c.name.c_str());
    pp.hPanelMgr = world.pm();
    std::vector<UIWT_ElementRef> refs;
    for (const Elem &e : c.elements) refs.push_back({0, &e});
    d.dwElementCount = (MDWord)refs.size();
    d.pElements = refs.empty() ? nullptr : refs.data();
    std::vector<std::array<MByte, UIWT_PROPERTY_SIZE>> props(c.props.size());
    for (size_t i = 0; i < c.props.size(); i++) {
      props[i].fill(0);
      const MDWord rec[3] = {c.props[i].first, 1u, (MDWord)c.props[i].second};
      memcpy(props[i].data(), rec, sizeof(rec));
    }
    d.dwPropCount = (MDWord)props.size();
    d.pProps = props.empty() ? nullptr : props.data();
    d.pLayout = c.layout;
    MHandle w = nullptr;
    const MRESULT res = UIWT_Create(world.in.cm, &d, &w);
    if (res != 0) {
      if (w) UIWT_Block(w)->vt.Destroy(w);
      return nullptr;
    }
    world.peers.push_back(std::make_unique<wtest::Peer>(wtest::Peer{&world, c.name, w}));
    UIWT_SetUserData(w, world.peers.back().get());
    UIWT_Block(w)->vt.SetUserMsgProc(w, LogProc);
    world.widgets[c.name] = w;
    // A failure under a parent leaves the rest to the root's destroy.
    if (parent && UIWT_AddSub(parent, w) != 0) {
      // Once in the parent's list the parent owns it, even when the rest of the add failed.
      bool owned = false;
      DMLIList *l = UIWT_GetSubList(parent);
      for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) owned |= DMLI_Value(l, n) == w;
      if (!owned) UIWT_Block(w)->vt.Destroy(w);
      return nullptr;
    }
    for (const Ctrl &k : c.children)
      if (!Create(k, w)) {
        if (!parent) UIWT_Block(w)->vt.Destroy(w);
        return nullptr;
      }
    return w;
  }
};

// A message through the control's own message procedure (its result, not the parents').
inline MRESULT Msg(MHandle w, MDWord id, QVUI_MsgParam p1 = 0, QVUI_MsgParam p2 = 0) {
  return UIWT_Block(w)->vt.MsgProc(w, id, p1, p2);
}

// A packed gesture point.
using wtest::Pack;

}  // namespace ctest

#endif
