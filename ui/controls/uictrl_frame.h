// What every control class shares: the create pattern (one zeroed allocation, word 0 the base
// block inside it, word 1 the component manager), the looks, the routing of notifications, the
// control text buffer, XUL properties, element lookups and the packed touch point.
#ifndef QVUI_UI_CONTROLS_UICTRL_FRAME_H
#define QVUI_UI_CONTROLS_UICTRL_FRAME_H

#include <stddef.h>

#include "qvui/qvbitmap.h"
#include "qvui/qvui.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uielemagent.h"
#include "ui/core/uielement.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget.h"

// Class IDs of the control classes.
#define UICTRL_CLASS_BUTTON 0x7FFFE001u
#define UICTRL_CLASS_CHECKBOX 0x7FFFE002u
#define UICTRL_CLASS_RADIOBOX 0x7FFFE003u
#define UICTRL_CLASS_STATICTEXT 0x7FFFE004u
#define UICTRL_CLASS_SCROLLBAR 0x7FFFE005u
#define UICTRL_CLASS_SLIDERBAR 0x7FFFE006u
#define UICTRL_CLASS_SCROLLVIEW 0x7FFFE008u
#define UICTRL_CLASS_PROGRESSBAR 0x7FFFE00Du

// Element texture IDs with fixed looks.
#define UICTRL_LOOK_NORMAL 1u
#define UICTRL_LOOK_PRESSED 2u
#define UICTRL_LOOK_DISABLED 3u
#define UICTRL_LOOK_CHECKED 4u
#define UICTRL_LOOK_FOCUSED 7u

// Notifications of the controls.
#define UICTRL_NTF_RELEASED 0xA000u
#define UICTRL_NTF_PUSHED 0xA001u
#define UICTRL_NTF_GOT_FOCUS 0xA002u
#define UICTRL_NTF_LOST_FOCUS 0xA003u
#define UICTRL_NTF_LONG_PRESS 0xA004u
#define UICTRL_NTF_CHECK_TOGGLED 0xA010u
#define UICTRL_NTF_RADIO_SELECTED 0xA020u
#define UICTRL_NTF_SLIDER_DRAG_BEGIN 0xA030u
#define UICTRL_NTF_SLIDER_DRAG_END 0xA031u
#define UICTRL_NTF_SLIDER_TOUCH 0xA032u
#define UICTRL_NTF_SLIDER_TOUCH_RELEASE 0xA033u
#define UICTRL_NTF_SLIDER_POS 0xA034u

// Sizes of the string-resource buffers of a control's initial text.
#define UICTRL_TEXT_UNITS 1024

// The control text buffer: a NUL-terminated UTF-8 copy that the control owns, and the byte
// length it holds without growing.
typedef struct _tag_UICTRL_Text {
  MChar *pszText;
  MInt32 lCapacity;
} UICTRL_Text;

// The record of a push notification: {widget, item index, widget ID}; pointer-sized first word.
typedef struct _tag_UICTRL_PushRecord {
  MHandle hWidget;
  MInt32 lIndex;
  MDWord dwID;
} UICTRL_PushRecord;

// The record of the command message: {widget, item index}.
typedef struct _tag_UICTRL_CommandRecord {
  MHandle hWidget;
  MInt32 lIndex;
} UICTRL_CommandRecord;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UICTRL_PushRecord) == 12, "the push record is three words");
static_assert(sizeof(UICTRL_CommandRecord) == 8, "the command record is two words");
static_assert(sizeof(QVUI_FontInfo) == 60, "the font description is 60 bytes");
#endif

#ifdef __cplusplus
// A control object: the two header words, the base block (widget or panel) and the class's own
// fields after it.
template <class Block, class Fields>
struct UICTRL_Object {
  Block *pBlock;
  MHandle hQvcm;
  Block block;
  Fields f;
};

// The class's own fields of a control handle.
template <class Block, class Fields>
inline Fields *UICTRL_Fields(MHandle control) {
  return control ? &((UICTRL_Object<Block, Fields> *)control)->f : (Fields *)0;
}

// The create pattern: the application from global data, one zeroed allocation, the header
// words, the base's interface initialiser. 0; 2 null argument; 4 no memory.
MRESULT UICTRL_CreateObject(MHandle hQvcm, MDWord size, MDWord blockOffset, MInt32 panel,
                            MVoid **object);

