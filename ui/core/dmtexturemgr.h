// The texture manager: every texture the UI hands to the engine, under a byte budget.
//
// Element images are asked for under an image label. A hit hands back the same texture and place;
// a miss uploads the bitmap into a texture block (dmtextureblock.h): in mode 0 images of one
// colour format are packed into shared power-of-two textures, in mode 2 every image gets a
// texture of exactly its size. Images are reference-counted by the elements that bind them;
// unreferenced ones stay cached until they are evicted (oldest block first) or unloaded.
//
// User textures (host bitmaps and renders of engine objects) live beside them, one lite block
// each, named by their engine texture key; they are never evicted.
//
// Sizes are counted in 64 bits: a texture whose byte count does not fit 32 bits is over any
// limit.
#ifndef QVUI_UI_CORE_DMTEXTUREMGR_H
#define QVUI_UI_CORE_DMTEXTUREMGR_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvae.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"

// Results beyond the generic ones: a label or key that is not there, a refresh without bitmap,
// an unload of a referenced user texture or a user texture of 0 bytes; and a budget that cannot
// be met.
#define DMTM_ERR_TEXTURE 0x80010003u
#define DMTM_ERR_OVERFLOW 0x80000010u

// Modes: shared power-of-two blocks, or one exact block per image.
#define DMTM_MODE_SHARED 0
#define DMTM_MODE_EXACT 2

// The limit the application creates the manager with.
#define DMTM_DEFAULT_CACHE_LIMIT 0x600000

// Label kinds the element uses: an image of the UI library's resources, an image made at run
// time (text or a colour), their masks; and the kind of a user texture's record.
#define DMTB_KIND_RESOURCE 1
#define DMTB_KIND_GENERATED 4
#define DMTB_KIND_RESOURCE_MASK 0x1001
#define DMTB_KIND_GENERATED_MASK 0x1004
#define DMTB_KIND_OUT_TEXTURE 16

// Smallest side of a power-of-two texture, and the largest side rounding may give.
#define DMTM_POW2_MIN 16
#define DMTM_POW2_MAX 0x40000000

struct _tag_DMTextureBlock;

// The label under which an element asks for an image. Two labels name the same image when kind,
// user ID and UID are equal. The user ID and the owner may hold addresses, so they are
// pointer-sized (nine 32-bit words on 32-bit targets).
typedef struct _tag_DMTB_ImgLabel {
  MInt32 lKind;      // DMTB_KIND_...; only compared here
  intptr_t lUserID;  // resource ID, or an ID (often an address) the producer chose
  QVUI_UID uid;      // the UI library's UID
  MInt32 lWrapType;  // carried along, never compared
  MInt32 lRefresh;   // non-zero: a load that brings a bitmap replaces the cached pixels
  MVoid *pOwner;     // the requester's, copied into the record and never read here
} DMTB_ImgLabel;

// The record of one image: the label it was loaded under, where it lies, and the bookkeeping of
// its block. Copied whole; the requester keeps its copy and hands it back as the label.
typedef struct _tag_DMTB_ImgInfo {
  DMTB_ImgLabel label;
  MInt32 lTexWidth;  // the block's texture size
  MInt32 lTexHeight;
  QVAE_TextureKey key;
  MInt32 lRefCount;
  MRECT rect;                          // the image inside the texture; right, bottom exclusive
  DMLINode *hPlacement;                // its place in the block's allocator (mode 0), else null
  struct _tag_DMTextureBlock *pBlock;  // the block that holds it
  DMLINode *pNode;                     // the node of the block's image list holding the record
} DMTB_ImgInfo;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DMTB_ImgLabel) == 36, "the image label is nine words");
static_assert(sizeof(DMTB_ImgInfo) == 80, "the image record is twenty words");
#endif

typedef struct _tag_DMTextureMgr {
  MHandle app;
  MInt64 usedBytes;        // every block's cache size plus every user texture's cached size
  MInt32 cacheLimit;       // bytes
  DMLIList *blocks;        // DMTextureBlock *, oldest at the head
  DMLIList *userTextures;  // DMTextureBlockLite *, in load order
  MInt64 userBytes;        // the part of usedBytes that belongs to user textures
  MInt32 mode;             // DMTM_MODE_...
  // The image found last, so that the reference calls after a load find it at once; forgotten
  // whenever an image or a block goes.
  struct _tag_DMTextureBlock *lastBlock;
  DMLINode *lastBlockNode;
  DMLINode *lastImage;
} DMTextureMgr;

typedef struct _tag_DMTM_CreateParam {
  MHandle app;
  MInt32 mode;
  MInt32 cacheLimit;
} DMTM_CreateParam;

// 0; 2 null argument; 4 no memory (nothing kept).
MRESULT DMTM_Create(const DMTM_CreateParam *param, DMTextureMgr **out);
// Destroys every block and user texture (their engine textures are deleted whatever the engine
// answers; the engine is about to go), then the manager. Null is ignored.
MVoid DMTM_Destroy(DMTextureMgr *mgr);

