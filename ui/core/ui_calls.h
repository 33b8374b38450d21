// Internal call tables through which the UI core reaches parts that are built after it: the UI
// resource loading (subsystem 4), the widget controls (subsystem 5) and the widget messages of
// the core's own widget layer. The part that provides the functions installs them; an empty
// entry answers as for a missing object (the callers say what that is).
#ifndef QVUI_UI_CORE_UI_CALLS_H
#define QVUI_UI_CORE_UI_CALLS_H

#include "qvui/qvcm.h"
#include "qvui/qvstream.h"
#include "qvui/qvui.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/ui_message.h"

// The parameter of the resource (bitmap cache) manager's create: the application and the byte
// limit (0: the default of 1 MiB; -1: no limit). The application gives 0.
typedef struct _tag_UIRLMGR_CreateParam {
  MHandle app;
  MInt32 limit;
} UIRLMGR_CreateParam;

// The parameter of a UI library's image loader: the application, the component manager through
// which it decodes, and the application's bitmap cache (not owned).
typedef struct _tag_UIRL_CreateParam {
  MHandle app;
  MHandle qvcm;
  MHandle resMgr;
} UIRL_CreateParam;

// The parameters of the string loader (the package: a string file, or null for none yet) and of
// the page-turn loader (the base path of its ".ue" files and the component that attaches them).
typedef struct _tag_UISL_CreateParam {
  MHandle app;
  const MChar *packageName;
} UISL_CreateParam;

typedef struct _tag_UIUL_CreateParam {
  MHandle app;
  const MChar *basePath;
  MHandle component;
} UIUL_CreateParam;

// The parameter of the UI library loader: the application, the open "xul.xbl" (it stays the
// caller's), a word handed on to the reader, and the library's UID (copied; null: paths carry a
// zero UID).
typedef struct _tag_XulLoaderParam {
  MHandle app;
  MStream stream;
  MDWord word;
  const QVUI_UID *uid;
} XulLoaderParam;

struct _tag_DisplayProfile;

// The host's peer of a widget it creates itself: the user data and the user message procedure
// that the loader stores in every widget it creates for that peer.
typedef struct _tag_UIHostPeer {
  MHandle hUserData;
  QVUI_FnMsgProc fnMsgProc;
} UIHostPeer;

// Subsystem 4: UI resource loading. The loaders are handles; an empty entry answers as for a
// null loader (2, or 0 for the getters; a panel load gives 2, an element load gives no element).
typedef struct _tag_UIResourceCalls {
  // The bitmap cache, shared by the image loaders of every library.
  MRESULT (*UIRLMGR_Create)(const UIRLMGR_CreateParam *param, MHandle *manager);
  MVoid (*UIRLMGR_Destroy)(MHandle manager);
  MRESULT (*UIRLMGR_SetCacheLimit)(MHandle manager, MInt32 limit);
  MInt32 (*UIRLMGR_GetCacheLimit)(MHandle manager);
  MRESULT (*UIRLMGR_ClearUnusedCache)(MHandle manager);

  // The image loader of a library: 32-bit textures (with their 8-bit planes), plain bitmaps and
  // the images' compression information (32 bytes).
  MRESULT (*UIRL_Create)(const UIRL_CreateParam *param, MHandle *loader);
  MRESULT (*UIRL_Destroy)(MHandle loader);
  MRESULT (*UIRL_SetRCFile)(MHandle loader, const MChar *name);
  MRESULT (*UIRL_GetCompressInfo)(MHandle loader, MDWord imageId, MInt32 *flag, MByte *info);
  MRESULT (*UIRL_LockBitmap)(MHandle loader, const ImageKey *key, MBITMAP **bitmap);
  MRESULT(*UIRL_LockBitmap32)
  (MHandle loader, const ImageKey *key, MBITMAP **bitmap, MBITMAP **plane);
  MRESULT (*UIRL_UnlockBitmap)(MHandle loader, const MBITMAP *bitmap);

  // The string loader of a library.
  MRESULT (*UISL_Create)(const UISL_CreateParam *param, MHandle *loader);
  MRESULT (*UISL_Destroy)(MHandle loader);
  MRESULT (*UISL_SetTextPacakge)(MHandle loader, const MChar *packageName);
  MRESULT (*UISL_LoadString)(MHandle loader, MDWord textId, MWChar *buffer, MInt32 size);

  // The page-turn loader of a library: portrait (P) and landscape (L) files.
  MRESULT (*UIUL_Create)(const UIUL_CreateParam *param, MHandle *loader);
  MRESULT (*UIUL_Destroy)(MHandle loader);
  MRESULT (*UIUL_LoadP)(MHandle loader, MInt32 *handle);
  MRESULT (*UIUL_LoadL)(MHandle loader, MInt32 *handle);

  // The UI library loader: its life, the 3D package's bin ID, the resource names (image file,
  // 3D package, language code) and the display profile.
  MRESULT (*QVUI_XulLDCreate)(const XulLoaderParam *param, MHandle *loader);
  MRESULT (*QVUI_XulLDDestroy)(MHandle loader);
  MRESULT (*QVUI_XulLDSetBinID)(MHandle loader, MDWord binId);
  MRESULT(*QVUI_XulLDGetResource)
  (MHandle loader, MDWord unused, MChar *imageFile, MInt32 imageFileSize, MChar *package,
   MInt32 packageSize, MChar *language);
  MRESULT (*QVUI_XulLDLockDisplay)(MHandle loader, struct _tag_DisplayProfile **profile);
  MRESULT (*QVUI_XulLDUnlockDisplay)(MHandle loader, struct _tag_DisplayProfile **profile);

  // Creates the top panel of that ID with its tree; 0 and the panel.
  MRESULT(*QVUI_XulLDLoadPanel)
  (MHandle loader, MDWord panelId, MHandle panelMgr, MHandle *panel, const UIHostPeer *peer);
  // Creates the widget (or panel) an ID path names under the parent; 0 and the widget.
  MRESULT(*QVUI_XulLDLoadWidget)
  (MHandle loader, const MDWord *ids, MDWord length, MHandle parent, MHandle *widget,
   const UIHostPeer *peer, MHandle panelMgr);
  // Creates an element of the widget from its record (during the widget's Init); null on failure.
  MHandle (*QVUI_XulLDLoadElement)(MHandle loader, MHandle widget, const MVoid *elementRecord);
} UIResourceCalls;

