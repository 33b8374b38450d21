// Component manager: a registry of create functions sorted by unsigned class ID, a store of
// global data, and the plug-in manager that supplies classes no code registered.
#include "platform/qvcm_mgr.h"

#include <string.h>

#include "platform/qvplugin.h"
#include "qvui/opk.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// One registered class. The registry array is kept in ascending classID order without duplicates,
// which the lookups rely on.
struct _tagQVCMComponentEntry {
  MDWord classID;
  QVCM_CreateFunc create;
  // The value of regCounter at registration, so it keeps the order of registration that sorting by
  // class ID loses.
  MDWord regIndex;
  MDWord mainType;
  MDWord subType;
  MDWord priority;
};

// One stored value. SetGlobalData keeps at most one entry for an id, and the entry owns its
// buffer.
struct GlobalDataEntry {
  MDWord id;
  MInt32 length;  // recorded length in bytes
  MVoid *buffer;  // the manager's copy, length rounded up to a multiple of 4
};

// The object behind the manager handle. It owns both arrays and the plug-in manager, which stays
// null until it is first needed.
struct _tagQVCMComponentMgr {
  OPK_DArray *registry;
  OPK_DArray *store;
  MMemContext ctx;
  MDWord regCounter;
  MPlugInMgr *plugIn;
  // Nonzero while a plug-in's entry point runs: a class it asks for that is still unknown is
  // reported absent instead of loading further plug-ins from inside the loading.
  MInt32 loading;
};

// State of one enumeration: first a position in the registry, then the plug-in manager's own
// cursor. As index is a position and not a class ID, registering or unregistering between steps
// shifts what it points to.
struct EnumCursor {
  MInt32 index;
  MHandle plugInCursor;
};

// Registry path limit, terminator included.
constexpr MInt32 kMaxRegistryPath = 256;

_tagQVCMComponentMgr *Mgr(MHandle h) {
  return (_tagQVCMComponentMgr *)h;
}

// An array that cannot report its count is treated as empty, so the loops over it do nothing.
MInt32 Count(const OPK_DArray *a) {
  MInt32 n = 0;
  return OPK_DArrayGetCount(a, &n) == 0 ? n : 0;
}

// T must be the type the array was created for, as the cast is unchecked. The result points into
// the array's storage, so fetch it again after an insertion or removal.
template <typename T>
T *At(const OPK_DArray *a, MInt32 index) {
  MVoid *p = MNull;
  OPK_DArrayGetAt(a, index, &p);
  return (T *)p;
}

// Index of the first entry whose class ID is not below the wanted one (unsigned order).
MInt32 QVCM_CMgrLocateComponentIDPos(_tagQVCMComponentMgr *m, MDWord classID) {
  // With IDs 2, 5 and 9, looking for 5 gives 1, 6 gives 2 and 10 gives 3, the count. The result is
  // therefore also the place to insert a new ID.
  MInt32 n = Count(m->registry), i = 0;
  for (; i < n; i++)
    if (At<_tagQVCMComponentEntry>(m->registry, i)->classID >= classID) break;
  return i;
}

// Returns -1 for an absent class. In the sorted registry an equal ID can only be at the located
// position, so one comparison settles it.
MInt32 QVCM_CMgrLocateComponent(_tagQVCMComponentMgr *m, MDWord classID) {
  MInt32 i = QVCM_CMgrLocateComponentIDPos(m, classID);
  if (i < Count(m->registry) && At<_tagQVCMComponentEntry>(m->registry, i)->classID == classID)
    return i;
  return -1;
}

// The store is unsorted, so the whole of it may be scanned; -1 means the id has no value.
MInt32 QVCM_CMgrLocateGlobalData(_tagQVCMComponentMgr *m, MDWord id) {
  for (MInt32 i = Count(m->store) - 1; i >= 0; i--)
    if (At<GlobalDataEntry>(m->store, i)->id == id) return i;
  return -1;
}

void QVCM_CMgrFreeOneGlobalData(_tagQVCMComponentMgr *m, MInt32 index) {
  GlobalDataEntry *e = At<GlobalDataEntry>(m->store, index);
  if (!e) return;
  // The buffer goes first, because the entry that holds its pointer disappears with the removal.
  MMemFree(m->ctx, e->buffer);
  OPK_DArrayRemoveAt(m->store, index, 1);
}

void QVCM_CMgrFreeAllGlobalData(_tagQVCMComponentMgr *m) {
  // Going from the last entry down, a removal does not move the entries still to be freed.
  for (MInt32 i = Count(m->store) - 1; i >= 0; i--) QVCM_CMgrFreeOneGlobalData(m, i);
}