// Watches a control while it notifies: alive() turns false when a handler destroyed it.
class UICTRL_Alive {
 public:
  explicit UICTRL_Alive(MHandle control)
      : self_{control},
        guard_((UIMessageManager *)UIAPP_GetMsgMgr(UIWT_GetApp(control)), self_, 1) {}
  bool alive() const { return self_[0] != 0; }

 private:
  MHandle self_[1];
  UIMSG_WatchGuard guard_;
};

template <class Block, class Fields>
MRESULT UICTRL_Create(MHandle hQvcm, MInt32 panel, MVoid **object) {
  typedef UICTRL_Object<Block, Fields> Obj;
  return UICTRL_CreateObject(hQvcm, (MDWord)sizeof(Obj), (MDWord)offsetof(Obj, block), panel,
                             object);
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sends a notification: to the control itself when it has a host peer (version 2), else to its
// parent; the bubbling set goes on upwards. The send's result; 3 without a target.
MRESULT UICTRL_Notify(MHandle control, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);

// Switches every element, from the last to the first, to the texture. 5 for a missing element;
// a failing switch returns its code at once.
MRESULT UICTRL_SetLook(MHandle control, MDWord textureId);

// Stores a UTF-8 text: grows the buffer when the text does not fit (4 when that fails; the
// control then has no text). 2 for a null text.
MRESULT UICTRL_SetText(MHandle app, UICTRL_Text *buffer, const MChar *text);
// Loads a string resource of the UI library into the buffer, sized by measuring its UTF-8 form
// first, so that every string that the UTF-16 buffer holds is stored whole. The loader's code;
// 4 no memory.
MRESULT UICTRL_LoadText(MHandle app, const QVUI_UID *uid, MDWord stringId, UICTRL_Text *buffer);
MVoid UICTRL_FreeText(MHandle app, UICTRL_Text *buffer);
// 1 when the buffer holds exactly this text.
MBool UICTRL_SameText(const UICTRL_Text *buffer, const MChar *text);
// Asks the element for a text update of a texture-0 item with the text.
MRESULT UICTRL_UpdateText(MHandle element, MInt32 itemIndex, const MChar *text);

// An integer XUL property of the widget (kinds 1 and 3); 0 when the widget lacks it.
MInt32 UICTRL_GetIntProp(MHandle control, MDWord propId);
// The element whose ID is the property's value, else the element at the default index (a
// negative index: the last element); null when neither exists.
MHandle UICTRL_ElementByProp(MHandle control, MDWord propId, MInt32 defaultIndex);

// The packed point of a gesture message: x the low and y the high 16 bits, each signed.
MVoid UICTRL_UnpackPoint(QVUI_MsgParam packed, MInt32 *x, MInt32 *y);

// The display's colour space (from the display description).
MRESULT UICTRL_DisplayColor(MHandle app, MUInt32 *colorId);
// An owned copy of an image resource as a 32-bit bitmap in the colour space (the lock, copy
// and unlock; each error returned, 4 no memory).
MRESULT UICTRL_CopyImage32(MHandle app, const QVUI_UID *uid, MDWord imageId, MUInt32 colorId,
                           MBITMAP **out);
// An owned grey 8-bit copy of a mask image (locked as grey 8-bit).
MRESULT UICTRL_CopyImageGray(MHandle app, const QVUI_UID *uid, MDWord imageId, MBITMAP **out);
// A grey bitmap of the size filled with the byte; null when memory is short.
MBITMAP *UICTRL_GrayBitmap(MInt32 width, MInt32 height, MByte value);
// The coverage redraw of the bars: the grey coverage takes the source's values (a grey bitmap
// of its size; null: its own), then `first` inside rectangle r1 and `second` inside r2 (each
// clipped; r2 last; the values 0 or 255); then every coverage value v becomes 255 - v, which is
// also written as the alpha of the 32-bit image (QVCOLOR_ARGB8888, the coverage's size). One pass
// per row, the same result as the copy, the two fills and the grey-into-alpha merge; their codes
// for bitmaps that do not fit (2, nothing merged).
MRESULT UICTRL_CoverAlpha(MBITMAP *coverage, const MBITMAP *source, const MRECT *r1, MByte first,
                          const MRECT *r2, MByte second, MBITMAP *image);
// Hands the bitmap (and the optional mask) to texture item 0 of the element's texture 0.
MRESULT UICTRL_UpdateBitmap(MHandle element, MBITMAP *bitmap, MBITMAP *mask);

#ifdef __cplusplus
}
#endif

#endif
