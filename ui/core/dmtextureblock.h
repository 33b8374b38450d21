// Texture blocks: one engine texture with the bookkeeping of what lies in it.
//
// A full block holds element images under their labels. In mode 0 it is a power-of-two texture
// into which images of one colour format are packed: the first image is merged into a bitmap of
// the whole block (every other byte 0xFF) that is uploaded whole, later images are placed by the
// block's cell allocator and written with sub-image updates. In mode 2 it holds one image of
// exactly its size. A pre-encoded payload is never packed: its block is its own size and takes
// nothing else.
//
// Before an image reaches the engine its colours are prepared on a copy (the caller's bitmap is
// never changed): 24-bit QVCOLOR_RGB888 has bytes 0 and 2 swapped (not for display type 4), 8-bit
// grey is inverted.
#ifndef QVUI_UI_CORE_DMTEXTUREBLOCK_H
#define QVUI_UI_CORE_DMTEXTUREBLOCK_H

#include "platform/dmli.h"
#include "qvui/qvae.h"
#include "qvui/qvbitmap.h"
#include "ui/core/dmrectarithmetic.h"
#include "ui/core/dmtexturemgr.h"

// A key the block treats as unusable.
#define DMTB_KEY_INVALID 0xFFFFFFFFu
// The display type without GL surface, whose 24-bit images keep their byte order.
#define DMTB_DISPLAY_NO_GL 4

typedef struct _tag_DMTextureBlock {
  MHandle app;
  MHandle engine;       // the application's engine when the block was created
  QVAE_TextureKey key;  // 0 until the first image is uploaded
  MInt32 width;
  MInt32 height;
  MUInt32 colorId;  // every image in the block has this format
  DMRectArithmetic *ra;
  DMLIList *images;  // DMTB_ImgInfo *, in insertion order
  MInt32 mode;
} DMTextureBlock;

typedef struct _tag_DMTB_CreateParam {
  MHandle app;
  MUInt32 colorId;
  MInt32 width;
  MInt32 height;
  MInt32 mode;
} DMTB_CreateParam;

// 0; 2 null argument; 4 no memory; 5 the application has no engine; the allocator's code.
MRESULT DMTB_Create(const DMTB_CreateParam *param, DMTextureBlock **out);
// Deletes the engine texture (when the key is neither 0 nor DMTB_KEY_INVALID) whatever the
// engine answers, and frees the block. Null is ignored.
MVoid DMTB_Destroy(DMTextureBlock *block);
// Deletes the engine texture: 0 (also without texture) and the key becomes 0; the engine's code
// when it refuses, and the key stays.
MRESULT DMTB_DeleteTexture(DMTextureBlock *block);
// Puts a new image into the block, or copies out the record of the image with that label. 0;
// 2 null argument; 3 another colour format, another size in mode 2, or another mode; 4 or 5 no
// record; DMRA_ERR_NO_ROOM; DMTM_ERR_TEXTURE a second image in a mode-2 or payload block; the
// engine's codes of the whole upload.
MRESULT DMTB_InsertImage(DMTextureBlock *block, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                         DMTB_ImgInfo *out);
// Cache hit (no refresh or no bitmap: the record is copied out) or pixel refresh of the image in
// the node. In mode 0 a bitmap of another size or format than the image gives 3 while the image
// is referenced, and otherwise drops the image and answers DMTM_ERR_TEXTURE so that the manager
// loads it anew. In mode 2 such a bitmap replaces the texture, and the block and the record take
// its size, format, rectangle and key. out may be null.
MRESULT DMTB_UpdateImage(DMTextureBlock *block, DMLINode *node, MBITMAP *bitmap,
                         const DMTB_ImgLabel *label, MInt32 refresh, DMTB_ImgInfo *out);
// 0 and the record (out may be null); DMTM_ERR_TEXTURE when no image has the label.
MRESULT DMTB_GetImageInfo(const DMTextureBlock *block, const DMTB_ImgLabel *label,
                          DMTB_ImgInfo *out);
// The node of the image with the label, or null.
DMLINode *DMTB_FindImage(const DMTextureBlock *block, const DMTB_ImgLabel *label);
MBool DMTB_InBlock(const DMTextureBlock *block, const DMTB_ImgLabel *label);
// 1 when no image in the block is referenced (an empty block too); 0 for null.
MBool DMTB_CanDiscard(const DMTextureBlock *block);
// Removes every unreferenced image; texture and key stay. 0; 5 for an entry without record.
MRESULT DMTB_ClearCache(DMTextureBlock *block);
MRESULT DMTB_RefTexture(DMTextureBlock *block, DMLINode *node);
MRESULT DMTB_UnRefTexture(DMTextureBlock *block, DMLINode *node);
MRESULT DMTB_ChangeUserID(DMTextureBlock *block, DMLINode *node, intptr_t userID);
// Width x height x bytes per pixel (0 for the payload); 0 for null.
MInt64 DMTB_GetCacheSize(const DMTextureBlock *block);
// The bytes of the images' rectangles; 0 for null or empty.
MInt64 DMTB_GetImageSize(const DMTextureBlock *block);
MUInt32 DMTB_GetColorFormat(const DMTextureBlock *block);

// True when two labels name the same image (kind, user ID, UID).
inline MBool DMTB_SameLabel(const DMTB_ImgLabel *a, const DMTB_ImgLabel *b) {
  return a->lKind == b->lKind && a->lUserID == b->lUserID && a->uid.dwUID[0] == b->uid.dwUID[0] &&
         a->uid.dwUID[1] == b->uid.dwUID[1] && a->uid.dwUID[2] == b->uid.dwUID[2] &&
         a->uid.dwUID[3] == b->uid.dwUID[3];
}
// Loads the bitmap as a new texture into *key (LoadTexture), then writes it at 0, 0
// (UpdateTexture) unless the engine runs asynchronously, the bitmap is the pre-encoded payload
// or the display type is 4. 0, 2 without engine or for null arguments, or the engine's code.
// option may be null.
MRESULT DMTB_UploadWhole(MHandle app, MHandle engine, MBITMAP *bitmap, QVAE_TextureKey *key,
                         const MByte *option);

#endif
