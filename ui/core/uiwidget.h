// The widget: the node of the UI tree (class 3). It owns its elements, its sub-widgets, an
// animation agent and a trackball conjoin, and reacts to messages through per-class message
// maps. Panels and the control classes derive from it: their table starts with the widget's 20
// slots (filled through VUIWT_InitInterface) and their block starts with the widget's fields.
//
// A widget handle is the component object's address; word 0 of the object points to the block,
// which starts with the operation table. Every operation reaches the fields through word 0 only
// (UIWT_Block), so a derived class may keep fields of its own between the header words and the
// block, or after the block.
//
// Tree and draw order: uiwidget_tree.cpp. Geometry, visibility and forwarding:
// uiwidget_geom.cpp. Touch bindings, trackball commands and event rules: uiwidget_touch.cpp.
#ifndef QVUI_UI_CORE_UIWIDGET_H
#define QVUI_UI_CORE_UIWIDGET_H

#include "platform/dmli.h"
#include "platform/ui_alloc.h"
#include "qvui/qvae.h"
#include "qvui/qvui.h"
#include "ui/core/ui_message.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiutils.h"

#define UIWT_CLASS 3u
// A widget of a creation made for a host peer that already exists.
#define UIWT_VERSION_PEER 2
// Results of the widget layer besides the generic ones.
#define UIWT_ERASE_BACKGROUND_RESULT 0x10002u  // EraseBackground's answer
#define UIWT_ERR_NO_MSGMGR 0x10002u            // a post without message manager
#define UIWT_ERR_NO_EVENT_TARGET 0x10004u      // an event post without widget or manager
// Texture IDs that a widget switches its elements to.
#define UIWT_TEXTURE_ENABLED 1
#define UIWT_TEXTURE_DISABLED 3
#define UIWT_TEXTURE_FOCUSED 7
// Drag style bits.
#define UIWT_DRAG_X 0x1u
#define UIWT_DRAG_Y 0x2u
#define UIWT_DRAG_TOUCH 2u  // the style a touch binding sets
// A touch binding that drives no animation.
#define UIWT_NO_ANIMATION 0xF0008000u
// Sizes of the description's text fields.
#define UIWT_CLASS_NAME_SIZE 260
#define UIWT_LEVEL_INFO_SIZE 100
#define UIWT_PROPERTY_SIZE 264
#define UIWT_OWN_FRAMES 4

// A handler of a message map: (widget, wParam, lParam) -> 0 handled, 3 not handled, or a code.
typedef MRESULT (*UIWT_EventHandler)(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);

// One entry of a class's message map; the map ends with {0, 0}.
typedef struct _tag_UIEventMapEntry {
  MDWord dwMsgID;
  UIWT_EventHandler fnHandler;
} UIEventMapEntry;

// A widget's event rule from the UI library (ten 32-bit words).
typedef struct _tag_UIEventRule {
  MDWord dwMsgID;        // the message that fires it (kind 0); kind 1: the agent's time word
  MDWord dwAnimID;       // the animation it drives
  MDWord dwOperation;    // the animation operation; for UIMSG_ID_COMMAND 6 unloads, 7 stops
  MDWord dwReserved;     // not read
  MDWord dwWParam;       // expected wParam
  MDWord dwLParam;       // expected lParam
  MDWord dwCheckWParam;  // non-zero: wParam must equal dwWParam
  MDWord dwCheckLParam;  // non-zero: lParam must equal dwLParam
  MDWord dwKind;         // UIWT_RULE_MESSAGE or UIWT_RULE_ANIM_EVENT
  MDWord dwExtra;        // kind 1: a value for the agent
} UIEventRule;

#define UIWT_RULE_MESSAGE 0u
#define UIWT_RULE_ANIM_EVENT 1u
#define UIWT_RULE_UNLOAD_PANEL 6u  // operation of a command rule: unload the active panel
#define UIWT_RULE_STOP 7u          // operation of a command rule: stop the rules there

// The host's touch-bind record (fifteen words; the first is a widget and pointer-sized).
typedef struct _tag_QVUW_TouchBindParam {
  MHandle hWidget;  // the widget whose animation is driven; null: this widget
  MDWord dwAnimID;  // also the binding's receiver ID; UIWT_NO_ANIMATION drives none
  MInt32 lStartPos;
  MInt32 lProportion;  // the track length that maps onto the whole animation
  MInt32 lDragMin, lDragMax;
  MInt32 lBoundMin, lBoundMax;
  MInt32 lMaxSpeed, lMinSpeed;
  MInt32 lDeceleration;
  MInt32 lTrackType;  // axis: 1 x, 2 y
  MInt32 lPhaseCount;
  MInt32 lUseClip;
  MInt32 lReverse;
} QVUW_TouchBindParam;

