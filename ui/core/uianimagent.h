// The animation agent: a widget's link to the 3D engine. It makes one engine object per element
// of the widget (and one for the widget's own object index) and one engine animation per
// animation of the widget's description, binds objects to animation tracks, runs animation
// operations, restarts repeating animations when they end, and carries every operation on the
// widget's engine objects: properties, positions in UI units (multiplied by the application's
// screen-to-UI ratio), crops, textures, hit testing, draw order, rendering and shaders.
//
// Everything reaches an animation by the widget and an animation ID, and an object by the
// widget and an element ID. The agent is a plain record from the application allocator; the
// widget keeps it in its block.
//
// Creation, completion, animation operations: uianimagent.cpp. Bindings: uianimagent_bind.cpp.
// Object operations: uianimagent_obj.cpp.
#ifndef QVUI_UI_CORE_UIANIMAGENT_H
#define QVUI_UI_CORE_UIANIMAGENT_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvae.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"
#include "ui/core/uiutils.h"

// Animation operations (the engine's AnimationOperate operations).
#define UIAA_OP_PLAY 1u
#define UIAA_OP_CAPTURE_PLAY 2u
#define UIAA_OP_PAUSE 3u
#define UIAA_OP_STOP 4u
#define UIAA_OP_RESUME 5u
#define UIAA_OP_RESET 6u
#define UIAA_OP_SEEK 7u
#define UIAA_OP_REVERSE 8u
#define UIAA_OP_CAPTURE 9u
// Animation statuses.
#define UIAA_STATUS_IDLE 0u
#define UIAA_STATUS_PLAYING 1u
#define UIAA_STATUS_PAUSED 2u
#define UIAA_STATUS_STOPPED 3u

// Binding kinds of a description.
#define UIAA_BIND_OBJECT 1
#define UIAA_BIND_WIDGET_GROUP 2  // needs the engine's group slots, which are empty: skipped
#define UIAA_BIND_CAMERA 3
// The group of bindings made from the description.
#define UIAA_GROUP_DESCRIPTION 0xFFFFFFFFu

// Preset classes the agent knows.
#define UIAA_PRESET_MOVE_OUT 0xFE0001u
#define UIAA_PRESET_MOVE_IN 0xFE0002u
#define UIAA_PRESET_ZOOM_OUT 0xFE0003u
#define UIAA_PRESET_ZOOM_IN 0xFE0004u
#define UIAA_PRESET_ROTATE 0xFE0005u
#define UIAA_PRESET_PAGE_TURN 0xFD0002u  // an image transition: no engine animation

// Render requests collect at most this many objects of a widget tree.
#define UIAA_MAX_RENDER_OBJECTS 10240

// Result of the short camera form for an element without an object.
#define UIAA_ERR_NO_CAMERA_OBJECT 12u

// One binding of an animation description.
typedef struct _tag_UIAnimBindInfo {
  MDWord dwTrack;
  QVAE_Object hObject;  // filled by the agent
  MDWord dwObjIndex;
  MInt32 lKind;       // UIAA_BIND_...
  MDWord dwArgument;  // handed to the engine (the time offset of the binding)
} UIAnimBindInfo;

// One point of an easing curve (per mille of time, per mille of progress).
typedef struct _tag_UIAnimCurvePoint {
  MInt32 x;
  MInt32 y;
} UIAnimCurvePoint;

// The description of one animation (the UI library loader builds an array of them). Fields 5 to
// 14 count only for preset animations.
typedef struct _tag_UIAnimInfo {
  MDWord dwAnimID;       // the ID by which the widget, the host and the rules name it
  MDWord dwResID;        // the track within the widget's model resource
  MInt32 lPreset;        // non-zero: made by a generator
  MInt32 lRepeat;        // 1: played again when it reaches its end
  MDWord dwPresetClass;  // generator class
  MDWord dwFrameCount;
  MDWord dwFrameRate;
  MDWord dwRefObject;  // element ID (parameter) / object index (0x1039) of the reference
  MDWord dwMoveParam;
  MDWord dwZoomParam[2];
  MDWord dwRotateParam[2];
  MFloat fRotateAngle;  // degrees
  MDWord dwBindCount;
  UIAnimBindInfo *pBinds;
  MDWord dwCurvePointCount;
  UIAnimCurvePoint *pCurvePoints;
} UIAnimInfo;

