// The element (class 0x7FFF0018): the smallest visible thing of the UI, one textured engine
// object owned by a widget. It keeps its ID and object index, its own visibility, its five
// texture slots and which texture is current, and its element agent (uielemagent.h), which holds
// the texture descriptions and draws their bitmaps.
//
// Its operation table is built in three layers: the image slots (VUIIMG_InitInterface), the base
// view object (VUIBVOBJ_InitInterface) and the element (VUIET_InitInterface). Everything else is
// a plain UIET_ function on the element handle, which is the object's address.
//
// Texture slots: slot types 0 to 4. Records with one entry per slot (the out-texture pairs, the
// texture records, the key arrays of UIET_BindAllTexture and UIET_InsertTexture) order them by
// slot type 0, 1, 2, 4, 3. Slot 0 holds the drawn bitmap of the current texture.
//
// Element textures: uielement_texture.cpp.
#ifndef QVUI_UI_CORE_UIELEMENT_H
#define QVUI_UI_CORE_UIELEMENT_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvae.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uielemagent.h"

#define UIET_CLASS 0x7FFF0018u
// Styles.
#define UIET_STYLE_2D 2
#define UIET_STYLE_3D 3
// The frame type that lets the default apply.
#define UIET_FRAME_TYPE_DEFAULT (-1)
// Texture slots and the texture IDs widgets switch to.
#define UIET_SLOT_COUNT 5
#define UIET_TEXTURE_NONE 0
#define UIET_TEXTURE_ENABLED 1
#define UIET_TEXTURE_DISABLED 3
#define UIET_TEXTURE_FOCUSED 7
#define UIET_TEXTURE_FALLBACK 6
// Property value types.
#define UIET_PROP_INT 1
#define UIET_PROP_STRING 2
#define UIET_PROP_INT2 3
#define UIET_PROP_STRING_SIZE 256

// Engine object properties the element sets.
#define UIET_OBJPROP_VISIBLE 0x1009u
#define UIET_OBJPROP_SCREEN_RECT 0x1007u
#define UIET_OBJPROP_STATIC_RECT 0x100Cu
#define UIET_OBJPROP_CROP 0x1013u
#define UIET_OBJPROP_ELEM_INFO 0x101Cu
#define UIET_OBJPROP_ELEMENT 0x1024u  // the UIElement that owns the object (pointer-sized)
#define UIET_OBJPROP_VIEWPORT 0x1025u
#define UIET_OBJPROP_MOVE_BASE 0x102Bu
#define UIET_OBJPROP_MOVE_ANIMATED 0x102Fu
#define UIET_OBJPROP_FILTER 0x1033u
#define UIET_OBJPROP_WRAP 0x103Bu
#define UIET_OBJPROP_USE_TYPE 0x103Du
#define UIET_OBJPROP_LIGHTING 0x200Fu
#define UIET_OBJPROP_TWO_SIDE_LIGHTING 0x2010u

// One property of an element description and of the element's list.
typedef struct _tag_UIElementProperty {
  MDWord dwPropID;
  MDWord dwType;  // UIET_PROP_...
  union {
    MInt32 lValue;
    MChar szValue[UIET_PROP_STRING_SIZE];  // zero-terminated
  } value;
} UIElementProperty;

// The description an element's Init takes (filled by the UI library loader).
typedef struct _tag_UIElementInitParam {
  MDWord dwElemID;
  MDWord dwObjID;  // the model object's index in the UI library's 3D resource
  MInt32 lVisible;
  MHandle hWidget;   // owner widget, required
  MDWord dwClassID;  // normally UIET_CLASS
  MInt32 lStyle;     // UIET_STYLE_...
  MInt32 lX;
  MInt32 lY;
  MInt32 lWidth;
  MInt32 lHeight;
  MDWord dwTextureCount;
  const UIElementTexture *pTextures;
  MDWord dwPropCount;
  MInt32 lWrapType;
  const UIElementProperty *pProps;  // or null
  MInt32 lFrameType;
  MHandle hFrameTypeWidget;  // may be null
  MHandle hApp;
  const QVUI_UID *pUID;  // may be null: the UID stays zero
  MInt32 lUseType;       // 0 to 2
  MInt32 lMainElement;
  MInt32 lHasTextures;
  MInt32 lDrawOrder;
} UIElementInitParam;

