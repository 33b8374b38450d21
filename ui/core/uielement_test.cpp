// Elements over the recording engine, the real texture manager and the block-per-character text
// callback: the component and its accessors, the object properties scaled by the ratio, every
// texture-switching rule, out-textures, the mends of loading and destroying, the language
// change, and every allocation failed in turn.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_testutil.h"
#include "ui/core/uitextelemmgr.h"

using qvtest::RecordingEngine;
using qvtest::TextureCall;
using namespace uieltest;

namespace {

// Sets up one application per test with a recording engine, a texture manager and a fake owner
// widget, so tests can read back what an element sent to the engine. The destructor body runs
// before the members are destroyed, so the application loses its image source while images still
// exists, and in, declared first, is destroyed last.
struct Fixture {
  uiapptest::Instance in;
  RecordingEngine *eng = nullptr;
  DMTextureMgr *tm = nullptr;
  Widget w;
  Images images;
  explicit Fixture(MInt32 mode = DMTM_MODE_SHARED) {
    UIAPP_TestDisplay d = {};
    d.displayType = 2;
    eng = in.WithEngine(d);
    const DMTM_CreateParam p = {in.app, mode, DMTM_DEFAULT_CACHE_LIMIT};
    EXPECT_EQ(DMTM_Create(&p, &tm), 0u);
    in.A()->textureMgr = tm;
    // With a ratio of 1 UI units equal engine units, so pixel and position checks need no
    // conversion until a test sets another ratio.
    UIAPP_SetRatio(in.app, 1.0f, 1.0f);
    UIAPP_SetFnDrawTextToBuf(in.app, BlockText);
    InstallFakeWidget();
    w.engine = eng;
    images.Install(in.app);
  }
  ~Fixture() {
    RemoveFakeWidget();
    UIAPP_TestSetImageSource(in.app, nullptr);
  }
  MHandle Make(MDWord id, const std::vector<UIElementTexture> &textures,
               UIElementInitParam *override = nullptr) {
    UIElementInitParam p = Description(in.app, &w, id, textures);
    // An override replaces the whole description, textures included. Its element ID must still
    // equal id, because the engine object is filed in the widget under id.
    if (override) p = *override;
    MHandle el = nullptr;
    EXPECT_EQ(UIET_Create(in.cm, &p, &el), 0u);
    QVAE_Object obj = nullptr;
    eng->vt.CreateObject(eng, 0, 1, (MInt32)id, &obj);
    // The object goes both into the widget's map and into the element. Bound looks it up in the
    // map, and the property checks rely on the element's own handle.
    w.objects[id] = obj;
    UIET_SetQVAEObject(el, obj);
    return el;
  }
  // The table pointer is the first field of the element, so the handle can be read as a pointer to
  // that pointer without knowing the rest of the layout.
  static MRESULT Destroy(MHandle el) { return (*(const UIViewObjInterface **)el)->Destroy(el); }
  // The last value set for an object property.
  std::vector<MByte> LastProp(MDWord prop) const {
    // Calls are walked in recorded order and a later match overwrites an earlier one. The result
    // is empty when the property was never sent.
    std::vector<MByte> v;
    for (const qvtest::EngineCall &c : eng->Calls(23))
      if (c.prop == prop) v = c.value;
    return v;
  }
  int PropCount(MDWord prop) const {
    // Tests compare this count before and after a step to prove that the step sent nothing.
    int n = 0;
    for (const qvtest::EngineCall &c : eng->Calls(23)) n += c.prop == prop;
    return n;
  }
  MInt32 Visible() const {
    const std::vector<MByte> v = LastProp(UIET_OBJPROP_VISIBLE);
    // Stays -1 when no 4-byte value was sent, which tells an object that was never told its
    // visibility from one that was hidden with 0.
    MInt32 x = -1;
    if (v.size() == 4) memcpy(&x, v.data(), 4);
    return x;
  }
  // The key bound to slot 0 of the element's object, 0 when none.
  QVAE_TextureKey Bound(MDWord id) const {
    // Replays the recorded calls: 18 binds a key, 19 clears it. Calls with a nonzero result are
    // skipped, so a refused bind leaves the earlier key as the answer. The ID must have gone
    // through Make, since at() throws for an unknown one.
    QVAE_TextureKey key = 0;
    for (const TextureCall &c : eng->textureCalls) {
      if (c.object != w.objects.at(id) || c.result != 0 || c.bindSlot != 0) continue;
      if (c.slot == 18) key = c.key;
      if (c.slot == 19) key = 0;
    }
    return key;
  }
};

template <typename T>
T As(const std::vector<MByte> &v) {
  // A value of another size is not copied and gives a zeroed T, so a short record is never read
  // past its end.
  T t{};
  if (v.size() == sizeof(T)) memcpy(&t, v.data(), sizeof(T));
  return t;
}

// Layout of the viewport and move properties as these tests read them: x, then y.
struct F2 {
  MFloat a, b;
};
// Layout of the crop property as read here: four 32-bit integers in the order left, top, right,
// bottom.
struct I4 {
  MInt32 l, t, r, b;
};

TEST(Element, ComponentAccessorsAndNullResults) {
  Fixture f;
  const std::vector<UIElementTexture> tex = {Texture(1, 0xFF0000, 8, 8)};
  UIElementProperty props[2];
  memset(props, 0, sizeof(props));
  props[0].dwPropID = 5;
  props[0].dwType = UIET_PROP_INT;
  props[0].value.lValue = 77;
  props[1].dwPropID = 6;
  props[1].dwType = UIET_PROP_STRING;
  memset(props[1].value.szValue, 'x', sizeof(props[1].value.szValue));  // unterminated
  QVUI_UID uid = {{1, 0xAB, 0, 0xFFFFFFFFu}};
  UIElementInitParam p = Description(f.in.app, &f.w, 0x10003, tex);
  p.pProps = props;
  p.dwPropCount = 2;
  p.pUID = &uid;
  p.lDrawOrder = 9;
  p.lMainElement = 1;
  p.lUseType = 2;
  p.lX = 3;
  p.lY = 4;
  MHandle el = f.Make(0x10003, tex, &p);
  UIElement *e = (UIElement *)el;
  // The table lives inside the element and the handle points at it, so an element must not be
  // copied or moved in memory: the copy's pointer would still lead to the old object.
  EXPECT_EQ(e->pVTable, &e->vt);
  EXPECT_EQ(e->elemInfo.lSize, 12);
  EXPECT_EQ(e->elemInfo.hWidget, (MHandle)&f.w);
  EXPECT_EQ(e->vt.MakeActObjID(el), 0x20003u);
  // The numbers are positions in UIViewObjInterface. Null is passed for events, bitmaps and
  // rectangles, so these entries have to answer before they use their arguments.
  for (int slot : {4, 5, 6, 7, 8, 9, 12, 13, 14}) {
    const MRESULT r = slot == 4    ? e->vt.PrepareEvent(el, nullptr)
                      : slot == 5  ? e->vt.CommitEvent(el, nullptr)
                      : slot == 6  ? e->vt.Lock(el, nullptr)
                      : slot == 7  ? e->vt.Unlock(el, nullptr)
                      : slot == 8  ? e->vt.LockMask(el, nullptr)
                      : slot == 9  ? e->vt.UnlockMask(el, nullptr)
                      : slot == 12 ? e->vt.ChangePos(el, 0, 0)
                      : slot == 13 ? e->vt.Update(el, nullptr)
                                   : e->vt.InvalidateRect(el, nullptr);
    EXPECT_EQ(r, (MRESULT)MERR_UNSUPPORTED) << slot;
  }
  // This entry stays empty, so a caller must test it before calling through the table.
  EXPECT_EQ(e->vt.GetTypeID, nullptr);
  EXPECT_EQ(e->vt.SetVisible(el, 0), 0u);
  // The table's pair does not track state: after a SetVisible of 0 that reports success,
  // GetVisible still answers 1. Tests that need a real change use UIET_SetVisible.
  EXPECT_EQ(e->vt.GetVisible(el), 1u);
  EXPECT_EQ(UIET_GetID(el), 0x10003u);
  EXPECT_EQ(UIET_GetobjID(el), 10u);
  EXPECT_EQ(UIET_GetParent(el), (MHandle)&f.w);
  EXPECT_EQ(UIET_GetDrawOrder(el), 9);
  EXPECT_EQ(UIET_IsMainElement(el), 1);
  EXPECT_EQ(UIET_GetType(el), 2);
  EXPECT_EQ(UIET_GetFrameType(el), 0);  // the application's default (through the seam)
  QVUI_UID got;
  ASSERT_EQ(UIET_GetUID(el, &got), 0u);
  EXPECT_EQ(memcmp(&got, &uid, sizeof(uid)), 0);
  MRECT r;
  ASSERT_EQ(UIET_GetInitRect(el, &r), 0u);
  EXPECT_EQ(r.left, 3);
  // Bottom is the edge and not the height: with lY 4, a bottom of 20 means a height of 16.
  EXPECT_EQ(r.bottom, 20);
  // Properties: the integer, and the string cut within 256 bytes and terminated.
  ASSERT_EQ(DMLI_Size(e->props), 2u);
  // The list keeps the order of the description, so the integer is at the front and the string at
  // the back.
  const UIElementProperty *p0 = (const UIElementProperty *)DMLI_Front(e->props);
  const UIElementProperty *p1 = (const UIElementProperty *)DMLI_Back(e->props);
  EXPECT_EQ(p0->value.lValue, 77);
  // 255 characters plus the terminator fill the 256-byte field, although the source had no zero in
  // it.
  EXPECT_EQ(strlen(p1->value.szValue), 255u);

  // Null elements.
  EXPECT_EQ(UIET_GetStyle(nullptr), -1);
  EXPECT_EQ(UIET_GetDrawOrder(nullptr), -1);
  EXPECT_EQ(UIET_IsVisible(nullptr), 2);
  EXPECT_EQ(UIET_GetWrapType(nullptr), 2);
  EXPECT_EQ(UIET_GetTextureIndexByID(nullptr, 1), -1);
  EXPECT_EQ(UIET_GetFrameType(nullptr), 2);
  // Null results differ between functions: the filter setter accepts null with 0, while
  // UIET_SetTexture answers 2.
  EXPECT_EQ(UIET_SetTextureFilter(nullptr, 1), 0u);
  EXPECT_EQ(UIET_SetTexture(nullptr, 1), 2u);
  // The refused call must leave el as it was, because the next step still destroys the element
  // through it.
  EXPECT_EQ(UIET_Create(nullptr, &p, &el), 2u);
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  // Without owner widget the description is refused.
  p.hWidget = nullptr;
  MHandle bad = nullptr;
  EXPECT_EQ(UIET_Create(f.in.cm, &p, &bad), 2u);
  // Init failed, yet the object was already created and is handed out. The caller then has to free
  // it, which the test does directly as a component.
  ASSERT_NE(bad, nullptr);
  __UTIL_OBJ_Free(f.in.cm, bad);
}

TEST(Element, ObjectPropertiesAreScaledByTheRatio) {
  Fixture f;
  const std::vector<UIElementTexture> tex = {Texture(1, 0, 8, 8)};
  MHandle el = f.Make(1, tex);
  // Set after creation, so the element was initialised at ratio 1 and the calls below run at 1.5.
  // The crop edge 10 becomes 15 and 40 becomes 60.
  UIAPP_SetRatio(f.in.app, 1.5f, 1.5f);
  const MRECT cropIn = {10, 20, 30, 40};
  ASSERT_EQ(UIET_SetObjectCrop(el, &cropIn), 0u);
  const I4 crop = As<I4>(f.LastProp(UIET_OBJPROP_CROP));
  EXPECT_EQ(crop.l, 15);
  EXPECT_EQ(crop.t, 30);
  EXPECT_EQ(crop.r, 45);
  EXPECT_EQ(crop.b, 60);
  struct {
    // Types 1 and 2 trade places on the way to the engine and the other tested values pass
    // unchanged. UIET_GetWrapType gives the converted value, so feeding it back would swap it
    // again: 1 is stored as 2, and setting 2 stores 1.
    MInt32 in, out;
  } wraps[] = {{1, 2}, {2, 1}, {0, 0}, {5, 5}};
  for (const auto &wr : wraps) {
    ASSERT_EQ(UIET_SetWrapType(el, wr.in), 0u);
    EXPECT_EQ(As<MInt32>(f.LastProp(UIET_OBJPROP_WRAP)), wr.out);
    EXPECT_EQ(UIET_GetWrapType(el), wr.out);
  }
  struct {
    // Two values are translated to 0 and 1; one outside the pair, such as 7, goes through as it
    // is.
    MInt32 in, out;
  } filters[] = {{0x2600, 0}, {0x2601, 1}, {7, 7}};
  for (const auto &fl : filters) {
    ASSERT_EQ(UIET_SetTextureFilter(el, fl.in), 0u);
    EXPECT_EQ(As<MInt32>(f.LastProp(UIET_OBJPROP_FILTER)), fl.out);
  }
  ASSERT_EQ(UIET_OffsetViewport(el, 2, 4), 0u);
  // The second component is dy: 4 UI units times 1.5 gives 6 engine units.
  EXPECT_EQ(As<F2>(f.LastProp(UIET_OBJPROP_VIEWPORT)).b, 6.0f);
  // Moves by style: base position for 2D, animated position for 3D, refused otherwise.
  ASSERT_EQ(UIET_OffsetPos(el, 2, 2), 0u);
  EXPECT_EQ(As<F2>(f.LastProp(UIET_OBJPROP_MOVE_BASE)).a, 3.0f);
  ((UIElement *)el)->lStyle = UIET_STYLE_3D;
  ASSERT_EQ(UIET_OffsetPosF(el, 1.0f, 2.0f), 0u);
  EXPECT_EQ(As<F2>(f.LastProp(UIET_OBJPROP_MOVE_ANIMATED)).b, 3.0f);
  ((UIElement *)el)->lStyle = 1;
  EXPECT_EQ(UIET_OffsetPos(el, 1, 1), 3u);
  // SetPos within 0.0001 of where the object is sends nothing.
  qvtest::RecordedObject *obj = f.eng->Find(UIET_GetQVAEObject(el));
  ASSERT_NE(obj, nullptr);
  // Engine units, written straight into the recorded object. Divided by 1.5 the top left corner is
  // (10, 20), so the first SetPos asks for the place the object already has.
  const MFloat stat[4] = {15.0f, 30.0f, 50.0f, 60.0f};
  memcpy(obj->rect, stat, sizeof(stat));
  const int moves = f.PropCount(UIET_OBJPROP_MOVE_ANIMATED);
  ASSERT_EQ(UIET_SetPos(el, 10, 20), 0u);
  EXPECT_EQ(f.PropCount(UIET_OBJPROP_MOVE_ANIMATED), moves);
  ASSERT_EQ(UIET_SetPos(el, 12, 20), 0u);
  // SetPos sends the difference and not the target: 12 * 1.5 - 15 = 3. It uses the animated move
  // even though the style is now 1, which UIET_OffsetPos refused above.
  EXPECT_EQ(As<F2>(f.LastProp(UIET_OBJPROP_MOVE_ANIMATED)).a, 3.0f);
  MRECT sr;
  ASSERT_EQ(UIET_GetStaticRect(el, &sr), 0u);
  EXPECT_EQ(sr.left, 12);  // moved by 3 engine units: 2 in UI units
  EXPECT_EQ(sr.bottom, 40);
  // Visibility: the same value sends nothing; an invisible widget hides its elements.
  const int vis = f.PropCount(UIET_OBJPROP_VISIBLE);
  ASSERT_EQ(UIET_SetVisible(el, 1), 0u);
  EXPECT_EQ(f.PropCount(UIET_OBJPROP_VISIBLE), vis);
  f.w.visible = MFALSE;
  // The element's own flag is still 1; the owner alone makes the effective visibility 0. The
  // engine learns of an owner's change through UIET_RepresentVisible, so that call follows both
  // changes of w.visible.
  EXPECT_EQ(UIET_RepresentIsVisible(el), 0);
  ASSERT_EQ(UIET_RepresentVisible(el), 0u);
  EXPECT_EQ(f.Visible(), 0);
  f.w.visible = MTRUE;
  ASSERT_EQ(UIET_RepresentVisible(el), 0u);
  EXPECT_EQ(f.Visible(), 1);
  // Changing the element's own flag pushes the new state itself, with no separate
  // UIET_RepresentVisible.
  ASSERT_EQ(UIET_SetVisible(el, 0), 0u);
  EXPECT_EQ(f.Visible(), 0);
  EXPECT_EQ(Fixture::Destroy(el), 0u);
}

TEST(Element, TextureSwitchingRules) {
  Fixture f;
  const std::vector<UIElementTexture> tex = {Texture(1, 0xFF0000, 8, 8), Texture(3, 0x00FF00, 8, 8),
                                             Texture(7, 0x0000FF, 8, 8)};
  MHandle el = f.Make(1, tex);
  // Takes the first four bytes of the latest upload, in the order red, green, blue, alpha. At
  // least one upload must have happened, since back() needs an entry.
  auto firstPixel = [&]() {
    const TextureCall c = f.eng->TextureCalls(16).back();
    return std::vector<MByte>(c.pixels.begin(), c.pixels.begin() + 4);
  };
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  EXPECT_EQ(firstPixel(), (std::vector<MByte>{0xFF, 0, 0, 0xFF}));
  EXPECT_NE(f.Bound(1), 0u);
  ASSERT_EQ(UIET_SetTexture(el, 3), 0u);
  EXPECT_EQ(firstPixel(), (std::vector<MByte>{0, 0xFF, 0, 0xFF}));
  ASSERT_EQ(UIET_SetTexture(el, 7), 0u);
  EXPECT_EQ(firstPixel(), (std::vector<MByte>{0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(((UIElement *)el)->lLoaded, 1);
  // One image referenced at a time: each switch unloaded the one before.
  EXPECT_EQ(f.eng->textures.size(), 1u);
  // An ID it lacks without texture 6 hides it; ID 0 hides it and releases the slots.
  ASSERT_EQ(UIET_SetTexture(el, 4), 0u);
  EXPECT_EQ(f.Visible(), 0);
  // Hiding for want of a texture is not permanent: the next ID that exists shows the element
  // again.
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  EXPECT_EQ(f.Visible(), 1);
  ASSERT_EQ(UIET_SetTexture(el, 0), 0u);
  EXPECT_EQ(f.Visible(), 0);
  EXPECT_EQ(f.Bound(1), 0u);
  EXPECT_TRUE(f.eng->textures.empty());
  EXPECT_EQ(Fixture::Destroy(el), 0u);

  // With a texture 6, a missing ID shows texture 6.
  const std::vector<UIElementTexture> six = {Texture(1, 0xFF0000, 8, 8),
                                             Texture(6, 0x808080, 8, 8)};
  el = f.Make(2, six);
  ASSERT_EQ(UIET_SetTexture(el, 3), 0u);
  EXPECT_EQ(firstPixel(), (std::vector<MByte>{0x80, 0x80, 0x80, 0xFF}));
  // The element records the texture it really shows, 6, and not the 3 that was asked for.
  EXPECT_EQ(((UIElement *)el)->dwCurTextureID, 6u);
  // Has-textures 0: every switch is ignored.
  ASSERT_EQ(UIET_SetInitTexture(el, 0), 0u);
  const size_t calls = f.eng->textureCalls.size();
  EXPECT_EQ(UIET_SetTexture(el, 1), 0u);
  EXPECT_EQ(UIET_SetTexture(el, 0), 0u);
  EXPECT_EQ(f.eng->textureCalls.size(), calls);
  // The flag blocks switching but not release: the texture loaded before it was cleared must still
  // go, from the engine and from the manager's blocks.
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  EXPECT_TRUE(f.eng->textures.empty());
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
}

TEST(Element, HostOutTexturesFreezeSwitching) {
  Fixture f(DMTM_MODE_EXACT);
  const std::vector<UIElementTexture> tex = {Texture(1, 0xFF0000, 8, 8), Texture(3, 0, 8, 8)};
  MHandle el = f.Make(1, tex);
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  MBITMAP *host = Solid(4, 4, 1, 2, 3);
  QVAE_TextureKey user = 0, user2 = 0;
  // Loading gives a key without a reference. The count is 1 after the bind and 0 after the unbind,
  // and the key can still be bound again at 0.
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, host, 0, &user), 0u);
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, host, 0, &user2), 0u);
  // Slot 0 now shows the host's texture; the drawn one was released first.
  ASSERT_EQ(UIET_BindTexture(el, 0, user), 0u);
  EXPECT_EQ(f.Bound(1), user);
  EXPECT_EQ(DMTM_GetOutRefCount(f.tm, user), 1);
  ASSERT_EQ(UIET_BindTexture(el, 3, user2), 0u);
  // Frozen: switching does nothing until the host lets go.
  const size_t calls = f.eng->textureCalls.size();
  EXPECT_EQ(UIET_SetTexture(el, 3), 0u);
  EXPECT_EQ(UIET_UnloadTexture(el), 0u);
  EXPECT_EQ(f.eng->textureCalls.size(), calls);
  // Unbinding slot 0 while slot 3 is still bound hides the element; binding it shows it again.
  ASSERT_EQ(UIET_UnbindTexture(el, 0), 0u);
  EXPECT_EQ(f.Visible(), 0);
  EXPECT_EQ(DMTM_GetOutRefCount(f.tm, user), 0);
  ASSERT_EQ(UIET_BindTexture(el, 0, user), 0u);
  EXPECT_EQ(f.Visible(), 1);
  EXPECT_EQ(UIET_BindTexture(el, 5, user), 2u);
  // A refused bind must not leave slot 1 marked as held by the host. Otherwise switching would
  // stay frozen after slots 0 and 3 are released below.
  EXPECT_EQ(UIET_BindTexture(el, 1, 999), DMTM_ERR_TEXTURE);
  ASSERT_EQ(UIET_UnbindTexture(el, 0), 0u);
  // Both host slots have to be released; while one of them is bound, the element ignores
  // UIET_SetTexture.
  ASSERT_EQ(UIET_UnbindTexture(el, 3), 0u);
  // Released: switching works again.
  ASSERT_EQ(UIET_SetTexture(el, 3), 0u);
  EXPECT_EQ(((UIElement *)el)->dwCurTextureID, 3u);
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  EXPECT_EQ(DMTM_GetOutRefCount(f.tm, user), 0);
  // The test owns the bitmap behind both keys and frees it after the element is gone.
  UTIL_MBitmapFree(host);
}

