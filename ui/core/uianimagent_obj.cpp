// The animation agent's operations on its engine objects: lookups, object properties, positions
// in UI units (multiplied by the screen-to-UI ratio on the way in, divided on the way out),
// textures, hit testing, draw order, rendering of a widget tree and the shader forwards.
#include <string.h>

#include "engine/qvae_object.h"
#include "engine/qvae_offscreen.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "ui/core/dmshadingmgr.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimagent_priv.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uielement_peers.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"

namespace {

// As filled in below, floats 0 to 2 hold the scale factors and floats 6 to 8 the translation. The
// size is in bytes, 9 * 4.
constexpr MInt32 kMatrixSize = 36;      // nine floats
// The camera pointers of the lite calls are untyped, so a caller must hand over a buffer of at
// least these 28 bytes.
constexpr MInt32 kCameraLiteSize = 28;  // seven words
// The reference element's style that converts pixels at its object.
constexpr MInt32 kStyle3D = 3;

// Sets or reads an object property of the element's object: 2 for a null agent or data, `missing`
// for an element without object item, 2 without engine; the engine's result.
MRESULT ObjProp(UIAnimAgent *agent, MDWord elementId, bool set, MDWord prop, MVoid *data,
                MInt32 size, MRESULT missing = MERR_BAD_STATE) {
  // The order of the checks decides the code: on an agent that has neither the object nor an
  // engine the caller gets `missing`, since the object is looked up first.
  if (!agent || !data) return MERR_INVALID_PARAM;
  const UIAA_ObjItem *it = UIAA_FindObjItem(agent, elementId);
  if (!it || !it->hObject) return missing;
  if (!agent->engine) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = UIAA_Vt(agent);
  // For a read, data is the destination and has to hold size bytes; for a write it is the source.
  // The sizes come from the wrappers below, not from the outer caller.
  return set ? vt->SetObjectProp(agent->engine, it->hObject, prop, data, size)
             : vt->GetObjectProp(agent->engine, it->hObject, prop, data, size);
}

// Casting const away is needed because ObjProp takes one pointer for both directions. With set
// fixed to true the pointer goes to SetObjectProp alone.
MRESULT SetProp(UIAnimAgent *agent, MDWord elementId, MDWord prop, const MVoid *data, MInt32 size,
                MRESULT missing = MERR_BAD_STATE) {
  return ObjProp(agent, elementId, true, prop, const_cast<MVoid *>(data), size, missing);
}

// The object item of a positioning operation: 2 for a null agent, 5 without object, 2 without
// engine; the ratio.
MRESULT Positioned(UIAnimAgent *agent, MDWord elementId, const UIAA_ObjItem **it, MFloat *rx,
                   MFloat *ry) {
  if (!agent) return MERR_INVALID_PARAM;
  *it = UIAA_FindObjItem(agent, elementId);
  // The out pointer is written before this check, so after a failure it may be null or an item
  // without object. Callers use it and the ratio only after a result of 0.
  if (!*it || !(*it)->hObject) return MERR_BAD_STATE;
  if (!agent->engine) return MERR_INVALID_PARAM;
  // Callers multiply by these factors on the way to the engine and divide by them on the way back,
  // so both have to be non-zero. With an application ratio of 0 a crop of 10, 20, 30, 40 reaches
  // the engine unchanged, as the tests show.
  return UIAA_Ratio(agent, rx, ry);
}

// The engine slot of a whole-texture binding of a slot type.
MInt32 WholeSlot(MInt32 slotType) {
  // Types 1 to 3 have an engine slot of their own; types 0 and 4 share slot 0, so one object
  // cannot count on holding whole textures of both at once.
  return slotType >= 1 && slotType <= 3 ? slotType : 0;
}

// s_UIAA_PrepareObjs: the objects of the agent's items, then of each sub-widget's agent, in list
// order, up to the array's capacity.
MVoid s_UIAA_PrepareObjs(const UIAnimAgent *agent, QVAE_Object *objs, MInt32 *count) {
  // A sub-widget without agent ends the recursion here and adds nothing.
  if (!agent) return;
  // The count runs through the whole recursion, so the capacity holds for the tree and not per
  // widget. Objects beyond it are left out without an error.
  for (DMLINode *n = DMLI_Begin(agent->objs); n && *count < UIAA_MAX_RENDER_OBJECTS;
       n = DMLI_Next(agent->objs, n)) {
    const UIAA_ObjItem *it = (const UIAA_ObjItem *)DMLI_Value(agent->objs, n);
    // Items without object are passed over, which keeps the array dense: the count can be lower
    // than the number of items.
    if (it->hObject) objs[(*count)++] = it->hObject;
  }
  DMLIList *subs = UIWT_Block(agent->widget) ? UIWT_Block(agent->widget)->subList : MNull;
  // Sub-widgets come after the agent's own objects and append at the shared count. One own object
  // and one in a sub-widget give count 2, the own object first.
  for (DMLINode *n = DMLI_Begin(subs); n && *count < UIAA_MAX_RENDER_OBJECTS;
       n = DMLI_Next(subs, n))
    s_UIAA_PrepareObjs(UIAA_GetWidgetAgent(DMLI_Value(subs, n)), objs, count);
}

// Moves the objects of the agent's widget tree next to (after) or before the other object.
MRESULT MoveWidget(UIAnimAgent *agent, QVAE_Object other, bool after) {
  if (!agent || !other) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = UIWT_Block(agent->widget);
  DMLIList *list = b ? b->drawOrderList : MNull;
  // A widget without draw-order list is an error here and not an empty move.
  if (!list || !agent->engine) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = UIAA_Vt(agent);
  // Walked from the last entry when moving after the object, so that the tree keeps its order.
  for (DMLINode *n = after ? DMLI_End(list) : DMLI_Begin(list); n;
       n = after ? DMLI_Previous(list, n) : DMLI_Next(list, n)) {
    // Each object lands directly beside the other one, so the walk has to run against the side it
    // fills. With entries E1, E2 and a sub-widget of S1, S2, moving after X sends S2, S1, E2, E1
    // and ends as X, E1, E2, S1, S2. Moving before X sends them forwards and ends as E1, E2, S1,
    // S2, X.
    const UIDrawOrderEntry *e = (const UIDrawOrderEntry *)DMLI_Value(list, n);
    // An empty entry stops the walk with 5; objects moved before it was reached stay where they
    // were put.
    if (!e || !e->hItem) return MERR_BAD_STATE;
    if (e->lIsWidget) {
      // The sub-widget's objects move at the place its entry has in this list, in the same
      // direction, which keeps the nesting intact. Its result does not stop the walk.
      MoveWidget(UIAA_GetWidgetAgent(e->hItem), other, after);
    } else {
      // An element without an engine object has nothing to reorder and is passed over.
      QVAE_Object obj = UIET_GetQVAEObject(e->hItem);
      if (obj) vt->MoveObjectTo(agent->engine, obj, other, after ? 1 : 0);
    }
  }
  return 0;
}

}  // namespace