// The lite touch-bind record (seven words; the first is a widget and pointer-sized).
typedef struct _tag_QVUW_TouchBindLiteParam {
  MHandle hWidget;
  MDWord dwAnimID;
  MInt32 lAxis;
  MInt32 lPhaseLength;
  MInt32 lPhaseCount;
  MInt32 lPageCount;  // phase lengths the track extends below 0
  MInt32 lReverse;
} QVUW_TouchBindLiteParam;

struct _tag_UIAnimAgent;
struct _tag_UIAnimInfo;

// A compound animation of a widget: the record the widget keeps and hands to the
// compound-animation manager, and (with the first word ignored) the description's form.
typedef struct _tag_UIWT_ComAnimStep {
  MHandle hWidget;
  MDWord dwAnimID;
  MInt32 lOffset;
} UIWT_ComAnimStep;

typedef struct _tag_UIWT_ComAnim {
  MHandle hWidget;
  MDWord dwID;
  MInt32 lMode;
  MInt32 lDuration;
  MDWord dwStepCount;
  UIWT_ComAnimStep *pSteps;
} UIWT_ComAnim;

// An element reference of the description: a word and the loader's element record.
typedef struct _tag_UIWT_ElementRef {
  MDWord dwWord;
  const MVoid *pRecord;
} UIWT_ElementRef;

// The record of message UIMSG_ID_EVENT_HANDLED, allocated with the UI allocator; the receiver
// frees it.
typedef struct _tag_UIWT_EventHandledRecord {
  MDWord dwWord;
  MDWord dwElementID;
  MInt32 lValue;
} UIWT_EventHandledRecord;

// The description that the XUL loader builds for a widget and every class's Init receives.
typedef struct _tag_UIWidgetInitParam {
  MHandle hApp;     // also the memory context of every list the widget makes
  MHandle hParent;  // null for a panel
  MHandle hLoader;
  MRECT rect;  // relative to the parent
  MDWord dwClassType;
  MInt32 lVisible;
  MInt32 lEnable;
  MInt32 lPanel;     // 1 for panels
  MDWord dwClassID;  // the class UIWT_Create and UIP_Create create
  MDWord dwID;
  MDWord dwAnimCount;
  const struct _tag_UIAnimInfo *pAnims;  // handed to the animation agent unchanged
  MDWord dwComAnimCount;
  const UIWT_ComAnim *pComAnims;
  MDWord dwRuleCount;
  const UIEventRule *pRules;
  MDWord dwElementCount;
  const UIWT_ElementRef *pElements;
  MDWord dwPropCount;
  const MVoid *pProps;  // UIWT_PROPERTY_SIZE-byte property records
  MDWord dwTouchCount;
  const QVUW_TouchBindLiteParam *pTouches;
  MDWord dwObjIDCount;
  const MDWord *pObjIDs;  // only the first is used
  MInt32 lFrameFlag;
  MInt32 lDefaultFrameType;
  MInt32 lVersion;
  MDWord dwWord268;      // not read
  const MVoid *pLayout;  // panels: the layout description, or null
  MDWord dwReserved[4];  // not read
  MDWord dwBinID;
  MDWord dwSceneID;
  MDWord dwDrawOrder;
  MChar szClassName[UIWT_CLASS_NAME_SIZE];
  MByte levelInfo[UIWT_LEVEL_INFO_SIZE];
} UIWidgetInitParam;