TEST(Element, ReadyOutTexturesBindInSlotOrder) {
  Fixture f(DMTM_MODE_EXACT);  // whole textures: each slot type in its own engine slot
  const std::vector<UIElementTexture> tex = {Texture(1, 0xFF0000, 8, 8), Texture(2, 0, 8, 8)};
  MHandle el = f.Make(1, tex);
  MBITMAP *host = Solid(4, 4, 1, 2, 3);
  QVAE_TextureKey k0 = 0, k3 = 0;
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, host, 0, &k0), 0u);
  ASSERT_EQ(DMTM_LoadOutTexture(f.tm, host, 0, &k3), 0u);
  const QVAE_TextureKey keys[5] = {k0, 0, 0, 0, k3};  // slot types 0, 1, 2, 4, 3
  ASSERT_EQ(UIET_InsertTexture(el, 2, keys), 0u);
  // Drops the calls made so far, so the list below holds just the binds of this one switch.
  f.eng->textureCalls.clear();
  ASSERT_EQ(UIET_SetTexture(el, 2), 0u);
  std::vector<std::pair<QVAE_TextureKey, MInt32>> binds;
  for (const TextureCall &c : f.eng->TextureCalls(18)) binds.push_back({c.key, c.bindSlot});
  // k3 sits at index 4 of the key array but must reach engine slot 3, as the array is ordered 0,
  // 1, 2, 4, 3. Empty keys cause no bind.
  EXPECT_EQ(binds, (std::vector<std::pair<QVAE_TextureKey, MInt32>>{{k0, 0}, {k3, 3}}));
  EXPECT_EQ(((UIElement *)el)->lOutBound, 1);
  EXPECT_EQ(UIET_UnloadTexture(el), 0u);  // nothing while out-textures are bound
  // Switching away releases them and draws again.
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  EXPECT_EQ(((UIElement *)el)->lOutBound, 0);
  EXPECT_EQ(DMTM_GetOutRefCount(f.tm, k0), 0);
  EXPECT_EQ(DMTM_GetOutRefCount(f.tm, k3), 0);
  // Zero keys clear the ready flag and keep the keys.
  const QVAE_TextureKey none[5] = {0, 0, 0, 0, 0};
  ASSERT_EQ(UIET_InsertTexture(el, 2, none), 0u);
  UIEA_Texture *t = nullptr;
  ASSERT_EQ(UIEA_GetTextureByID(UIET_GetAgent(el), 2, &t), 0u);
  EXPECT_EQ(t->lReadyOut, 0);
  EXPECT_EQ(t->outKeys[0], k0);
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  UTIL_MBitmapFree(host);
}

