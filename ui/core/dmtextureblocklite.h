// Lite texture blocks: one user texture each (a host bitmap or a render of engine objects), with
// its own reference count and no image label. In mode 0 a host bitmap is padded into a
// power-of-two texture of at least 16 x 16 (grey with 0, other formats with 0xFF bytes); in mode
// 2, and for the pre-encoded payload, it is uploaded as it is. No colour preparation.
#ifndef QVUI_UI_CORE_DMTEXTUREBLOCKLITE_H
#define QVUI_UI_CORE_DMTEXTUREBLOCKLITE_H

#include "qvui/qvae.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"

typedef struct _tag_DMTextureBlockLite {
  MHandle engine;
  MHandle app;
  QVAE_TextureKey key;
  MInt64 cachedSize;  // what the texture counts against the budget
  MInt32 refCount;
  MInt32 mode;
  MInt32 texHeight;
  MInt32 texWidth;
  MRECT rect;    // the picture inside the texture (left and top are 0)
  MByte option;  // the copy of the upload option the engine reads
} DMTextureBlockLite;

typedef struct _tag_DMTBL_CreateParam {
  MHandle engine;
  MHandle app;
  MInt32 mode;
} DMTBL_CreateParam;

// 0; 2 null argument; 4 no memory.
MRESULT DMTBL_Create(const DMTBL_CreateParam *param, DMTextureBlockLite **out);
// Unloads the texture whatever the engine answers and frees the block. 2 for null, else 0.
MRESULT DMTBL_Destroy(DMTextureBlockLite *block);
// Loads the bitmap as the block's texture (the Ex form hands a copy of *option to the engine).
// 0 and the key; 2 null argument, no engine, or a padded side above 2^30; 4 no memory; the
// engine's code (a texture the engine made stays the block's, so that Destroy deletes it).
MRESULT DMTBL_LoadTexture(DMTextureBlockLite *block, MBITMAP *bitmap, MByte option,
                          QVAE_TextureKey *outKey);
MRESULT DMTBL_LoadTextureEx(DMTextureBlockLite *block, MBITMAP *bitmap, const MByte *option,
                            QVAE_TextureKey *outKey);
// Has the engine render the objects into a new texture of the rectangle's size. The flag byte
// and the 16-bit value are not used. 0; 2 null argument or no engine; the engine's code.
MRESULT DMTBL_RenderToTexture(DMTextureBlockLite *block, const QVAE_Object *objects, MInt32 count,
                              const MRECT *rect, MByte flag, MUInt16 value, const MByte *clearColor,
                              QVAE_TextureKey *outKey);
// Deletes the texture: on success key and cached size become 0. The engine's result; 2 without
// engine or for null.
MRESULT DMTBL_UnloadTexture(DMTextureBlockLite *block);
QVAE_TextureKey DMTBL_GetTxrID(const DMTextureBlockLite *block);
MInt64 DMTBL_GetCachedSize(const DMTextureBlockLite *block);
MInt32 DMTBL_GetRefCount(const DMTextureBlockLite *block);
MRESULT DMTBL_RefTexture(DMTextureBlockLite *block);
// DMTM_ERR_TEXTURE when the count is already 0 or less.
MRESULT DMTBL_UnRefTexture(DMTextureBlockLite *block);
MBool DMTBL_CanDiscard(const DMTextureBlockLite *block);
MRESULT DMTBL_GetHeightAndWidth(const DMTextureBlockLite *block, MInt32 *height, MInt32 *width);
MRESULT DMTBL_GetRect(const DMTextureBlockLite *block, MRECT *rect);

#endif