// The view object's table (16 slots; the slot order is the interface).
typedef struct _tag_UIViewObjInterface {
  /*  0 */ MRESULT (*Init)(MHandle obj, const MVoid *param);
  /*  1 */ MRESULT (*Destroy)(MHandle obj);
  /*  2 */ MRESULT (*GetTypeID)(MHandle obj, MDWord *typeID);
  /*  3 */ MRESULT (*GetVersionInfo)(MHandle obj, MDWord *major, MDWord *minor, MDWord *build,
                                     MChar *text, MDWord size);
  /*  4 */ MRESULT (*PrepareEvent)(MHandle obj, MVoid *event);
  /*  5 */ MRESULT (*CommitEvent)(MHandle obj, MVoid *event);
  /*  6 */ MRESULT (*Lock)(MHandle obj, MBITMAP **bitmap);
  /*  7 */ MRESULT (*Unlock)(MHandle obj, MBITMAP *bitmap);
  /*  8 */ MRESULT (*LockMask)(MHandle obj, MBITMAP **mask);
  /*  9 */ MRESULT (*UnlockMask)(MHandle obj, MBITMAP *mask);
  /* 10 */ MRESULT (*SetVisible)(MHandle obj, MInt32 visible);
  /* 11 */ MRESULT (*GetVisible)(MHandle obj);
  /* 12 */ MRESULT (*ChangePos)(MHandle obj, MInt32 x, MInt32 y);
  /* 13 */ MRESULT (*Update)(MHandle obj, MVoid *data);
  /* 14 */ MRESULT (*InvalidateRect)(MHandle obj, const MRECT *rect);
  /* 15 */ MDWord (*MakeActObjID)(MHandle obj);
} UIViewObjInterface;

// An out-texture binding of one slot.
typedef struct _tag_UIET_OutTexture {
  QVAE_TextureKey key;
  MInt32 lByHost;  // 1: the host bound it (texture switching is frozen meanwhile)
} UIET_OutTexture;

typedef struct _tag_UIElement {
  const UIViewObjInterface *pVTable;  // points to vt
  MHandle hQvcm;
  MInt32 lLoaded;       // 1 once the current texture was loaded or bound
  MBITMAP *pGenBitmap;  // the agent's, drawn last
  MBITMAP *pGenMask;
  MInt32 lInitX;
  MInt32 lInitY;
  MInt32 lInitWidth;
  MInt32 lInitHeight;
  UIET_OutTexture outTextures[UIET_SLOT_COUNT];  // slot types 0, 1, 2, 4, 3
  DMTB_ImgInfo textures[UIET_SLOT_COUNT];        // slot types 0, 1, 2, 4, 3
  QVUI_ElemInfo elemInfo;                        // size 12, owner widget, element ID
  UIViewObjInterface vt;
  MInt32 lVisible;
  MDWord dwElemID;
  MDWord dwObjID;
  MHandle hWidget;
  DMLIList *props;  // UIElementProperty *, or null
  MHandle hApp;
  QVUI_UID uid;
  QVAE_Object hObject;  // created by the owner widget's animation agent
  MInt32 lStyle;
  MHandle hFrameTypeWidget;
  MHandle hPainter;
  MInt32 lFrameType;
  MDWord dwCurTextureID;
  UIElemAgent *pAgent;
  MInt32 lUseType;
  MInt32 lMainElement;
  MInt32 lHasTextures;      // 0: shows no texture of its own, ignores switching
  MInt32 lHiddenNoTexture;  // 1 while there is no texture to show
  MInt32 lOutBound;         // 1 while the current texture is shown through bound out-textures
  MInt32 lDrawOrder;
  MInt32 lWrapType;
} UIElement;

// Storage index of a slot type (0, 1, 2, 4, 3 order); -1 outside 0 to 4.
MInt32 UIET_SlotIndex(MInt32 slotType);

// ---- creation and life ---------------------------------------------------------------------