TEST(Element, AFailedBindUndoesTheLoadAndKeepsTheOldTexture) {
  Fixture f;
  const std::vector<UIElementTexture> tex = {Texture(1, 0xFF0000, 8, 8), Texture(3, 0, 8, 8)};
  MHandle el = f.Make(1, tex);
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  const QVAE_TextureKey shown = f.Bound(1);
  // The load-reflect attribute keeps the bound bitmap: the new binding meets the taken slot.
  UIET_GetAgent(el)->loadReflect = 1;
  // Texture 1 still occupies slot 0, so the engine refuses the second bind and its code comes back
  // to the caller.
  EXPECT_EQ(UIET_SetTexture(el, 3), (MRESULT)QVAE_ERR_SLOT_TAKEN);
  EXPECT_EQ(f.Bound(1), shown);
  // Nothing of texture 3 stays loaded or referenced.
  EXPECT_EQ(f.eng->textures.size(), 1u);
  // The slot record has to keep the old key too. A key of the undone load here would make a later
  // release miss the texture that is really bound.
  EXPECT_EQ(((UIElement *)el)->textures[0].key, shown);
  // A refused bind of the agent likewise.
  UIET_GetAgent(el)->loadReflect = 0;
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  // Makes the fake agent refuse binds with 4, which the element passes on unchanged.
  f.w.bindResult = 4;
  EXPECT_EQ(UIET_SetTexture(el, 3), 4u);
  // Without load-reflect the old texture was released before the bind was tried, so here no block
  // remains. In the first case the old one stayed loaded.
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
  f.w.bindResult = 0;
  // Destroy releases every slot that holds a key, whatever the attributes.
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  // Set again just before Destroy: the attribute that keeps a bitmap bound during a switch must
  // not keep it when the element goes.
  UIET_GetAgent(el)->loadReflect = 1;
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  EXPECT_TRUE(f.eng->textures.empty());
  EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
}