// One engine object of the widget.
typedef struct _tag_UIAA_ObjItem {
  MDWord dwObjIndex;  // the model object index it was made from
  MDWord dwElemID;
  QVAE_Object hObject;
  MHandle hElement;  // null for the widget's own object
  // The engine texture slot each element slot type (0 to 4) was bound to, -1 for none: an
  // unbinding names only the slot type.
  MInt8 texSlot[5];
} UIAA_ObjItem;

// One animation of the widget.
typedef struct _tag_UIAA_AnimItem {
  QVAE_Animation hAnim;
  MDWord dwAnimID;
  MDWord dwResID;
  MInt32 lBound;    // set once the description's bindings were made
  UIAnimInfo info;  // owned copy, with its own binding and curve arrays
  DMLIList *binds;  // UIAA_BindItem, newest first
  // The duration once the engine gave it (an animation's duration never changes): the compound
  // task asks for it for every step of every frame.
  MInt32 lDuration;
  MInt32 lDurationKnown;
} UIAA_AnimItem;

struct _tag_UIAnimAgent;

// One binding the agent made.
typedef struct _tag_UIAA_BindItem {
  struct _tag_UIAnimAgent *pAgent;  // the agent whose animation the binding is on
  MDWord dwResID;                   // that animation's resource ID
  QVAE_Object hObject;
  MInt32 lTrack;
  MDWord dwGroup;  // UIAA_GROUP_DESCRIPTION for bindings made from the description
} UIAA_BindItem;

typedef struct _tag_UIAnimAgent {
  MHandle app;
  MHandle engine;  // null: engine calls give 2
  MHandle widget;
  DMLIList *anims;  // UIAA_AnimItem
  DMLIList *objs;   // UIAA_ObjItem
  MDWord dwBinID;
  MDWord dwSceneID;
  MDWord dwGroupID;  // the last group handed out; the first group is 1
} UIAnimAgent;

// The creation record.
typedef struct _tag_UIAA_CreateParam {
  MHandle widget;
  MDWord dwAnimCount;
  const UIAnimInfo *pAnims;
} UIAA_CreateParam;

// The preset parameters of UIAA_SetPresetAnimProp (24 bytes).
typedef struct _tag_UIAA_PresetAnimParam {
  MByte flag;
  MFloat a;
  MFloat b;
  MDWord c;
  MDWord d;
  MDWord e;
} UIAA_PresetAnimParam;

// The request of UIAA_GetAnimMatrix: the pose of an element of a widget at a time of one of this
// agent's animations.
typedef struct _tag_UIAA_AnimMatrixRequest {
  MDWord dwAnimID;
  MHandle hWidget;
  MDWord dwElemID;
  MInt32 lTime;  // ms
} UIAA_AnimMatrixRequest;

// The texture bind record that elements hand over.
typedef struct _tag_UIAA_TextureBind {
  QVAE_TextureKey key;
  MInt32 lSlotType;  // 0 to 4
  MInt32 lWidth;     // not used here
  MInt32 lHeight;    // not used here
  MInt32 lLeft;
  MInt32 lTop;
  MInt32 lRight;
  MInt32 lBottom;
  MInt32 lUseSubRect;  // 1: part of a shared texture block, drawn through the sub-rectangle
} UIAA_TextureBind;

// The request of UIAA_RenderToBuffer: {widget, rectangle, clear colour R, G, B, A}.
typedef struct _tag_UIAA_RenderBufferRequest {
  MHandle hWidget;
  MInt32 rect[4];  // left, top, right, bottom in screen pixels
  MByte clearColor[4];
} UIAA_RenderBufferRequest;