// Fills the agent's entries of the global table through which elements call the agent, so it has
// to run before an element uses them. Other members of the table, such as UIWT_GetAnimAgent, are
// left as they are.
MVoid UIAA_InstallElementCalls() {
  UIElementPeerCalls &c = g_UIElementPeerCalls;
  c.UIAA_BindTexture = UIAA_BindTexture;
  c.UIAA_UnbindTexture = UIAA_UnbindTexture;
  c.UIAA_SetObjMatrix = UIAA_SetObjMatrix;
  c.UIAA_GetObjMatrix = UIAA_GetObjMatrix;
  c.UIAA_OffsetObjMatrix = UIAA_OffsetObjMatrix;
  c.UIAA_GetObjInitMatrix = UIAA_GetObjInitMatrix;
  c.UIAA_SetObjMesh = UIAA_SetObjMesh;
  c.UIAA_GetObjMesh = UIAA_GetObjMesh;
  c.UIAA_SetObjMaterial = UIAA_SetObjMaterial;
  c.UIAA_GetObjMaterial = UIAA_GetObjMaterial;
  c.UIAA_SetObjCameraLite = UIAA_SetObjCameraLite;
  c.UIAA_GetObjCameraLite = UIAA_GetObjCameraLite;
  c.UIAA_ScaleObject = UIAA_ScaleObject;
  c.UIAA_OffsetObjCamera = UIAA_OffsetObjCamera;
}

