// UI subsystems: finding a library's folder, opening the library with its loaders, the string
// file of the instance's language, and closing it again.
#include "ui/core/uisubsystem.h"

#include <stdio.h>
#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvdir.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uisystem.h"

namespace {

// String file names by language; 0 and 70 are empty.
const MChar *const kLanguages[UISUB_LANGUAGE_COUNT] = {
    "",
    "text_af.dat",
    "text_sq.dat",
    "text_ar.dat",
    "text_hy.dat",
    "text_az.dat",
    "text_eu.dat",
    "text_be.dat",
    "text_bg.dat",
    "text_ca.dat",
    "text_zh-CHS.dat",
    "text_zh-CHT.dat",
    "text_hr.dat",
    "text_cs.dat",
    "text_da.dat",
    "text_div.dat",
    "text_nl.dat",
    "text_en.dat",
    "text_et.dat",
    "text_fo.dat",
    "text_fa.dat",
    "text_fi.dat",
    "text_fr.dat",
    "text_gl.dat",
    "text_ka.dat",
    "text_de.dat",
    "text_el.dat",
    "text_gu.dat",
    "text_he.dat",
    "text_hi.dat",
    "text_hu.dat",
    "text_is.dat",
    "text_id.dat",
    "text_it.dat",
    "text_ja.dat",
    "text_kn.dat",
    "text_kk.dat",
    "text_kok.dat",
    "text_ko.dat",
    "text_ky.dat",
    "text_lv.dat",
    "text_lt.dat",
    "text_mk.dat",
    "text_ms.dat",
    "text_mr.dat",
    "text_mn.dat",
    "text_no.dat",
    "text_pl.dat",
    "text_pt.dat",
    "text_pa.dat",
    "text_ro.dat",
    "text_ru.dat",
    "text_sa.dat",
    "text_sr-SP-Cyrl.dat",
    "text_sr-SP-Latn.dat",
    "text_sk.dat",
    "text_sl.dat",
    "text_es.dat",
    "text_sw.dat",
    "text_sv.dat",
    "text_syr.dat",
    "text_ta.dat",
    "text_tt.dat",
    "text_te.dat",
    "text_th.dat",
    "text_tr.dat",
    "text_uk.dat",
    "text_ur.dat",
    "text_uz.dat",
    "text_vi.dat",
    "",
};

// Both slashes count on every platform, so a path in either style is checked and cut in the same
// way.
bool IsSeparator(MChar c) {
  return c == '/' || c == '\\';
}

// True when the name has a ".." component between separators (or at either end).
bool ClimbsUp(const MChar *name) {
  // Takes the name one component at a time. "img/../x" gives "img", then "..", and the second one
  // answers true. Only a component of exactly two dots counts, so "a..b" and "..." pass.
  for (const MChar *p = name; *p;) {
    const MChar *end = p;
    while (*end && !IsSeparator(*end)) end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    // Steps over the separator, or stays on the closing zero, which ends the loop. Doubled
    // separators only give empty components, which never match.
    p = *end ? end + 1 : end;
  }
  return false;
}

// The XUL file's folder: the path cut after its last "/" or "\" (empty without one).
MVoid FolderOf(const MChar *xulPath, MChar out[UISUB_PATH_SIZE]) {
  // The bound keeps cut at 255 or less, so the closing zero below stays inside out even for a path
  // with no end in its buffer.
  const size_t len = strnlen(xulPath, UISUB_PATH_SIZE - 1);
  size_t cut = 0;
  // The separator itself is kept: "ui/lib/xul.xbl" has its last one at index 6, so cut is 7 and
  // out becomes "ui/lib/". Callers can therefore append a file name directly.
  for (size_t i = 0; i < len; i++)
    if (IsSeparator(xulPath[i])) cut = i + 1;
  memcpy(out, xulPath, cut);
  out[cut] = 0;
}

// Entries of this table can be null, so its users test each one before calling through it.
const UIResourceCalls &Calls() {
  return g_UIResourceCalls;
}

// The handle points to an object that begins with a pointer to its function table. It is read
// without a null check, so callers test the engine first.
const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// The string file of the instance's language, or of the library's default language code when
// the instance has none (the instance then takes that language's index).
MRESULT ChooseStringFile(UISubSystem *sub, const MChar *code, MChar out[UISUB_PATH_SIZE]) {
  MChar name[UISUB_PATH_SIZE];
  const MInt32 language = UIAPP_GetLanguage(sub->app);
  // A language already set on the instance wins, and the library's own code is then not looked at.
  if (language >= UISUB_LANGUAGE_FIRST && language <= UISUB_LANGUAGE_LAST) {
    snprintf(name, sizeof(name), "%s", kLanguages[language]);
  } else {
    // An empty code falls back to entry 17, "text_en.dat". A code such as "fr" is built into
    // "text_fr.dat", which the lookup below finds at index 22.
    if (!code[0]) {
      snprintf(name, sizeof(name), "%s", kLanguages[UISUB_LANGUAGE_ENGLISH]);
    } else if (!UISUB_JoinPath(name, sizeof(name), "text_", code, ".dat")) {
      return MERR_INVALID_PARAM;
    }
    // A code that is not in the table gives index 0 here, yet the file name built from it is still
    // the one used.
    UIAPP_SetLanguage(sub->app, UISUB_FindLanguage(name));
  }
  MChar folder[UISUB_PATH_SIZE];
  FolderOf(sub->xulPath, folder);
  return UISUB_JoinPath(out, UISUB_PATH_SIZE, folder, name, "") ? 0 : MERR_INVALID_PARAM;
}

}  // namespace

