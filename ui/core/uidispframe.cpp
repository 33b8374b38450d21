// Generic display frame: rectangle, visibility, z order on its surface and the frame objects.
#include "ui/core/uidispframe.h"

#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uiutils.h"

namespace {

// Holds the operations common to the frame classes: it keeps a frame's rectangle, visibility and
// objects, and passes registration, z order and update regions on to the surface.
// UIDISPFRA_InitInterface hands out the generic table, in which a class replaces slots such as
// Destroy and Lock. VUIDISPFRA_Init ties the frame to a surface; a detach notice or
// VUIDISPFRA_Destroy unregisters it and nulls the surface field, which the operations that need a
// surface test before use.
inline DisplayFrameBlock *B(MHandle frame) {
  return ((DisplayFrame *)frame)->block;
}

// Moves the head on before freeing each node, so the list ends up empty and a second call does
// nothing. Only the nodes are freed; keys and values are left alone.
void FreeObjects(DisplayFrameBlock *b) {
  while (DisplayFrameObjNode *n = b->objects) {
    b->objects = n->next;
    MMemFree(MNull, n);
  }
}

MRESULT s_UIDISPFRA_Unsupported(MHandle frame) {
  (void)frame;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPFRA_GetTypeID(MHandle frame, MDWord *classId) {
  (void)frame;
  (void)classId;
  return MERR_UNSUPPORTED;
}

MInt32 s_UIDISPFRA_GetVisible(MHandle frame) {
  return B(frame)->visible;
}

MRESULT s_UIDISPFRA_SetVisible(MHandle frame, MInt32 visible) {
  B(frame)->visible = visible;
  return 0;
}

MRESULT s_UIDISPFRA_SetClipRect(MHandle frame, const MRECT *rect) {
  if (!rect) return MERR_INVALID_PARAM;
  B(frame)->rect = *rect;
  return 0;
}

MRESULT s_UIDISPFRA_Update(MHandle frame, const MRECT *rects, MInt32 count) {
  const DisplayFrameBlock *b = B(frame);
  // Arguments are checked before the surface, so a detached frame given no rectangles answers
  // invalid parameter, not bad state.
  if (!rects || count <= 0) return MERR_INVALID_PARAM;
  if (!b->surface) return MERR_BAD_STATE;
  for (MInt32 i = 0; i < count; i++) {
    // Works on a copy, so the caller's array keeps its frame coordinates.
    MRECT r = rects[i];
    UTIL_MoveRect(&r, b->rect.left, b->rect.top);
    UIDISPSUR_Vt(b->surface)->AppendUpdateRegion(b->surface, &r);
  }
  return 0;
}

MRESULT s_UIDISPFRA_Lock(MHandle frame, MBITMAP **bitmap, MBITMAP **mask) {
  (void)frame;
  (void)bitmap;
  (void)mask;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPFRA_InsertFrameObj(MHandle frame, const DisplayFrameObj *obj) {
  if (!obj) return MERR_INVALID_PARAM;
  DisplayFrameBlock *b = B(frame);
  DisplayFrameObjNode *n = (DisplayFrameObjNode *)MMemAlloc(MNull, sizeof(DisplayFrameObjNode));
  if (!n) return MERR_NO_MEMORY;
  // The key is not compared with those already listed; inserting it twice gives two nodes.
  n->key = obj->key;
  n->value = obj->value;
  n->next = b->objects;
  b->objects = n;
  return 0;
}

MRESULT s_UIDISPFRA_RemoveFrameObj(MHandle frame, MVoid *key) {
  if (!key) return MERR_INVALID_PARAM;
  // at points at the link leading to the node, so unlinking the first node or a later one is the
  // same assignment. Of two nodes with the same key only the newer goes.
  for (DisplayFrameObjNode **at = &B(frame)->objects; *at; at = &(*at)->next) {
    if ((*at)->key != key) continue;
    DisplayFrameObjNode *n = *at;
    *at = n->next;
    MMemFree(MNull, n);
    return 0;
  }
  return MERR_UNKNOWN;
}

// The surface reorders first, and z is stored only if it agreed, so the block does not record a
// refused move. homeZ stays as Init set it, which lets Restore undo any number of MoveToTop calls.
MRESULT MoveTo(MHandle frame, MInt32 z) {
  DisplayFrameBlock *b = B(frame);
  if (!b->surface) return MERR_UNKNOWN;
  const MRESULT res = UIDISPSUR_Vt(b->surface)->SetFrameZOrder(b->surface, frame, z);
  if (res == 0) b->z = z;
  return res;
}

MRESULT s_UIDISPFRA_MoveToTop(MHandle frame) {
  return MoveTo(frame, UIDISP_Z_TOP);
}

MRESULT s_UIDISPFRA_Restore(MHandle frame) {
  return MoveTo(frame, B(frame)->homeZ);
}

MRESULT s_UIDISPFRA_OnDispSurfaceNotify(MHandle frame, MInt32 code, MInt32 arg) {
  (void)arg;
  if (code != UIDISP_NOTIFY_DETACH) return MERR_UNSUPPORTED;
  DisplayFrameBlock *b = B(frame);
  // UnRegFrame needs the surface handle, so the field is cleared only afterwards.
  if (b->surface) UIDISPSUR_Vt(b->surface)->UnRegFrame(b->surface, frame);
  b->surface = MNull;
  return 0;
}

MRESULT s_UIDISPFRA_EraseBkColor(MHandle frame, const MRECT *rect) {
  (void)frame;
  (void)rect;
  return 0;
}

MRESULT s_UIDISPFRA_GetCsType(MHandle frame, MUInt32 *colorId) {
  const DisplayFrameBlock *b = B(frame);
  if (!colorId) return MERR_INVALID_PARAM;
  if (!b->surface) return MERR_BAD_STATE;
  *colorId = UIDISPSUR_Vt(b->surface)->GetCsType(b->surface);
  return 0;
}

MRESULT s_UIDISPFRA_SetProp(MHandle frame, MDWord id, MInt32 value) {
  (void)frame;
  (void)id;
  (void)value;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPFRA_GetProp(MHandle frame, MDWord id, MInt32 *value) {
  (void)frame;
  (void)id;
  (void)value;
  return MERR_UNSUPPORTED;
}

}  // namespace

MVoid UIDISPFRA_InitInterface(DisplayFrameInterface *vt) {
  if (!vt) return;
  vt->Init = VUIDISPFRA_Init;
  vt->Destroy = VUIDISPFRA_Destroy;
  vt->GetTypeID = s_UIDISPFRA_GetTypeID;
  vt->Reserved3 = s_UIDISPFRA_Unsupported;
  vt->GetVisible = s_UIDISPFRA_GetVisible;
  vt->SetVisible = s_UIDISPFRA_SetVisible;
  vt->SetClipRect = s_UIDISPFRA_SetClipRect;
  vt->Update = s_UIDISPFRA_Update;
  vt->Lock = s_UIDISPFRA_Lock;
  vt->Unlock = s_UIDISPFRA_Unsupported;
  vt->InsertFrameObj = s_UIDISPFRA_InsertFrameObj;
  vt->RemoveFrameObj = s_UIDISPFRA_RemoveFrameObj;
  vt->MoveToTop = s_UIDISPFRA_MoveToTop;
  vt->Restore = s_UIDISPFRA_Restore;
  vt->OnDispSurfaceNotify = s_UIDISPFRA_OnDispSurfaceNotify;
  vt->EraseBkColor = s_UIDISPFRA_EraseBkColor;
  vt->GetCsType = s_UIDISPFRA_GetCsType;
  vt->SetProp = s_UIDISPFRA_SetProp;
  vt->GetProp = s_UIDISPFRA_GetProp;
}

MRESULT VUIDISPFRA_Init(MHandle frame, const DisplayFrameInitParam *param) {
  if (!frame || !param || !param->driver || !param->surface) return MERR_INVALID_PARAM;
  DisplayFrameBlock *b = B(frame);
  // A repeated Init may name another surface, so the frame leaves the old one while its handle is
  // still in the block.
  if (b->surface) UIDISPSUR_Vt(b->surface)->UnRegFrame(b->surface, frame);
  b->rect.left = param->left;
  b->rect.top = param->top;
  b->rect.right = param->right;
  b->rect.bottom = param->bottom;
  b->surface = param->surface;
  b->driver = param->driver;
  b->z = param->z;
  b->homeZ = param->z;
  b->visible = param->visible;
  b->word = param->word;
  FreeObjects(b);
  // Registration comes last, when the block is complete. If it fails, the surface field stays set
  // and Destroy still calls UnRegFrame.
  return UIDISPSUR_Vt(b->surface)->RegFrame(b->surface, frame, b->z);
}

// Undoes the generic part only; the object's memory is released by the class's own Destroy after
// this call.
MRESULT VUIDISPFRA_Destroy(MHandle frame) {
  if (!frame) return MERR_INVALID_PARAM;
  DisplayFrameBlock *b = B(frame);
  FreeObjects(b);
  if (b->surface) UIDISPSUR_Vt(b->surface)->UnRegFrame(b->surface, frame);
  b->surface = MNull;
  return 0;
}

MRESULT UIDISPFRA_EraseBkColorLocked(MHandle frame, const MRECT *rect) {
  const DisplayFrameInterface *vt = UIDISPFRA_Vt(frame);
  MBITMAP *bitmap = MNull, *mask = MNull;
  const MRESULT res = vt->Lock(frame, &bitmap, &mask);
  if (res != 0) return res;
  // A lock can succeed without pixels, as on a memory frame that has no colour format yet.
  if (bitmap) {
    // The bitmap handed out begins at the frame's own corner, so the rectangle starts at 0, 0 and
    // not at rect.left, rect.top.
    const MRECT whole = {0, 0, UIDISPFRA_GetWidth(frame), UIDISPFRA_GetHeight(frame)};
    UTIL_MBitmapFillBlackColor(bitmap, rect ? rect : &whole);
  }
  vt->Unlock(frame);
  return res;
}

MInt32 UIDISPFRA_GetWidth(MHandle frame) {
  return frame ? B(frame)->rect.right - B(frame)->rect.left : 0;
}

MInt32 UIDISPFRA_GetHeight(MHandle frame) {
  return frame ? B(frame)->rect.bottom - B(frame)->rect.top : 0;
}

MRESULT UIDISPFRA_GetViewPort(MHandle frame, MPOINT *point) {
  if (!frame || !point) return MERR_INVALID_PARAM;
  point->x = B(frame)->rect.left;
  point->y = B(frame)->rect.top;
  return 0;
}

MRESULT UIDISPFRA_ScreenToFrame(MHandle frame, MPOINT *point) {
  if (!frame || !point) return MERR_INVALID_PARAM;
  const DisplayFrameBlock *b = B(frame);
  if (!b->surface) return MERR_BAD_STATE;
  // Goes through surface coordinates: with the surface at (100, 200) and the frame at (10, 20),
  // screen (110, 220) becomes (10, 20) and then (0, 0).
  UIDISPSUR_ScreenToSurface(b->surface, point);
  point->x -= b->rect.left;
  point->y -= b->rect.top;
  return 0;
}

MVoid UIDISPFRA_FrameToScreen(MHandle frame, MPOINT *point) {
  if (!frame || !point) return;
  const DisplayFrameBlock *b = B(frame);
  if (!b->surface) return;
  // The same two steps in reverse: (0, 0) becomes (10, 20) and then (110, 220).
  point->x += b->rect.left;
  point->y += b->rect.top;
  UIDISPSUR_SurfaceToScreen(b->surface, point);
}