// ---------------------------------------------------------------------------------------------
// Lookups.

QVAE_Object UIAA_GetObjHandle(const UIAnimAgent *agent, MDWord elementId) {
  if (!agent) return MNull;
  const UIAA_ObjItem *it = UIAA_FindObjItem(agent, elementId);
  // Null stands for three cases here: no agent, an unknown element, and an item whose object is
  // null. The shader forwards at the end pass such a null on to their manager.
  return it ? it->hObject : MNull;
}

// The reverse of UIAA_GetObjHandle, done by a linear walk of this agent's own items; sub-widgets
// are not searched. As 0 means not found, an element with id 0 cannot be told from a miss.
MDWord UIAA_FindElementID(const UIAnimAgent *agent, QVAE_Object object) {
  if (!agent || !object) return 0;
  for (DMLINode *n = DMLI_Begin(agent->objs); n; n = DMLI_Next(agent->objs, n)) {
    const UIAA_ObjItem *it = (const UIAA_ObjItem *)DMLI_Value(agent->objs, n);
    if (it->hObject == object) return it->dwElemID;
  }
  return 0;
}

// Searches below the agent, not in its own items. The walk is depth first: a sub-widget's items,
// then everything under it, then the next sub-widget, and the first match wins. The key is an
// element id or an item index, depending on byElementId, so the same number can find different
// objects.
QVAE_Object UIAA_FindObjInSubWidgets(const UIAnimAgent *agent, MDWord key, MInt32 byElementId) {
  UIWidgetBlock *b = agent ? UIWT_Block(agent->widget) : MNull;
  if (!b) return MNull;
  for (DMLINode *n = DMLI_Begin(b->subList); n; n = DMLI_Next(b->subList, n)) {
    const UIAnimAgent *sub = UIAA_GetWidgetAgent(DMLI_Value(b->subList, n));
    // Without an agent there are no items to search and no way further down, so the whole branch
    // is skipped.
    if (!sub) continue;
    const UIAA_ObjItem *it =
        byElementId ? UIAA_FindObjItem(sub, key) : UIAA_FindObjItemByIndex(sub, key);
    // The item decides, not its object: once a key is found in this sub-widget, the widgets under
    // it are not searched.
    if (it) return it->hObject;
    QVAE_Object deeper = UIAA_FindObjInSubWidgets(sub, key, byElementId);
    if (deeper) return deeper;
  }
  return MNull;
}

// Looks in the agent's own items first and goes down only when the key is absent there, so an own
// element hides one with the same key in a sub-widget.
QVAE_Object UIAA_FindObjInWidget(const UIAnimAgent *agent, MDWord key, MInt32 byElementId) {
  if (!agent) return MNull;
  const UIAA_ObjItem *it =
      byElementId ? UIAA_FindObjItem(agent, key) : UIAA_FindObjItemByIndex(agent, key);
  if (it) return it->hObject;
  return UIAA_FindObjInSubWidgets(agent, key, byElementId);
}

// ---------------------------------------------------------------------------------------------
// Object properties.

MRESULT UIAA_SetObjMatrix(UIAnimAgent *agent, MDWord elementId, const QVUW_OBJMatrix *matrix) {
  // Replaces the object's transform, while UIAA_OffsetObjMatrix sends the same record under the
  // adding property, which works on the present one.
  return SetProp(agent, elementId, QVAE_OBJPROP_TRANSFORM, matrix, kMatrixSize);
}