const MChar *UISUB_LanguageFile(MInt32 language) {
  // Tested before the table is read, so -1 or 71 gives an empty string, as the two empty entries
  // do, and never null.
  if (language < 0 || language >= UISUB_LANGUAGE_COUNT) return "";
  return kLanguages[language];
}

MInt32 UISUB_FindLanguage(const MChar *fileName) {
  if (!fileName) return 0;
  // The range leaves out the empty entries at both ends, so an empty name matches nothing. The
  // comparison is exact, including upper and lower case.
  for (MInt32 i = UISUB_LANGUAGE_FIRST; i <= UISUB_LANGUAGE_LAST; i++)
    if (strcmp(kLanguages[i], fileName) == 0) return i;
  return 0;
}

MVoid UISUB_UIDFolderName(const QVUI_UID *uid, MChar out[36]) {
  // Four groups of eight digits and three dashes make 35 characters, which with the zero fill the
  // 36 bytes exactly.
  snprintf(out, 36, "%08X-%08X-%08X-%08X", (unsigned)uid->dwUID[0], (unsigned)uid->dwUID[1],
           (unsigned)uid->dwUID[2], (unsigned)uid->dwUID[3]);
}

MBool UISUB_JoinPath(MChar *out, MInt32 size, const MChar *a, const MChar *b, const MChar *c) {
  if (!out || size <= 0) return MFALSE;
  const size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  // Equality is refused too, because the closing zero needs a byte: a size of 256 holds at most
  // 255 characters.
  if (la + lb + lc >= (size_t)size) {
    out[0] = 0;
    return MFALSE;
  }
  // All lengths are measured before the first write, and memmove lets a overlap out. Neither b nor
  // c may overlap it, since they are read after out has been changed.
  memmove(out, a, la);
  memcpy(out + la, b, lb);
  memcpy(out + la + lb, c, lc);
  out[la + lb + lc] = 0;
  return MTRUE;
}

MRESULT s_GetUIDPath(MHandle app, const QVUI_UID *uid, MChar out[UISUB_PATH_SIZE]) {
  if (!app || !out) return MERR_INVALID_PARAM;
  DMLIList *folders = ((UIAPP_Context *)app)->uiFolders;
  if (!folders) return MERR_INVALID_PARAM;
  MChar name[36];
  // The name is filled only for a UID, and the loop reads it only in that case.
  if (uid) UISUB_UIDFolderName(uid, name);
  // Folders are tried in list order, so when two of them hold the same UID the earlier one wins.
  for (DMLINode *n = DMLI_Begin(folders); n; n = DMLI_Next(folders, n)) {
    const MChar *folder = (const MChar *)DMLI_Value(folders, n);
    // Without a UID the first folder is returned without checking that it exists on disk.
    if (!uid) {
      snprintf(out, UISUB_PATH_SIZE, "%s", folder);
      return 0;
    }
    // A folder whose path with the UID does not fit cannot hold the library.
    if (UISUB_JoinPath(out, UISUB_PATH_SIZE, folder, "/", name) && MIsDirectoryS(out)) return 0;
  }
  // A failed attempt may have left its path in out, so it is cleared before the error is returned.
  out[0] = 0;
  return MERR_BAD_STATE;
}