// The previous limit (0 for null); nothing is evicted until the next load.
MInt32 DMTM_SetCacheLimit(DMTextureMgr *mgr, MInt32 limit);
MInt32 DMTM_GetCacheLimit(const DMTextureMgr *mgr);
MInt64 DMTM_GetCurrentCacheSize(const DMTextureMgr *mgr);
MInt64 DMTM_GetOutTextureSize(const DMTextureMgr *mgr);
MInt32 DMTM_GetOutTextureCount(const DMTextureMgr *mgr);
MInt32 DMTM_GetMode(const DMTextureMgr *mgr);  // -1 for null

// Row alignment of an upload: 4, 2 or 1 by the first pitch; 0 for null.
MInt32 DMTM_GetAlignMode(const MBITMAP *bitmap);
// Bytes a width x height texture takes in the bitmap's colour format: the payload's byte count
// (its first pitch) for the pre-encoded payload; 0 for formats without a pixel size or null.
MInt64 DMTM_CalcBitmapSize(const MBITMAP *bitmap, MInt32 width, MInt32 height);

// Finds the image of the label, or loads the bitmap (may be null for a pure look-up) as a new
// image; the record goes to *out. 0; 2 null argument or an empty bitmap; 3 a mode other than 0
// and 2, or a refresh the block cannot take; DMTM_ERR_TEXTURE not found and no bitmap, or a
// refresh without bitmap; DMTM_ERR_OVERFLOW the budget cannot be met; codes of the block and
// the engine. A failed load leaves the cache as it was, apart from evicted blocks.
MRESULT DMTM_LoadTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                         DMTB_ImgInfo *out);
// Loads like mode 0 without looking the label up first, always into power-of-two blocks.
MRESULT s_DMTM_LoadUncached(DMTextureMgr *mgr, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                            DMTB_ImgInfo *out);
// Reference counting of an image. DMTM_ERR_TEXTURE when no block holds the label; unreferencing
// a count of 0 gives 5.
MRESULT DMTM_RefTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label);
MRESULT DMTM_UnRefTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label);
// Drops the block that holds the image when nothing in it is referenced (0 also when something
// is). DMTM_ERR_TEXTURE when not found; the engine's code when it refuses to delete the texture
// (the block then stays, with its bytes).
MRESULT DMTM_UnloadTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label);
// Gives the image labelled (kind, user ID, all-zero UID) the new user ID. DMTM_ERR_TEXTURE.
MRESULT DMTM_ChangeUserID(DMTextureMgr *mgr, MInt32 kind, intptr_t userID, intptr_t newUserID);
// Evicts for that many bytes: 0, DMTM_ERR_OVERFLOW, 5, or the engine's refusal to delete.
MRESULT DMTM_ClearUnRefCache(DMTextureMgr *mgr, MInt64 bytes);
// Destroys every block, referenced or not; used bytes become the user texture bytes. 0, or the
// engine's code for a texture it refused to delete (that block stays listed).
MRESULT DMTM_ClearCache(DMTextureMgr *mgr);

// User textures. The load gives 2 for null arguments, DMTM_ERR_TEXTURE for 0 bytes,
// DMTM_ERR_OVERFLOW over the limit, or the block's code.
MRESULT DMTM_LoadOutTexture(DMTextureMgr *mgr, MBITMAP *bitmap, MByte option,
                            QVAE_TextureKey *outKey);
MRESULT DMTM_LoadOutTextureEx(DMTextureMgr *mgr, MBITMAP *bitmap, const MByte *option,
                              QVAE_TextureKey *outKey);
// Renders the engine objects into a new user texture of the rectangle's size (clear colour: four
// bytes R, G, B, A). The flag byte and the 16-bit value are not used.
MRESULT DMTM_RenderToTexture(DMTextureMgr *mgr, const QVAE_Object *objects, MInt32 count,
                             const MRECT *rect, MByte flag, MUInt16 value, const MByte *clearColor,
                             QVAE_TextureKey *outKey);
// Removes an unreferenced user texture. DMTM_ERR_TEXTURE when absent or referenced; the
// engine's code when it refuses the delete (the texture stays listed).
MRESULT DMTM_UnloadOutTexture(DMTextureMgr *mgr, QVAE_TextureKey key);
MRESULT DMTM_RefOutTexture(DMTextureMgr *mgr, QVAE_TextureKey key);
MRESULT DMTM_UnRefOutTexture(DMTextureMgr *mgr, QVAE_TextureKey key);
MInt32 DMTM_GetOutRefCount(const DMTextureMgr *mgr, QVAE_TextureKey key);
// Fills kind (16), key, reference count, rectangle, texture size and block of a user texture's
// record; the other words stay. DMTM_ERR_TEXTURE when no user texture has the key.
MRESULT DMTM_GetOutTextureInfo(const DMTextureMgr *mgr, QVAE_TextureKey key, DMTB_ImgInfo *out);

#endif
