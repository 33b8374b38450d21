// The UI library loader: panels, widgets and elements from the reader's records (see
// xul_loader.h).
//
// A panel's tree is loaded depth first from the cached records; templates and arrays among its
// children are expanded through the reader into copies that are released as soon as their
// widgets exist. A widget the host creates itself is announced with UIMSG_ID_CREATE_CHILD and a
// create record instead of being created.
//
// Every widget made here ends in the tree of its parent or in the caller's out reference: one
// that cannot be added to its parent is destroyed again.
#include <string.h>

#include "platform/dmli.h"
#include "qvui/qverror.h"
#include "ui/core/ui_message.h"
#include "ui/core/uiapp.h"
#include "ui/resources/xul_loader.h"
#include "ui/resources/xul_loader_desc.h"

namespace {

// The templates and arrays being expanded on the way down to the record being loaded. A copy
// whose tree holds an instance of a template or array that is open already would repeat itself
// until the paths ran out, multiplying at every level: such an instance is left out, as is one
// nested deeper than the reader nests expansions.
struct Expansions {
  struct Open {
    bool array;  // else a template
    MDWord id;
  } open[XUL_EXPANSION_DEPTH_MAX];
  MDWord depth;
};

// What one load needs besides the record.
struct Load {
  XulLoader *l;
  MHandle qvcm;
  MHandle panelMgr;
  Expansions *expansions;
};

// Opens an expansion; false when it would repeat an open one or nest too deeply.
bool Open(const Load &ld, bool array, MDWord id) {
  Expansions &e = *ld.expansions;
  if (e.depth >= XUL_EXPANSION_DEPTH_MAX) return false;
  for (MDWord i = 0; i < e.depth; i++)
    if (e.open[i].array == array && e.open[i].id == id) return false;
  e.open[e.depth++] = {array, id};
  return true;
}
void Close(const Load &ld) {
  ld.expansions->depth--;
}

MRESULT LoadRecord(const Load &ld, const XulWidgetRecord *r, MHandle parent, MHandle *out,
                   const UIHostPeer *peer, const XulPath *path, MDWord sceneId);

// Destroys a component through its Destroy slot.
void Destroy(MHandle *widget) {
  if (*widget) UIWT_Block(*widget)->vt.Destroy(*widget);
  *widget = MNull;
}

// Destroys a widget that was made: its tree may hold peers the host made for it (children it
// announced), which hear 0x1001 before it goes.
void DestroyMade(MHandle *widget) {
  UIWT_CastDestroy(*widget);
  *widget = MNull;
}

// The path with one more ID; false (nothing written) when it would exceed XUL_PATH_MAX IDs.
bool Extend(const XulPath *path, MDWord id, XulPath *out) {
  if (path->length >= XUL_PATH_MAX) return false;
  *out = *path;
  out->ids[out->length++] = id;
  return true;
}

MRESULT Announce(MHandle target, MHandle parent, const XulPath *path, const MChar *tag) {
  XulCreateRecord rec;
  memset(&rec, 0, sizeof(rec));
  rec.path = *path;
  strncpy(rec.tag, tag, XUL_TAG_BYTES - 1);
  return UIWT_SendMessage(target, UIMSG_ID_CREATE_CHILD, (QVUI_MsgParam)parent,
                          (QVUI_MsgParam)&rec);
}

void UsePeer(MHandle widget, const UIHostPeer *peer) {
  UIWT_Block(widget)->vt.SetUserMsgProc(widget, peer->fnMsgProc);
  UIWT_SetUserData(widget, peer->hUserData);
}

bool HoldsSub(MHandle parent, MHandle sub) {
  DMLIList *subs = UIWT_GetSubList(parent);
  for (DMLINode *n = DMLI_Begin(subs); n; n = DMLI_Next(subs, n))
    if (DMLI_Value(subs, n) == sub) return true;
  return false;
}

// The steps every created widget or panel ends with. Animations that cannot be completed for
// want of memory fail the load (other failures, such as a track the 3D package lacks, leave the
// widget as it is). A widget that cannot join its parent is destroyed, unless the parent took it
// before the failure (it then goes with the parent).
MRESULT Finish(MHandle parent, MHandle *out) {
  if (UIAA_InitObjInAnimation(UIWT_GetAnimAgent(*out)) == MERR_NO_MEMORY) {
    DestroyMade(out);
    return MERR_NO_MEMORY;
  }
  UIWT_AutoBindAllTouch(*out);
  if (!parent) return 0;
  const MRESULT res = UIWT_AddSub(parent, *out);
  if (res != 0) {
    if (!HoldsSub(parent, *out)) DestroyMade(out);
    *out = MNull;
  }
  return res;
}

// Creates a widget or panel from its description. The widget's Init makes the elements through
// QVUI_XulLDLoadElement and fails with its own code when one is missing; an element that was
// missing for want of memory makes the failure 4.
MRESULT Create(XulLoader *l, MHandle qvcm, const UIWidgetInitParam *desc, MHandle *out) {
  const MDWord outer = l->elementNoMemory;
  l->elementNoMemory = 0;
  MRESULT res = desc->lPanel ? UIP_Create(qvcm, desc, out) : UIWT_Create(qvcm, desc, out);
  if (res != 0 && l->elementNoMemory) res = MERR_NO_MEMORY;
  l->elementNoMemory = outer;
  return res;
}

MRESULT s_LoadWidget(const Load &ld, const XulWidgetRecord *r, MHandle parent, MHandle *out,
                     const UIHostPeer *peer, const XulPath *path, MDWord sceneId) {
  if (!r || !path) return MERR_INVALID_PARAM;
  if (!r->load) return 0;
  // The file may name a panel class for a widget record; that class's Init reads the panel part
  // of the description, so a widget's description carries one too (all zero).
  UIPanelInitParam full;
  memset(&full, 0, sizeof(full));
  UIWidgetInitParam &desc = full.widget;
  MVoid *block = MNull;
  MRESULT res = XULLD_BuildWidget(ld.l, r, parent, path, sceneId, &desc, &block);
  if (res != 0) return res;
  if (r->deferred) {
    XULLD_FreeDescription(ld.l, block);
    Announce(UIWT_GetTopPanel(parent), parent, path, r->tag);
    return 0;
  }
  res = Create(ld.l, ld.qvcm, &desc, out);
  XULLD_FreeDescription(ld.l, block);
  if (res != 0) {
    Destroy(out);
    return res;
  }
  if (peer && UIWT_GetVersion(parent) == UIWT_VERSION_PEER) UsePeer(*out, peer);
  return Finish(parent, out);
}

// A child of a panel: a plain record, or the copies of its template or array (found by the
// child's resource ID), each carrying the child's path. The copies are released also when a
// failed patch handed them out.
MRESULT LoadChild(const Load &ld, const XulWidgetRecord *child, MHandle panel, const XulPath *path,
                  MDWord sceneId) {
  MHandle w = MNull;
  if (child->instanceKind == XUL_INSTANCE_PLAIN)
    return LoadRecord(ld, child, panel, &w, MNull, path, sceneId);
  if (!Open(ld, child->instanceKind != XUL_INSTANCE_TEMPLATE, child->resourceId))
    return QVUI_ERR_XUL_WIDGET;
  MRESULT res = 0;
  if (child->instanceKind == XUL_INSTANCE_TEMPLATE) {
    XulWidgetRecord *copy = MNull;
    res = QVUI_XulRLockTemplateWidget(ld.l->reader, child->resourceId, &copy);
    if (res == 0) res = LoadRecord(ld, copy, panel, &w, MNull, path, sceneId);
    QVUI_XulRUnLockTemplateWidget(ld.l->reader, &copy);
  } else {
    XulWidgetRecord *copies = MNull;
    MDWord count = 0;
    res = QVUI_XulRLockArrayWidgets(ld.l->reader, child->resourceId, &copies, &count);
    for (MDWord k = 0; res == 0 && k < count; k++) {
      w = MNull;
      const MRESULT one = LoadRecord(ld, XulRecordAt(copies, k), panel, &w, MNull, path, sceneId);
      if (one == MERR_NO_MEMORY) res = one;
    }
    QVUI_XulRUnLockArrayWidgets(ld.l->reader, &copies);
  }
  Close(ld);
  return res;
}

MRESULT s_LoadPanel(const Load &ld, const XulPanelRecord *r, MHandle parent, MHandle *out,
                    const UIHostPeer *peer, const XulPath *path, MDWord sceneId) {
  if (!r || !path) return MERR_INVALID_PARAM;
  if (parent && !r->widget.load) return 0;
  UIPanelInitParam desc;
  MVoid *block = MNull;
  MRESULT res = XULLD_BuildPanel(ld.l, r, parent, ld.panelMgr, path, sceneId, &desc, &block);
  if (res != 0) return res;
  const MInt32 version = desc.widget.lVersion;
  if (r->widget.deferred && parent && version != UIWT_VERSION_PEER) {
    XULLD_FreeDescription(ld.l, block);
    return Announce(UIWT_GetTopPanel(parent), parent, path, r->widget.tag);
  }
  res = Create(ld.l, ld.qvcm, &desc.widget, out);
  XULLD_FreeDescription(ld.l, block);
  if (res != 0) {
    Destroy(out);
    return res;
  }
  if (peer) UsePeer(*out, peer);
  MHandle self = *out;
  for (MDWord i = 0; i < r->childCount; i++) {
    const XulWidgetRecord *child = r->children[i];
    XulPath childPath;
    if (!Extend(path, child->id, &childPath)) continue;  // deeper than a path can name
    if (version == UIWT_VERSION_PEER) {
      Announce(self, self, &childPath, child->tag);
      continue;
    }
    // A child that fails is left out; running out of memory ends the whole load.
    if (LoadChild(ld, child, self, &childPath, sceneId) == MERR_NO_MEMORY) {
      DestroyMade(out);
      return MERR_NO_MEMORY;
    }
  }
  return Finish(parent, out);
}

MRESULT LoadRecord(const Load &ld, const XulWidgetRecord *r, MHandle parent, MHandle *out,
                   const UIHostPeer *peer, const XulPath *path, MDWord sceneId) {
  if (const XulPanelRecord *p = XulAsPanelConst(r))
    return s_LoadPanel(ld, p, parent, out, peer, path, sceneId);
  return s_LoadWidget(ld, r, parent, out, peer, path, sceneId);
}

XulPath MakePath(const XulLoader *l, const MDWord *ids, MDWord length) {
  XulPath path;
  memset(&path, 0, sizeof(path));
  if (l->uid) memcpy(path.uid, l->uid, sizeof(path.uid));
  path.length = length;
  memcpy(path.ids, ids, length * sizeof(MDWord));
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Panels, widgets by path, elements.

MRESULT QVUI_XulLDLoadPanel(MHandle loader, MDWord panelId, MHandle panelMgr, MHandle *panel,
                            const UIHostPeer *peer) {
  XulLoader *l = static_cast<XulLoader *>(loader);
  if (!l || !panel) return MERR_INVALID_PARAM;
  *panel = MNull;
  XulPanelRecord *r = MNull;
  const MRESULT res = QVUI_XulRLock(l->reader, panelId, &r);
  if (res != 0) return res;
  const XulPath path = MakePath(l, &r->widget.id, 1);
  Expansions expansions;
  expansions.depth = 0;
  const Load ld = {l, UIAPP_GetQVCM(l->app), panelMgr, &expansions};
  return s_LoadPanel(ld, r, MNull, panel, peer, &path, r->widget.resourceId);
}

MRESULT QVUI_XulLDLoadWidget(MHandle loader, const MDWord *ids, MDWord length, MHandle parent,
                             MHandle *widget, const UIHostPeer *peer, MHandle panelMgr) {
  XulLoader *l = static_cast<XulLoader *>(loader);
  if (!l || !ids || !widget || length == 0 || length > XUL_PATH_MAX) return MERR_INVALID_PARAM;
  *widget = MNull;
  const XulPath path = MakePath(l, ids, length);
  XulWidgetRecord *copies = MNull;
  MDWord count = 0, sceneId = 0;
  MPOINT position;
  MRESULT res = QVUI_XulRLockWidget(l->reader, length, ids, &copies, &count, &position, &sceneId);
  if (res != 0) {
    // A template or array whose patching failed still hands out its copies.
    QVUI_XulRUnlockWidget(l->reader, &copies);
    return res;
  }
  if (count > 0 && !copies) return MERR_INVALID_PARAM;
  // Without a parent nothing would hold a widget but the out reference: one record is loaded.
  if (!parent && count > 1) count = 1;
  Expansions expansions;
  expansions.depth = 0;
  const Load ld = {l, UIAPP_GetQVCM(l->app), panelMgr, &expansions};
  const UIHostPeer *hostPeer = UIWT_GetVersion(parent) == UIWT_VERSION_PEER ? peer : MNull;
  for (MDWord k = 0; k < count; k++) {
    XulWidgetRecord *r = XulRecordAt(copies, k);
    r->deferred = 0;  // the host asks for it now
    r->load = 1;
    MHandle w = MNull;
    res = LoadRecord(ld, r, parent, &w, hostPeer, &path, sceneId);
    *widget = res == 0 ? w : MNull;
  }
  QVUI_XulRUnlockWidget(l->reader, &copies);
  return res;
}

MHandle QVUI_XulLDLoadElement(MHandle loader, MHandle widget, const MVoid *record) {
  XulLoader *l = static_cast<XulLoader *>(loader);
  if (!l || !record) return MNull;
  UIElementInitParam desc;
  MVoid *block = MNull;
  if (XULLD_BuildElement(l, widget, static_cast<const XulElementRecord *>(record), &desc, &block) !=
      0) {
    l->elementNoMemory = 1;
    return MNull;
  }
  MHandle element = MNull;
  const MRESULT res = UIET_Create(UIAPP_GetQVCM(l->app), &desc, &element);
  XULLD_FreeDescription(l, block);
  if (res != 0) {
    if (res == MERR_NO_MEMORY) l->elementNoMemory = 1;
    // A half-made element is destroyed, never left behind.
    if (element) (*static_cast<const UIViewObjInterface *const *>(element))->Destroy(element);
    return MNull;
  }
  return element;
}

MRESULT QVUI_XulLDUnloadPanel(void) {
  return 0;
}