MRESULT UISUB_ResolveResource(const MChar *xulPath, const MChar *name, MChar out[UISUB_PATH_SIZE]) {
  if (!xulPath || !name || !out || ClimbsUp(name)) return MERR_INVALID_PARAM;
  // A name with a separator or colon is used unchanged, not placed under the library's folder. A
  // plain "a.dat" beside "ui/lib/xul.xbl" becomes "ui/lib/a.dat" further down.
  if (strpbrk(name, "/\\:")) return UISUB_JoinPath(out, UISUB_PATH_SIZE, name, "", "") ? 0 : 2;
  MChar folder[UISUB_PATH_SIZE];
  FolderOf(xulPath, folder);
  return UISUB_JoinPath(out, UISUB_PATH_SIZE, folder, name, "") ? 0 : MERR_INVALID_PARAM;
}

MRESULT QVUISubSystemCreate(const UISubSystemParam *param, UISubSystem **out) {
  if (!param || !out || !param->uiSystem) return MERR_INVALID_PARAM;
  *out = MNull;
  MHandle app = param->app;
  UISubSystem *sub = (UISubSystem *)UTIL_MMemAlloc(app, sizeof(UISubSystem));
  if (!sub) return MERR_NO_MEMORY;
  // The zeroed block lets QVUISubSystemDestroy run after a failure at any stage, as it skips every
  // member that is still null or 0.
  memset(sub, 0, sizeof(*sub));
  sub->app = app;
  sub->uiSystem = param->uiSystem;
  sub->engine = param->engine;
  snprintf(sub->xulPath, sizeof(sub->xulPath), "%s", param->xulPath);

  const UIResourceCalls &c = Calls();
  // Starts as an error so that a missing create entry fails the creation. Each later stage runs
  // only while res is still 0, and the first error falls through to the cleanup at the end.
  MRESULT res = MERR_INVALID_PARAM;
  const UIRL_CreateParam rp = {app, UIAPP_GetQVCM(app), UIAPP_GetResMgr(app)};
  if (c.UIRL_Create) res = c.UIRL_Create(&rp, &sub->resLoader);
  if (res == 0) {
    const UISL_CreateParam sp = {app, MNull};
    res = c.UISL_Create ? c.UISL_Create(&sp, &sub->strLoader) : MERR_INVALID_PARAM;
  }
  if (res == 0) {
    const UIUL_CreateParam up = {app, param->turnPagePath, param->engine};
    res = c.UIUL_Create ? c.UIUL_Create(&up, &sub->ueLoader) : MERR_INVALID_PARAM;
  }
  if (res == 0) {
    // The stream must be open before QVUISubSystemCreateLoader, which refuses to run without it.
    sub->xulStream = MStreamOpenFromFileS(sub->xulPath, MSTREAM_MODE_READ);
    if (!sub->xulStream) res = QVUI_ERR_XBL_NOT_EXIST;
  }
  if (res == 0) {
    // The UID belongs to the caller and is only lent to QVUISubSystemCreateLoader; it is cleared
    // below so that no pointer to it outlives this call.
    sub->uid = param->uid;
    res = QVUISubSystemCreateLoader(sub);
  }
  if (res == 0) {
    DisplayProfile *profile = MNull;
    res = c.QVUI_XulLDLockDisplay ? c.QVUI_XulLDLockDisplay(sub->xulLoader, &profile)
                                  : MERR_INVALID_PARAM;
    // The size is copied while the display is locked, as the profile is not used after the unlock.
    // Without a profile both sizes stay 0.
    if (res == 0 && profile) {
      sub->designWidth = profile->width;
      sub->designHeight = profile->height;
    }
    // Depends on the profile and not on res, so a profile that came with an error is given back
    // too.
    if (profile && c.QVUI_XulLDUnlockDisplay) c.QVUI_XulLDUnlockDisplay(sub->xulLoader, &profile);
  }
  // Once the flag is cleared, it is the stored xulLoader that makes a second
  // QVUISubSystemCreateLoader answer MERR_BAD_STATE.
  sub->loadersCreated = 0;
  sub->uid = MNull;
  if (res != 0) {
    QVUISubSystemDestroy(sub);
    return res;
  }
  *out = sub;
  return 0;
}

