// Public component manager functions: argument checks, then the manager layer.
#include "qvui/qvcm.h"

#include "platform/qvcm_mgr.h"
#include "qvui/opk.h"
#include "qvui/qverror.h"

// The handle is null after a failure, and whatever made creation fail is reported as no memory.
MRESULT QVCM_Create(MMemContext ctx, MHandle *phQvcm) {
  if (!phQvcm) return MERR_INVALID_PARAM;
  *phQvcm = QVCM_CMgrCreate(ctx);
  return *phQvcm ? MERR_NONE : MERR_NO_MEMORY;
}

MRESULT QVCM_Destroy(MHandle hQvcm) {
  if (!hQvcm) return MERR_INVALID_PARAM;
  return QVCM_CMgrDestroy(hQvcm);
}

// A null create function is not checked here; the manager layer rejects it with the same code.
MRESULT QVCM_RegisterEx(MHandle hQvcm, MDWord classID, MDWord mainType, MDWord subType,
                        MDWord priority, QVCM_CreateFunc create) {
  if (!hQvcm) return MERR_INVALID_PARAM;
  return QVCM_CMgrRegisterEx(hQvcm, classID, mainType, subType, priority, create);
}

// May load a plug-in when the class is not registered yet.
MRESULT QVCM_CreateComponent(MHandle hQvcm, MDWord classID, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  return QVCM_CMgrCreateComponent(hQvcm, classID, object);
}

MRESULT QVCM_GetComponentInfo(MHandle hQvcm, MDWord classID, QVCMComponentInfo *info) {
  if (!hQvcm || !info) return MERR_INVALID_PARAM;
  return QVCM_CMgrGetComponentInfo(hQvcm, classID, info);
}

// A started enumeration holds an allocated cursor until QVCM_EnumComponentEnd frees it.
MRESULT QVCM_EnumComponentStart(MHandle hQvcm, MHandle *cursor) {
  if (!hQvcm || !cursor) return MERR_INVALID_PARAM;
  return QVCM_CMgrEnumComponentStart(hQvcm, cursor);
}

MRESULT QVCM_EnumComponentNext(MHandle hQvcm, MHandle cursor, QVCMComponentInfo *info) {
  if (!hQvcm || !cursor || !info) return MERR_INVALID_PARAM;
  return QVCM_CMgrEnumComponentNext(hQvcm, cursor, info);
}

// The cursor must not be used after this call.
MRESULT QVCM_EnumComponentEnd(MHandle hQvcm, MHandle cursor) {
  if (!hQvcm || !cursor) return MERR_INVALID_PARAM;
  return QVCM_CMgrEnumComponentEnd(hQvcm, cursor);
}

// The manager layer also rejects a length of 0 or less.
MRESULT QVCM_SetGlobalData(MHandle hQvcm, MDWord id, const MVoid *data, MInt32 length) {
  if (!hQvcm || !data) return MERR_INVALID_PARAM;
  return QVCM_CMgrSetGlobalData(hQvcm, id, data, length);
}

// Here length is the capacity of buffer, which must hold the whole stored value.
MRESULT QVCM_GetGlobalData(MHandle hQvcm, MDWord id, MVoid *buffer, MInt32 length) {
  if (!hQvcm || !buffer) return MERR_INVALID_PARAM;
  return QVCM_CMgrGetGlobalData(hQvcm, id, buffer, length);
}

// Hands out the manager's own copy, not a new one, so the caller must not free it. A null data is
// caught in the manager layer.
MRESULT QVCM_GetGlobalDataPtr(MHandle hQvcm, MDWord id, MVoid **data, MInt32 length) {
  if (!hQvcm) return MERR_INVALID_PARAM;
  return QVCM_CMgrGetGlobalDataPtr(hQvcm, id, data, length);
}

MRESULT QVCM_RemoveGlobalData(MHandle hQvcm, MDWord id) {
  if (!hQvcm) return MERR_INVALID_PARAM;
  return QVCM_CMgrRemoveGlobalData(hQvcm, id);
}

// The path is kept as global data and read when the plug-in manager is first set up.
MRESULT QVCM_SetDynComponentRegPath(MHandle hQvcm, const MChar *path) {
  if (!hQvcm || !path) return MERR_INVALID_PARAM;
  return QVCM_CMgrSetDynCompRegPath(hQvcm, path);
}

// Needs no manager, and each output may be null. The numbers stand here twice, in the assignments
// and in the formatting call, and must be changed together.
MRESULT QVCM_GetVersionInfo(MDWord *major, MDWord *minor, MDWord *build, MChar *text,
                            MDWord length) {
  if (major) *major = 1;
  if (minor) *minor = 2;
  if (build) *build = 0;
  if (text && length) OPK_FormatVersionInfo(1, 2, 0, "01302007", text, length);
  return MERR_NONE;
}