MRESULT UIAA_GetObjMatrix(UIAnimAgent *agent, MDWord elementId, QVUW_OBJMatrix *matrix) {
  return ObjProp(agent, elementId, false, QVAE_OBJPROP_TRANSFORM, matrix, kMatrixSize);
}

MRESULT UIAA_OffsetObjMatrix(UIAnimAgent *agent, MDWord elementId, const QVUW_OBJMatrix *matrix) {
  return SetProp(agent, elementId, QVAE_OBJPROP_TRANSFORM_ADD, matrix, kMatrixSize);
}

// Reads the base transform, a property apart from the current one; the setters of this group write
// to the other two transform properties and not to this.
MRESULT UIAA_GetObjInitMatrix(UIAnimAgent *agent, MDWord elementId, QVUW_OBJMatrix *matrix) {
  return ObjProp(agent, elementId, false, QVAE_OBJPROP_BASE_TRANSFORM, matrix, kMatrixSize);
}

// The pointer is untyped but must point at a whole QVAE_MeshValue. Sizes of this kind come from
// sizeof because a record that holds pointers changes its size with the pointer width.
MRESULT UIAA_SetObjMesh(UIAnimAgent *agent, MDWord elementId, const MVoid *mesh) {
  return SetProp(agent, elementId, QVAE_OBJPROP_MESH, mesh, (MInt32)sizeof(QVAE_MeshValue));
}

MRESULT UIAA_GetObjMesh(UIAnimAgent *agent, MDWord elementId, MVoid *mesh) {
  return ObjProp(agent, elementId, false, QVAE_OBJPROP_MESH, mesh, (MInt32)sizeof(QVAE_MeshValue));
}

// The record is written as a whole, so a caller that wants to change one field reads it with
// UIAA_GetObjMaterial first and sends everything back. An element's opacity is set this way.
MRESULT UIAA_SetObjMaterial(UIAnimAgent *agent, MDWord elementId, const MVoid *material) {
  return SetProp(agent, elementId, QVAE_OBJPROP_MATERIAL, material,
                 (MInt32)sizeof(QVAE_MaterialValue));
}

MRESULT UIAA_GetObjMaterial(UIAnimAgent *agent, MDWord elementId, MVoid *material) {
  return ObjProp(agent, elementId, false, QVAE_OBJPROP_MATERIAL, material,
                 (MInt32)sizeof(QVAE_MaterialValue));
}

// This call carries the look-at record; the lite pair carries the angles record under another
// property, and the two layouts are not interchangeable.
MRESULT UIAA_SetObjCamera(UIAnimAgent *agent, MDWord elementId, const MVoid *camera) {
  return SetProp(agent, elementId, QVAE_OBJPROP_CAMERA_LOOK_AT, camera,
                 (MInt32)sizeof(QVAE_CameraLookAt));
}

MRESULT UIAA_GetObjCamera(UIAnimAgent *agent, MDWord elementId, MVoid *camera) {
  return ObjProp(agent, elementId, false, QVAE_OBJPROP_CAMERA_LOOK_AT, camera,
                 (MInt32)sizeof(QVAE_CameraLookAt));
}

// The lite pair alone replaces the usual 5 for a missing object with its own camera code, so a
// caller can tell that no camera object is there.
MRESULT UIAA_SetObjCameraLite(UIAnimAgent *agent, MDWord elementId, const MVoid *camera) {
  return SetProp(agent, elementId, QVAE_OBJPROP_CAMERA_ANGLES, camera, kCameraLiteSize,
                 UIAA_ERR_NO_CAMERA_OBJECT);
}

MRESULT UIAA_GetObjCameraLite(UIAnimAgent *agent, MDWord elementId, MVoid *camera) {
  return ObjProp(agent, elementId, false, QVAE_OBJPROP_CAMERA_ANGLES, camera, kCameraLiteSize,
                 UIAA_ERR_NO_CAMERA_OBJECT);
}

