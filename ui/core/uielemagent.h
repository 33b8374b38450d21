// The element agent: the texture descriptions of one element, each a stack of items (image
// resources, host text, host bitmaps, colours), and the drawing of one texture into a 32-bit
// RGBA bitmap that the element loads into the texture manager.
//
// A resource bitmap that already has the texture's size (or is a pre-encoded payload) is
// borrowed rather than copied: it stays locked in the image-resource cache while the agent holds
// it, and an item that would draw over it first takes a private copy, so that the cached image
// is never written.
#ifndef QVUI_UI_CORE_UIELEMAGENT_H
#define QVUI_UI_CORE_UIELEMAGENT_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvae.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"

struct _tag_UIElement;

// Item kinds.
#define UIEA_ITEM_COLOR 1
#define UIEA_ITEM_IMAGE 2
#define UIEA_ITEM_TEXT 4
#define UIEA_ITEM_BITMAP 8
#define UIEA_ITEM_BITMAP_EX 16

// Flags of a texture update.
#define UIEA_UPDATE_IMAGE 0x2u       // the item becomes an image or host bitmap
#define UIEA_UPDATE_IMAGE_MASK 0x4u  // the same, and the mask is used
#define UIEA_UPDATE_COLOR 0x8u       // the item becomes a colour item
#define UIEA_UPDATE_TEXT 0x10u       // the item's text
#define UIEA_UPDATE_BG_COLOR 0x20u   // the texture's background colour
#define UIEA_UPDATE_VALUE 0x40u      // the item's value word
#define UIEA_UPDATE_FONT 0x80u       // merges a font into the item's
#define UIEA_UPDATE_NO_COPY 0x100u   // a host bitmap item keeps no bitmaps
#define UIEA_UPDATE_REFLECT 0x200u   // asks for reflection

// Source kinds of an image update: an image resource; a host bitmap (item kind 8); any other
// value is a host bitmap of item kind 16.
#define UIEA_SOURCE_RESOURCE 1
#define UIEA_SOURCE_BITMAP 2

// The texture ID drawn when the requested one is missing, and masks are asked for only above
// this resource ID.
#define UIEA_FALLBACK_TEXTURE 6
#define UIEA_MASK_ID_MIN 0x40000000u

// Sizes of the text buffers of a string resource.
#define UIEA_TEXT_UNITS 1024
#define UIEA_TEXT_BYTES 1024

// Number of out-texture keys of a texture, for slot types 0, 1, 2, 4 and 3 in this order.
#define UIEA_OUT_KEYS 5

typedef struct _tag_UIEA_ImagePayload {
  MDWord dwImageID;
  MDWord dwMaskID;
  MInt32 lReflect;
} UIEA_ImagePayload;

typedef struct _tag_UIEA_TextPayload {
  MInt32 lTextGiven;  // 1: pszText is the item's own text; 0: dwStringID names a string
  MDWord dwStringID;
  MChar *pszText;  // owned by the item, from the application allocator
  QVUI_FontInfo font;
} UIEA_TextPayload;

typedef struct _tag_UIEA_BitmapPayload {
  MBITMAP *pBitmap;  // owned
  MBITMAP *pMask;    // owned
  MDWord dwWord1;    // the update's image ID, stored
  MDWord dwWord2;    // the update's mask ID, stored
  MInt32 lReflect;
} UIEA_BitmapPayload;

// One item (layer) of a texture; item records of texture descriptions have the same layout.
typedef struct _tag_UIEA_TextureItem {
  MDWord dwKind;   // UIEA_ITEM_...
  MDWord dwValue;  // set by updates; not used for drawing
  MDWord dwZoom;   // image items: 0 at own size at the top-left corner, else scaled with it
  union {
    MDWord dwColor;  // 0x00RRGGBB
    UIEA_ImagePayload image;
    UIEA_TextPayload text;
    UIEA_BitmapPayload bitmap;
  } u;
} UIEA_TextureItem;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIEA_TextPayload) == 72, "the text payload is 72 bytes");
#endif

// One texture of an element description.
typedef struct _tag_UIElementTexture {
  MDWord dwTextureID;
  MDWord dwBgColor;  // 0x00RRGGBB
  MInt32 lWidth;
  MInt32 lHeight;
  MDWord dwItemCount;
  const UIEA_TextureItem *pItems;
} UIElementTexture;

// One texture of the agent.
typedef struct _tag_UIEA_Texture {
  MDWord dwTextureID;
  MDWord dwBgColor;
  MInt32 lWidth;
  MInt32 lHeight;
  MDWord dwWrap;     // handed to the texture manager's label
  MInt32 lReadyOut;  // 1: shown through the out-textures below
  QVAE_TextureKey outKeys[UIEA_OUT_KEYS];
  DMLIList *items;  // UIEA_TextureItem *, or null without items
} UIEA_Texture;

// A change to one item of a texture.
typedef struct _tag_UIEA_TextureUpdate {
  MDWord dwFlags;  // UIEA_UPDATE_...
  MInt32 lItemIndex;
  MBITMAP *pBitmap;  // host bitmaps, copied
  MBITMAP *pMask;
  MDWord dwImageID;  // image item: resource IDs; bitmap item: the two stored words
  MDWord dwMaskID;
  MInt32 lSourceKind;  // UIEA_SOURCE_...
  MDWord dwColor;
  const MChar *pszText;
  MDWord dwTextureColor;
  MDWord dwItemValue;
  QVUI_FontInfo font;
} UIEA_TextureUpdate;