// Creates a component of the description's class and runs its Init. 2 null manager or out
// pointer, or no object; the creation's code; Init's result (the object stays in *element).
MRESULT UIET_Create(MHandle hQvcm, const UIElementInitParam *param, MHandle *element);
// The create function of UIET_CLASS.
MRESULT UIET_CreateComponent(MHandle hQvcm, MVoid **object);
MRESULT VUIIMG_InitInterface(UIElement *element, MHandle hQvcm);
MRESULT VUIBVOBJ_InitInterface(UIElement *element, MHandle hQvcm);
MRESULT VUIET_InitInterface(UIElement *element, MHandle hQvcm);
MRESULT VUIBVOBJ_Init(MHandle element, const MVoid *param);
MRESULT VUIBVOBJ_Destroy(MHandle element);
MRESULT VUIET_Init(MHandle element, const MVoid *param);
MRESULT VUIET_Destroy(MHandle element);
// Posts an event through the owner widget; 1 without owner.
MRESULT VUIBVOBJ_PostEvent(MHandle element, MHandle sender, MDWord event, MVoid *data, MInt32 size);

// ---- accessors -----------------------------------------------------------------------------

MDWord UIET_GetID(MHandle element);
MDWord UIET_GetobjID(MHandle element);
MHandle UIET_GetParent(MHandle element);
MInt32 UIET_GetStyle(MHandle element);      // -1 for null
MInt32 UIET_GetDrawOrder(MHandle element);  // -1 for null
MRESULT UIET_SetDrawOrder(MHandle element, MInt32 order);
MInt32 UIET_GetType(MHandle element);
MInt32 UIET_IsMainElement(MHandle element);
MInt32 UIET_GetInitTexture(MHandle element);
MRESULT UIET_SetInitTexture(MHandle element, MInt32 hasTextures);
MRESULT UIET_SetPainter(MHandle element, MHandle painter);
MInt32 UIET_IsVisible(MHandle element);  // 2 for null
QVAE_Object UIET_GetQVAEObject(MHandle element);
MRESULT UIET_SetQVAEObject(MHandle element, QVAE_Object object);
MHandle UIET_GetApp(MHandle element);
QVUI_ElemInfo *UIET_GetQVUIElemInfo(MHandle element);
MInt32 UIET_GetWrapType(MHandle element);  // 2 for null
MRESULT UIET_GetUID(MHandle element, QVUI_UID *uid);
MInt32 UIET_GetFrameType(MHandle element);  // 2 for null
MRESULT UIET_GetInitRect(MHandle element, MRECT *rect);
MDWord UIOBJ_GetID(MHandle element);
UIElemAgent *UIET_GetAgent(MHandle element);

// ---- texture descriptions (forwarded to the agent) ------------------------------------------

MRESULT UIET_InsertTexture(MHandle element, MDWord textureID, const QVAE_TextureKey keys[5]);
MRESULT UIET_RemoveTexture(MHandle element, MDWord textureID);
MRESULT UIET_GetTextureSize(MHandle element, MDWord textureID, MInt32 *width, MInt32 *height);
MRESULT UIET_SetTextureSize(MHandle element, MDWord textureID, MInt32 width, MInt32 height);
MInt32 UIET_GetTextureIndexByID(MHandle element, MDWord textureID);  // -1 for null
MRESULT UIET_GetTextureByIndex(MHandle element, MInt32 index, UIEA_Texture **texture);
MRESULT UIET_GetTextureItem(MHandle element, MInt32 textureIndex, MInt32 itemIndex,
                            UIEA_TextureItem **item);
MRESULT UIET_GetFontinfo(MHandle element, MDWord textureID, QVUI_FontInfo *font);

// ---- engine object properties ---------------------------------------------------------------

MRESULT UIET_SetVisible(MHandle element, MInt32 visible);
MRESULT UIET_SetTwoSideLighting(MHandle element, MInt32 flag);
MRESULT UIET_SetLighting(MHandle element, MInt32 flag);
MRESULT UIET_SetWrapType(MHandle element, MInt32 type);
MRESULT UIET_SetTextureFilter(MHandle element, MInt32 filter);
MRESULT UIET_SetObjectCrop(MHandle element, const MRECT *rect);
MRESULT UIET_OffsetViewport(MHandle element, MInt32 dx, MInt32 dy);
MRESULT UIET_SetPos(MHandle element, MInt32 x, MInt32 y);
MRESULT UIET_OffsetPos(MHandle element, MInt32 dx, MInt32 dy);
MRESULT UIET_OffsetPosF(MHandle element, MFloat dx, MFloat dy);

