// Component manager layer behind the public QVCM_ functions.
#ifndef QVUI_PLATFORM_QVCM_MGR_H
#define QVUI_PLATFORM_QVCM_MGR_H

#include "qvui/qvcm.h"

MHandle QVCM_CMgrCreate(MMemContext ctx);
MRESULT QVCM_CMgrDestroy(MHandle mgr);
// An ID that is already registered is refused with 5, and its first entry stays in force.
MRESULT QVCM_CMgrRegisterEx(MHandle mgr, MDWord classID, MDWord mainType, MDWord subType,
                            MDWord priority, QVCM_CreateFunc create);
// Removes a class's entry; 5 when it is not registered.
MRESULT QVCM_CMgrUnregister(MHandle mgr, MDWord classID);
MRESULT QVCM_CMgrCreateComponent(MHandle mgr, MDWord classID, MVoid **object);
MRESULT QVCM_CMgrGetComponentInfo(MHandle mgr, MDWord classID, QVCMComponentInfo *info);
// The cursor is allocated here, so a successful start needs a matching QVCM_CMgrEnumComponentEnd.
MRESULT QVCM_CMgrEnumComponentStart(MHandle mgr, MHandle *cursor);
MRESULT QVCM_CMgrEnumComponentNext(MHandle mgr, MHandle cursor, QVCMComponentInfo *info);
MRESULT QVCM_CMgrEnumComponentEnd(MHandle mgr, MHandle cursor);
MRESULT QVCM_CMgrSetGlobalData(MHandle mgr, MDWord id, const MVoid *data, MInt32 length);
MRESULT QVCM_CMgrGetGlobalData(MHandle mgr, MDWord id, MVoid *buffer, MInt32 length);
// Gives access to the manager's own copy of the data; storing longer data under the same id
// replaces that entry, so fetch the pointer again afterwards.
MRESULT QVCM_CMgrGetGlobalDataPtr(MHandle mgr, MDWord id, MVoid **data, MInt32 length);
MRESULT QVCM_CMgrRemoveGlobalData(MHandle mgr, MDWord id);
MRESULT QVCM_CMgrSetDynCompRegPath(MHandle mgr, const MChar *path);

#endif
