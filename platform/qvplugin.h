// Plug-in manager: finds classes in a registry INI file (one section per class ID in unsigned
// decimal, keys "MAIN_TYPE", "SUB_TYPE", "PRIORITY", "path") and loads the library that
// registers them. Created and called only by the component manager.
#ifndef QVUI_PLATFORM_QVPLUGIN_H
#define QVUI_PLATFORM_QVPLUGIN_H

#include "qvui/opk.h"
#include "qvui/qvcm.h"
#include "qvui/qvdir.h"
#include "qvui/qvini.h"

typedef struct _tag_MPlugInMgr MPlugInMgr;

// The nine slots, in interface order.
typedef struct _tag_MPlugInMgrVTable {
  MRESULT (*Init)(MPlugInMgr *self, const MChar *registryPath);
  MRESULT (*Destroy)(MPlugInMgr *self);
  MRESULT (*GetTypeID)(MPlugInMgr *self, MDWord *classID);
  MRESULT(*GetVersionInfo)
  (MPlugInMgr *self, MDWord *major, MDWord *minor, MDWord *build, MChar *text, MDWord length);
  MRESULT (*EnumComponentStart)(MPlugInMgr *self, MHandle *cursor);
  MRESULT (*EnumComponentNext)(MPlugInMgr *self, MHandle cursor, QVCMComponentInfo *info);
  MRESULT (*EnumComponentEnd)(MPlugInMgr *self, MHandle cursor);
  MRESULT (*GetComponentInfo)(MPlugInMgr *self, MDWord classID, QVCMComponentInfo *info);
  MRESULT (*LoadPlugIn)(MPlugInMgr *self, MDWord classID);
} MPlugInMgrVTable;

struct _tag_MPlugInMgr {
  MPlugInMgrVTable *pVTable;
  MHandle hQvcm;
  MIniHandle registry;    // null without a registry
  OPK_DArray *libraries;  // one dlopen handle per successful load
  MMemContext ctx;        // the context every allocation of this object uses
  // Folder of the registry file with its separator: relative library paths start here.
  MChar registryDir[QV_MAX_PATH];
  MPlugInMgrVTable vtable;
};

MRESULT MPlugInMgr_Create(MHandle hQvcm, MVoid **object);

#endif
