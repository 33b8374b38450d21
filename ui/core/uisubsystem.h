// UI subsystems: one opened UI library each. A library is a folder named by its UID under one of
// the UI folders the host registered; its subsystem holds the loaders of the library's XUL file,
// images, strings and page-turn files, and its 3D package attached to the engine. The language
// table and the choice of the string file live here too.
//
// Paths are 256-byte buffers. A path that does not fit is refused, never cut (cut, it would name
// another file); names read from "xul.xbl" may not climb out of the library's folder.
#ifndef QVUI_UI_CORE_UISUBSYSTEM_H
#define QVUI_UI_CORE_UISUBSYSTEM_H

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"

// Bytes of every path buffer.
#define UISUB_PATH_SIZE 256
// Entries of the language table (0 and 70 empty), the valid range and the default.
#define UISUB_LANGUAGE_COUNT 71
#define UISUB_LANGUAGE_FIRST 1
#define UISUB_LANGUAGE_LAST 69
#define UISUB_LANGUAGE_ENGLISH 17
// Bytes of a language table entry.
#define UISUB_LANGUAGE_SIZE 32
// File names inside a library's folder.
#define UISUB_XUL_FILE "xul.xbl"
#define UISUB_TURNPAGE_BASE "turnpage"

struct _tag_UISystem;

typedef struct _tag_UISubSystem {
  struct _tag_UISystem *uiSystem;
  MHandle engine;
  MHandle resLoader;  // image resource loader
  MHandle strLoader;  // string loader
  MHandle ueLoader;   // page-turn loader
  MStream xulStream;
  MHandle xulLoader;
  MStream resStream;      // the 3D package, attached to the engine while open
  MInt32 loadersCreated;  // 1 from the loaders' creation to the end of the subsystem's
  const QVUI_UID *uid;    // the caller's, while the loaders are created
  MInt32 binId;           // the engine's handle of the attached package; 0 when none
  MInt32 wtType;          // kept for instance property 15
  MInt32 designWidth;     // of the library's display
  MInt32 designHeight;
  MChar xulPath[UISUB_PATH_SIZE];
  MHandle app;  // the owning instance, whose allocator made the subsystem
} UISubSystem;

// The parameter of QVUISubSystemCreate.
typedef struct _tag_UISubSystemParam {
  MHandle app;
  struct _tag_UISystem *uiSystem;
  MHandle nativeWindow;
  MHandle deviceContext;
  MRECT viewport;
  MInt32 displayType;
  MChar xulPath[UISUB_PATH_SIZE];
  MChar turnPagePath[UISUB_PATH_SIZE];  // empty: the library has no page-turn base path
  MHandle engine;
  const QVUI_UID *uid;
} UISubSystemParam;

// The language table: entry i is the string file name of language i ("" for 0 and 70).
const MChar *UISUB_LanguageFile(MInt32 language);
// The index of a string file name in the table (1 to 69), 0 when no entry matches.
MInt32 UISUB_FindLanguage(const MChar *fileName);

// The folder name of a UID: "%08X-%08X-%08X-%08X" (35 characters and a zero).
MVoid UISUB_UIDFolderName(const QVUI_UID *uid, MChar out[36]);
// Joins a, b and c into out (size bytes). MFALSE, and out empty, when the result does not fit.
MBool UISUB_JoinPath(MChar *out, MInt32 size, const MChar *a, const MChar *b, const MChar *c);
// The library's folder under the registered UI folders (null UID: the first folder as it was
// registered). 0; 2 for a null application or output or no folder list; 5 when no folder has it.
MRESULT s_GetUIDPath(MHandle app, const QVUI_UID *uid, MChar out[UISUB_PATH_SIZE]);
// A resource path: a name without "\", ":" and "/" is placed after the XUL file's folder; other
// names stay as they are. 2 for a name with a ".." component or a result that does not fit.
MRESULT UISUB_ResolveResource(const MChar *xulPath, const MChar *name, MChar out[UISUB_PATH_SIZE]);

// Life of a subsystem. Every failure after the allocation destroys what was made, writes null
// and returns the code: 2 for null arguments or without an engine at attach time or a name the
// library may not use; 4 no memory; 0x8000000C no "xul.xbl"; 0x8000000F no 3D package; the
// loaders' codes (a missing string file is tolerated).
MRESULT QVUISubSystemCreate(const UISubSystemParam *param, UISubSystem **out);
MRESULT QVUISubSystemCreateLoader(UISubSystem *sub);
MVoid QVUISubSystemDestroy(UISubSystem *sub);
// Switches the string file to the language's. 2 for null or a language outside 1 to 69.
MRESULT QVUISubSystemSetLanguage(UISubSystem *sub, MInt32 language);

// Accessors: null, or -1 for the integers, on a null subsystem.
MHandle QVUISubSystemGetResloader(const UISubSystem *sub);
MHandle QVUISubSystemGetXulloader(const UISubSystem *sub);
MHandle QVUISubSystemGetStrloader(const UISubSystem *sub);
MHandle QVUISubSystemGetUeloader(const UISubSystem *sub);
MInt32 QVUISubSystemGetBinID(const UISubSystem *sub);
MInt32 QVUISubSystemGetWTType(const UISubSystem *sub);
MRESULT QVUISubSystemSetWTType(UISubSystem *sub, MInt32 type);  // 2 for null
// The design size; each output optional. 2 for null.
MRESULT QVUISubSystemGetSurfaceSize(const UISubSystem *sub, MInt32 *width, MInt32 *height);
MInt32 QVUISubSystemIsInUse(const UISubSystem *sub);
// Subsystems are not duplicated: 3.
MRESULT QVUISubSystemDuplicate(const UISubSystem *sub, UISubSystem **out);

#endif