// The request of UIAA_RenderToTexture: {widget, rectangle, flag byte, zero byte, 16-bit value,
// clear colour R, G, B, A}.
typedef struct _tag_UIAA_RenderTextureRequest {
  MHandle hWidget;
  const MRECT *pRect;
  MByte flag;
  MByte zero;
  MUInt16 value;
  MByte clearColor[4];
} UIAA_RenderTextureRequest;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIAnimInfo) == 72, "an animation description is 18 words");
static_assert(sizeof(UIAnimBindInfo) == 20, "a description binding is five words");
static_assert(sizeof(UIAA_BindItem) == 20, "a bind item is five words");
static_assert(sizeof(UIAnimAgent) == 32, "the agent is eight words");
static_assert(sizeof(UIAA_PresetAnimParam) == 24, "the preset parameter is six words");
static_assert(sizeof(UIAA_AnimMatrixRequest) == 16, "the matrix request is four words");
static_assert(sizeof(UIAA_TextureBind) == 36, "the texture bind record is nine words");
#endif

// ---- life -------------------------------------------------------------------------------------

// Makes the agent of the record's widget: its engine objects and animations. Engine refusals
// end the pass they happen in (the agent keeps what was made); an allocation that fails gives 4
// and leaves nothing. 2 for a null record, widget or out pointer.
MRESULT UIAA_Create(const UIAA_CreateParam *param, UIAnimAgent **agent);
// Completes the animations once the widget's subtree exists: reference objects, the
// description's bindings, easing curves. 2 for null.
MRESULT UIAA_InitObjInAnimation(UIAnimAgent *agent);
// Destroys the engine animations and objects and frees the agent. 2 for null.
MRESULT UIAA_Destroy(UIAnimAgent *agent);
// The stored IDs; 2 for null.
MDWord UIAA_GetBinID(const UIAnimAgent *agent);
MDWord UIAA_GetSceneID(const UIAnimAgent *agent);
MDWord UIAA_GetCurrentGroupID(const UIAnimAgent *agent);
// The next group ID (the first is 1); 2 for null.
MDWord UIAA_GetNewGroupID(UIAnimAgent *agent);
// The agent a widget keeps in its block; null for null.
UIAnimAgent *UIAA_GetWidgetAgent(MHandle widget);
// Destroys the engine object of the element and forgets it (the element's object is cleared):
// removing an element must not leave an object that names it. 2 for null; 0 also when the
// element has no object here.
MRESULT UIAA_RemoveElementObj(UIAnimAgent *agent, MHandle element);

// ---- animation operations: 2 for a null agent or without engine, 5 for an unknown ID ------

// Engine AnimationOperate with the operation's low 8 bits (UIAA_OP_...). 5 also when the
// animation could not be made.
MRESULT UIAA_DoAnimation(UIAnimAgent *agent, MDWord animId, MDWord operation, MVoid *param);
MRESULT UIAA_SeekAnimation(UIAnimAgent *agent, MDWord animId, MInt32 position);
// UIAA_STATUS_...; 2 also for a null out pointer.
MRESULT UIAA_GetAnimationStatus(UIAnimAgent *agent, MDWord animId, MDWord *status);
// The eased play position (ms).
MRESULT UIAA_GetAnimationPlaytime(UIAnimAgent *agent, MDWord animId, MInt32 *playtime);
// Start (always 0, written when given) and end (the duration, ms); 0 without an end pointer.
MRESULT UIAA_GetAnimationTime(UIAnimAgent *agent, MDWord animId, MInt32 *start, MInt32 *end);
// The description copy's repeat flag; 2 also for null pointers and unknown IDs.
MRESULT UIAA_GetRepeatState(UIAnimAgent *agent, MDWord animId, MInt32 *repeat);
MRESULT UIAA_RepeatAnimation(UIAnimAgent *agent, MDWord animId, MInt32 repeat);
// The widget's answer to the end of an animation: plays a repeating one again; 0 otherwise.
MRESULT UIAA_HandleAnimEnd(UIAnimAgent *agent, MDWord animId);
// Engine SetEvent(animation, time, event ID, value); 2 also for an unknown ID.
MRESULT UIAA_SetEvent(UIAnimAgent *agent, MDWord animId, MInt32 time, MInt32 eventId, MInt32 value);
// The play speed (animation property 0x104A).
MRESULT UIAA_SetAnimPlayRatio(UIAnimAgent *agent, MDWord animId, MFloat ratio);
// The rotation parameters of a rotate preset (animation property 0x1050). 2 for null arguments.
MRESULT UIAA_SetPresetAnimProp(UIAnimAgent *agent, MDWord animId,
                               const UIAA_PresetAnimParam *param);