TEST(Element, TextIsDrawnInTheFontColourAndRegisteredOnce) {
  Fixture f;
  const std::vector<UIEA_TextureItem> items = {
      TextItem("ab", 0x102030, QVUI_ALIGN_LEFT | QVUI_ALIGN_TOP, 4)};
  const std::vector<UIElementTexture> tex = {Texture(1, 0, 16, 8, &items)};
  MHandle el = f.Make(1, tex);
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  const TextureCall c = f.eng->TextureCalls(16).back();
  // px assumes rows of 16 pixels of 4 bytes, so another width must stop the test. Pixel (7, 3)
  // starts at byte (3 * 16 + 7) * 4 = 220.
  ASSERT_EQ(c.width, 16);
  auto px = [&](int x, int y) {
    return std::vector<MByte>(c.pixels.begin() + (y * 16 + x) * 4,
                              c.pixels.begin() + (y * 16 + x) * 4 + 4);
  };
  // Ink (alpha 255) in the font's colour under the blocks, transparent elsewhere.
  EXPECT_EQ(px(0, 0), (std::vector<MByte>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(px(7, 3), (std::vector<MByte>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(px(4, 0)[3], 0);
  EXPECT_EQ(px(0, 4)[3], 0);
  UITextElemMgr *mgr = (UITextElemMgr *)UIAPP_GetTextElemMgr(f.in.app);
  EXPECT_EQ(DMLI_Size(mgr->elements), 1u);
  // Drawing the text again must not list the element a second time, or one removal on Destroy
  // would leave an entry for a dead element.
  ASSERT_EQ(UIET_RefreshTexture(el), 0u);
  EXPECT_EQ(DMLI_Size(mgr->elements), 1u);
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  EXPECT_EQ(DMLI_Size(mgr->elements), 0u);
  // The element is gone by now; its handle serves merely as a key that is no longer in the list.
  EXPECT_EQ(UITEMGR_RemoveTextElem(mgr, el), UITEMGR_ERR_NOT_LISTED);
}

// Per-language host strings: language 17 gives "a", any other "abc".
MInt32 HostStrings(MHandle user, MDWord id, MWChar *buf, MInt32 cap) {
  (void)id;
  // The user pointer is the address of an application handle, so the test must store &app in
  // hUserData before a string is asked for.
  const MHandle app = *(MHandle *)user;
  const char *s = UIAPP_GetLanguage(app) == 17 ? "a" : "abc";
  for (MInt32 i = 0; i < cap; i++) {
    // The zero is copied before the loop ends, so the text arrives terminated when it fits, and s
    // is never read past its end.
    buf[i] = (MWChar)s[i];
    if (!s[i]) break;
  }
  return 0;
}

TEST(Element, ALanguageChangeRedrawsTheText) {
  Fixture f(DMTM_MODE_EXACT);
  MHandle app = f.in.app;
  f.in.A()->fnLoadString = HostStrings;
  f.in.A()->hUserData = &app;
  const std::vector<UIEA_TextureItem> items = {StringItem(5, 0xFFFFFF)};
  const std::vector<UIElementTexture> tex = {Texture(1, 0, 24, 8, &items)};
  MHandle el = f.Make(1, tex);
  ASSERT_EQ(UIET_SetTexture(el, 1), 0u);
  auto inked = [&]() {
    const TextureCall c = f.eng->TextureCalls(16).back();
    int n = 0;
    // Looks at the alpha byte, the fourth of each pixel, and counts fully opaque ones: 32 for one
    // character of 4 by 8.
    for (size_t i = 3; i < c.pixels.size(); i += 4) n += c.pixels[i] == 255;
    return n;
  };
  const int one = inked();
  EXPECT_EQ(one, 4 * 8);  // one character
  ASSERT_EQ(UIAPP_SetLanguage(app, 3), 0u);
  // Setting the language is enough to cause a new upload; no refresh is called here. Three
  // characters give 96 opaque pixels.
  EXPECT_EQ(inked(), 3 * 4 * 8);  // three characters, drawn again
  EXPECT_EQ(f.eng->textures.size(), 1u);
  EXPECT_EQ(Fixture::Destroy(el), 0u);
  // app is a local declared after f and ends before it. Putting the fixture's own pointer back
  // keeps the application from holding a dead address during teardown.
  f.in.A()->hUserData = &f.in.host;
}

TEST(Element, EveryAllocationFailedInTurn) {
  const std::vector<UIEA_TextureItem> items = {TextItem("hi"), ImageItem(0), TextItem("x")};
  // Round n makes the nth allocation fail. The rounds go on until one finishes without reaching
  // its failure point, which means that all failure points were tried.
  for (MInt32 n = 1; n < 400; n++) {
    SCOPED_TRACE(n);
    // A new fixture for each round keeps leftovers of a failed round from changing the next. It is
    // built before the failure is armed, so the set-up itself does not fail.
    Fixture f;
    const std::vector<UIElementTexture> tex = {Texture(1, 0xFF, 8, 8, &items), Texture(3, 0, 4, 4)};
    UIElementInitParam p = Description(f.in.app, &f.w, 1, tex);
    UIElementProperty prop = {};
    prop.dwType = UIET_PROP_STRING;
    p.pProps = &prop;
    p.dwPropCount = 1;
    QvTestFailAllocation(n);
    MHandle el = nullptr;
    const MRESULT r = UIET_Create(f.in.cm, &p, &el);
    MRESULT s = 0;
    if (r == 0) {
      QVAE_Object obj = nullptr;
      f.eng->vt.CreateObject(f.eng, 0, 1, 1, &obj);
      f.w.objects[1] = obj;
      UIET_SetQVAEObject(el, obj);
      s = UIET_SetTexture(el, 1);
      // The second switch runs only after a successful first one, so s keeps the first error.
      if (s == 0) s = UIET_SetTexture(el, 3);
    }
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (r != 0) {
      // Creation has to report the lack of memory as such, whichever allocation failed.
      EXPECT_EQ(r, (MRESULT)MERR_NO_MEMORY);
    }
    // Creation may fail with the object already handed out, so Destroy must also cope with an
    // element whose Init stopped halfway.
    if (el) Fixture::Destroy(el);
    // Whatever failed, nothing stays loaded.
    EXPECT_TRUE(f.eng->textures.empty());
    EXPECT_EQ(DMLI_Size(f.tm->blocks), 0u);
    // The failure was never reached, so this was an ordinary run and both steps must succeed. The
    // test ends here.
    if (!hit) {
      EXPECT_EQ(r, 0u);
      EXPECT_EQ(s, 0u);
      return;
    }
  }
  // Reached when 399 rounds were not enough to get past the last allocation; some failure points
  // would then be untested.
  ADD_FAILURE() << "never ran through";
}

}  // namespace