void FillInfo(QVCMComponentInfo *info, const _tagQVCMComponentEntry *e) {
  info->dwClassID = e->classID;
  info->dwMainType = e->mainType;
  info->dwSubType = e->subType;
  info->dwPriority = e->priority;
}

// The plug-in manager, created and initialised on first need. It is created directly rather
// than through the registry, so that finding it can never turn into a plug-in lookup.
MPlugInMgr *s_HasPlugInMgr(_tagQVCMComponentMgr *m) {
  // Once set, the plug-in manager is reused, so a registry path stored later is not passed to Init
  // again.
  if (m->plugIn) return m->plugIn;
  MVoid *obj = MNull;
  if (MPlugInMgr_Create(m, &obj) != 0 || !obj) return MNull;
  MPlugInMgr *p = (MPlugInMgr *)obj;
  // The registry path is used only when it is a terminated string of at most 256 bytes.
  const MChar *path = MNull;
  // With no path stored, or one that fails the test below, Init still runs and gets null.
  MInt32 at = QVCM_CMgrLocateGlobalData(m, QVCM_GLOBAL_PLUGIN_REG);
  if (at >= 0) {
    GlobalDataEntry *e = At<GlobalDataEntry>(m->store, at);
    if (e->length <= kMaxRegistryPath && memchr(e->buffer, 0, (size_t)e->length))
      path = (const MChar *)e->buffer;
  }
  // A failed Init leaves m->plugIn null, so the next call that needs plug-ins tries again from the
  // start.
  if (p->pVTable->Init(p, path) != 0) {
    p->pVTable->Destroy(p);
    return MNull;
  }
  m->plugIn = p;
  return p;
}

MRESULT CallCreate(_tagQVCMComponentMgr *m, MInt32 index, MVoid **object) {
  // The create function may register classes and so move the registry's storage.
  QVCM_CreateFunc create = At<_tagQVCMComponentEntry>(m->registry, index)->create;
  return create(m, object);
}

}  // namespace

// Returns null unless the arrays and the first registration all succeed; what was built by then is
// released.
MHandle QVCM_CMgrCreate(MMemContext ctx) {
  _tagQVCMComponentMgr *m = (_tagQVCMComponentMgr *)MMemAlloc(ctx, sizeof(_tagQVCMComponentMgr));
  if (!m) return MNull;
  // The failure path below tests registry and store for null, and the lazy plug-in manager and the
  // loading counter must start at zero.
  memset(m, 0, sizeof(*m));
  m->ctx = ctx;
  bool ok = OPK_DArrayCreate(sizeof(_tagQVCMComponentEntry), ctx, &m->registry) == 0 &&
            OPK_DArrayCreate(sizeof(GlobalDataEntry), ctx, &m->store) == 0;
  // Without its plug-in manager class a manager is not complete: creation fails.
  ok = ok && QVCM_CMgrRegisterEx(m, QVCM_CLASS_PLUGIN_MGR, 0x120, 0x110, 3, MPlugInMgr_Create) == 0;
  if (!ok) {
    if (m->registry) OPK_DArrayDestroy(m->registry);
    if (m->store) OPK_DArrayDestroy(m->store);
    MMemFree(ctx, m);
    return MNull;
  }
  return m;
}

// Runs the host's cleanup function, if one is stored together with host data, then releases
// everything the manager owns.
MRESULT QVCM_CMgrDestroy(MHandle mgr) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m) return MERR_INVALID_PARAM;
  MInt32 dataAt = QVCM_CMgrLocateGlobalData(m, QVCM_GLOBAL_HOST_DATA);
  MInt32 fnAt = QVCM_CMgrLocateGlobalData(m, QVCM_GLOBAL_HOST_CLEANUP);
  if (dataAt >= 0 && fnAt >= 0) {
    GlobalDataEntry *data = At<GlobalDataEntry>(m->store, dataAt);
    GlobalDataEntry *fn = At<GlobalDataEntry>(m->store, fnAt);
    QVCM_HostCleanupFunc cleanup = MNull;
    // The stored bytes are the function pointer itself. A value shorter than a pointer leaves
    // cleanup null, and nothing is called.
    if (fn->length >= QVCM_GLOBAL_PTR_SIZE) memcpy(&cleanup, fn->buffer, sizeof(cleanup));
    // This must come before the store is freed, since the cleanup function receives the manager's
    // own copy of the data.
    if (data->buffer && cleanup) cleanup(data->buffer);
  }
  QVCM_CMgrFreeAllGlobalData(m);
  OPK_DArrayDestroy(m->registry);
  OPK_DArrayDestroy(m->store);
  if (m->plugIn) m->plugIn->pVTable->Destroy(m->plugIn);
  // The manager goes last because plugIn and ctx are read from it.
  MMemFree(m->ctx, m);
  return MERR_NONE;
}

