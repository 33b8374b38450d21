// Generic display surface: layout, visibility and the frame list in ascending z order.
#include "ui/core/uidispsurface.h"

#include <string.h>

#include "qvui/qverror.h"
#include "ui/core/uidispframe.h"
#include "platform/ui_alloc.h"

namespace {

// The object's first word is its block, and the operations here reach the fields and the frame
// list through it. The handle is dereferenced as it comes, so an operation that does not test its
// surface needs a live object.
inline DisplaySurfaceBlock *B(MHandle surface) {
  return ((DisplaySurface *)surface)->block;
}

// Links a node after the last node whose z is not greater than its own.
void InsertByZ(DisplayFrameNode **cell, DisplayFrameNode *node) {
  // Walking a pointer to the link, not to the node, makes the head cell and a next field the same
  // case. With z values 1, 3 and 5, a new 3 lands after the old 3, so frames of equal z keep the
  // order they were inserted in.
  DisplayFrameNode **at = cell;
  while (*at && (*at)->z <= node->z) at = &(*at)->next;
  node->next = *at;
  *at = node;
}

// Unlinks the first node of the frame and returns it, or null.
DisplayFrameNode *TakeOut(DisplayFrameNode **cell, MHandle frame) {
  // A frame can have several nodes, because registration does not look for an earlier one. Each
  // call takes the first, which has the lowest z, and the caller then owns the node and frees or
  // reinserts it.
  for (DisplayFrameNode **at = cell; *at; at = &(*at)->next) {
    if ((*at)->frame != frame) continue;
    DisplayFrameNode *node = *at;
    *at = node->next;
    node->next = MNull;
    return node;
  }
  return MNull;
}

MRESULT s_UIDISPSUR_GetTypeID(MHandle surface, MDWord *classId) {
  (void)surface;
  (void)classId;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPSUR_Reserved(MHandle surface) {
  (void)surface;
  return MERR_UNSUPPORTED;
}

MInt32 s_UIDISPSUR_IsVisible(MHandle surface) {
  return B(surface)->visible;
}

MRESULT s_UIDISPSUR_SetVisible(MHandle surface, MInt32 visible) {
  B(surface)->visible = visible;
  return 0;
}

MRESULT s_UIDISPSUR_SetLayout(MHandle surface, const DisplayLayout *layout) {
  if (!layout) return MERR_INVALID_PARAM;
  // Copied by value without a range check, and the registered frames are not told of the change.
  B(surface)->layout = *layout;
  return 0;
}

MRESULT s_UIDISPSUR_GetLayout(MHandle surface, DisplayLayout *layout) {
  if (!layout) return MERR_INVALID_PARAM;
  *layout = B(surface)->layout;
  return 0;
}

MInt32 s_UIDISPSUR_GetType(MHandle surface) {
  return B(surface)->type;
}

MUInt32 s_UIDISPSUR_GetCsType(MHandle surface) {
  return B(surface)->colorId;
}

MRESULT s_UIDISPSUR_AppendUpdateRegion(MHandle surface, const MRECT *rect) {
  (void)surface;
  (void)rect;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPSUR_RegFrame(MHandle surface, MHandle frame, MInt32 z) {
  DisplaySurfaceBlock *b = B(surface);
  if (!frame) return MERR_INVALID_PARAM;
  // The cell exists only between a successful Init and Destroy; without it there is no list to
  // link into.
  if (!b->frames) return MERR_BAD_STATE;
  DisplayFrameNode *node = (DisplayFrameNode *)UTIL_MMemAlloc(b->app, sizeof(DisplayFrameNode));
  if (!node) return MERR_NO_MEMORY;
  node->z = z;
  node->frame = frame;
  InsertByZ(b->frames, node);
  return 0;
}

MRESULT s_UIDISPSUR_UnRegFrame(MHandle surface, MHandle frame) {
  DisplaySurfaceBlock *b = B(surface);
  if (!frame) return MERR_INVALID_PARAM;
  if (!b->frames) return MERR_BAD_STATE;
  UTIL_MMemFree(b->app, TakeOut(b->frames, frame));
  return 0;
}

MRESULT s_UIDISPSUR_SetFrameZOrder(MHandle surface, MHandle frame, MInt32 z) {
  DisplaySurfaceBlock *b = B(surface);
  if (!frame) return MERR_INVALID_PARAM;
  if (!b->frames) return MERR_BAD_STATE;
  // The node is reused, so the move needs no allocation. Setting the same z again still moves the
  // frame behind its equals: with A and B both at 2, setting A to 2 gives B, A.
  DisplayFrameNode *node = TakeOut(b->frames, frame);
  if (!node) return MERR_BAD_STATE;
  node->z = z;
  InsertByZ(b->frames, node);
  return 0;
}

MRESULT s_UIDISPSUR_Lock(MHandle surface, MBITMAP **bitmap, MBITMAP **mask) {
  (void)surface;
  (void)bitmap;
  (void)mask;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPSUR_GetParam(MHandle surface, DisplaySurfaceInfo *info) {
  if (!info) return MERR_INVALID_PARAM;
  const DisplaySurfaceBlock *b = B(surface);
  info->left = b->layout.left;
  info->top = b->layout.top;
  // The far edges are position plus size: left 10 with width 100 gives right 110, one past the
  // last column.
  info->right = b->layout.left + b->layout.width;
  info->bottom = b->layout.top + b->layout.height;
  info->z = b->z;
  info->colorId = b->colorId;
  return 0;
}

// Each node is unlinked and freed before its frame hears of it, so a frame that unregisters
// itself (or any other frame) while being told finds a consistent list.
MRESULT s_UIDISPSUR_DettachAllFrames(MHandle surface) {
  DisplaySurfaceBlock *b = B(surface);
  if (!b->frames) return 0;
  // The head is read afresh on each pass because the notification may change the list. The loop
  // ends only when the cell is empty.
  while (DisplayFrameNode *node = *b->frames) {
    *b->frames = node->next;
    // Saved first, since the node is gone by the time the frame is told.
    MHandle frame = node->frame;
    UTIL_MMemFree(b->app, node);
    UIDISPFRA_Vt(frame)->OnDispSurfaceNotify(frame, UIDISP_NOTIFY_DETACH, 0);
  }
  return 0;
}

}  // namespace

MVoid QVDISPSUR_InitInterface(DisplaySurfaceInterface *vt) {
  if (!vt) return;
  vt->Init = VUIDISPSUR_Init;
  vt->Destroy = VUIDISPSUR_Destroy;
  vt->GetTypeID = s_UIDISPSUR_GetTypeID;
  // One function serves slots 3, 11 and 16, which take just the surface and give the same answer
  // here.
  vt->Reserved3 = s_UIDISPSUR_Reserved;
  vt->IsVisible = s_UIDISPSUR_IsVisible;
  vt->SetVisible = s_UIDISPSUR_SetVisible;
  vt->SetLayout = s_UIDISPSUR_SetLayout;
  vt->GetLayout = s_UIDISPSUR_GetLayout;
  vt->GetType = s_UIDISPSUR_GetType;
  vt->GetCsType = s_UIDISPSUR_GetCsType;
  vt->AppendUpdateRegion = s_UIDISPSUR_AppendUpdateRegion;
  vt->Flip = s_UIDISPSUR_Reserved;
  vt->RegFrame = s_UIDISPSUR_RegFrame;
  vt->UnRegFrame = s_UIDISPSUR_UnRegFrame;
  vt->SetFrameZOrder = s_UIDISPSUR_SetFrameZOrder;
  vt->Lock = s_UIDISPSUR_Lock;
  vt->Unlock = s_UIDISPSUR_Reserved;
  vt->GetParam = s_UIDISPSUR_GetParam;
  vt->DettachAllFrames = s_UIDISPSUR_DettachAllFrames;
}

MRESULT VUIDISPSUR_Init(MHandle surface, const DisplaySurfaceParam *param) {
  if (!surface || !param) return MERR_INVALID_PARAM;
  DisplaySurfaceBlock *b = B(surface);
  b->visible = param->visible;
  b->type = param->type;
  b->layout.left = param->left;
  b->layout.top = param->top;
  b->layout.width = param->width;
  b->layout.height = param->height;
  b->z = param->z;
  memcpy(b->values, param->values, sizeof(b->values));
  b->colorId = param->colorId;
  b->userData = param->userData;
  // A repeated Init refreshes the fields but keeps the registered frames and the allocator handle
  // they were allocated with. The block must therefore arrive with a null frames pointer the first
  // time.
  if (!b->frames) {
    b->app = param->app;
    b->frames = (DisplayFrameNode **)UTIL_MMemAlloc(b->app, sizeof(DisplayFrameNode *));
    if (!b->frames) return MERR_NO_MEMORY;
    *b->frames = MNull;
  }
  return 0;
}

// The detach goes through the table, so a class that replaced that slot has its own version run.
// The block and the object themselves are not freed here.
MRESULT VUIDISPSUR_Destroy(MHandle surface) {
  if (!surface) return MERR_INVALID_PARAM;
  DisplaySurfaceBlock *b = B(surface);
  if (!b->frames) return 0;
  // No frame may keep a surface that is going away.
  b->vt.DettachAllFrames(surface);
  UTIL_MMemFree(b->app, b->frames);
  // A null cell marks the list as gone: a second Destroy returns 0, and a later Init builds a new
  // list.
  b->frames = MNull;
  return 0;
}

// With the surface's left at 10, x 5 becomes 15; UIDISPSUR_ScreenToSurface undoes exactly this.
MVoid UIDISPSUR_SurfaceToScreen(MHandle surface, MPOINT *point) {
  if (!surface || !point) return;
  point->x += B(surface)->layout.left;
  point->y += B(surface)->layout.top;
}

MVoid UIDISPSUR_ScreenToSurface(MHandle surface, MPOINT *point) {
  if (!surface || !point) return;
  point->x -= B(surface)->layout.left;
  point->y -= B(surface)->layout.top;
}