struct _tag_UITG_GESTURE;
struct _tag_UITB_TRACKBALL;
struct _tag_UITBC_CONJOIN;

// Receiver types of a trackball binding.
#define UITBC_RECEIVER_ANIMBIND 1  // an animation binding
#define UITBC_RECEIVER_LAYOUT 2    // a layout
#define UITBC_RECEIVER_LITE 3      // a lite layout
#define UITBC_RECEIVER_WIDGET 4    // a widget moved along the axis its receiver ID names
// Axes.
#define UITBC_AXIS_X 1
#define UITBC_AXIS_Y 2

// The parameter of a trackball binding. The memory context and the receiver words may carry
// pointers, so they are pointer-sized; seventeen words on 32-bit targets.
typedef struct _tag_UITBC_BINDPARAM {
  MInt32 axis;         // UITBC_AXIS_X or UITBC_AXIS_Y
  MHandle memContext;  // filled in by the conjoin
  MInt32 startPos;
  MInt32 outerMin, outerMax;
  MInt32 innerMin, innerMax;
  MInt32 maxSpeed, minSpeed;
  MInt32 deceleration;
  MInt32 reserved[2];  // not read by the conjoin
  MInt32 clipStep;
  MInt32 clipFlag;
  MInt32 receiverType;     // UITBC_RECEIVER_...
  intptr_t receiverId;     // an animation ID, the layout, or an axis
  MHandle receiverTarget;  // the animation binding, the layout or the widget
} UITBC_BINDPARAM;

// A layout cell and the layout parameter a panel builds from its layout description.
typedef struct _tag_UILCELL_INFO {
  MHandle memContext;
  MInt32 marginLeft, marginTop, marginRight, marginBottom;
  MInt32 weight;
  MInt32 gravity;
  MDWord flags;                        // UILCELL_FLAG_...
  MHandle container;                   // the widget (or element) the cell holds
  MInt32 contentType;                  // UILCELL_CONTENT_...
  struct _tag_UILAYOUT_PARAM *nested;  // the nested layout of content type 3
} UILCELL_INFO;

#define UILCELL_FLAG_CONTAINER 0x1u
#define UILCELL_FLAG_WEIGHT 0x2u
#define UILCELL_FLAG_MARGINS 0x4u
#define UILCELL_FLAG_GRAVITY 0x8u
#define UILCELL_CONTENT_WIDGET 1
#define UILCELL_CONTENT_ELEMENT 2
#define UILCELL_CONTENT_LAYOUT 3

