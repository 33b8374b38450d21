// The page-turn loader of a UI library: opens the library's page-turn animation files on request
// and hands each open stream to a component's resource-attach operation (slot 4 of its table, the
// engine's AttachRes), which parses it; unloading hands the component's handle back to slot 5
// (DetachRes) and closes the stream. The portrait file is the base path with ".ue" appended, the
// landscape file the base path with "_l.ue".
//
// Each orientation is loaded once: loading it again hands out the handle kept from the first
// load (every page-turn control of the library asks for it). An orientation whose attach failed
// keeps its stream until it is unloaded, loaded again or the loader destroyed.
//
// Internal to ui/resources; the UI core reaches it through its subsystem-4 call table.
#ifndef QVUI_UI_RESOURCES_UIUL_H
#define QVUI_UI_RESOURCES_UIUL_H

#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

// Most characters of a base path: the landscape name adds five and a terminator.
#define UIUL_BASE_PATH_MAX 254

// 2 for a null argument or a base path of more than UIUL_BASE_PATH_MAX characters; 4 when memory
// runs out. No file is opened; the component may be null (loads then give 2).
MRESULT UIUL_Create(const UIUL_CreateParam *param, MHandle *loader);
// Unloads whichever orientation is loaded, then frees the loader. 2 for null, else 0.
MRESULT UIUL_Destroy(MHandle loader);
// Opens the portrait (P) or landscape (L) file and attaches it: the component's result, with
// the handle it gave. 0x1008 when the file cannot be opened (nothing changes); 2 for a null
// argument or a loader without component. An orientation already attached answers 0 with its
// kept handle, opening nothing.
MRESULT UIUL_LoadP(MHandle loader, MInt32 *handle);
MRESULT UIUL_LoadL(MHandle loader, MInt32 *handle);
// Detaches the kept handle (when there is one) and closes the stream. 2 for null, else 0.
MRESULT UIUL_UnloadP(MHandle loader);
MRESULT UIUL_UnloadL(MHandle loader);

#endif