MRESULT UIAA_SetObjUseType(UIAnimAgent *agent, MDWord elementId, MInt32 useType) {
  // The property is one byte wide, so the value is narrowed into a local and sent from there.
  // Numbers above 255 lose their upper bits: 258 would arrive as 2.
  MUInt8 b = (MUInt8)useType;
  return SetProp(agent, elementId, QVAE_OBJPROP_USE_TYPE, &b, 1);
}

MRESULT UIAA_ScaleObject(UIAnimAgent *agent, MDWord elementId, MFloat x, MFloat y) {
  // Scaling is relative, as it goes out under the adding property. A factor of 1 in depth and
  // zeros in the other six floats stand for no change: 0.5 and 2 give 0.5, 2, 1 and six zeros.
  const MFloat m[9] = {x, y, 1.0f, 0, 0, 0, 0, 0, 0};
  return SetProp(agent, elementId, QVAE_OBJPROP_TRANSFORM_ADD, m, kMatrixSize);
}

MRESULT UIAA_OffsetObjCamera(UIAnimAgent *agent, MDWord elementId, const MVoid *offset) {
  (void)agent;
  (void)elementId;
  (void)offset;
  return MERR_UNSUPPORTED;
}

// ---------------------------------------------------------------------------------------------
// Positions, crops and viewports.

MRESULT UIAA_SetObjectCrop(UIAnimAgent *agent, MDWord elementId, const MRECT *rect) {
  // The rectangle is tested before the lookup, so a null one gives 2 even when the element has no
  // object.
  if (!agent || !rect || !agent->widget) return MERR_INVALID_PARAM;
  const UIAA_ObjItem *it;
  MFloat rx, ry;
  const MRESULT r = Positioned(agent, elementId, &it, &rx, &ry);
  if (r != 0) return r;
  // Each edge is scaled by its own axis and then turned into an integer by itself. At a ratio of
  // 1.5 the crop 10, 20, 30, 40 becomes 15, 30, 45, 60.
  MInt32 c[4] = {QvFloatToInt32(rect->left * rx), QvFloatToInt32(rect->top * ry),
                 QvFloatToInt32(rect->right * rx), QvFloatToInt32(rect->bottom * ry)};
  return UIAA_Vt(agent)->SetObjectProp(agent->engine, it->hObject, QVAE_OBJPROP_CROP, c,
                                       (MInt32)sizeof(c));
}

MRESULT UIAA_OffsetObjViewPort(UIAnimAgent *agent, MDWord elementId, MInt32 dx, MInt32 dy) {
  const UIAA_ObjItem *it;
  MFloat rx, ry;
  const MRESULT r = Positioned(agent, elementId, &it, &rx, &ry);
  if (r != 0) return r;
  // The conversion cuts toward zero: at a ratio of 1.5 an offset of -3 is -4.5 and goes out as -4.
  // As the property adds up, the lost fractions of many small steps add up too.
  MInt32 v[2] = {QvFloatToInt32(dx * rx), QvFloatToInt32(dy * ry)};
  return UIAA_Vt(agent)->SetObjectProp(agent->engine, it->hObject, QVAE_OBJPROP_OFFSET_2D_ADD_INT,
                                       v, (MInt32)sizeof(v));
}

MRESULT UIAA_Offset2DObjPos(UIAnimAgent *agent, MDWord elementId, MFloat dx, MFloat dy) {
  const UIAA_ObjItem *it;
  MFloat rx, ry;
  const MRESULT r = Positioned(agent, elementId, &it, &rx, &ry);
  if (r != 0) return r;
  // Sent as floats, so the fraction survives: -3 at a ratio of 1.5 stays -4.5 here, where
  // UIAA_OffsetObjViewPort sends -4.
  MFloat v[2] = {dx * rx, dy * ry};
  return UIAA_Vt(agent)->SetObjectProp(agent->engine, it->hObject, QVAE_OBJPROP_PIXEL_MOVE_WORLD, v,
                                       (MInt32)sizeof(v));
}

