// The UI library loader: one per UI library, over the library's reader (xul_reader.h). It turns
// the library's records into live panels, widgets and elements, announces to the host the
// widgets the host creates itself, and hands out the library's resource file names and the
// display profile from which the UI system builds the display.
//
// Panels load their trees depth first; templates and arrays among the children are expanded by
// the reader into copies released as soon as their widgets exist. A child marked deferred is not
// created: its top panel receives UIMSG_ID_CREATE_CHILD with the parent and a XulCreateRecord,
// and the host later loads it by path. Under a widget of version UIWT_VERSION_PEER (the host
// creates the peers) a new panel announces each of its children that way instead of creating
// them. A child that fails to load is left out and its siblings go on, as is a child whose path
// would exceed XUL_PATH_MAX IDs and an instance of a template or array whose expansion is open
// already on the way down (or nested deeper than XUL_EXPANSION_DEPTH_MAX); running out of memory
// ends the whole load (4, nothing left).
//
// Memory comes from the application's UI allocator. Not thread-safe: one thread loads the UI.
//
// Internal to ui/resources; the UI core reaches it through its subsystem-4 call table.
#ifndef QVUI_UI_RESOURCES_XUL_LOADER_H
#define QVUI_UI_RESOURCES_XUL_LOADER_H

#include "qvui/qvtypes.h"
#include "qvui/qvui.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uidispcore.h"
#include "ui/resources/xul_reader.h"

// The driver class of every display profile.
#define XULLD_DISPLAY_DRIVER_CLASS 0xF0001u

typedef struct _tag_XulLoader {
  MHandle app;
  XulReader *reader;  // owned
  MDWord word;        // handed to the reader, not used
  MDWord binId;       // the engine's handle of the library's 3D package
  QVUI_UID *uid;      // owned copy, or null: paths then carry a zero UID
  // Set when an element could not be made for want of memory: the widget's Init then fails with
  // a code of its own, and the load reports 4 instead.
  MDWord elementNoMemory;
} XulLoader;

// Creates the reader and loads the stream's tables (the stream stays the caller's). 2 for a null
// argument or stream; 4 when memory runs out; otherwise the reader's result. On failure nothing
// remains and *loader is not written.
MRESULT QVUI_XulLDCreate(const XulLoaderParam *param, MHandle *loader);
// Frees the UID copy, unloads and destroys the reader, frees the loader. 2 for null, else 0.
MRESULT QVUI_XulLDDestroy(MHandle loader);
// 2 for a null loader.
MRESULT QVUI_XulLDSetBinID(MHandle loader, MDWord binId);
// Copies the names of the image resource file and the 3D package, each cut to its buffer's size
// (less the terminator), and the default language code into a buffer of XUL_RESOURCE_SLOT_BYTES.
// 2 for a null loader or buffer or a size below 1; otherwise the reader's result (the buffers
// are then empty strings).
MRESULT QVUI_XulLDGetResource(MHandle loader, MDWord unused, MChar *imageFile, MInt32 imageFileSize,
                              MChar *package, MInt32 packageSize, MChar *language);
// The display profile, the caller's until it is unlocked: driver class XULLD_DISPLAY_DRIVER_CLASS,
// the surfaces (each entry's words 0 to 10 are the file's words 1 to 11, word 11 the file's word
// 0, the surface class, and words 12 and 13 stay), and the first surface's width and height
// (file words 5 and 6). User data, application and device stay 0 for the caller. 2 for a null
// argument; 4 when memory runs out; otherwise the reader's result. On failure *profile is null.
MRESULT QVUI_XulLDLockDisplay(MHandle loader, DisplayProfile **profile);
// Frees the profile and clears the reference. 2 for a null reference, or a null loader with a
// profile to free; 0 for an empty reference.
MRESULT QVUI_XulLDUnlockDisplay(MHandle loader, DisplayProfile **profile);

// Creates a top-level panel with its tree (the host peer, when given, receives the panel's
// messages). 2 for a null loader or out reference; the reader's result for a panel it does not
// hold; 4 when memory runs out; the panel's creation failure. On failure nothing remains.
MRESULT QVUI_XulLDLoadPanel(MHandle loader, MDWord panelId, MHandle panelMgr, MHandle *panel,
                            const UIHostPeer *peer);
// Creates the widget or panel an ID path names (at most XUL_PATH_MAX IDs), deferred or not, under
// the parent; an array's copies are each created under the parent (without a parent only the
// first is) and carry the whole path. The host peer is used only under a parent of version
// UIWT_VERSION_PEER. 0 with the last widget in *widget (null when the path names an empty
// array); 2 for a null argument or a bad path length; otherwise the reader's result or the
// failure of the last record.
MRESULT QVUI_XulLDLoadWidget(MHandle loader, const MDWord *ids, MDWord length, MHandle parent,
                             MHandle *widget, const UIHostPeer *peer, MHandle panelMgr);
// The element of the owner widget that an element record describes, or null (a null argument,
// no memory, or a creation that failed: nothing is left then).
MHandle QVUI_XulLDLoadElement(MHandle loader, MHandle widget, const MVoid *record);
// Does nothing. Returns 0.
MRESULT QVUI_XulLDUnloadPanel(void);

#endif
