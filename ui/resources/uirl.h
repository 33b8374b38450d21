// The image resource loader of a UI library: reads one image of the library's image resource
// file on request into a bitmap, decoding encoded images through the imaging framework, and keeps
// the results in the application's bitmap cache (uirlmgr.h), which the loaders of every library
// share. For textures it composes a 32-bit bitmap from a colour image and an 8-bit plane.
//
// Image resource file, all words 32-bit little-endian: N, N index entries {image ID, offset}
// sorted by ID as a signed number; at each offset a 524-byte header {kind, data size, 516 bytes
// not read}, the data and, for every kind but 0, 32 bytes of compression information handed out
// unchanged. Kind 1 is a pre-encoded texture payload (data words 1 and 2 its width and height,
// the payload from byte 36), kind 2 a raw bitmap (data words 0 to 3 its colour ID, width, height
// and pitch, the rows from byte 36), any other kind a whole image file. Counts, offsets, sizes
// and raw bitmap geometry that the file cannot hold are refused (0x1006) before anything is
// allocated or copied for them.
//
// Not thread-safe: the UI thread uses it.
//
// Internal to ui/resources; the UI core reaches it through its subsystem-4 call table.
#ifndef QVUI_UI_RESOURCES_UIRL_H
#define QVUI_UI_RESOURCES_UIRL_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

// Sizes of the file's records.
#define UIRL_HEADER_SIZE 524
#define UIRL_DATA_HEAD_SIZE 36
#define UIRL_COMPRESS_INFO_SIZE 32
// Bytes of the file name field: a name is 1 to 255 characters.
#define UIRL_NAME_SIZE 256
// Kinds of image.
#define UIRL_KIND_PAYLOAD 1
#define UIRL_KIND_RAW 2

// No file is open yet. 2 for a null argument; 4 when memory runs out.
MRESULT UIRL_Create(const UIRL_CreateParam *param, MHandle *loader);
// Closes the file and frees the loader. 2 for null, else 0.
MRESULT UIRL_Destroy(MHandle loader);
// Opens the image resource file: 0 without any change when the name is the current one (case
// not counted). Otherwise the file is opened (0x8000000D and nothing changed when it cannot be),
// the previous one closed, and the cache's unused bitmaps freed (other libraries' elements may
// hold theirs). 2 for a null argument or a name not 1 to 255 characters long.
MRESULT UIRL_SetRCFile(MHandle loader, const MChar *name);
// The image's compression information with *flag 1; *flag 0 and zeros for an image of kind 0 or
// without an open file. 2 for a null argument or an ID the file does not hold.
MRESULT UIRL_GetCompressInfo(MHandle loader, MDWord imageId, MInt32 *flag,
                             MByte info[UIRL_COMPRESS_INFO_SIZE]);
// The bitmap of the key (its colour format as requested for encoded images), from the cache or
// loaded into it; the caller holds one reference. 2 for a null argument, no open file or an image
// the file does not hold; 9 when the cache is full; 0x1006 for an inconsistent file; 4 when
// memory runs out; otherwise the imaging framework's result.
MRESULT UIRL_LockBitmap(MHandle loader, const ImageKey *key, MBITMAP **bitmap);
// A bitmap ready for a 32-bit texture: RGBA bytes (colour ID QVCOLOR_ARGB8888) composed from the
// image and its plane (the same image as 8-bit grey, whose 0 is opaque; black when not asked
// for), or a texture payload itself with its plane in *plane. The caller holds one reference on
// each bitmap handed out. Results as UIRL_LockBitmap; 3 for an image format it does not compose;
// 2 for a plane of another size.
MRESULT UIRL_LockBitmap32(MHandle loader, const ImageKey *key, MBITMAP **bitmap, MBITMAP **plane);
// Releases one reference. 2 for a null argument; 5 for a bitmap not in use.
MRESULT UIRL_UnlockBitmap(MHandle loader, const MBITMAP *bitmap);

// Inspection, for tests: the number of images read from the file so far.
MDWord UIRL_GetFileLoads(MHandle loader);

#endif