MRESULT QVUISubSystemCreateLoader(UISubSystem *sub) {
  if (!sub) return MERR_INVALID_PARAM;
  if (sub->loadersCreated || sub->xulLoader || !sub->xulStream) return MERR_BAD_STATE;
  const UIResourceCalls &c = Calls();
  // Rewinds so that the loader reads the file from its first byte, wherever the stream stood.
  MStreamSeek(sub->xulStream, MSTREAM_SEEK_BEGIN, 0);
  const XulLoaderParam xp = {sub->app, sub->xulStream, 0, sub->uid};
  if (!c.QVUI_XulLDCreate) return MERR_INVALID_PARAM;
  MRESULT res = c.QVUI_XulLDCreate(&xp, &sub->xulLoader);
  if (res != 0) return res;
  if (!sub->xulLoader) return 0;

  MChar image[UISUB_PATH_SIZE] = {0}, package[UISUB_PATH_SIZE] = {0}, code[UISUB_PATH_SIZE] = {0};
  res = c.QVUI_XulLDGetResource ? c.QVUI_XulLDGetResource(sub->xulLoader, 0, image, sizeof(image),
                                                          package, sizeof(package), code)
                                : MERR_INVALID_PARAM;
  if (res != 0) return res;
  // The checks below read up to a zero, so each buffer is given one in its last byte.
  image[UISUB_PATH_SIZE - 1] = package[UISUB_PATH_SIZE - 1] = code[UISUB_PATH_SIZE - 1] = 0;
  // Names that climb out of the library's folder, and a language code that names a folder or a
  // drive, would take files from outside the library: such a library does not open.
  if (ClimbsUp(image) || ClimbsUp(package) || ClimbsUp(code) || strpbrk(code, "/\\:"))
    return MERR_INVALID_PARAM;

  MChar path[UISUB_PATH_SIZE];
  res = UISUB_ResolveResource(sub->xulPath, image, path);
  if (res != 0) return res;
  res = c.UIRL_SetRCFile ? c.UIRL_SetRCFile(sub->resLoader, path) : MERR_INVALID_PARAM;
  if (res != 0) return res;

  res = ChooseStringFile(sub, code, path);
  if (res != 0) return res;
  res = c.UISL_SetTextPacakge ? c.UISL_SetTextPacakge(sub->strLoader, path) : MERR_INVALID_PARAM;
  // A library without a string file has its strings from the host alone.
  if (res != 0 && res != QVUI_ERR_TEXT_NOT_EXIST) return res;

  res = UISUB_ResolveResource(sub->xulPath, package, path);
  if (res != 0) return res;
  // Stored in the subsystem at once, so that a failure in a later step still gets the stream
  // closed by QVUISubSystemDestroy.
  sub->resStream = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
  if (!sub->resStream) return QVUI_ERR_3DC_NOT_EXIST;
  // Creation accepts a null engine up to this point, where the first call through it is made.
  if (!sub->engine) return MERR_INVALID_PARAM;
  MInt32 binId = 0;
  res = Engine(sub->engine)->AttachRes(sub->engine, sub->resStream, &binId);
  if (res != 0) return res;
  // Set only after a successful attach, since a value other than 0 makes QVUISubSystemDestroy
  // detach the package. It is set before the next call, so a failure there detaches it as well.
  sub->binId = binId;
  res = c.QVUI_XulLDSetBinID ? c.QVUI_XulLDSetBinID(sub->xulLoader, (MDWord)binId)
                             : MERR_INVALID_PARAM;
  if (res != 0) return res;
  sub->loadersCreated = 1;
  return 0;
}