MRESULT QVCM_CMgrRegisterEx(MHandle mgr, MDWord classID, MDWord mainType, MDWord subType,
                            MDWord priority, QVCM_CreateFunc create) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !create) return MERR_INVALID_PARAM;
  // The position serves twice: an equal ID there means a duplicate, otherwise the new entry is
  // inserted there and the order is kept.
  MInt32 pos = QVCM_CMgrLocateComponentIDPos(m, classID);
  if (pos < Count(m->registry) && At<_tagQVCMComponentEntry>(m->registry, pos)->classID == classID)
    return MERR_BAD_STATE;  // the first registration of an ID wins
  _tagQVCMComponentEntry e;
  memset(&e, 0, sizeof(e));
  e.classID = classID;
  e.create = create;
  e.regIndex = m->regCounter;
  e.mainType = mainType;
  e.subType = subType;
  e.priority = priority;
  MRESULT res = OPK_DArrayInsertAt(m->registry, pos, &e);
  // The counter also advances when the insertion failed, so regIndex values rise but may have
  // gaps.
  m->regCounter++;
  return res;
}

MRESULT QVCM_CMgrUnregister(MHandle mgr, MDWord classID) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateComponent(m, classID);
  if (i < 0) return MERR_BAD_STATE;
  return OPK_DArrayRemoveAt(m->registry, i, 1);
}

// Looks in the registry first. For an unknown class it has a plug-in loaded, which is expected to
// register the class, and then looks again.
MRESULT QVCM_CMgrCreateComponent(MHandle mgr, MDWord classID, MVoid **object) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !object) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateComponent(m, classID);
  if (i >= 0) return CallCreate(m, i, object);
  // A create function called from a plug-in being loaded can get here through a nested request.
  if (m->loading) return MERR_UNKNOWN;
  MPlugInMgr *p = s_HasPlugInMgr(m);
  if (!p) return MERR_UNKNOWN;
  m->loading++;
  MRESULT res = p->pVTable->LoadPlugIn(p, classID);
  m->loading--;
  if (res != 0) return MERR_UNKNOWN;
  // The position has to be looked up anew, as loading may have inserted entries. A successful load
  // does not prove that this class was registered.
  i = QVCM_CMgrLocateComponent(m, classID);
  if (i < 0) return MERR_UNKNOWN;
  return CallCreate(m, i, object);
}

// Unlike creation, this does not check the loading counter; a class missing from the registry is
// passed to the plug-in manager.
MRESULT QVCM_CMgrGetComponentInfo(MHandle mgr, MDWord classID, QVCMComponentInfo *info) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !info) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateComponent(m, classID);
  if (i >= 0) {
    FillInfo(info, At<_tagQVCMComponentEntry>(m->registry, i));
    return MERR_NONE;
  }
  MPlugInMgr *p = s_HasPlugInMgr(m);
  if (!p) return MERR_UNKNOWN;
  return p->pVTable->GetComponentInfo(p, classID, info);
}

MRESULT QVCM_CMgrEnumComponentStart(MHandle mgr, MHandle *cursor) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !cursor) return MERR_INVALID_PARAM;
  EnumCursor *c = (EnumCursor *)MMemAlloc(m->ctx, sizeof(EnumCursor));
  if (!c) return MERR_NO_MEMORY;
  c->index = 0;
  c->plugInCursor = MNull;
  // Having no plug-in manager is not an error here; the enumeration then covers only the registry.
  MPlugInMgr *p = s_HasPlugInMgr(m);
  // A failed start resets the cursor, so that Next and End do not hand it back to the plug-in
  // manager.
  if (p && p->pVTable->EnumComponentStart(p, &c->plugInCursor) != 0) c->plugInCursor = MNull;
  *cursor = c;
  return MERR_NONE;
}

// Lists the registry in class ID order, then the plug-in classes. The end shows as a nonzero
// result: bad state without a plug-in cursor, otherwise whatever the plug-in manager returns.
MRESULT QVCM_CMgrEnumComponentNext(MHandle mgr, MHandle cursor, QVCMComponentInfo *info) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  EnumCursor *c = (EnumCursor *)cursor;
  if (!m || !c || !info) return MERR_INVALID_PARAM;
  if (c->index >= 0 && c->index < Count(m->registry)) {
    FillInfo(info, At<_tagQVCMComponentEntry>(m->registry, c->index));
    c->index++;
    return MERR_NONE;
  }
  if (!c->plugInCursor) return MERR_BAD_STATE;
  if (!m->plugIn) return MERR_INVALID_PARAM;
  for (;;) {
    // A local receives each candidate, so the caller's info is left alone for the classes skipped.
    QVCMComponentInfo next;
    MRESULT res = m->plugIn->pVTable->EnumComponentNext(m->plugIn, c->plugInCursor, &next);
    if (res != 0) return res;
    if (QVCM_CMgrLocateComponent(m, next.dwClassID) >= 0) continue;  // listed already
    *info = next;
    return MERR_NONE;
  }
}

