// Plug-in manager: answers class lookups from the plug-in registry and loads the libraries that
// register the classes.
#include "platform/qvplugin.h"

#include <dlfcn.h>
#include <string.h>

#include "platform/qv_strutil.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// Capacity of the library path read from the registry, terminator included.
constexpr MDWord kPathSize = 256;
// The longest class ID, 4294967295, needs 11 bytes with its terminator.
constexpr MDWord kCursorNameSize = 16;

// Enumeration cursor: a section name and the capacity word the INI enumeration fills.
struct PlugInCursor {
  // An empty name marks the end of the enumeration.
  MChar name[kCursorNameSize];
  MDWord capacity;
};

void SectionName(MDWord classID, MChar name[16]) {
  QvSNPrintf(name, 16, "%u", (unsigned)classID);
}

// Section names are class IDs in unsigned decimal; anything else gives class 0.
MDWord SectionClassID(const MChar *name) {
  // Reading stops at the first character that is not a digit, so "12ab" gives 12, and "abc" or an
  // empty name gives 0.
  MUInt64 v = 0;
  for (; *name >= '0' && *name <= '9'; name++) {
    v = v * 10u + (MUInt64)(*name - '0');
    // Checked after each digit, so the 64-bit value cannot overflow. "4294967296" gives 0xFFFFFFFF
    // instead of wrapping to 0.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return (MDWord)v;
}

// On failure *out keeps its old value.
bool ReadInt(MIniHandle ini, const MChar *section, const MChar *key, MDWord *out) {
  MInt32 v = 0;
  MIniPara para = {section, key, &v, MINI_TYPE_INT, 4};
  if (!MIniReadS(ini, &para)) return false;
  *out = (MDWord)v;
  return true;
}

// The class ID is set before the registry is consulted, and reading stops at the first missing
// key, so info can be partly filled when an error is returned.
MRESULT s_GetComponentInfo(MPlugInMgr *self, MDWord classID, QVCMComponentInfo *info) {
  if (!self || !info) return MERR_INVALID_PARAM;
  info->dwClassID = classID;
  if (!self->registry) return MERR_UNKNOWN;
  MChar section[16];
  SectionName(classID, section);
  if (!ReadInt(self->registry, section, "MAIN_TYPE", &info->dwMainType) ||
      !ReadInt(self->registry, section, "SUB_TYPE", &info->dwSubType) ||
      !ReadInt(self->registry, section, "PRIORITY", &info->dwPriority))
    return MERR_UNKNOWN;
  return MERR_NONE;
}

MRESULT s_Init(MPlugInMgr *self, const MChar *registryPath) {
  if (!self) return MERR_INVALID_PARAM;
  // Without a path the manager still initialises, but lookups, enumeration and loading then return
  // MERR_UNKNOWN.
  if (registryPath) {
    self->registry = MIniStartS(registryPath);
    if (!self->registry) return MERR_UNKNOWN;
    // Relative library paths are taken from the registry's folder ("./" for a bare file name),
    // so a library is never looked up along the dynamic loader's search path.
    const MChar *slash = strrchr(registryPath, '/');
    // n includes the slash: "conf/plug.ini" gives 5 and the folder "conf/", ready to be put in
    // front of a relative path.
    size_t n = slash ? (size_t)(slash - registryPath) + 1 : 0;
    if (n == 0)
      QvStrLCpy(self->registryDir, sizeof(self->registryDir), "./");
    else if (n < sizeof(self->registryDir)) {
      memcpy(self->registryDir, registryPath, n);
      self->registryDir[n] = 0;
    }
  }
  return OPK_DArrayCreate(sizeof(MVoid *), self->ctx, &self->libraries);
}

// Also handles an object whose Init failed or never ran, since both members are tested first. The
// object is freed last because its context and library list are needed until then.
MRESULT s_Destroy(MPlugInMgr *self) {
  if (!self) return MERR_INVALID_PARAM;
  if (self->registry) MIniEndS(self->registry);
  if (self->libraries) {
    MInt32 n = 0;
    OPK_DArrayGetCount(self->libraries, &n);
    for (MInt32 i = 0; i < n; i++) {
      MVoid *p = MNull;
      OPK_DArrayGetAt(self->libraries, i, &p);
      // GetAt yields the address of the array element, so one more dereference gives the library
      // handle.
      if (p) dlclose(*(MVoid **)p);
    }
    OPK_DArrayDestroy(self->libraries);
  }
  MMemFree(self->ctx, self);
  return MERR_NONE;
}

MRESULT s_GetTypeID(MPlugInMgr *self, MDWord *classID) {
  (void)self;
  if (!classID) return MERR_INVALID_PARAM;
  *classID = QVCM_CLASS_PLUGIN_MGR;
  return MERR_NONE;
}

// Each output is optional, and a null pointer skips it.
MRESULT s_GetVersionInfo(MPlugInMgr *self, MDWord *major, MDWord *minor, MDWord *build, MChar *text,
                         MDWord length) {
  (void)self;
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && length) QvStrLCpy(text, length, "05072006");
  return MERR_NONE;
}