// Also takes a partly built subsystem, so each member is tested on its own. The XUL loader goes
// before the stream it was created on.
MVoid QVUISubSystemDestroy(UISubSystem *sub) {
  if (!sub) return;
  const UIResourceCalls &c = Calls();
  if (sub->resLoader && c.UIRL_Destroy) c.UIRL_Destroy(sub->resLoader);
  if (sub->strLoader && c.UISL_Destroy) c.UISL_Destroy(sub->strLoader);
  if (sub->xulLoader && c.QVUI_XulLDDestroy) c.QVUI_XulLDDestroy(sub->xulLoader);
  if (sub->ueLoader && c.UIUL_Destroy) c.UIUL_Destroy(sub->ueLoader);
  if (sub->xulStream) MStreamClose(sub->xulStream);
  // The engine reads the package from its stream until it is detached.
  if (sub->engine && sub->binId) Engine(sub->engine)->DetachRes(sub->engine, sub->binId);
  if (sub->resStream) MStreamClose(sub->resStream);
  // Freed last, through the allocator of the same instance that made the block.
  UTIL_MMemFree(sub->app, sub);
}

// Only the string loader is switched; the language stored in the instance stays as it is. Unlike
// at creation, a missing string file is reported to the caller.
MRESULT QVUISubSystemSetLanguage(UISubSystem *sub, MInt32 language) {
  if (!sub || language < UISUB_LANGUAGE_FIRST || language > UISUB_LANGUAGE_LAST)
    return MERR_INVALID_PARAM;
  MChar folder[UISUB_PATH_SIZE], path[UISUB_PATH_SIZE];
  FolderOf(sub->xulPath, folder);
  if (!UISUB_JoinPath(path, sizeof(path), folder, kLanguages[language], ""))
    return MERR_INVALID_PARAM;
  const UIResourceCalls &c = Calls();
  return c.UISL_SetTextPacakge ? c.UISL_SetTextPacakge(sub->strLoader, path) : MERR_INVALID_PARAM;
}

// The subsystem keeps ownership of the loader, as with the three accessors that follow: the handle
// is valid only until QVUISubSystemDestroy.
MHandle QVUISubSystemGetResloader(const UISubSystem *sub) {
  return sub ? sub->resLoader : MNull;
}

MHandle QVUISubSystemGetXulloader(const UISubSystem *sub) {
  return sub ? sub->xulLoader : MNull;
}

MHandle QVUISubSystemGetStrloader(const UISubSystem *sub) {
  return sub ? sub->strLoader : MNull;
}

MHandle QVUISubSystemGetUeloader(const UISubSystem *sub) {
  return sub ? sub->ueLoader : MNull;
}

MInt32 QVUISubSystemGetBinID(const UISubSystem *sub) {
  return sub ? sub->binId : -1;
}

MInt32 QVUISubSystemGetWTType(const UISubSystem *sub) {
  return sub ? sub->wtType : -1;
}

MRESULT QVUISubSystemSetWTType(UISubSystem *sub, MInt32 type) {
  if (!sub) return MERR_INVALID_PARAM;
  // Any value is stored unchecked. A stored -1 reads back the same as the getter's answer for a
  // null subsystem.
  sub->wtType = type;
  return 0;
}

MRESULT QVUISubSystemGetSurfaceSize(const UISubSystem *sub, MInt32 *width, MInt32 *height) {
  if (!sub) return MERR_INVALID_PARAM;
  // On a null subsystem neither output is written, so the caller's variables keep their old
  // values.
  if (width) *width = sub->designWidth;
  if (height) *height = sub->designHeight;
  return 0;
}

MInt32 QVUISubSystemIsInUse(const UISubSystem *sub) {
  // Gives 0 once QVUISubSystemCreate has returned, because the flag is cleared at its end.
  return sub ? sub->loadersCreated : -1;
}

MRESULT QVUISubSystemDuplicate(const UISubSystem *sub, UISubSystem **out) {
  (void)sub;
  (void)out;
  // The output is left unwritten, so a caller must not read it after this call.
  return MERR_UNSUPPORTED;
}