// Moves the object by an offset in pixels, which goes to the engine as given and is not multiplied
// by the ratio. With a 3D reference element the offset is first converted at that element's
// object; otherwise the engine receives the two integers directly.
MRESULT UIAA_Offset3DObjPos(UIAnimAgent *agent, MDWord elementId, MInt32 dx, MInt32 dy) {
  if (!agent) return MERR_INVALID_PARAM;
  MHandle ref = UIPMGR_GetRefElement((UIPanelManager *)UIAPP_GetPanelMgr(agent->app));
  // Three cases end in null and so in the plain integer move: no reference element, one of another
  // style, and a 3D one that has no object yet.
  QVAE_Object refObj = ref && UIET_GetStyle(ref) == kStyle3D ? UIET_GetQVAEObject(ref) : MNull;
  const UIAA_ObjItem *it = UIAA_FindObjItem(agent, elementId);
  if (!it || !it->hObject) return MERR_BAD_STATE;
  if (!agent->engine) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = UIAA_Vt(agent);
  if (!refObj) {
    MInt32 v[2] = {dx, dy};
    return vt->SetObjectProp(agent->engine, it->hObject, QVAE_OBJPROP_PIXEL_MOVE_WORLD_INT, v,
                             (MInt32)sizeof(v));
  }
  // The engine turns the pixel offset at the reference object into a translation.
  MInt32 buf[5] = {dx, dy, 0, 0, 0};
  // The buffer works both ways: words 0 and 1 carry the pixel offset in, and words 2 to 4 bring
  // back the translation.
  const MRESULT r = vt->GetObjectProp(agent->engine, refObj, QVAE_OBJPROP_PIXEL_OFFSET_3D_AT, buf,
                                      (MInt32)sizeof(buf));
  if (r != 0) return r;
  MFloat m[9] = {1.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0, 0};
  // The three words hold float bits in an integer array, so they are copied as bytes. An
  // assignment would convert the integer value and give a wholly different number.
  memcpy(&m[6], &buf[2], 3 * sizeof(MFloat));
  return vt->SetObjectProp(agent->engine, it->hObject, QVAE_OBJPROP_TRANSFORM_ADD, m, kMatrixSize);
}