typedef struct _tag_UIElemAgent {
  MHandle app;
  MHandle hQvcm;  // the imaging context
  struct _tag_UIElement *element;
  MInt32 width;  // the size of the texture drawn last
  MInt32 height;
  MUInt32 colorSpace;  // the display surface's
  MInt32 loadReflect;  // 1: the element keeps its textures loaded
  MInt32 reflect;      // 1: the last image item drawn asked for reflection
  intptr_t userID;     // the texture manager's key of the drawn bitmap (often an address)
  intptr_t maskID;
  MInt32 useSource;  // 1: the bitmap holds something to show
  MInt32 useMask;
  MInt32 imageCount;  // image, text and bitmap items drawn into the current texture
  MDWord wrap;
  MBITMAP *bitmap;     // QVCOLOR_ARGB8888, or a borrowed resource bitmap
  MBITMAP *mask;       // QVCOLOR_GRAY8
  MInt32 borrowed;     // 1: bitmap and mask are locked in the image-resource cache
  MInt32 textElement;  // 1 once the element registered with the text-element manager
  DMLIList *textures;  // UIEA_Texture *
} UIElemAgent;

typedef struct _tag_UIEA_CreateParam {
  MHandle app;
  MHandle hQvcm;
  struct _tag_UIElement *element;
  MUInt32 colorSpace;
  MDWord dwTextureCount;
  const UIElementTexture *pTextures;
} UIEA_CreateParam;

// 0; 2 null argument; 4 no memory (nothing kept).
MRESULT UIEA_Create(const UIEA_CreateParam *param, UIElemAgent **out);
MRESULT UIEA_Destroy(UIElemAgent *agent);
// Draws the texture of the ID (texture 1 falls back to the first texture) and hands out the
// agent's bitmap and mask. 0; 2 null argument, no such texture or a size of 0; 4 no memory.
MRESULT UIEA_GenerateTextureByFlag(UIElemAgent *agent, MDWord textureID, MBITMAP **bitmap,
                                   MBITMAP **mask);
MRESULT UIEA_UpdateTexture(UIElemAgent *agent, MInt32 textureIndex,
                           const UIEA_TextureUpdate *update);
// Names ready out-textures of a texture (adds the texture when the ID is new).
MRESULT UIEA_InsertTexture(UIElemAgent *agent, MDWord textureID, const QVAE_TextureKey keys[5]);
MRESULT UIEA_RemoveTexture(UIElemAgent *agent, MDWord textureID);
// 1 when a texture has the ID, or (the ID becoming 6) when one has the ID 6; else 0.
MBool UIEA_FindTextureByID(const UIElemAgent *agent, MDWord *textureID);
MRESULT UIEA_GetTextureByID(const UIElemAgent *agent, MDWord textureID, UIEA_Texture **out);
MRESULT UIEA_GetTextureByIndex(const UIElemAgent *agent, MInt32 index, UIEA_Texture **out);
MInt32 UIEA_GetTextureIndexByID(const UIElemAgent *agent, MDWord textureID);
MRESULT UIEA_GetTextureSize(const UIElemAgent *agent, MDWord textureID, MInt32 *width,
                            MInt32 *height);
MRESULT UIEA_SetTextureSize(UIElemAgent *agent, MDWord textureID, MInt32 width, MInt32 height);
MRESULT UIEA_GetTextureItem(const UIElemAgent *agent, MInt32 textureIndex, MInt32 itemIndex,
                            UIEA_TextureItem **out);
MRESULT UIEA_GetFontinfo(const UIElemAgent *agent, MDWord textureID, QVUI_FontInfo *out);
// Merges the source's fields named by its flags into the font (its own flags stay). 2 for null
// or source flags 0.
MRESULT UIEA_SetFontInfo(QVUI_FontInfo *font, const QVUI_FontInfo *source);
// Fills a font description with the defaults.
MVoid UIEA_DefaultFontInfo(QVUI_FontInfo *font);

MHandle UIEA_GetApp(const UIElemAgent *agent);
struct _tag_UIElement *UIEA_GetElementHandle(const UIElemAgent *agent);
intptr_t UIEA_GetUserID(const UIElemAgent *agent);
intptr_t UIEA_GetMaskID(const UIElemAgent *agent);
MInt32 UIEA_GetUseSrcAttr(const UIElemAgent *agent);
MInt32 UIEA_GetUseMaskAttr(const UIElemAgent *agent);
MInt32 UIEA_GetLoadReflectAttr(const UIElemAgent *agent);
MInt32 UIEA_GetReflectAttr(const UIElemAgent *agent);
MDWord UIEA_GetTextureWrapType(const UIElemAgent *agent);
MInt32 UIEA_FromRes(const UIElemAgent *agent);
MInt32 UIEA_TextElement(const UIElemAgent *agent);
MInt32 UIEA_GetMergedFlag(const UIElemAgent *agent);  // always 0

#endif
