/* Component manager: creates components by 32-bit class ID, loads classes from plug-in libraries
 * listed in a registry INI file, and keeps global data (byte blocks stored under 32-bit IDs).
 * Results: 0 success; 2 for a null argument; the other codes as each function says. */
#ifndef QVUI_QVCM_H
#define QVUI_QVCM_H

#include "qvtypes.h"

/* A create function stores a new object through `object` and returns 0, or returns an error
 * code and stores nothing. */
typedef MRESULT (*QVCM_CreateFunc)(MHandle hQvcm, MVoid **object);

/* Every object created through the manager starts with these two words: its operation table
 * (Init, Destroy, then the class's own slots) and the manager it was created with. */
typedef struct _tagQVCMComponent {
  MVoid *pVTable;
  MHandle hQvcm;
} QVCMComponent;

/* Class information: class ID, main type, sub type, priority. */
typedef struct _tagComponentInfo {
  MDWord dwClassID;
  MDWord dwMainType;
  MDWord dwSubType;
  MDWord dwPriority;
} QVCMComponentInfo;

/* Global data IDs. */
#define QVCM_GLOBAL_MEMCONTEXT 0x80000001u   /* memory context of components (a pointer) */
#define QVCM_GLOBAL_PLUGIN_REG 0x80000003u   /* path of the plug-in registry, NUL-terminated */
#define QVCM_GLOBAL_HOST_DATA 0x92000002u    /* block handed to the host clean-up function */
#define QVCM_GLOBAL_HOST_CLEANUP 0x92000003u /* address of the host clean-up function */
#define QVCM_GLOBAL_APP 0xA000u              /* the UI application handle (a pointer) */

/* Byte size of a pointer stored as global data (a handle, a context, a function address).
 * Store and read such values with this size only. */
#define QVCM_GLOBAL_PTR_SIZE ((MInt32)sizeof(MVoid *))

/* The host clean-up function stored under QVCM_GLOBAL_HOST_CLEANUP; it receives the manager's
 * copy of the QVCM_GLOBAL_HOST_DATA block when the manager is destroyed. */
typedef MVoid (*QVCM_HostCleanupFunc)(MVoid *hostData);

/* The class of the plug-in manager, registered by every manager. */
#define QVCM_CLASS_PLUGIN_MGR 0x81000010u

/* The entry point every plug-in library exports. */
#define QVCM_PLUGIN_ENTRY "OVN_RegisterComponents"
typedef MRESULT (*QVCM_PlugInEntryFunc)(MHandle hQvcm);

QV_BEGIN_DECLS

/* 0; 4 when memory runs out (the handle is then null). */
QV_API MRESULT QVCM_Create(MMemContext ctx, MHandle *phQvcm);
QV_API MRESULT QVCM_Destroy(MHandle hQvcm);
/* 0; 5 when the class ID is registered already (the first registration stays). */
QV_API MRESULT QVCM_RegisterEx(MHandle hQvcm, MDWord classID, MDWord mainType, MDWord subType,
                               MDWord priority, QVCM_CreateFunc create);
/* The create function's result; 1 when the class is not registered even after the plug-in
 * registry was asked. */
QV_API MRESULT QVCM_CreateComponent(MHandle hQvcm, MDWord classID, MVoid **object);
QV_API MRESULT QVCM_GetComponentInfo(MHandle hQvcm, MDWord classID, QVCMComponentInfo *info);
/* Registered classes in ascending (unsigned) class-ID order, then the registry's classes that
 * are not registered; Next returns 5 (no registry) or 1 (registry) at the end. */
QV_API MRESULT QVCM_EnumComponentStart(MHandle hQvcm, MHandle *cursor);
QV_API MRESULT QVCM_EnumComponentNext(MHandle hQvcm, MHandle cursor, QVCMComponentInfo *info);
QV_API MRESULT QVCM_EnumComponentEnd(MHandle hQvcm, MHandle cursor);
/* Stores a copy; 2 also when length <= 0; 4. */
QV_API MRESULT QVCM_SetGlobalData(MHandle hQvcm, MDWord id, const MVoid *data, MInt32 length);
/* Copies the stored bytes; 1 absent; 9 when the buffer is shorter than the stored length. */
QV_API MRESULT QVCM_GetGlobalData(MHandle hQvcm, MDWord id, MVoid *buffer, MInt32 length);
/* The manager's own copy (valid until the ID is stored again, removed or the manager goes);
 * 1 absent; 2 also when length <= 0; 9 when `length` is below the stored length (the pointer
 * is then left as it was). */
QV_API MRESULT QVCM_GetGlobalDataPtr(MHandle hQvcm, MDWord id, MVoid **data, MInt32 length);
QV_API MRESULT QVCM_RemoveGlobalData(MHandle hQvcm, MDWord id);
/* Stores the plug-in registry path; it must be stored before the first lookup of a class that
 * no code registered. */
QV_API MRESULT QVCM_SetDynComponentRegPath(MHandle hQvcm, const MChar *path);
QV_API MRESULT QVCM_GetVersionInfo(MDWord *major, MDWord *minor, MDWord *build, MChar *text,
                                   MDWord length);

QV_END_DECLS

#endif