// The widget's operation table: 20 slots.
typedef struct _tag_UIWidgetInterface {
  /*  0 */ MRESULT (*Init)(MHandle widget, const UIWidgetInitParam *param);
  /*  1 */ MRESULT (*Destroy)(MHandle widget);
  /*  2 */ MRESULT (*GetTypeID)(MHandle widget, MDWord *type);
  /*  3 */ MRESULT (*Reserved3)(MHandle widget);
  /*  4 */ MRESULT (*PrepareEvent)(MHandle widget, MDWord msgId, const UIEventRule *rule,
                                   MHandle painter);
  /*  5 */ MRESULT (*CommitEvent)(MHandle widget);
  /*  6 */ MRESULT (*LockImage)(MHandle widget, const MInt32 *index, MHandle *image);
  /*  7 */ MRESULT (*UnlockImage)(MHandle widget);
  /*  8 */ MRESULT (*LockMask)(MHandle widget, const MInt32 *index, MHandle *mask);
  /*  9 */ MRESULT (*UnlockMask)(MHandle widget);
  /* 10 */ MRESULT (*MsgProc)(MHandle widget, MDWord msgId, QVUI_MsgParam wParam,
                              QVUI_MsgParam lParam);
  /* 11 */ MRESULT (*HitTest)(MHandle widget, MInt32 x, MInt32 y, MHandle *hit);
  /* 12 */ MInt32 (*IsFocusable)(MHandle widget);
  /* 13 */ MRESULT (*SetFontInfo)(MHandle widget, const QVUI_FontInfo *font);
  /* 14 */ MRESULT (*GetFontInfo)(MHandle widget, QVUI_FontInfo *font);
  /* 15 */ MRESULT (*EraseBackground)(MHandle widget);
  /* 16 */ MRESULT (*OnEvent)(MHandle widget, MDWord msgId, QVUI_MsgParam wParam,
                              QVUI_MsgParam lParam);
  /* 17 */ MRESULT (*SetVisible)(MHandle widget, MInt32 flag);
  /* 18 */ MRESULT (*SetEnable)(MHandle widget, MInt32 flag);
  /* 19 */ MRESULT (*SetUserMsgProc)(MHandle widget, QVUI_FnMsgProc proc);
} UIWidgetInterface;

// A sub-widget's or an element's entry in a widget's draw-order list.
typedef struct _tag_UIDrawOrderEntry {
  MHandle hItem;
  MInt32 lIsWidget;  // 1 sub-widget, 0 element
  MDWord dwOrder;
} UIDrawOrderEntry;

// The widget's fields, in order. Words that may carry a pointer are pointer-sized.
typedef struct _tag_UIWidgetBlock {
  UIWidgetInterface vt;
  QVUI_FnMsgProc fnUserMsgProc;
  MHandle hUserData;
  DMLIList *subList;        // widget handles, ascending draw order; owning
  DMLIList *elemList;       // element handles in the order added; owning
  DMLIList *drawOrderList;  // UIDrawOrderEntry, ascending order
  MHandle hApp;
  MHandle hParent;
  MHandle hLoader;
  MRECT rect;  // relative to the parent, as described
  MRECT crop;
  MDWord dwClassType;
  MInt32 lEnable;
  MInt32 lVisible;
  MInt32 lPanel;
  QVUI_FontInfo font;
  MDWord dwID;
  DMLIList *ruleList;  // UIEventRule copies of kind 0
  MDWord dwDragStyle;
  MInt32 lFrameFlag;  // 0: the widget has display frames of its own
  MInt32 lDefaultFrameType;
  MHandle frames[UIWT_OWN_FRAMES];
  MHandle frameCompanions[UIWT_OWN_FRAMES];
  MHandle frameElements[UIWT_OWN_FRAMES];
  MHandle images[UIWT_OWN_FRAMES];
  MHandle masks[UIWT_OWN_FRAMES];
  struct _tag_UIAnimAgent *hAgent;
  MDWord dwBinID;
  MDWord dwSceneID;
  MInt32 lVersion;
  MHandle hMainElement;
  DMLIList *propList;      // UIWT_PROPERTY_SIZE-byte records
  DMLIList *liteBindList;  // QVUW_TouchBindLiteParam copies
  MInt32 lItemIndex;
  MDWord dwOwnObjIndex;
  MHandle hConjoin;
  DMLIList *blockedList;  // blocked message IDs
  MChar szClassName[UIWT_CLASS_NAME_SIZE];
  MDWord dwDrawOrder;
  DMLIList *comAnimList;  // UIWT_ComAnim
  MInt32 lAutoCrop;
  MByte levelInfo[UIWT_LEVEL_INFO_SIZE];
} UIWidgetBlock;

// The base class's object: the two header words and the block.
typedef struct _tag_UIWidget {
  UIWidgetBlock *pBlock;
  MHandle hQvcm;
  UIWidgetBlock block;
} UIWidget;

// The block of a widget handle (null for null).
static inline UIWidgetBlock *UIWT_Block(MHandle widget) {
  return widget ? *(UIWidgetBlock **)widget : (UIWidgetBlock *)0;
}

