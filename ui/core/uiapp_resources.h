// The application's image and string services: bitmaps of a UI library's image resources and
// its strings, which the element agent draws with.
#ifndef QVUI_UI_CORE_UIAPP_RESOURCES_H
#define QVUI_UI_CORE_UIAPP_RESOURCES_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"

// The request for one image of a UI library, and the key of the bitmap cache.
typedef struct _tag_ImageKey {
  QVUI_UID uid;  // filled in by the lock
  MDWord dwImageID;
  MInt32 lWidth;  // travel with the key; not compared
  MInt32 lHeight;
  MUInt32 dwColorID;  // the requested colour space
} ImageKey;

// The request the element agent hands over: zeroed, 60 bytes, the key at its start.
typedef struct _tag_UIAPP_ImageRequest {
  ImageKey key;
  MDWord reserved[7];
} UIAPP_ImageRequest;

// A string of the UI library with that UID (null: the first) in the current language, into a
// UTF-16 buffer of `capacity` units: the host's load-string function first, then the library's
// strings. 0; 2 null application or no library or loader; 5 without a UI system.
MRESULT UIAPP_LoadString(MHandle app, const QVUI_UID *uid, MDWord textID, MWChar *buffer,
                         MInt32 capacity);
// The 32-bit bitmap of an image resource and, when mask is not null, its 8-bit mask; both stay
// the image-resource cache's and locked until given back with UIAPP_UnlockBitmap. 0; 2 null
// application or no library or loader; 5 without a UI system; the loader's code.
MRESULT UIAPP_LockBitmap32(MHandle app, const QVUI_UID *uid, ImageKey *key, MBITMAP **bitmap,
                           MBITMAP **mask);
MRESULT UIAPP_UnlockBitmap(MHandle app, const QVUI_UID *uid, MBITMAP *bitmap);
// The bitmap of an image resource in the key's colour space, locked as above. Codes as above.
MRESULT UIAPP_LockBitmap(MHandle app, const QVUI_UID *uid, ImageKey *key, MBITMAP **bitmap);
// An image's compression information: a flag and 32 bytes. 2 for a null application or info or
// no library or loader; 5 without a UI system; the loader's code.
MRESULT UIAPP_GetCompressInfo(MHandle app, const QVUI_UID *uid, MDWord imageID, MInt32 *flag,
                              MByte *info);
// The portrait and landscape page-turn resources of a library, loaded into the engine. 2 for a
// null application, or from the loader, which answers 2 for a library that cannot be had.
MRESULT UIAPP_LoadUePres(MHandle app, const QVUI_UID *uid, MInt32 *handle);
MRESULT UIAPP_LoadUeLres(MHandle app, const QVUI_UID *uid, MInt32 *handle);

// Tests only: an image source behind the locks of one application until the resource loader
// exists (null removes it). Lock fills the bitmap (and the mask when asked) or fails.
typedef struct _tag_UIAPP_TestImageSource {
  MRESULT (*Lock32)(MVoid *user, const ImageKey *key, MBITMAP **bitmap, MBITMAP **mask);
  MRESULT (*Unlock)(MVoid *user, MBITMAP *bitmap);
  MVoid *user;
} UIAPP_TestImageSource;
MVoid UIAPP_TestSetImageSource(MHandle app, const UIAPP_TestImageSource *source);

#endif