typedef struct _tag_UILAYOUT_PARAM {
  MHandle memContext;
  MInt32 type;  // 1 linear, 3 grid
  MInt32 x, y;
  MInt32 words[4];
  MInt32 fixedSide;
  MInt32 otherSide;
  MInt32 word10;
  MInt32 columns;    // grid column count
  MInt32 direction;  // UILAYOUT_HORIZONTAL or not
  MInt32 gravity;
  MDWord cellCount;
  UILCELL_INFO *cells;
} UILAYOUT_PARAM;

#define UILAYOUT_HORIZONTAL 1

// The parameter of a scroll view's position indicator.
typedef struct _tag_UILINDI_PARAM {
  MHandle scrollView;
  MInt32 ignored;
  MInt32 minimum, maximum;
  MInt32 position;
  MInt32 visibleLength;
} UILINDI_PARAM;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UITBC_BINDPARAM) == 68, "the binding parameter is seventeen words");
static_assert(sizeof(UILCELL_INFO) == 44, "a layout cell is eleven words");
static_assert(sizeof(UILAYOUT_PARAM) == 64, "the layout parameter is sixteen words");
static_assert(sizeof(UILINDI_PARAM) == 24, "the indicator parameter is six words");
#endif

// Subsystem 5: the create functions of the layout and the eleven control classes, in the order
// in which the instance registers them.
typedef struct _tag_UIControlCalls {
  QVCM_CreateFunc UILayout_CreateComponent;    // 0x7FFF0022
  QVCM_CreateFunc UIBT_CreateComponent;        // 0x7FFFE001 button
  QVCM_CreateFunc UICB_CreateComponent;        // 0x7FFFE002 check box
  QVCM_CreateFunc UIRB_CreateComponent;        // 0x7FFFE003 radio box
  QVCM_CreateFunc UIST_CreateComponent;        // 0x7FFFE004 static text
  QVCM_CreateFunc UISB_CreateComponent;        // 0x7FFFE005 scroll bar
  QVCM_CreateFunc UISLB_CreateComponent;       // 0x7FFFE006 slider bar
  QVCM_CreateFunc UILV_CreateComponent;        // 0x7FFFE00A list view
  QVCM_CreateFunc UIGridView_CreateComponent;  // 0x7FFFE00C grid view
  QVCM_CreateFunc UISV_CreateComponent;        // 0x7FFFE008 scroll view
  QVCM_CreateFunc UIPS_CreateComponent;        // 0x7FFFE00D progress bar
  QVCM_CreateFunc UITP_CreateComponent;        // 0x7FFFE012 turn page

  // The gesture recogniser of the message manager. Empty: the manager has no recogniser, and
  // host touches are not dispatched.
  MRESULT (*UITG_Create)(MHandle *app, struct _tag_UITG_GESTURE **gesture);
  MRESULT (*UITG_Destroy)(struct _tag_UITG_GESTURE *gesture);
  MRESULT (*UITG_SetGestureinfo)(struct _tag_UITG_GESTURE *gesture, const QVUI_GestureInfo *info);
  MBool (*UITG_TranslateMouseMsg)(struct _tag_UITG_GESTURE *gesture, UIMSG_Message *msg);
  MBool (*UITG_NeedCheckLongPress)(struct _tag_UITG_GESTURE *gesture);
  // 1 when no gesture is under way or waiting for a later tick. Empty: nothing is pending.
  MBool (*UITG_NothingPending)(const struct _tag_UITG_GESTURE *gesture);

  // The trackball operations of a widget's trackball commands. Empty: as for a null trackball.
  MLong (*UITB_GetPos)(struct _tag_UITB_TRACKBALL *tb);
  MBool (*UITB_IsStatic)(struct _tag_UITB_TRACKBALL *tb);
  MLong (*UITB_GetStep)(struct _tag_UITB_TRACKBALL *tb);
  MRESULT (*UITB_SetPos)(struct _tag_UITB_TRACKBALL *tb, MLong pos);
  MRESULT(*UITB_SetLimit)
  (struct _tag_UITB_TRACKBALL *tb, MLong outerMin, MLong outerMax, MLong innerMin, MLong innerMax);
  MRESULT (*UITB_SetMode)(struct _tag_UITB_TRACKBALL *tb, MLong mode);
  MRESULT (*UITB_SetLocus)(struct _tag_UITB_TRACKBALL *tb, MLong locus, const MLong *param);
  MRESULT (*UITB_Stop)(struct _tag_UITB_TRACKBALL *tb);
  MRESULT (*UITB_SlowStop)(struct _tag_UITB_TRACKBALL *tb);
  MRESULT (*UITB_UniformOffset)(struct _tag_UITB_TRACKBALL *tb, MLong distance, MLong speed);
  MRESULT (*UITB_Auto)(struct _tag_UITB_TRACKBALL *tb);

  // The trackball conjoin of a widget. Empty: the widget gets no conjoin (UITBC_Create leaves it
  // null and answers 0), and every other entry answers as for a null conjoin.
  MRESULT (*UITBC_Create)(MHandle *owner, struct _tag_UITBC_CONJOIN **conjoin);
  MVoid (*UITBC_Destroy)(struct _tag_UITBC_CONJOIN *conjoin);
  MHandle (*UITBC_CreateBind)(struct _tag_UITBC_CONJOIN *conjoin, UITBC_BINDPARAM *param);
  MRESULT (*UITBC_DestroyBind)(struct _tag_UITBC_CONJOIN *conjoin, MHandle bind);
  MHandle (*UITBC_GetBindHandle)(struct _tag_UITBC_CONJOIN *conjoin, MInt32 receiverType,
                                 intptr_t receiverId);
  struct _tag_UITB_TRACKBALL *(*UITBC_GetTrack)(MHandle bind);
  MInt32 (*UITBC_GetCount)(struct _tag_UITBC_CONJOIN *conjoin);
  MRESULT (*UITBC_Block)(struct _tag_UITBC_CONJOIN *conjoin, MHandle bind, MInt32 flag);
  MRESULT(*UITBC_SetLimit)
  (struct _tag_UITBC_CONJOIN *conjoin, MHandle bind, MInt32 outerMin, MInt32 outerMax,
   MInt32 innerMin, MInt32 innerMax);
  MRESULT (*UITBC_DragBegin)(struct _tag_UITBC_CONJOIN *conjoin, MInt32 x, MInt32 y);
  MRESULT (*UITBC_Drag)(struct _tag_UITBC_CONJOIN *conjoin, MInt32 x, MInt32 y);
  MRESULT (*UITBC_DragEnd)(struct _tag_UITBC_CONJOIN *conjoin);
  MRESULT (*UITBC_TouchDrop)(struct _tag_UITBC_CONJOIN *conjoin, MInt32 vx, MInt32 vy);
  MRESULT (*UITBC_Flick)(struct _tag_UITBC_CONJOIN *conjoin, MInt32 vx, MInt32 vy);
  MRESULT (*UITBC_DoStep)(struct _tag_UITBC_CONJOIN *conjoin);

  // A panel's layout (destroyed through its Destroy slot, slot 1) and position indicator.
  // Empty: as for a null argument (2, 0, nothing).
  MRESULT (*UILayout_Create)(const UILAYOUT_PARAM *param, MHandle *layout);
  MInt32 (*UILayout_GetDirection)(MHandle layout);
  MRESULT (*UILayout_GetSideLength)(MHandle layout, MInt32 *first, MInt32 *second);
  MRESULT (*UILINDI_Create)(const UILINDI_PARAM *param, MHandle *indicator);
  MVoid (*UILINDI_Destroy)(MHandle indicator);

  // A sub-widget that the widget layer is about to erase (still whole): the parent control drops
  // what it holds of it (a view's cached item widget). Empty: nothing.
  MVoid (*UICTRL_SubLeaving)(MHandle parent, MHandle sub);
} UIControlCalls;

// The widget layer: a message sent at once to a widget's message procedure, and a message
// queued for the message task. The widget layer installs both; an empty entry answers 5.
typedef struct _tag_UIWidgetCalls {
  MRESULT (*SendMessage)(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MRESULT (*PostMessage)(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
} UIWidgetCalls;

extern UIResourceCalls g_UIResourceCalls;
extern UIControlCalls g_UIControlCalls;
extern UIWidgetCalls g_UIWidgetCalls;

// Sends or posts through the widget table: 5 while its entry is empty.
MRESULT UI_SendWidgetMessage(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UI_PostWidgetMessage(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

#endif
