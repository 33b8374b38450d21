// The element component: its table in three layers, Init and Destroy, accessors, the engine
// object's properties scaled by the screen-to-UI ratio, transforms through the owner widget's
// animation agent, geometry and visibility.
#include "ui/core/uielement.h"

#include <math.h>
#include <string.h>

#include "engine/qvae_gone.h"
#include "engine/qvae_object.h"
#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement_peers.h"
#include "ui/core/uitextelemmgr.h"
#include "ui/core/uiutils.h"

// Implements a UI element that sits between its owner widget and one object in the rendering
// engine. UIET_Create has the component factory build the element and its function table, then
// runs Init through that table to copy the parameters, create the texture agent and copy the
// properties. Later calls reach the engine in two ways: directly as numbered object properties on
// hObject, or through the widget's animation agent, keyed by dwElemID. Coordinates are multiplied
// by the app's ratio on the way to the engine and divided by it on the way back. Calls to the
// widget side go through this global table, which starts empty, so each use tests its entry first.
UIElementPeerCalls g_UIElementPeerCalls = {};

namespace {

// Texture filters the host names by their GL values.
constexpr MInt32 kGLNearest = 0x2600, kGLLinear = 0x2601;
// The element info's size word.
constexpr MInt32 kElemInfoSize = 12;

// A plain cast with no null test, so a null handle becomes a null pointer and callers must check
// before they dereference it.
inline UIElement *E(MHandle h) {
  return (UIElement *)h;
}

// The engine handle points at an object whose first word is the address of its interface table,
// hence the extra level of indirection.
inline const QVAE_Interface *Vt(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

MHandle Engine(const UIElement *e) {
  return UIAPP_GetQVAE(e->hApp);
}

// Neither this helper nor GetObjProp tests the engine pointer before reading its table, so callers
// must have checked Engine(e) first. The size is in bytes and has to match the value passed, such
// as 8 for two floats.
MRESULT SetObjProp(const UIElement *e, MDWord prop, MVoid *value, MInt32 size) {
  MHandle engine = Engine(e);
  return Vt(engine)->SetObjectProp(engine, e->hObject, prop, value, size);
}

MRESULT GetObjProp(const UIElement *e, MDWord prop, MVoid *value, MInt32 size) {
  MHandle engine = Engine(e);
  return Vt(engine)->GetObjectProp(engine, e->hObject, prop, value, size);
}

// The outputs are preset to 1, so scaling stays neutral if UIAPP_GetRatio leaves them unwritten.
MVoid Ratio(const UIElement *e, MFloat *x, MFloat *y) {
  *x = *y = 1.0f;
  UIAPP_GetRatio(e->hApp, x, y);
}

// Divides by a ratio; a ratio of 0 leaves the value in engine units.
inline MFloat Unscale(MFloat v, MFloat ratio) {
  // With a ratio of 1.5, an engine value of 300 becomes 200 in UI units. The test for 0 keeps
  // infinities and NaN out of the rectangles built from this.
  return ratio != 0.0f ? v / ratio : v;
}

// Yields null when the element has no widget or the peer entry is not filled in; the transform
// calls turn that into MERR_BAD_STATE.
UIAnimAgent *AnimAgent(const UIElement *e) {
  if (!e->hWidget || !g_UIElementPeerCalls.UIWT_GetAnimAgent) return MNull;
  return g_UIElementPeerCalls.UIWT_GetAnimAgent(e->hWidget);
}

// Frees one property record when its list is destroyed. The list is created with the element's
// app, so DMLI_GetApp gives back the same app the record was allocated from.
MVoid s_UIET_Property_CBDestroy(DMLIList *list, MVoid *value) {
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

// Shared answer for the table slots a plain element does not implement; filling them keeps callers
// from jumping through a null entry.
MRESULT s_UIViewObj_NotSupported(MHandle obj) {
  (void)obj;
  return MERR_UNSUPPORTED;
}
MRESULT s_UIViewObj_PrepareEvent(MHandle obj, MVoid *event) {
  (void)event;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIViewObj_CommitEvent(MHandle obj, MVoid *event) {
  (void)event;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIImage_Lock(MHandle obj, MBITMAP **bitmap) {
  (void)bitmap;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIImage_Unlock(MHandle obj, MBITMAP *bitmap) {
  (void)bitmap;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIImage_LockMask(MHandle obj, MBITMAP **mask) {
  (void)mask;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIImage_UnlockMask(MHandle obj, MBITMAP *mask) {
  (void)mask;
  return s_UIViewObj_NotSupported(obj);
}
// Reports success without storing anything. The flag is changed, and the engine told, by
// UIET_SetVisible.
MRESULT s_UIViewObj_SetVisible(MHandle obj, MInt32 visible) {
  (void)obj;
  (void)visible;
  return 0;
}
// The result carries the visibility flag itself, not an error code, and a null object counts as
// hidden.
MRESULT s_UIViewObj_GetVisible(MHandle obj) {
  return obj ? (MRESULT)E(obj)->lVisible : 0;
}
MRESULT s_UIViewObj_ChangePos(MHandle obj, MInt32 x, MInt32 y) {
  (void)x;
  (void)y;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIViewObj_Update(MHandle obj, MVoid *data) {
  (void)data;
  return s_UIViewObj_NotSupported(obj);
}
MRESULT s_UIViewObj_InvalidateRect(MHandle obj, const MRECT *rect) {
  (void)rect;
  return s_UIViewObj_NotSupported(obj);
}
// Packs the widget ID into the upper half and the low 16 bits of the element ID into the lower
// half. Widget 3 with element 0x12005 gives 0x00032005, so element IDs that differ only above bit
// 15 produce the same value. Without a widget the upper half is 0.
MDWord s_UIViewObj_MakeActObjID(MHandle obj) {
  if (!obj) return 0;
  const UIElement *e = E(obj);
  const MDWord owner = e->hWidget && g_UIElementPeerCalls.UIWT_GetID
                           ? g_UIElementPeerCalls.UIWT_GetID(e->hWidget)
                           : 0;
  return (owner << 16) | (e->dwElemID & 0xFFFFu);
}

// The screen rectangle in UI coordinates.
MRESULT s_UIET_GetScreenRectF(const UIElement *e, UTIL_FRECT *out) {
  if (!e || !out || !Engine(e)) return MERR_INVALID_PARAM;
  MFloat r[4] = {0, 0, 0, 0};
  // The result is not tested before the conversion: out is filled either way, starting from zeros,
  // and callers judge it by the returned code.
  const MRESULT res = GetObjProp(e, UIET_OBJPROP_SCREEN_RECT, r, (MInt32)sizeof(r));
  MFloat rx, ry;
  Ratio(e, &rx, &ry);
  out->left = Unscale(r[0], rx);
  out->top = Unscale(r[1], ry);
  out->right = Unscale(r[2], rx);
  out->bottom = Unscale(r[3], ry);
  return res;
}

// Common path of the integer and float offsets. A null element passed through E() is caught here,
// which is why those two callers do no check of their own. The style picks the engine property: 2D
// elements move their base, 3D elements their animated position, and other styles are refused.
MRESULT OffsetBy(UIElement *e, MFloat dx, MFloat dy) {
  if (!e || !Engine(e)) return MERR_INVALID_PARAM;
  if (!e->hObject) return MERR_BAD_STATE;
  MDWord prop;
  if (e->lStyle == UIET_STYLE_2D)
    prop = UIET_OBJPROP_MOVE_BASE;
  else if (e->lStyle == UIET_STYLE_3D)
    prop = UIET_OBJPROP_MOVE_ANIMATED;
  else
    return MERR_UNSUPPORTED;
  MFloat rx, ry;
  Ratio(e, &rx, &ry);
  // UI to engine units is a multiplication: an offset of 10 at a ratio of 1.5 is sent as 15.
  MFloat d[2] = {dx * rx, dy * ry};
  return SetObjProp(e, prop, d, (MInt32)sizeof(d));
}

}  // namespace

// Maps a slot type to its position, with the last two listed swapped: type 3 gives 4 and type 4
// gives 3. Types out of range give -1, so the result must be tested before it is used as an index.
MInt32 UIET_SlotIndex(MInt32 slotType) {
  static const MInt32 kIndex[UIET_SLOT_COUNT] = {0, 1, 2, 4, 3};
  return slotType >= 0 && slotType < UIET_SLOT_COUNT ? kIndex[slotType] : -1;
}

// ---- creation and life ---------------------------------------------------------------------

MRESULT UIET_Create(MHandle hQvcm, const UIElementInitParam *param, MHandle *element) {
  if (!hQvcm || !element) return MERR_INVALID_PARAM;
  if (!param) return MERR_INVALID_PARAM;
  MVoid *obj = MNull;
  const MRESULT res = QVCM_CreateComponent(hQvcm, param->dwClassID, &obj);
  if (res != 0) return res;
  if (!obj) return MERR_INVALID_PARAM;
  *element = obj;
  // The object is handled through its first word, the table pointer, so pVTable has to stay the
  // first member of the element. The handle was already stored for the caller, who therefore holds
  // it even when Init fails.
  const UIViewObjInterface *vt = *(const UIViewObjInterface **)obj;
  return vt->Init(obj, param);
}

// Factory for the component: allocates a zeroed element and fills its table, but sets no
// parameters; that is left to Init. The returned code is that of the global data lookup, not of
// the interface setup.
MRESULT UIET_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  MHandle app = MNull;
  const MRESULT found = QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE);
  UIElement *e = (UIElement *)UTIL_MMemAlloc(app, sizeof(UIElement));
  if (!e) return MERR_NO_MEMORY;
  memset(e, 0, sizeof(*e));
  // The table lives inside the element and the pointer refers to it, so an element must not be
  // copied byte by byte: the copy would still use the table of the first one.
  e->pVTable = &e->vt;
  e->hQvcm = hQvcm;
  VUIET_InitInterface(e, hQvcm);
  *object = e;
  return found;
}

// Lowest of the three table layers: the bitmap lock entries. Each layer calls the one beneath it
// first and then writes its own entries, so a later layer can replace an earlier one's.
MRESULT VUIIMG_InitInterface(UIElement *element, MHandle hQvcm) {
  if (!element || !hQvcm) return MERR_INVALID_PARAM;
  element->vt.Lock = s_UIImage_Lock;
  element->vt.Unlock = s_UIImage_Unlock;
  element->vt.LockMask = s_UIImage_LockMask;
  element->vt.UnlockMask = s_UIImage_UnlockMask;
  return 0;
}

// Middle layer: adds the view object entries. Its Init and Destroy are placeholders for a plain
// element, since VUIET_InitInterface overwrites both.
MRESULT VUIBVOBJ_InitInterface(UIElement *element, MHandle hQvcm) {
  const MRESULT res = VUIIMG_InitInterface(element, hQvcm);
  if (res != 0) return res;
  UIViewObjInterface &vt = element->vt;
  vt.Init = VUIBVOBJ_Init;
  vt.Destroy = VUIBVOBJ_Destroy;
  vt.PrepareEvent = s_UIViewObj_PrepareEvent;
  vt.CommitEvent = s_UIViewObj_CommitEvent;
  vt.SetVisible = s_UIViewObj_SetVisible;
  vt.GetVisible = s_UIViewObj_GetVisible;
  vt.ChangePos = s_UIViewObj_ChangePos;
  vt.Update = s_UIViewObj_Update;
  vt.InvalidateRect = s_UIViewObj_InvalidateRect;
  vt.MakeActObjID = s_UIViewObj_MakeActObjID;
  return 0;
}

// Top layer, run by the factory. The overrides must come after the base call, or the base versions
// of Init and Destroy would win.
MRESULT VUIET_InitInterface(UIElement *element, MHandle hQvcm) {
  const MRESULT res = VUIBVOBJ_InitInterface(element, hQvcm);
  if (res != 0) return res;
  element->vt.Init = VUIET_Init;
  element->vt.Destroy = VUIET_Destroy;
  element->lFrameType = UIET_FRAME_TYPE_DEFAULT;
  element->hFrameTypeWidget = MNull;
  return 0;
}

// Copies the fields shared by view objects and insists on an owner widget. It checks before it
// writes, so a refused call leaves the element unchanged.
MRESULT VUIBVOBJ_Init(MHandle element, const MVoid *param) {
  const UIElementInitParam *p = (const UIElementInitParam *)param;
  if (!element || !p || !p->hWidget) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  e->lVisible = p->lVisible;
  e->dwElemID = p->dwElemID;
  e->dwObjID = p->dwObjID;
  e->hWidget = p->hWidget;
  return 0;
}

MRESULT VUIBVOBJ_Destroy(MHandle element) {
  (void)element;
  return 0;
}

// Fills the element from the creation parameters, then builds the agent and the property list. A
// failure part of the way returns at once without undoing earlier steps; whatever was built stays
// in the element for VUIET_Destroy to release.
MRESULT VUIET_Init(MHandle element, const MVoid *param) {
  if (!element || !param) return MERR_INVALID_PARAM;
  // The base goes first because the element info further down is filled from the widget and ID it
  // stores.
  MRESULT res = VUIBVOBJ_Init(element, param);
  if (res != 0) return res;
  UIElement *e = E(element);
  const UIElementInitParam *p = (const UIElementInitParam *)param;
  e->lStyle = p->lStyle;
  e->lUseType = p->lUseType;
  e->lMainElement = p->lMainElement;
  e->lVisible = p->lVisible;
  e->lHasTextures = p->lHasTextures;
  e->lFrameType = p->lFrameType;
  e->lWrapType = p->lWrapType;
  e->hApp = p->hApp;
  e->lDrawOrder = p->lDrawOrder;
  // Only a given widget replaces the field; otherwise the value set with the table remains.
  if (p->hFrameTypeWidget) e->hFrameTypeWidget = p->hFrameTypeWidget;
  e->dwCurTextureID = 0;
  e->lHiddenNoTexture = 0;
  e->lInitX = p->lX;
  e->lInitY = p->lY;
  e->lInitWidth = p->lWidth;
  e->lInitHeight = p->lHeight;
  e->pGenBitmap = MNull;
  e->pGenMask = MNull;
  e->lLoaded = 0;
  e->elemInfo.lSize = kElemInfoSize;
  e->elemInfo.hWidget = e->hWidget;
  e->elemInfo.lElemID = (MInt32)e->dwElemID;
  memset(&e->uid, 0, sizeof(e->uid));
  if (p->pUID) e->uid = *p->pUID;

  // The colour space of the frame type's surface; the display reports 24-bit RGB.
  QVUI_DisplayInfo info;
  memset(&info, 0, sizeof(info));
  // This default stands when the display query fails or reports a colour ID of 0.
  MUInt32 colorSpace = QVCOLOR_BGR888;
  if (UIAPP_GetDisplayInfo(e->hApp, &info) == 0 && info.lColorID)
    colorSpace = (MUInt32)info.lColorID;
  // The agent receives the element itself as well as the app, so hApp and the IDs are set before
  // this point.
  const UIEA_CreateParam ap = {e->hApp, e->hQvcm, e, colorSpace, p->dwTextureCount, p->pTextures};
  res = UIEA_Create(&ap, &e->pAgent);
  if (res != 0) return res;

  if (p->pProps) {
    e->props = DMLI_Create(e->hApp);
    if (!e->props) return MERR_NO_MEMORY;
    // Registered before anything is pushed, so that records already in the list are freed with it
    // even if a later one fails.
    DMLI_RegCBDestroyFnc(e->props, s_UIET_Property_CBDestroy);
    for (MDWord i = 0; i < p->dwPropCount; i++) {
      UIElementProperty *prop =
          (UIElementProperty *)UTIL_MMemAlloc(e->hApp, sizeof(UIElementProperty));
      if (!prop) return MERR_NO_MEMORY;
      // The zeroing also supplies the string's terminator, as the copy below never reaches the
      // last byte, and leaves the value at zero for types that are neither integer nor string.
      memset(prop, 0, sizeof(*prop));
      const UIElementProperty &src = p->pProps[i];
      prop->dwPropID = src.dwPropID;
      prop->dwType = src.dwType;
      if (src.dwType == UIET_PROP_INT || src.dwType == UIET_PROP_INT2)
        prop->value.lValue = src.value.lValue;
      if (src.dwType == UIET_PROP_STRING) {
        // Within its 256 bytes, always terminated.
        size_t n = 0;
        while (n + 1 < sizeof(prop->value.szValue) && src.value.szValue[n]) n++;
        memcpy(prop->value.szValue, src.value.szValue, n);
      }
      if (!DMLI_PushBack(e->props, prop)) {
        // A record that was not accepted is not owned by the list, so the list's callback will not
        // free it and it has to be freed here.
        UTIL_MMemFree(e->hApp, prop);
        return MERR_NO_MEMORY;
      }
    }
  }
  return 0;
}

// Takes the element apart in dependency order and finally frees its memory, so the handle is dead
// after a return of 0. It needs hApp, which Init sets after its base step; without it nothing is
// released and MERR_BAD_STATE comes back.
MRESULT VUIET_Destroy(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  if (!e->hApp) return MERR_BAD_STATE;
  // Reported first, while the element is still whole.
  QVAE_ReportGone(element);
  UIET_ReleaseAllTextures(element);
  // The agent knows whether this is a text element, so the question must be asked, and the element
  // taken out of the text manager, before the agent is destroyed.
  if (e->pAgent && UIEA_TextElement(e->pAgent))
    UITEMGR_RemoveTextElem((UITextElemMgr *)UIAPP_GetTextElemMgr(e->hApp), element);
  UIEA_Destroy(e->pAgent);
  e->pAgent = MNull;
  DMLI_Destroy(e->props);
  e->props = MNull;
  VUIBVOBJ_Destroy(element);
  __UTIL_OBJ_Free(e->hQvcm, element);
  return 0;
}

// Passes an event on to the owner widget. With no element or no widget the result is the plain
// value 1, while an unfilled peer entry gives MERR_BAD_STATE.
MRESULT VUIBVOBJ_PostEvent(MHandle element, MHandle sender, MDWord event, MVoid *data,
                           MInt32 size) {
  if (!element || !E(element)->hWidget) return 1;
  if (!g_UIElementPeerCalls.UIWT_PostEvent) return MERR_BAD_STATE;
  return g_UIElementPeerCalls.UIWT_PostEvent(E(element)->hWidget, sender, event, data, size);
}

// ---- accessors -----------------------------------------------------------------------------

MDWord UIET_GetID(MHandle element) {
  return element ? E(element)->dwElemID : 0;
}
MDWord UIET_GetobjID(MHandle element) {
  return element ? E(element)->dwObjID : 0;
}
MHandle UIET_GetParent(MHandle element) {
  return element ? E(element)->hWidget : MNull;
}
MInt32 UIET_GetStyle(MHandle element) {
  return element ? E(element)->lStyle : -1;
}
MInt32 UIET_GetDrawOrder(MHandle element) {
  return element ? E(element)->lDrawOrder : -1;
}
// Only records the number; neither the engine nor the widget is told.
MRESULT UIET_SetDrawOrder(MHandle element, MInt32 order) {
  if (!element) return MERR_INVALID_PARAM;
  E(element)->lDrawOrder = order;
  return 0;
}
MInt32 UIET_GetType(MHandle element) {
  return element ? E(element)->lUseType : 0;
}
MInt32 UIET_IsMainElement(MHandle element) {
  return element ? E(element)->lMainElement : 0;
}
MInt32 UIET_GetInitTexture(MHandle element) {
  return element ? E(element)->lHasTextures : 0;
}
MRESULT UIET_SetInitTexture(MHandle element, MInt32 hasTextures) {
  if (!element) return MERR_INVALID_PARAM;
  E(element)->lHasTextures = hasTextures;
  return 0;
}
MRESULT UIET_SetPainter(MHandle element, MHandle painter) {
  if (!element) return MERR_INVALID_PARAM;
  E(element)->hPainter = painter;
  return 0;
}
// The element's own flag alone. UIET_RepresentIsVisible also takes the widget into account.
MInt32 UIET_IsVisible(MHandle element) {
  return element ? E(element)->lVisible : MERR_INVALID_PARAM;
}
QVAE_Object UIET_GetQVAEObject(MHandle element) {
  return element ? E(element)->hObject : MNull;
}
// Stores the handle and nothing else. The calls that set engine properties fail until an object
// has been set here, and a visibility chosen earlier reaches the new object only through
// UIET_RepresentVisible.
MRESULT UIET_SetQVAEObject(MHandle element, QVAE_Object object) {
  if (!element) return MERR_INVALID_PARAM;
  E(element)->hObject = object;
  return 0;
}
MHandle UIET_GetApp(MHandle element) {
  return element ? E(element)->hApp : MNull;
}
// The pointer leads into the element itself, so it must not be kept beyond VUIET_Destroy.
QVUI_ElemInfo *UIET_GetQVUIElemInfo(MHandle element) {
  return element ? &E(element)->elemInfo : MNull;
}
MInt32 UIET_GetWrapType(MHandle element) {
  return element ? E(element)->lWrapType : MERR_INVALID_PARAM;
}
MRESULT UIET_GetUID(MHandle element, QVUI_UID *uid) {
  if (!element || !uid) return MERR_INVALID_PARAM;
  *uid = E(element)->uid;
  return 0;
}
// Resolves the default in steps: the element's own type if it is not the default, then that of the
// frame type widget, then that of the app.
MInt32 UIET_GetFrameType(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  const UIElement *e = E(element);
  if (e->lFrameType != UIET_FRAME_TYPE_DEFAULT) return e->lFrameType;
  if (e->hFrameTypeWidget && g_UIElementPeerCalls.UIWT_GetDefaultFrameType)
    return g_UIElementPeerCalls.UIWT_GetDefaultFrameType(e->hFrameTypeWidget);
  return UIAPP_GetDefaultFrameType(e->hApp);
}
// Gives the rectangle from creation, in UI units; later moves do not change it. A start of 10 with
// a width of 100 gives a right edge of 110.
MRESULT UIET_GetInitRect(MHandle element, MRECT *rect) {
  if (!element) return MERR_INVALID_PARAM;
  if (!rect) return MERR_INVALID_PARAM;
  const UIElement *e = E(element);
  rect->left = e->lInitX;
  rect->top = e->lInitY;
  rect->right = e->lInitX + e->lInitWidth;
  rect->bottom = e->lInitY + e->lInitHeight;
  return 0;
}
MDWord UIOBJ_GetID(MHandle element) {
  return UIET_GetobjID(element);
}
UIElemAgent *UIET_GetAgent(MHandle element) {
  return element ? E(element)->pAgent : MNull;
}

// ---- texture descriptions -------------------------------------------------------------------

MRESULT UIET_InsertTexture(MHandle element, MDWord textureID, const QVAE_TextureKey keys[5]) {
  // The texture calls in this group check the element and hand over to its agent, which exists
  // only once VUIET_Init has got through UIEA_Create.
  if (!element || !keys) return MERR_INVALID_PARAM;
  return UIEA_InsertTexture(E(element)->pAgent, textureID, keys);
}
MRESULT UIET_RemoveTexture(MHandle element, MDWord textureID) {
  if (!element) return MERR_INVALID_PARAM;
  return UIEA_RemoveTexture(E(element)->pAgent, textureID);
}
MRESULT UIET_GetTextureSize(MHandle element, MDWord textureID, MInt32 *width, MInt32 *height) {
  if (!element) return MERR_INVALID_PARAM;
  return UIEA_GetTextureSize(E(element)->pAgent, textureID, width, height);
}
MRESULT UIET_SetTextureSize(MHandle element, MDWord textureID, MInt32 width, MInt32 height) {
  if (!element) return MERR_INVALID_PARAM;
  return UIEA_SetTextureSize(E(element)->pAgent, textureID, width, height);
}
MInt32 UIET_GetTextureIndexByID(MHandle element, MDWord textureID) {
  if (!element) return -1;
  return UIEA_GetTextureIndexByID(E(element)->pAgent, textureID);
}
MRESULT UIET_GetTextureByIndex(MHandle element, MInt32 index, UIEA_Texture **texture) {
  if (!element) return MERR_INVALID_PARAM;
  return UIEA_GetTextureByIndex(E(element)->pAgent, index, texture);
}
MRESULT UIET_GetTextureItem(MHandle element, MInt32 textureIndex, MInt32 itemIndex,
                            UIEA_TextureItem **item) {
  if (!element) return MERR_INVALID_PARAM;
  return UIEA_GetTextureItem(E(element)->pAgent, textureIndex, itemIndex, item);
}
MRESULT UIET_GetFontinfo(MHandle element, MDWord textureID, QVUI_FontInfo *font) {
  if (!element || !font) return MERR_INVALID_PARAM;
  return UIEA_GetFontinfo(E(element)->pAgent, textureID, font);
}

// ---- engine object properties ---------------------------------------------------------------

MInt32 UIET_RepresentIsVisible(MHandle element) {
  // The element's own flag can only hide: when it is set, the widget decides. Without a widget or
  // a peer entry the element counts as visible.
  if (!element) return MERR_INVALID_PARAM;
  const UIElement *e = E(element);
  if (!e->lVisible) return 0;
  if (!e->hWidget || !g_UIElementPeerCalls.UIWT_RepresentIsVisible) return 1;
  return g_UIElementPeerCalls.UIWT_RepresentIsVisible(e->hWidget) ? 1 : 0;
}

// Pushes the effective visibility to the engine object. A text or picture held back by
// lHiddenNoTexture is hidden here while lVisible keeps the wanted state.
MRESULT UIET_RepresentVisible(MHandle element) {
  if (!element || !Engine(E(element))) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  if (!e->hObject) return MERR_BAD_STATE;
  MInt32 visible = UIET_RepresentIsVisible(element) != 0 && e->lHiddenNoTexture == 0 ? 1 : 0;
  return SetObjProp(e, UIET_OBJPROP_VISIBLE, &visible, (MInt32)sizeof(visible));
}

MRESULT UIET_SetVisible(MHandle element, MInt32 visible) {
  if (!element) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  if (visible == e->lVisible) return 0;
  // Stored before the push, so the wish survives when there is no engine object yet and the call
  // returns MERR_BAD_STATE. Repeating the call with the same value then returns 0 early;
  // UIET_RepresentVisible is the way to push again.
  e->lVisible = visible;
  return UIET_RepresentVisible(element);
}

// Shared by the lighting switches. A missing engine object counts as a bad parameter here, a
// missing engine as a bad state.
static MRESULT SetFlagProp(MHandle element, MDWord prop, MInt32 flag) {
  if (!element || !E(element)->hObject) return MERR_INVALID_PARAM;
  if (!Engine(E(element))) return MERR_BAD_STATE;
  return SetObjProp(E(element), prop, &flag, (MInt32)sizeof(flag));
}

MRESULT UIET_SetTwoSideLighting(MHandle element, MInt32 flag) {
  return SetFlagProp(element, UIET_OBJPROP_TWO_SIDE_LIGHTING, flag);
}

MRESULT UIET_SetLighting(MHandle element, MInt32 flag) {
  return SetFlagProp(element, UIET_OBJPROP_LIGHTING, flag);
}

MRESULT UIET_SetWrapType(MHandle element, MInt32 type) {
  if (!element) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  if (!Engine(e) || !e->hObject) return MERR_BAD_STATE;
  // The engine value swaps 1 and 2; other types pass unchanged. The field is updated with the
  // translated value, and only after the engine has accepted it.
  MInt32 v = type == 1 ? 2 : type == 2 ? 1 : type;
  const MRESULT res = SetObjProp(e, UIET_OBJPROP_WRAP, &v, (MInt32)sizeof(v));
  if (res == 0) e->lWrapType = v;
  return res;
}

MRESULT UIET_SetTextureFilter(MHandle element, MInt32 filter) {
  if (!element) return 0;
  UIElement *e = E(element);
  if (!Engine(e) || !e->hObject) return MERR_BAD_STATE;
  // GL nearest becomes 0 and GL linear 1; other values go through as they are, so engine values
  // can be passed directly.
  MInt32 v = filter == kGLNearest ? 0 : filter == kGLLinear ? 1 : filter;
  return SetObjProp(e, UIET_OBJPROP_FILTER, &v, (MInt32)sizeof(v));
}

// Takes UI units and sends four integers, unlike the float arrays of the other geometry
// properties. At a ratio of 1.5 a left edge of 10 is sent as 15.
MRESULT UIET_SetObjectCrop(MHandle element, const MRECT *rect) {
  if (!element || !E(element)->hObject || !Engine(E(element))) return MERR_BAD_STATE;
  if (!rect) return MERR_INVALID_PARAM;
  MFloat rx, ry;
  Ratio(E(element), &rx, &ry);
  MInt32 r[4] = {QvFloatToInt32((MFloat)rect->left * rx), QvFloatToInt32((MFloat)rect->top * ry),
                 QvFloatToInt32((MFloat)rect->right * rx),
                 QvFloatToInt32((MFloat)rect->bottom * ry)};
  return SetObjProp(E(element), UIET_OBJPROP_CROP, r, (MInt32)sizeof(r));
}

MRESULT UIET_OffsetViewport(MHandle element, MInt32 dx, MInt32 dy) {
  if (!element || !Engine(E(element))) return MERR_INVALID_PARAM;
  if (!E(element)->hObject) return MERR_BAD_STATE;
  MFloat rx, ry;
  Ratio(E(element), &rx, &ry);
  MFloat d[2] = {(MFloat)dx * rx, (MFloat)dy * ry};
  return SetObjProp(E(element), UIET_OBJPROP_VIEWPORT, d, (MInt32)sizeof(d));
}

MRESULT UIET_OffsetPos(MHandle element, MInt32 dx, MInt32 dy) {
  return OffsetBy(E(element), (MFloat)dx, (MFloat)dy);
}

MRESULT UIET_OffsetPosF(MHandle element, MFloat dx, MFloat dy) {
  return OffsetBy(E(element), dx, dy);
}

// Moves to an absolute place by sending the difference from the static rectangle's top left
// corner, all in engine units. With a ratio of 2, x = 50 and a current left of 80, the move is 100
// - 80 = 20. It uses the animated move whatever the element's style, unlike UIET_OffsetPos.
MRESULT UIET_SetPos(MHandle element, MInt32 x, MInt32 y) {
  if (!element || !Engine(E(element))) return MERR_INVALID_PARAM;
  UIElement *e = E(element);
  if (!e->hObject) return MERR_BAD_STATE;
  MFloat r[4] = {0, 0, 0, 0};
  const MRESULT res = GetObjProp(e, UIET_OBJPROP_STATIC_RECT, r, (MInt32)sizeof(r));
  if (res != 0) return res;
  MFloat rx, ry;
  Ratio(e, &rx, &ry);
  MFloat d[2] = {(MFloat)x * rx - r[0], (MFloat)y * ry - r[1]};
  // A difference this small is treated as already in place, which spares the engine call.
  if (fabsf(d[0]) <= 0.0001f && fabsf(d[1]) <= 0.0001f) return 0;
  return SetObjProp(e, UIET_OBJPROP_MOVE_ANIMATED, d, (MInt32)sizeof(d));
}

// ---- transforms and object parts ---------------------------------------------------------------

#define UIET_FORWARD(name, entry, type)                                   \
  MRESULT name(MHandle element, type data) {                              \
    if (!element || !data) return MERR_INVALID_PARAM;                     \
    UIAnimAgent *agent = AnimAgent(E(element));                           \
    if (!agent || !g_UIElementPeerCalls.entry) return MERR_BAD_STATE;     \
    return g_UIElementPeerCalls.entry(agent, E(element)->dwElemID, data); \
  }

// Each line defines one function that passes its data to the named peer entry. Null arguments give
// MERR_INVALID_PARAM, a missing agent or entry MERR_BAD_STATE. The agent finds its target by
// dwElemID, so hObject is not consulted here.
UIET_FORWARD(UIET_SetMatrix, UIAA_SetObjMatrix, const QVUW_OBJMatrix *)
UIET_FORWARD(UIET_GetMatrix, UIAA_GetObjMatrix, QVUW_OBJMatrix *)
UIET_FORWARD(UIET_OffsetMatrix, UIAA_OffsetObjMatrix, const QVUW_OBJMatrix *)
UIET_FORWARD(UIET_GetInitMatrix, UIAA_GetObjInitMatrix, QVUW_OBJMatrix *)
UIET_FORWARD(UIET_SetMesh, UIAA_SetObjMesh, const MVoid *)
UIET_FORWARD(UIET_GetMesh, UIAA_GetObjMesh, MVoid *)
UIET_FORWARD(UIET_SetMaterial, UIAA_SetObjMaterial, const MVoid *)
UIET_FORWARD(UIET_GetMaterial, UIAA_GetObjMaterial, MVoid *)
UIET_FORWARD(UIET_SetCamera, UIAA_SetObjCameraLite, const MVoid *)
UIET_FORWARD(UIET_GetCamera, UIAA_GetObjCameraLite, MVoid *)

MRESULT UIET_ScaleObject(MHandle element, MFloat x, MFloat y) {
  if (!element) return MERR_INVALID_PARAM;
  UIAnimAgent *agent = AnimAgent(E(element));
  if (!agent || !g_UIElementPeerCalls.UIAA_ScaleObject) return MERR_BAD_STATE;
  return g_UIElementPeerCalls.UIAA_ScaleObject(agent, E(element)->dwElemID, x, y);
}

MRESULT UIET_OffsetCamera(MHandle element, const MVoid *offset) {
  if (!element || !offset) return MERR_INVALID_PARAM;
  if (!E(element)->hWidget) return MERR_BAD_STATE;
  UIAnimAgent *agent = AnimAgent(E(element));
  if (!agent || !g_UIElementPeerCalls.UIAA_OffsetObjCamera) return MERR_BAD_STATE;
  return g_UIElementPeerCalls.UIAA_OffsetObjCamera(agent, E(element)->dwElemID, offset);
}

// Reads the whole material, changes the opacity and writes it back; sending a fresh record instead
// would wipe the other material fields.
MRESULT UIET_SetAlpha(MHandle element, MFloat alpha) {
  if (!element) return MERR_INVALID_PARAM;
  // The engine's material record, whose first word is the alpha (its last one a pointer).
  QVAE_MaterialValue material;
  memset(&material, 0, sizeof(material));
  MRESULT res = UIET_GetMaterial(element, &material);
  if (res != 0) return res;
  material.fOpacity = alpha;
  return UIET_SetMaterial(element, &material);
}

MRESULT UIET_GetAlpha(MHandle element, MFloat *alpha) {
  if (!element || !alpha) return MERR_INVALID_PARAM;
  QVAE_MaterialValue material;
  memset(&material, 0, sizeof(material));
  const MRESULT res = UIET_GetMaterial(element, &material);
  if (res != 0) return res;
  *alpha = material.fOpacity;
  return 0;
}

// ---- geometry
// -------------------------------------------------------------------------------------

MRESULT UIET_GetAbsRect(MHandle element, MRECT *rect) {
  // A failed query still returns 0, with the rectangle at zeros, so callers cannot tell failure
  // from an empty element by the code. UIET_GetCenterPoint and UIET_GetStaticRect do pass the
  // failure on.
  if (!element || !rect) return MERR_INVALID_PARAM;
  UTIL_FRECT f = {0, 0, 0, 0};
  memset(rect, 0, sizeof(*rect));
  if (s_UIET_GetScreenRectF(E(element), &f) != 0) return 0;
  UTIL_FloatRectToRect(&f, rect);
  return 0;
}

// Reads the static rectangle that UIET_SetPos measures from, not the screen one. On failure the
// caller's rectangle is left untouched.
MRESULT UIET_GetStaticRect(MHandle element, MRECT *rect) {
  if (!element || !rect || !Engine(E(element))) return MERR_INVALID_PARAM;
  const UIElement *e = E(element);
  MFloat r[4] = {0, 0, 0, 0};
  const MRESULT res = GetObjProp(e, UIET_OBJPROP_STATIC_RECT, r, (MInt32)sizeof(r));
  if (res != 0) return res;
  MFloat rx, ry;
  Ratio(e, &rx, &ry);
  rect->left = QvFloatToInt32(Unscale(r[0], rx));
  rect->top = QvFloatToInt32(Unscale(r[1], ry));
  rect->right = QvFloatToInt32(Unscale(r[2], rx));
  rect->bottom = QvFloatToInt32(Unscale(r[3], ry));
  return 0;
}

// The centre is written even when the query fails, so the returned code must be checked before it
// is used.
MRESULT UIET_GetCenterPoint(MHandle element, MFloat center[2]) {
  if (!element || !center) return MERR_BAD_STATE;
  UTIL_FRECT f = {0, 0, 0, 0};
  const MRESULT res = s_UIET_GetScreenRectF(E(element), &f);
  center[0] = (f.left + f.right) * 0.5f;
  center[1] = (f.top + f.bottom) * 0.5f;
  return res;
}

// Adds the element's screen corner to the point. If the rectangle cannot be read, the corner is
// 0,0 and the point stays as it was; UIET_ScreenToClient is the exact reverse.
MRESULT UIET_ClientToScreen(MHandle element, MPOINT *point) {
  if (!element || !point) return MERR_INVALID_PARAM;
  MRECT r;
  UIET_GetAbsRect(element, &r);
  point->x += r.left;
  point->y += r.top;
  return 0;
}

MRESULT UIET_ScreenToClient(MHandle element, MPOINT *point) {
  if (!element || !point) return MERR_INVALID_PARAM;
  MRECT r;
  UIET_GetAbsRect(element, &r);
  point->x -= r.left;
  point->y -= r.top;
  return 0;
}

// The screen rectangle made relative to the widget's viewport: a left of 120 with a viewport
// origin of 100 gives 20. Without a widget or peer entry the origin stays 0 and screen coordinates
// are returned; if the viewport query fails, the rectangle also still holds them.
MRESULT UIET_GetRect(MHandle element, MRECT *rect) {
  if (!element || !rect) return MERR_INVALID_PARAM;
  UIET_GetAbsRect(element, rect);
  MPOINT origin = {0, 0};
  const UIElement *e = E(element);
  if (e->hWidget && g_UIElementPeerCalls.UIWT_GetScreenViewPort) {
    const MRESULT res = g_UIElementPeerCalls.UIWT_GetScreenViewPort(e->hWidget, &origin);
    if (res != 0) return res;
  }
  UTIL_MoveRect(rect, -origin.x, -origin.y);
  return 0;
}

// Reaches the target by a move between centres followed by a scale. From 0..100 to 50..250 the
// centre moves by 150 - 50 = 100 and the width factor is 200 / 100 = 2. The results of both steps
// are ignored, so 0 does not prove that the element has moved.
MRESULT UIET_SetRect(MHandle element, const MRECT *rect) {
  if (!element || !rect) return MERR_INVALID_PARAM;
  MRECT cur;
  UIET_GetAbsRect(element, &cur);
  const MInt32 dx = (rect->left + rect->right) / 2 - (cur.left + cur.right) / 2;
  const MInt32 dy = (rect->top + rect->bottom) / 2 - (cur.top + cur.bottom) / 2;
  UIET_OffsetPos(element, dx, dy);
  const MInt32 cw = cur.right - cur.left, ch = cur.bottom - cur.top;
  // A current size of 0, as when the screen rectangle could not be read, keeps the factor at 1 and
  // avoids a division by zero.
  const MFloat fx = cw > 0 ? (MFloat)(rect->right - rect->left) / (MFloat)cw : 1.0f;
  const MFloat fy = ch != 0 ? (MFloat)(rect->bottom - rect->top) / (MFloat)ch : 1.0f;
  if (fx != 1.0f || fy != 1.0f) UIET_ScaleObject(element, fx, fy);
  return 0;
}

// ---- draw order
// -----------------------------------------------------------------------------------

MRESULT UIET_MoveDepthOrderDown(MHandle element) {
  // Depth order is changed by the owner widget, which gets the element handle; lDrawOrder is not
  // written here or in the upward move.
  if (!element) return MERR_INVALID_PARAM;
  if (!E(element)->hWidget || !g_UIElementPeerCalls.UIWT_MoveElemDepthOrderDown)
    return MERR_BAD_STATE;
  return g_UIElementPeerCalls.UIWT_MoveElemDepthOrderDown(E(element)->hWidget, element);
}

MRESULT UIET_MoveDepthOrderUp(MHandle element) {
  if (!element) return MERR_INVALID_PARAM;
  if (!E(element)->hWidget || !g_UIElementPeerCalls.UIWT_MoveElemDepthOrderUp)
    return MERR_BAD_STATE;
  return g_UIElementPeerCalls.UIWT_MoveElemDepthOrderUp(E(element)->hWidget, element);
}