// Fetches the first section name in advance, so Next always has a name ready. On failure the
// cursor is freed and *cursor is not written, leaving nothing for the caller to end.
MRESULT s_EnumComponentStart(MPlugInMgr *self, MHandle *cursor) {
  if (!self || !cursor) return MERR_INVALID_PARAM;
  PlugInCursor *c = (PlugInCursor *)MMemAlloc(self->ctx, sizeof(PlugInCursor));
  if (!c) return MERR_NO_MEMORY;
  memset(c, 0, sizeof(*c));
  c->capacity = kCursorNameSize;
  if (!self->registry || !MIniFindFirstCategoryS(self->registry, c->name, &c->capacity)) {
    MMemFree(self->ctx, c);
    return MERR_UNKNOWN;
  }
  *cursor = c;
  return MERR_NONE;
}

MRESULT s_EnumComponentNext(MPlugInMgr *self, MHandle cursor, QVCMComponentInfo *info) {
  PlugInCursor *c = (PlugInCursor *)cursor;
  if (!self || !c || !info) return MERR_INVALID_PARAM;
  if (c->name[0] == 0) return MERR_UNKNOWN;
  if (s_GetComponentInfo(self, SectionClassID(c->name), info) != 0) return MERR_UNKNOWN;
  c->capacity = kCursorNameSize;
  // Looks ahead for the following call. When no section follows, the current component is still
  // returned with MERR_NONE, and the next call gives MERR_UNKNOWN.
  if (!MIniFindNextCategoryS(self->registry, c->name, &c->capacity)) c->name[0] = 0;
  return MERR_NONE;
}

// Needed after every successful start, even once Next has reported the end, because Next does not
// free the cursor.
MRESULT s_EnumComponentEnd(MPlugInMgr *self, MHandle cursor) {
  if (!self || !cursor) return MERR_INVALID_PARAM;
  MMemFree(self->ctx, cursor);
  return MERR_NONE;
}

// Reads the library path from the class's section, opens the library, finds its entry point,
// records the handle and only then calls the entry point, whose result is returned.
MRESULT s_LoadPlugIn(MPlugInMgr *self, MDWord classID) {
  if (!self) return MERR_INVALID_PARAM;
  // Room for the registry's folder and a library path of up to 255 characters.
  constexpr MDWord kFullSize = QV_MAX_PATH + kPathSize;
  // One block holds both strings, the path as read in the first 256 bytes and the full path after
  // it, so a single free releases them.
  MChar *path = (MChar *)MMemAlloc(self->ctx, kPathSize + kFullSize);
  if (!path) return MERR_NO_MEMORY;
  memset(path, 0, kPathSize + kFullSize);
  MChar *full = path + kPathSize;
  MRESULT res = MERR_UNKNOWN;
  MVoid *lib = MNull;
  QVCM_PlugInEntryFunc entry = MNull;
  MChar section[16];
  SectionName(classID, section);
  MIniPara para = {section, "path", path, MINI_TYPE_STRING, kPathSize};
  if (self->registry && self->libraries && MIniReadS(self->registry, &para) && path[0]) {
    if (path[0] == '/')
      QvStrLCpy(full, kFullSize, path);
    else
      QvSNPrintf(full, kFullSize, "%s%s", self->registryDir, path);
    lib = dlopen(full, RTLD_LAZY);
  }
  if (lib) {
    *(MVoid **)&entry = dlsym(lib, QVCM_PLUGIN_ENTRY);
    if (!entry) {
      dlclose(lib);
    } else {
      // Recorded before the entry point runs, so s_Destroy can close the library even if that call
      // fails. Loading a library twice records it twice, which balances the loader's reference
      // count.
      res = OPK_DArrayAdd(self->libraries, &lib, MNull);
      if (res != 0) dlclose(lib);
    }
  }
  MMemFree(self->ctx, path);
  // res is still MERR_UNKNOWN if the path, library or symbol was not found; a failed add returns
  // its own code.
  if (!lib || !entry || res != 0) return res;
  // The library stays loaded until the plug-in manager goes, whatever the entry point says.
  return entry(self->hQvcm);
}

}  // namespace

// Only builds the object. Init must follow before classes can be looked up or loaded, as the
// registry and library list are still null.
MRESULT MPlugInMgr_Create(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  MMemContext ctx = MNull;
  // If the memory context cannot be read, the null context is used, which means the heap.
  if (QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_MEMCONTEXT, &ctx, QVCM_GLOBAL_PTR_SIZE) != 0)
    ctx = MNull;
  MPlugInMgr *p = (MPlugInMgr *)MMemAlloc(ctx, sizeof(MPlugInMgr));
  if (!p) return MERR_NO_MEMORY;
  // The zeroed members are what the other methods test to see whether Init has set them.
  memset(p, 0, sizeof(*p));
  p->hQvcm = hQvcm;
  p->ctx = ctx;
  p->vtable.Init = s_Init;
  p->vtable.Destroy = s_Destroy;
  p->vtable.GetTypeID = s_GetTypeID;
  p->vtable.GetVersionInfo = s_GetVersionInfo;
  p->vtable.EnumComponentStart = s_EnumComponentStart;
  p->vtable.EnumComponentNext = s_EnumComponentNext;
  p->vtable.EnumComponentEnd = s_EnumComponentEnd;
  p->vtable.GetComponentInfo = s_GetComponentInfo;
  p->vtable.LoadPlugIn = s_LoadPlugIn;
  // Points into the object itself, so a bytewise copy would still refer to the original's table.
  p->pVTable = &p->vtable;
  *object = p;
  return MERR_NONE;
}