MRESULT UIAA_Get2DObjRect(UIAnimAgent *agent, MDWord elementId, UTIL_FRECT *rect) {
  if (!rect) return MERR_INVALID_PARAM;
  const UIAA_ObjItem *it;
  MFloat rx, ry;
  MRESULT r = Positioned(agent, elementId, &it, &rx, &ry);
  if (r != 0) return r;
  MFloat f[4];
  r = UIAA_Vt(agent)->GetObjectProp(agent->engine, it->hObject, QVAE_OBJPROP_SCREEN_RECT, f,
                                    (MInt32)sizeof(f));
  if (r != 0) return r;
  // The caller's rectangle is written only after the engine has answered with 0, so a failed call
  // leaves it as it was. A screen edge at 45 with a ratio of 1.5 comes back as 30.
  rect->left = f[0] / rx;
  rect->top = f[1] / ry;
  rect->right = f[2] / rx;
  rect->bottom = f[3] / ry;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Textures.

MRESULT UIAA_BindTexture(UIAnimAgent *agent, MDWord elementId, const UIAA_TextureBind *bind) {
  if (!agent || !bind) return MERR_INVALID_PARAM;
  // The type is used as an index into texSlot further down, so the range 0 to 4 has to be checked
  // first.
  if (bind->lSlotType < 0 || bind->lSlotType > 4) return MERR_INVALID_PARAM;
  UIAA_ObjItem *it = UIAA_FindObjItem(agent, elementId);
  if (!it || !it->hObject) return MERR_BAD_STATE;
  if (!agent->engine) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = UIAA_Vt(agent);
  // A refused query leaves the record zero: not flipped.
  QVAE_TextureInfo info;
  memset(&info, 0, sizeof(info));
  vt->GetTextureInfo(agent->engine, bind->key, &info);
  MInt32 slot;
  MRESULT r;
  // A flipped texture takes the rectangle path even when the whole of it is wanted, because the
  // flip is expressed by the rectangle. The bind record therefore needs its four edges filled in
  // even with lUseSubRect at 0.
  if (bind->lUseSubRect || info.lFlipped) {
    MFloat rc[4] = {(MFloat)bind->lLeft, (MFloat)bind->lTop, (MFloat)bind->lRight,
                    (MFloat)bind->lBottom};
    // Exchanging top and bottom turns the picture over: 1, 2, 3, 4 is sent as 1, 4, 3, 2.
    if (info.lFlipped) {
      const MFloat t = rc[1];
      rc[1] = rc[3];
      rc[3] = t;
    }
    // A binding with a rectangle goes to engine slot 0 whatever its slot type, so type 2 lands in
    // slot 2 when whole and in slot 0 when part of a shared block.
    slot = 0;
    r = vt->ObjectBindTexture(agent->engine, it->hObject, bind->key, rc, slot);
  } else {
    slot = WholeSlot(bind->lSlotType);
    r = vt->ObjectBindTexture(agent->engine, it->hObject, bind->key, MNull, slot);
  }
  // Remembered only on success, so a refused binding keeps the record of the earlier one.
  // Unbinding depends on this note, since the slot type alone does not say which path was taken.
  if (r == 0) it->texSlot[bind->lSlotType] = (MInt8)slot;
  return r;
}

MRESULT UIAA_UnbindTexture(UIAnimAgent *agent, MDWord elementId, const UIAA_TextureBind *bind) {
  if (!agent || !bind) return MERR_INVALID_PARAM;
  if (bind->lSlotType < 0 || bind->lSlotType > 4) return MERR_INVALID_PARAM;
  UIAA_ObjItem *it = UIAA_FindObjItem(agent, elementId);
  if (!it || !it->hObject) return MERR_BAD_STATE;
  if (!agent->engine) return MERR_INVALID_PARAM;
  // The slot the binding chose; one never bound here is found as its slot type maps.
  const MInt8 chosen = it->texSlot[bind->lSlotType];
  const MInt32 slot = chosen >= 0 ? chosen : WholeSlot(bind->lSlotType);
  // The note is cleared before the engine is asked, so it is gone even if the engine refuses. A
  // second unbind then falls back to the mapping of the slot type.
  it->texSlot[bind->lSlotType] = -1;
  return UIAA_Vt(agent)->ObjectUnbindTexture(agent->engine, it->hObject, slot);
}

// ---------------------------------------------------------------------------------------------
// Hit test and draw order.

MRESULT UIAA_HitTest(UIAnimAgent *agent, MPOINT *point, MHandle *element) {
  if (!agent || !point || !element) return MERR_INVALID_PARAM;
  *element = MNull;
  MFloat rx, ry;
  const MRESULT rr = UIAA_Ratio(agent, &rx, &ry);
  if (rr != 0) return rr;
  // The caller's point is scaled where it stands.
  point->x = QvFloatToInt32(point->x * rx);
  // The scaled point stays with the caller, also when a later step fails. Passing the same point
  // again scales it twice: at a ratio of 2, 10 becomes 20 and then 40.
  point->y = QvFloatToInt32(point->y * ry);
  if (!agent->engine) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = UIAA_Vt(agent);
  QVAE_Object hit = MNull;
  const MRESULT r = vt->HitTest(agent->engine, point, &hit);
  // Hitting nothing is no error: the result is 0 and the element stays null, so callers have to
  // look at both.
  if (r != 0 || !hit) return r;
  MHandle owner = MNull;
  // The engine knows objects only; the owner property leads back to the UI element. If it cannot
  // be read, the call still gives 0, with a null element.
  if (vt->GetObjectProp(agent->engine, hit, QVAE_OBJPROP_OWNER_ELEMENT, &owner,
                        (MInt32)sizeof(owner)) == 0)
    *element = owner;
  return 0;
}

MRESULT UIAA_MoveObjToNext(UIAnimAgent *agent, QVAE_Object object, QVAE_Object other) {
  if (!agent || !object || !other || !agent->engine) return MERR_INVALID_PARAM;
  // The last argument picks the side: 1 puts the object after the other one, 0 before it.
  return UIAA_Vt(agent)->MoveObjectTo(agent->engine, object, other, 1);
}

MRESULT UIAA_MoveObjToPrevious(UIAnimAgent *agent, QVAE_Object object, QVAE_Object other) {
  if (!agent || !object || !other || !agent->engine) return MERR_INVALID_PARAM;
  return UIAA_Vt(agent)->MoveObjectTo(agent->engine, object, other, 0);
}

MRESULT UIAA_MoveWidgetToNext(UIAnimAgent *agent, QVAE_Object other) {
  return MoveWidget(agent, other, true);
}

MRESULT UIAA_MoveWidgetToPrevious(UIAnimAgent *agent, QVAE_Object other) {
  return MoveWidget(agent, other, false);
}

// ---------------------------------------------------------------------------------------------
// Rendering and shaders.

MRESULT UIAA_RenderToBuffer(UIAnimAgent *agent, const UIAA_RenderBufferRequest *request,
                            MBITMAP *bitmap) {
  if (!agent || !request || !bitmap) return MERR_INVALID_PARAM;
  if (!agent->engine) return MERR_INVALID_PARAM;
  // The array lives on the stack, so collecting allocates nothing. With 10240 entries it takes 80
  // KB where pointers have 8 bytes, which matters when calling from a thread with a small stack.
  QVAE_Object objs[UIAA_MAX_RENDER_OBJECTS];
  MInt32 count = 0;
  s_UIAA_PrepareObjs(agent, objs, &count);
  QVAE_BitmapRequest req;
  // Fields that are not set below, such as the mode, go to the engine as 0.
  memset(&req, 0, sizeof(req));
  req.phObjects = objs;
  req.lObjectCount = count;
  // The copies are sized by the engine's record, so the fields of the agent's request have to be
  // at least as large.
  memcpy(req.rect, request->rect, sizeof(req.rect));
  memcpy(req.clearColor, request->clearColor, sizeof(req.clearColor));
  return UIAA_Vt(agent)->RenderToBitmap(agent->engine, &req, bitmap);
}

MRESULT UIAA_RenderToTexture(UIAnimAgent *agent, const UIAA_RenderTextureRequest *request,
                             QVAE_TextureKey *key) {
  // The engine member is not checked here, because the work goes to the application's current
  // texture manager and not to the agent's engine table.
  if (!agent || !request || !key) return MERR_INVALID_PARAM;
  QVAE_Object objs[UIAA_MAX_RENDER_OBJECTS];
  MInt32 count = 0;
  s_UIAA_PrepareObjs(agent, objs, &count);
  return DMTM_RenderToTexture((DMTextureMgr *)UIAPP_GetCurTextureMgr(agent->app), objs, count,
                              request->pRect, request->flag, request->value, request->clearColor,
                              key);
}

MRESULT UIAA_SendGLSLVariable(UIAnimAgent *agent, MDWord elementId, MInt32 kind, const MChar *name,
                              const MVoid *record) {
  if (!agent) return MERR_INVALID_PARAM;
  // An element without object is not rejected here: the manager receives a null object and decides
  // on the result.
  return DMShading_SendVariable((DMShadingMgr *)UIAPP_GetShadingMgr(agent->app),
                                UIAA_GetObjHandle(agent, elementId), kind, name, record);
}

MRESULT UIAA_SetAttachGLSL(UIAnimAgent *agent, MDWord elementId, const MInt32 *program) {
  if (!agent) return MERR_INVALID_PARAM;
  return DMShading_AttachGLSL((DMShadingMgr *)UIAPP_GetShadingMgr(agent->app),
                              UIAA_GetObjHandle(agent, elementId), program);
}