// The engine animation of the first item with the ID, or null.
QVAE_Animation UIAA_GetAnimHandle(const UIAnimAgent *agent, MDWord animId);
// The element's predicted pose (nine floats) at the request's time. 2 for null arguments.
MRESULT UIAA_GetAnimMatrix(UIAnimAgent *agent, const UIAA_AnimMatrixRequest *request,
                           MFloat *transform);

// ---- bindings ---------------------------------------------------------------------------------

// Binds the object to a track of the animation (engine AnimationBindObj, time offset =
// argument). Without the direct flag the blend poses are {mode, a, b, c}: start pose a (from the
// keys when null), end pose b (from the keys when null), relative flag c. The binding takes a
// new group; on success with an object its bind item (front of the animation's list) is
// returned, null on any failure.
UIAA_BindItem *UIAA_BindAnimation(UIAnimAgent *agent, MDWord animId, QVAE_Object object,
                                  MInt32 track, MInt32 argument, MInt32 direct, const MVoid *a,
                                  const MVoid *b, MInt32 c);
// Binds the element of the target widget (this agent's widget for null), or with element ID 0
// every object of the target's tree, to a track, as one new group written to *group. 2 for a
// null agent or a missing object, 5 for an unknown animation; the last engine result.
MRESULT UIAA_BindOneMatrix(UIAnimAgent *agent, MDWord animId, MHandle target, MDWord elementId,
                           MInt32 track, MInt32 argument, MDWord *group);
// Unbinds one recorded binding; 0 when the engine refuses (the record stays). 2 for null or when
// its animation is gone, 5 when nothing was removed.
MRESULT UIAA_UnbindAnimation(UIAnimAgent *agent, UIAA_BindItem *item);
MRESULT UIAA_UnbindAnimationByID(UIAnimAgent *agent, MDWord animId, MDWord elementId, MInt32 track,
                                 MDWord group);
// Unbinds and forgets every recorded binding of the animation. 2 for null or an unknown ID.
MRESULT UIAA_UnBindAllAnimation(UIAnimAgent *agent, MDWord animId);
// Unbinds every binding of the group from the track; 5 when the group had none.
MRESULT UIAA_UnBindOneMatrix(UIAnimAgent *agent, MDWord animId, MHandle widget, MInt32 track,
                             MDWord group);

// ---- lookups ----------------------------------------------------------------------------------

// The engine object of the first item with the element ID; null when none.
QVAE_Object UIAA_GetObjHandle(const UIAnimAgent *agent, MDWord elementId);
// The element ID of the item holding the object; 0 when none.
MDWord UIAA_FindElementID(const UIAnimAgent *agent, QVAE_Object object);
// The object of the first item matching the key (element ID with the flag, else object index)
// in this agent, else in the sub-widgets depth first; null when none.
QVAE_Object UIAA_FindObjInWidget(const UIAnimAgent *agent, MDWord key, MInt32 byElementId);

// ---- object properties: 2 for a null agent or data or without engine, 5 for an element
// without object item; otherwise the engine's result --------------------------------------------

MRESULT UIAA_SetObjMatrix(UIAnimAgent *agent, MDWord elementId, const QVUW_OBJMatrix *matrix);
MRESULT UIAA_GetObjMatrix(UIAnimAgent *agent, MDWord elementId, QVUW_OBJMatrix *matrix);
MRESULT UIAA_OffsetObjMatrix(UIAnimAgent *agent, MDWord elementId, const QVUW_OBJMatrix *matrix);
MRESULT UIAA_GetObjInitMatrix(UIAnimAgent *agent, MDWord elementId, QVUW_OBJMatrix *matrix);
// The engine's mesh record {mesh, word}.
MRESULT UIAA_SetObjMesh(UIAnimAgent *agent, MDWord elementId, const MVoid *mesh);
MRESULT UIAA_GetObjMesh(UIAnimAgent *agent, MDWord elementId, MVoid *mesh);
// The engine's material record; its first word is the alpha.
MRESULT UIAA_SetObjMaterial(UIAnimAgent *agent, MDWord elementId, const MVoid *material);
MRESULT UIAA_GetObjMaterial(UIAnimAgent *agent, MDWord elementId, MVoid *material);
// The engine's look-at camera record.
MRESULT UIAA_SetObjCamera(UIAnimAgent *agent, MDWord elementId, const MVoid *camera);
MRESULT UIAA_GetObjCamera(UIAnimAgent *agent, MDWord elementId, MVoid *camera);
// The short camera form, seven words; UIAA_ERR_NO_CAMERA_OBJECT for an element without object.
MRESULT UIAA_SetObjCameraLite(UIAnimAgent *agent, MDWord elementId, const MVoid *camera);
MRESULT UIAA_GetObjCameraLite(UIAnimAgent *agent, MDWord elementId, MVoid *camera);
MRESULT UIAA_SetObjUseType(UIAnimAgent *agent, MDWord elementId, MInt32 useType);
MRESULT UIAA_ScaleObject(UIAnimAgent *agent, MDWord elementId, MFloat x, MFloat y);
// Not supported: 3.
MRESULT UIAA_OffsetObjCamera(UIAnimAgent *agent, MDWord elementId, const MVoid *offset);