// Ends an enumeration at any point, finished or not. The manager must be the one that started it,
// since the cursor came from its memory context.
MRESULT QVCM_CMgrEnumComponentEnd(MHandle mgr, MHandle cursor) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  EnumCursor *c = (EnumCursor *)cursor;
  if (!m || !c) return MERR_INVALID_PARAM;
  if (c->plugInCursor && m->plugIn)
    m->plugIn->pVTable->EnumComponentEnd(m->plugIn, c->plugInCursor);
  MMemFree(m->ctx, c);
  return MERR_NONE;
}

// Overwrites an existing value in place when the new one is no longer, and otherwise replaces the
// entry or adds one.
MRESULT QVCM_CMgrSetGlobalData(MHandle mgr, MDWord id, const MVoid *data, MInt32 length) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !data || length <= 0) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateGlobalData(m, id);
  if (i >= 0) {
    GlobalDataEntry *e = At<GlobalDataEntry>(m->store, i);
    // The comparison uses the recorded length, not the allocated size: after 8 bytes are
    // overwritten by 4, a value of 6 bytes gets a new buffer.
    if (e->length >= length) {
      // The data may be the manager's own copy (from QVCM_GetGlobalDataPtr).
      memmove(e->buffer, data, (size_t)length);
      e->length = length;  // a shorter value is not followed by stale bytes on reading
      return MERR_NONE;
    }
  }
  // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. The cast comes first so that the
  // addition is unsigned and cannot overflow a signed value.
  MDWord rounded = ((MDWord)length + 3u) & ~3u;
  MVoid *buffer = MMemAlloc(m->ctx, rounded);
  if (buffer) memcpy(buffer, data, (size_t)length);
  // The old, shorter entry goes now that the data has been copied out of it.
  if (i >= 0) QVCM_CMgrFreeOneGlobalData(m, i);
  // The old entry is already gone, so after this failure the id has no value.
  if (!buffer) return MERR_NO_MEMORY;
  GlobalDataEntry e = {id, length, buffer};
  MRESULT res = OPK_DArrayAdd(m->store, &e, MNull);
  // No entry took the buffer over, so it is freed here.
  if (res != 0) MMemFree(m->ctx, buffer);
  return res;
}

MRESULT QVCM_CMgrGetGlobalData(MHandle mgr, MDWord id, MVoid *buffer, MInt32 length) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !buffer) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateGlobalData(m, id);
  if (i < 0) return MERR_UNKNOWN;
  GlobalDataEntry *e = At<GlobalDataEntry>(m->store, i);
  // Recorded lengths are above 0, so a zero or negative length ends here too. Nothing is copied in
  // part.
  if (length < e->length) return MERR_BUFFER_OVERFLOW;
  memcpy(buffer, e->buffer, (size_t)e->length);
  return MERR_NONE;
}

// The pointer stays valid until the value is removed, replaced by a longer one, or the manager is
// destroyed. A shorter or equal new value changes the bytes under it.
MRESULT QVCM_CMgrGetGlobalDataPtr(MHandle mgr, MDWord id, MVoid **data, MInt32 length) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m || !data || length <= 0) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateGlobalData(m, id);
  if (i < 0) return MERR_UNKNOWN;
  GlobalDataEntry *e = At<GlobalDataEntry>(m->store, i);
  if (length < e->length) return MERR_BUFFER_OVERFLOW;
  *data = e->buffer;
  return MERR_NONE;
}

// Pointers obtained earlier from GetGlobalDataPtr for this id become invalid.
MRESULT QVCM_CMgrRemoveGlobalData(MHandle mgr, MDWord id) {
  _tagQVCMComponentMgr *m = Mgr(mgr);
  if (!m) return MERR_INVALID_PARAM;
  MInt32 i = QVCM_CMgrLocateGlobalData(m, id);
  if (i < 0) return MERR_UNKNOWN;
  QVCM_CMgrFreeOneGlobalData(m, i);
  return MERR_NONE;
}

MRESULT QVCM_CMgrSetDynCompRegPath(MHandle mgr, const MChar *path) {
  if (!mgr || !path) return MERR_INVALID_PARAM;
  size_t n = strlen(path);
  // The terminator is stored too, so n + 1 must still fit a signed 32-bit length: the largest n
  // accepted is 0x7FFFFFFE.
  if (n >= 0x7FFFFFFF) return MERR_INVALID_PARAM;
  return QVCM_CMgrSetGlobalData(mgr, QVCM_GLOBAL_PLUGIN_REG, path, (MInt32)n + 1);
}