// Creation and the slots.
MRESULT UIWT_CreateDefault(MHandle hQvcm, MVoid **object);
MRESULT UIWT_Create(MHandle hQvcm, const UIWidgetInitParam *param, MHandle *widget);
MRESULT VUIWT_InitInterface(MHandle hQvcm, MHandle object);
MRESULT VUIWT_Init(MHandle widget, const UIWidgetInitParam *param);
MRESULT VUIWT_Destroy(MHandle widget);
MRESULT VUIWT_MsgProc(MHandle widget, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam);

// The widget's message map and its lookup, the root of every class's OnEvent.
const UIEventMapEntry *UI_WidgetGetEventEntry(MInt32 index);
MInt32 UI_WidgetGetEventEntryCount(void);
MRESULT UI_WidgetOnEvent(MHandle widget, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
// A derived class's OnEvent over its own map: a message found there runs the base's OnEvent
// first (its result dropped), then the class's handler; any other goes to the base.
MRESULT UIWT_MapOnEvent(const UIEventMapEntry *map, MInt32 count,
                        MRESULT (*baseOnEvent)(MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam),
                        MHandle widget, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam);

// Messages.
MRESULT UIWT_SendMessage(MHandle widget, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_PostMessage(MHandle widget, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_PostEvent(MHandle widget, MHandle target, MDWord ignored, const MVoid *data,
                       MInt32 size);
MRESULT UIWT_BlockMsg(MHandle widget, MDWord msgId);
MRESULT UIWT_UnblockMsg(MHandle widget, MDWord msgId);
MBool UIWT_IsMsgBlocked(MHandle widget, MDWord msgId);
MHandle UIWT_GetUserData(MHandle widget);
MHandle UIWT_SetUserData(MHandle widget, MHandle value);

// Accessors (0 or null for a null widget unless said).
MDWord UIWT_GetID(MHandle widget);
MHandle UIWT_GetApp(MHandle widget);
MDWord UIWT_GetClassType(MHandle widget);
MHandle UIWT_GetMainElement(MHandle widget);
struct _tag_UIAnimAgent *UIWT_GetAnimAgent(MHandle widget);  // the widget's animation agent
DMLIList *UIWT_GetSubList(MHandle widget);
DMLIList *UIWT_GetElementList(MHandle widget);
MVoid *UIWT_GetLevelInfo(MHandle widget);
MRESULT UIWT_GetClassName(MHandle widget, MChar *buffer);  // UIWT_CLASS_NAME_SIZE bytes
MInt32 UIWT_GetVersion(MHandle widget);                    // -1 for null
MRESULT UIWT_SetVersion(MHandle widget, MInt32 version);   // 0 or UIWT_VERSION_PEER
MRESULT UIWT_SetIndex(MHandle widget, MInt32 index);
MInt32 UIWT_GetIndex(MHandle widget);
MBool UIWT_IsHasWidgetFrame(MHandle widget);
MHandle UIWT_GetWidgetFrame(MHandle widget, MInt32 index);
MHandle UIWT_GetWidgetElem(MHandle widget, MInt32 index);
MInt32 UIWT_GetDefaultFrameType(MHandle widget);
MHandle UIWT_GetFrame(MHandle widget, MInt32 index, MHandle *companion);

// Handlers of the widget's map.
MRESULT UIWT_OnSetFocus(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnKillFocus(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnInit(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnPreDestroy(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnDestroy(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnEndCommit(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnEraseBackground(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnKeyDown(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnKeyUp(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnGetAnimMatrix(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);

// Tree and draw order.
MRESULT UIWT_AddSub(MHandle widget, MHandle sub);
MRESULT UIWT_EraseSub(MHandle widget, MHandle sub);
// Destroys a widget that is no one's sub-widget: 0x1001 goes through its tree first, so every peer
// in it hears it, then its Destroy slot runs unless a handler destroyed the widget already.
MVoid UIWT_CastDestroy(MHandle widget);
MRESULT UIWT_AddElement(MHandle widget, MHandle element);
MRESULT UIWT_RemoveElement(MHandle widget, MHandle element);
MRESULT UIWT_ClearAllElement(MHandle widget);
MRESULT UIWT_BringElementTop(MHandle widget, MHandle element);
MRESULT UIWT_BringSubTop(MHandle widget, MHandle sub);
MRESULT UIWT_TreeCastMsg(MHandle widget, MInt32 post, MDWord ignored, MDWord msgId,
                         QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MHandle UIWT_GetTopPanel(MHandle widget);
MRESULT UIWT_GetTopWidgetInTree(MHandle widget, MHandle *deepest, MHandle *element);
MHandle UIWT_GetSubByID(MHandle widget, MDWord id);
MHandle UIWT_GetWidget(MHandle widget, MDWord id);
MHandle UIWT_GetSubByIndex(MHandle widget, MInt32 index);
MHandle UIWT_GetElementByID(MHandle widget, MDWord elementId);
MHandle UIWT_GetElementByIndex(MHandle widget, MInt32 index);
MInt32 UIWT_GetSubCount(MHandle widget);
MInt32 UIWT_GetElementCount(MHandle widget);
MDWord UIWT_GetDrawOrder(MHandle widget);
MRESULT UIWT_SetDrawOrder(MHandle widget, MDWord order);
MRESULT UIWT_MoveDepthOrderUp(MHandle widget);
MRESULT UIWT_MoveDepthOrderDown(MHandle widget);
MRESULT UIWT_SetElemDrawOrder(MHandle widget, MHandle element, MDWord order);
MRESULT UIWT_MoveElemDepthOrderUp(MHandle widget, MHandle element);
MRESULT UIWT_MoveElemDepthOrderDown(MHandle widget, MHandle element);
QVAE_Object UIWT_GetSmallestDrawOrderQVAEObj(MHandle widget);
QVAE_Object UIWT_GetLargestDrawOrderQVAEObj(MHandle widget);
MRESULT UIWT_OnSetDrawOrder(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnMoveTop(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnPanelActive(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnRestoreUI(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);

// Touch bindings, trackball commands, the per-frame step and events.
MRESULT UIWT_BindTouch(MHandle widget, QVUW_TouchBindParam *param);
MRESULT UIWT_BindTouchLite(MHandle widget, QVUW_TouchBindLiteParam *param);
MRESULT UIWT_AutoBindAllTouch(MHandle widget);
MRESULT UIWT_UnbindTouch(MHandle widget, MDWord animId);
MRESULT UIWT_BlockBindTouch(MHandle widget, MDWord animId);
MRESULT UIWT_UnblockBindTouch(MHandle widget, MDWord animId);
MRESULT UIWT_TrackSelf(MHandle widget, MDWord axes);
MRESULT UIWT_UntrackSelf(MHandle widget, MDWord axis);
MRESULT UIWT_SetDragStyle(MHandle widget, MDWord style);
MDWord UIWT_GetDragStyle(MHandle widget);
MRESULT UIWT_OnTouchDown(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchDownRelease(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnLongPressTouchDown(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchDragBegin(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchDrag(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchDrop(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchFlick(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchCancel(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTouchTap(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimGotoIndex(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimIsStatic(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimSlowStop(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimStop(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimAuto(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimSetLimit(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimGetPos(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimMove(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimSetPos(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimSetMode(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnTrackAnimSetLocus(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnAnimationState(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnCommitEvent(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_OnEventHandled(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
// Applies the widget's event rules to a message; 1 when a rule ended the message procedure.
MBool UIWT_ApplyEventRules(MHandle widget, MDWord msgId, QVUI_MsgParam wParam,
                           QVUI_MsgParam lParam);

// Geometry (UI coordinates; the screen rectangle is the main element's).
MRESULT UIWT_GetScreenRectF(MHandle widget, UTIL_FRECT *rect);
MRESULT UIWT_GetScreenRect(MHandle widget, MRECT *rect);
MRESULT UIWT_GetRelativeRect(MHandle widget, MRECT *rect);
MRESULT UIWT_GetScreenViewPort(MHandle widget, MPOINT *point);
MRESULT UIWT_GetRelativeViewPort(MHandle widget, MPOINT *point);
MRESULT UIWT_ClientToScreen(MHandle widget, MPOINT *point);
MRESULT UIWT_ScreenToClient(MHandle widget, MPOINT *point);
MBool UIWT_InRect(MHandle widget, MInt32 x, MInt32 y);
MRESULT UIWT_GetCenterPoint(MHandle widget, UTIL_FPOINT *point);
MRESULT UIWT_GetStaticRect(MHandle widget, MRECT *rect);
MRESULT UIWT_GetElementRect(MHandle widget, MDWord elementId, MRECT *rect);
MRESULT UIWT_OnElementFetchRect(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_SetScreenRect(MHandle widget, const MRECT *rect);
MRESULT UIWT_SetRelativeRect(MHandle widget, const MRECT *rect);
MRESULT UIWT_Resize(MHandle widget, MInt32 cx, MInt32 cy);
MRESULT UIWT_OffsetPos(MHandle widget, MInt32 dx, MInt32 dy);
MRESULT UIWT_offsetViewport(MHandle widget, MInt32 dx, MInt32 dy);
MRESULT UIWT_ChangeToClientView(MHandle widget, MInt32 flag);
MRESULT UIWT_OnSetElemOffset(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIWT_SetCrop(MHandle widget, const MRECT *rect);
MRESULT UIWT_GetCrop(MHandle widget, MRECT *rect);
MRESULT UIWT_SetAutoCrop(MHandle widget, MInt32 flag);
MRESULT UIWT_InvalidateRect(MHandle widget, const MRECT *rect, MInt32 flag);

// Visibility, enable state and textures.
MRESULT UIWT_RepresentVisible(MHandle widget);
MBool UIWT_RepresentIsVisible(MHandle widget);
MBool UIWT_RepresentIsEnable(MHandle widget);
MRESULT UIWT_SetTexture(MHandle widget, MDWord textureId);
MRESULT UIWT_LoadTexture(MHandle widget);
MRESULT UIWT_UnloadTexture(MHandle widget);

// Forwarding to an element (by ID) or to the animation agent.
MRESULT UIWT_SetElemMatrix(MHandle widget, MDWord elementId,
                           const struct _tag_QVUW_OBJMatrix *matrix);
MRESULT UIWT_GetElemMatrix(MHandle widget, MDWord elementId, struct _tag_QVUW_OBJMatrix *matrix);
MRESULT UIWT_SetElementLighting(MHandle widget, MDWord elementId, MInt32 flag);
MRESULT UIWT_SetElementTwoSideLighting(MHandle widget, MDWord elementId, MInt32 flag);
MRESULT UIWT_OnSetFont(MHandle widget, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
// The element property record of UIWT_SetElementProp: {element ID, kind, value}.
typedef struct _tag_UIWT_ElementPropRecord {
  MDWord dwElementID;
  MDWord dwKind;  // 1: the wrap type
  MInt32 lValue;  // not read
} UIWT_ElementPropRecord;
MRESULT UIWT_SetElementProp(MHandle widget, const UIWT_ElementPropRecord *record);
MVoid *UIWT_GetPropByPropID(MHandle widget, MDWord propId);
MRESULT UIWT_SetPropByPropID(MHandle widget, const MVoid *record);
MBool UIWT_IsMyQVAEObj(MHandle widget, QVAE_Object object, MHandle *element);
MBool UIWT_HitTestElement(MHandle widget, MInt32 x, MInt32 y, MHandle *owner, MDWord *elementId);
MInt32 UIWT_IsOpenGLMode(MHandle widget);

// Forwarding to the widget's animation agent (uiwidget_agent.cpp): the widget is replaced by its
// agent, the other arguments pass on unchanged; 2 for a null widget (null for the lookups) and
// for the null pointers each names.
MRESULT UIWT_RenderToBuffer(MHandle widget, const UIAA_RenderBufferRequest *request,
                            MBITMAP *bitmap);
MRESULT UIWT_RenderToTexture(MHandle widget, const UIAA_RenderTextureRequest *request,
                             QVAE_TextureKey *key);
MRESULT UIWT_SendGLSLVariable(MHandle widget, MDWord elementId, MInt32 kind, const MChar *name,
                              const MVoid *record);
MRESULT UIWT_SetAttachGLSL(MHandle widget, MDWord elementId, const MInt32 *program);
QVAE_Object UIWT_GetObjectHandle(MHandle widget, MDWord elementId);
MRESULT UIWT_GetAnimationMatrix(MHandle widget, const UIAA_AnimMatrixRequest *request,
                                MFloat *matrix);
MRESULT UIWT_GetAnimationStatus(MHandle widget, MDWord animId, MDWord *status);
MRESULT UIWT_SetElemntUseType(MHandle widget, MDWord elementId, MInt32 useType);
MRESULT UIWT_GetObjCamera(MHandle widget, MDWord elementId, MVoid *camera);
MRESULT UIWT_OffsetCamera(MHandle widget, MDWord elementId, const MVoid *offset);
MRESULT UIWT_OffsetElemMatrix(MHandle widget, MDWord elementId,
                              const struct _tag_QVUW_OBJMatrix *offset);
MRESULT UIWT_UnbindAnimationByID(MHandle widget, MDWord animId, MDWord elementId, MInt32 track,
                                 MDWord group);
// Through the agent recorded in the binding.
MRESULT UIWT_UnbindAnimation(MHandle widget, UIAA_BindItem *binding);

// The bind description of UIWT_BindAnimation (eight words): the widget whose agent binds (0: this
// widget), the animation, and what UIAA_BindAnimation takes after the object.
typedef struct _tag_UIWT_AnimBindParam {
  MHandle hWidget;
  MDWord dwAnimID;
  MInt32 lTrack;
  MInt32 lArgument;
  MInt32 lDirect;
  const MVoid *pStart;
  const MVoid *pEnd;
  MInt32 lRelative;
} UIWT_AnimBindParam;
// Binds the engine object of this widget's element to the animation; the binding, or null.
UIAA_BindItem *UIWT_BindAnimation(MHandle widget, MDWord elementId,
                                  const UIWT_AnimBindParam *param);

// Slots implemented beside the geometry.
MRESULT s_UIWT_HitTest(MHandle widget, MInt32 x, MInt32 y, MHandle *hit);
MRESULT s_UIWT_SetVisible(MHandle widget, MInt32 flag);
MRESULT s_UIWT_SetEnable(MHandle widget, MInt32 flag);

// Helpers of the widget layer.
// Copies the fields that the source's flags name; the face within its 32 bytes. 2 for null or
// flags 0.
MRESULT UIWT_MergeFont(QVUI_FontInfo *to, const QVUI_FontInfo *from);
// Size 18, weight 400, colour 0xFFFFFF, face "Arial", the rest 0.
MVoid UIWT_DefaultFont(QVUI_FontInfo *font);
// Relinks a list node right before another (at the end for null), without allocating.
MVoid UIWT_ListMoveBefore(DMLIList *list, DMLINode *node, DMLINode *before);
// The element list's destroy callback: the element stops being the hit, reference or main
// element, its engine object goes, then the element.
MVoid UIWT_DestroyElementCB(DMLIList *list, MVoid *element);

#ifdef __cplusplus
// A growing list of handles, on the stack while short and from the UI allocator beyond: the work
// list of tree walks that send messages (collected first, then watched while they are sent).
class UIWT_Handles {
 public:
  explicit UIWT_Handles(MHandle app) : app_(app) {}
  ~UIWT_Handles() {
    if (data_ != local_) UTIL_MMemFree(app_, data_);
  }
  UIWT_Handles(const UIWT_Handles &) = delete;
  UIWT_Handles &operator=(const UIWT_Handles &) = delete;
  // False when memory runs out.
  bool Push(MHandle h) {
    if (size_ == cap_) {
      const MInt32 cap = cap_ * 2;
      MHandle *d = (MHandle *)UTIL_MMemAlloc(app_, (MDWord)(cap * (MInt32)sizeof(MHandle)));
      if (!d) return false;
      for (MInt32 i = 0; i < size_; i++) d[i] = data_[i];
      if (data_ != local_) UTIL_MMemFree(app_, data_);
      data_ = d;
      cap_ = cap;
    }
    data_[size_++] = h;
    return true;
  }
  MInt32 Size() const { return size_; }
  MHandle *Data() { return data_; }
  MHandle &operator[](MInt32 i) { return data_[i]; }

 private:
  static constexpr MInt32 kLocal = 32;
  MHandle app_;
  MHandle local_[kLocal];
  MHandle *data_ = local_;
  MInt32 size_ = 0;
  MInt32 cap_ = kLocal;
};

// The widget's tree, each sub-widget's subtree in list order before the widget itself.
bool UIWT_CollectPostOrder(MHandle root, UIWT_Handles *out);
// The widget's tree breadth first, level by level in sub-widget order; with visibleOnly a widget
// whose own visible flag is 0 is left out with its subtree.
bool UIWT_CollectBreadthFirst(MHandle root, bool visibleOnly, UIWT_Handles *out);
// The direct sub-widgets in list order.
bool UIWT_CollectSubs(MHandle widget, UIWT_Handles *out);
#endif

#endif