// ---- positions in UI units (the ratio applied); 5 for an element without engine object ------

MRESULT UIAA_SetObjectCrop(UIAnimAgent *agent, MDWord elementId, const MRECT *rect);
MRESULT UIAA_OffsetObjViewPort(UIAnimAgent *agent, MDWord elementId, MInt32 dx, MInt32 dy);
MRESULT UIAA_Offset2DObjPos(UIAnimAgent *agent, MDWord elementId, MFloat dx, MFloat dy);
// Moves the object by pixels: at the panel manager's 3D reference element when there is one,
// else as an integer pixel offset.
MRESULT UIAA_Offset3DObjPos(UIAnimAgent *agent, MDWord elementId, MInt32 dx, MInt32 dy);
// The object's screen rectangle in UI units {left, top, right, bottom}.
MRESULT UIAA_Get2DObjRect(UIAnimAgent *agent, MDWord elementId, UTIL_FRECT *rect);

// ---- textures ---------------------------------------------------------------------------------

// Binds the texture to the element's object: through the sub-rectangle (engine slot 0) when the
// record asks for it or the texture is flipped (top and bottom exchanged), else whole to the
// slot type's engine slot. 2 for null arguments or without engine, 5 without object.
MRESULT UIAA_BindTexture(UIAnimAgent *agent, MDWord elementId, const UIAA_TextureBind *bind);
// Unbinds the engine slot the binding of that slot type chose.
MRESULT UIAA_UnbindTexture(UIAnimAgent *agent, MDWord elementId, const UIAA_TextureBind *bind);

// ---- hit test, draw order, rendering, shaders ---------------------------------------------------

// The element under the point (UI units; the point is scaled by the ratio in place). 2 for a
// null agent or point or without engine; the engine's error.
MRESULT UIAA_HitTest(UIAnimAgent *agent, MPOINT *point, MHandle *element);
MRESULT UIAA_MoveObjToNext(UIAnimAgent *agent, QVAE_Object object, QVAE_Object other);
MRESULT UIAA_MoveObjToPrevious(UIAnimAgent *agent, QVAE_Object object, QVAE_Object other);
// Moves every object of the widget's tree right after (before) the other object, keeping the
// tree's own order. 2 for null or a widget without draw-order list, 5 when the list ends early.
MRESULT UIAA_MoveWidgetToNext(UIAnimAgent *agent, QVAE_Object other);
MRESULT UIAA_MoveWidgetToPrevious(UIAnimAgent *agent, QVAE_Object other);
// Renders the widget tree's objects into the bitmap / a new out-texture of the texture manager.
MRESULT UIAA_RenderToBuffer(UIAnimAgent *agent, const UIAA_RenderBufferRequest *request,
                            MBITMAP *bitmap);
MRESULT UIAA_RenderToTexture(UIAnimAgent *agent, const UIAA_RenderTextureRequest *request,
                             QVAE_TextureKey *key);
// Shader forwards to the shading manager with the element's object (null when none).
MRESULT UIAA_SendGLSLVariable(UIAnimAgent *agent, MDWord elementId, MInt32 kind, const MChar *name,
                              const MVoid *record);
MRESULT UIAA_SetAttachGLSL(UIAnimAgent *agent, MDWord elementId, const MInt32 *program);

#endif
