// Installs the resource loaders into the UI core's subsystem-4 call table: the bitmap cache, the
// image, string and page-turn loaders and the UI library loader. The table is filled before main
// runs, in every program that links this library (the library's link interface keeps this file
// in: UIRES_CoreCallsLinked).
#include "ui/core/ui_calls.h"
#include "ui/resources/uirl.h"
#include "ui/resources/uirlmgr.h"
#include "ui/resources/uisl.h"
#include "ui/resources/uiul.h"
#include "ui/resources/xul_loader.h"

extern "C" {
// Named by the library's link options, so that a static link keeps this file.
extern const int UIRES_CoreCallsLinked;
const int UIRES_CoreCallsLinked = 1;
}

namespace {

struct Installer {
  Installer() {
    UIResourceCalls &c = g_UIResourceCalls;
    c.UIRLMGR_Create = UIRLMGR_Create;
    c.UIRLMGR_Destroy = UIRLMGR_Destroy;
    c.UIRLMGR_SetCacheLimit = UIRLMGR_SetCacheLimit;
    c.UIRLMGR_GetCacheLimit = UIRLMGR_GetCacheLimit;
    c.UIRLMGR_ClearUnusedCache = UIRLMGR_ClearUnusedCache;
    c.UIRL_Create = UIRL_Create;
    c.UIRL_Destroy = UIRL_Destroy;
    c.UIRL_SetRCFile = UIRL_SetRCFile;
    c.UIRL_GetCompressInfo = UIRL_GetCompressInfo;
    c.UIRL_LockBitmap = UIRL_LockBitmap;
    c.UIRL_LockBitmap32 = UIRL_LockBitmap32;
    c.UIRL_UnlockBitmap = UIRL_UnlockBitmap;
    c.UISL_Create = UISL_Create;
    c.UISL_Destroy = UISL_Destroy;
    c.UISL_SetTextPacakge = UISL_SetTextPacakge;
    c.UISL_LoadString = UISL_LoadString;
    c.UIUL_Create = UIUL_Create;
    c.UIUL_Destroy = UIUL_Destroy;
    c.UIUL_LoadP = UIUL_LoadP;
    c.UIUL_LoadL = UIUL_LoadL;
    c.QVUI_XulLDCreate = QVUI_XulLDCreate;
    c.QVUI_XulLDDestroy = QVUI_XulLDDestroy;
    c.QVUI_XulLDSetBinID = QVUI_XulLDSetBinID;
    c.QVUI_XulLDGetResource = QVUI_XulLDGetResource;
    c.QVUI_XulLDLockDisplay = QVUI_XulLDLockDisplay;
    c.QVUI_XulLDUnlockDisplay = QVUI_XulLDUnlockDisplay;
    c.QVUI_XulLDLoadPanel = QVUI_XulLDLoadPanel;
    c.QVUI_XulLDLoadWidget = QVUI_XulLDLoadWidget;
    c.QVUI_XulLDLoadElement = QVUI_XulLDLoadElement;
  }
};

const Installer s_installer;

}  // namespace