// ---- transforms and object parts (through the owner widget's animation agent) ---------------

MRESULT UIET_SetMatrix(MHandle element, const QVUW_OBJMatrix *matrix);
MRESULT UIET_GetMatrix(MHandle element, QVUW_OBJMatrix *matrix);
MRESULT UIET_OffsetMatrix(MHandle element, const QVUW_OBJMatrix *matrix);
MRESULT UIET_GetInitMatrix(MHandle element, QVUW_OBJMatrix *matrix);
MRESULT UIET_SetMesh(MHandle element, const MVoid *mesh8);
MRESULT UIET_GetMesh(MHandle element, MVoid *mesh8);
MRESULT UIET_SetMaterial(MHandle element, const MVoid *material44);
MRESULT UIET_GetMaterial(MHandle element, MVoid *material44);
MRESULT UIET_SetCamera(MHandle element, const MVoid *camera28);
MRESULT UIET_GetCamera(MHandle element, MVoid *camera28);
MRESULT UIET_ScaleObject(MHandle element, MFloat x, MFloat y);
MRESULT UIET_OffsetCamera(MHandle element, const MVoid *offset);
MRESULT UIET_SetAlpha(MHandle element, MFloat alpha);
MRESULT UIET_GetAlpha(MHandle element, MFloat *alpha);

// ---- geometry (UI coordinates) ---------------------------------------------------------------

MRESULT UIET_GetAbsRect(MHandle element, MRECT *rect);
MRESULT UIET_GetStaticRect(MHandle element, MRECT *rect);
MRESULT UIET_GetCenterPoint(MHandle element, MFloat center[2]);
MRESULT UIET_ClientToScreen(MHandle element, MPOINT *point);
MRESULT UIET_ScreenToClient(MHandle element, MPOINT *point);
MRESULT UIET_GetRect(MHandle element, MRECT *rect);
MRESULT UIET_SetRect(MHandle element, const MRECT *rect);

// ---- draw order and visibility ---------------------------------------------------------------

MRESULT UIET_MoveDepthOrderDown(MHandle element);
MRESULT UIET_MoveDepthOrderUp(MHandle element);
// 2 null; 0 when hidden by its own flag; 1 without owner; else the owner's effective visibility.
MInt32 UIET_RepresentIsVisible(MHandle element);
// Pushes the effective visibility to the engine object (property 0x1009).
MRESULT UIET_RepresentVisible(MHandle element);

// ---- textures ---------------------------------------------------------------------------------

MRESULT UIET_LoadTexture(MHandle element);
MRESULT UIET_UnloadTexture(MHandle element);
MRESULT UIET_SetTexture(MHandle element, MDWord textureID);
MRESULT UIET_RefreshTexture(MHandle element);
MRESULT UIET_UpdateTexture(MHandle element, MInt32 textureIndex, const UIEA_TextureUpdate *update);
MRESULT UIET_SetFont(MHandle element, const QVUI_FontInfo *font);
MRESULT UIET_BindTexture(MHandle element, MInt32 slotType, QVAE_TextureKey key);
MRESULT UIET_UnbindTexture(MHandle element, MInt32 slotType);
MRESULT UIET_BindInteriorTexture(MHandle element, MInt32 slotType, QVAE_TextureKey key);
MRESULT UIET_UnbindInteriorTexture(MHandle element, MInt32 slotType);
MRESULT UIET_BindAllTexture(MHandle element, const QVAE_TextureKey keys[5]);
MRESULT UIET_UnbindAllTexture(MHandle element);
// Releases every slot that holds a key, the loaded bitmap included, whatever the attributes and
// whatever the agent or the texture manager answer (Destroy).
MRESULT UIET_ReleaseAllTextures(MHandle element);

#endif
