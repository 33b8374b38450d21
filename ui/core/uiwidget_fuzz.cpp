// Fuzz target of the widget layer: a small tree of panels, widgets and elements receives fuzzed
// host input (IDs, coordinates, texts), gestures, widget messages with their parameter records,
// event rules, touch-bind records and layout descriptions, draw-order and geometry operations,
// destruction, and task runs; the instance must survive every sequence and go cleanly.
//
// The engine is the recording engine of the shared test support (objects with rectangles, a
// hit test on them); the gesture recogniser, the trackball conjoin and the layout are small
// stand-ins in this file (the fuzz target links the UI core alone): a recogniser that turns each
// host record into the gesture the input names, bindings that keep their record.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "fuzz_input.h"
#include "recording_engine.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"

namespace {

// ---- The input.

struct Input : qvtest::FuzzInput {
  // Draws one U8 for each byte of the record, so changing a record's size shifts the meaning of
  // all input that follows it.
  void Bytes(void *out, size_t size) {
    for (size_t i = 0; i < size; i++) ((uint8_t *)out)[i] = U8();
  }
};

// ---- A recogniser that gives each host record the gesture the input names; a conjoin whose
// bindings keep their records; a layout that reads its parameter; an indicator.

Input *s_in = nullptr;
int s_conjoins = 0;

MRESULT Gesture_Create(MHandle *, struct _tag_UITG_GESTURE **out) {
  *out = (struct _tag_UITG_GESTURE *)&s_in;
  return 0;
}
MRESULT Gesture_Destroy(struct _tag_UITG_GESTURE *) {
  return 0;
}
// One byte picks the gesture: 0 to 32 give UIMSG_ID_GESTURE_FIRST plus that number, 33 gives a
// tap, and 34 or more gives none and leaves the message as it was. For example, 6 becomes
// UIMSG_ID_GESTURE_FIRST + 6 with wParam taken from the next U32, while the coordinates stay those
// of the host record.
MBool Gesture_Translate(struct _tag_UITG_GESTURE *, UIMSG_Message *m) {
  if (!s_in || !s_in->More()) return 0;
  const uint8_t g = s_in->U8();
  if (g >= 34) return 0;
  m->dwMsgID = g == 33 ? UIMSG_ID_TOUCH_TAP : UIMSG_ID_GESTURE_FIRST + g;
  m->wParam = (QVUI_MsgParam)(MInt32)s_in->U32();
  return 1;
}
MBool Gesture_Check(struct _tag_UITG_GESTURE *) {
  return 0;
}

// Owns the binding copies in binds; the handles given out by Conj_CreateBind are these same
// pointers.
struct Conjoin {
  std::vector<UITBC_BINDPARAM *> binds;
  MLong track = 0;
};
MRESULT Conj_Create(MHandle *, struct _tag_UITBC_CONJOIN **out) {
  s_conjoins++;
  *out = (struct _tag_UITBC_CONJOIN *)new Conjoin();
  return 0;
}
// A binding goes with its receiver, as the conjoin's do: an animation binding is destroyed.
MVoid DropBind(UITBC_BINDPARAM *b) {
  // The receiver must go first, because its pointer is read from the record that the next line
  // frees.
  if (b->receiverType == UITBC_RECEIVER_ANIMBIND) UIAB_Destroy((UIAnimBind *)b->receiverTarget);
  delete b;
}
// Drops every remaining binding before the list itself, so the animation bindings they hold go
// too.
MVoid Conj_Destroy(struct _tag_UITBC_CONJOIN *c) {
  if (!c) return;
  s_conjoins--;
  for (UITBC_BINDPARAM *b : ((Conjoin *)c)->binds) DropBind(b);
  delete (Conjoin *)c;
}
// Stores a copy, so the caller's record need not outlive the call. The size test lets a ninth
// binding in and refuses the tenth. After a refusal nothing has been stored, and the receiver is
// not taken over. The vector holds pointers, so a returned handle stays valid when the vector
// grows.
MHandle Conj_CreateBind(struct _tag_UITBC_CONJOIN *c, UITBC_BINDPARAM *p) {
  if (!c || !p || ((Conjoin *)c)->binds.size() > 8) return nullptr;
  ((Conjoin *)c)->binds.push_back(new UITBC_BINDPARAM(*p));
  return ((Conjoin *)c)->binds.back();
}
// Finds the binding by its address and releases it with its receiver; a handle that is not in this
// conjoin gives 5 and changes nothing.
MRESULT Conj_DestroyBind(struct _tag_UITBC_CONJOIN *c, MHandle b) {
  auto &v = ((Conjoin *)c)->binds;
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] == b) {
      DropBind(v[i]);
      v.erase(v.begin() + i);
      return 0;
    }
  return 5;
}
// Returns the first binding that matches both type and ID, so a duplicate stays hidden until the
// earlier one is destroyed.
MHandle Conj_Get(struct _tag_UITBC_CONJOIN *c, MInt32 type, intptr_t id) {
  if (!c) return nullptr;
  for (UITBC_BINDPARAM *b : ((Conjoin *)c)->binds)
    if (b->receiverType == type && b->receiverId == id) return b;
  return nullptr;
}
// A binding acts as its own trackball: the handle is only recast, and the Tb_ functions cast it
// back to reach startPos. It therefore becomes invalid together with the binding.
struct _tag_UITB_TRACKBALL *Conj_Track(MHandle b) {
  return (struct _tag_UITB_TRACKBALL *)b;
}
MInt32 Conj_Count(struct _tag_UITBC_CONJOIN *c) {
  return c ? (MInt32)((Conjoin *)c)->binds.size() : 0;
}
// Accepts the movement without acting on it; only a null conjoin is an error.
MRESULT Conj_XY(struct _tag_UITBC_CONJOIN *c, MInt32, MInt32) {
  return c ? 0 : 2;
}
MRESULT Conj_Op(struct _tag_UITBC_CONJOIN *c) {
  return c ? 0 : 2;
}
// Installed for both the position and the step, so both queries read startPos.
MLong Tb_Get(struct _tag_UITB_TRACKBALL *t) {
  return t ? ((UITBC_BINDPARAM *)t)->startPos : 2;
}
// Installed for both the position and the mode, so setting a mode also changes the position that
// Tb_Get reports. That gives the core positions which jump with the calls it makes.
MRESULT Tb_Set(struct _tag_UITB_TRACKBALL *t, MLong v) {
  if (t) ((UITBC_BINDPARAM *)t)->startPos = (MInt32)v;
  return t ? 0 : 2;
}
MRESULT Tb_Op(struct _tag_UITB_TRACKBALL *t) {
  return t ? 0 : 2;
}
MRESULT Tb_Offset(struct _tag_UITB_TRACKBALL *t, MLong, MLong) {
  return t ? 0 : 2;
}

// The layout is an array of two handles, so it must be released with the array form of delete.
MRESULT Layout_Destroy(MHandle l) {
  delete[](MHandle *) l;
  return 0;
}
// The first word of every layout points at this table, and destruction sits in entry 1.
void *s_layoutTable[2] = {nullptr, (void *)Layout_Destroy};
// Counts the cells with those of nested layouts: three cells, one of which nests a layout of two,
// give 5. The depth limit is needed because FuzzLayout can make a layout nest itself, directly or
// through another, and the recursion would otherwise not end.
MInt32 Cells(const UILAYOUT_PARAM *p, int depth) {
  MInt32 n = 0;
  for (MDWord i = 0; i < p->cellCount && depth < 32; i++) {
    n++;
    if (p->cells[i].nested) n += Cells(p->cells[i].nested, depth + 1);
  }
  return n;
}
// Word 0 holds the table and word 1 the cell count, which Layout_Side reads back. The description
// is only read during the call, so the layout keeps no pointer into it.
MRESULT Layout_Create(const UILAYOUT_PARAM *p, MHandle *out) {
  if (!p || !out) return 2;
  MHandle *l = new MHandle[2];
  l[0] = (MHandle)s_layoutTable;
  l[1] = (MHandle)(intptr_t)Cells(p, 0);
  *out = l;
  return 0;
}
MInt32 Layout_Direction(MHandle l) {
  return l ? 1 : 0;
}
// Gives each counted cell 40 units along one side, so five cells make 200, and an empty layout has
// length 0.
MRESULT Layout_Side(MHandle l, MInt32 *a, MInt32 *b) {
  if (!l) return 2;
  *a = 0;
  *b = (MInt32)(intptr_t)((MHandle *)l)[1] * 40;
  return 0;
}
// The indicator is a single heap integer, so one that is leaked or destroyed twice can show up
// under the address checker.
MRESULT Indi_Create(const UILINDI_PARAM *p, MHandle *out) {
  if (!p || !out) return 2;
  *out = new int(p->maximum);
  return 0;
}
MVoid Indi_Destroy(MHandle i) {
  delete (int *)i;
}

// Fills the process-wide call table through which the core reaches its controls. Several entries
// share one function because their signatures match and a plain success is enough.
void InstallStandIns() {
  UIControlCalls &c = g_UIControlCalls;
  c.UITG_Create = Gesture_Create;
  c.UITG_Destroy = Gesture_Destroy;
  c.UITG_TranslateMouseMsg = Gesture_Translate;
  c.UITG_NeedCheckLongPress = Gesture_Check;
  c.UITBC_Create = Conj_Create;
  c.UITBC_Destroy = Conj_Destroy;
  c.UITBC_CreateBind = Conj_CreateBind;
  c.UITBC_DestroyBind = Conj_DestroyBind;
  c.UITBC_GetBindHandle = Conj_Get;
  c.UITBC_GetTrack = Conj_Track;
  c.UITBC_GetCount = Conj_Count;
  c.UITBC_DragBegin = c.UITBC_Drag = c.UITBC_TouchDrop = c.UITBC_Flick = Conj_XY;
  c.UITBC_DragEnd = c.UITBC_DoStep = Conj_Op;
  c.UITB_GetPos = c.UITB_GetStep = Tb_Get;
  c.UITB_SetPos = c.UITB_SetMode = Tb_Set;
  c.UITB_Stop = c.UITB_SlowStop = c.UITB_Auto = Tb_Op;
  c.UITB_UniformOffset = Tb_Offset;
  c.UILayout_Create = Layout_Create;
  c.UILayout_GetDirection = Layout_Direction;
  c.UILayout_GetSideLength = Layout_Side;
  c.UILINDI_Create = Indi_Create;
  c.UILINDI_Destroy = Indi_Destroy;
}

// ---- The tree.

struct Instance {
  // What one run creates. It lives on the entry point's stack and also serves as the loader handle
  // given to the widgets.
  MHandle cm = nullptr, app = nullptr;
  qvtest::RecordingEngine *engine = nullptr;
  UINotifyMgr *notify = nullptr;
};

// Lets LoadElement and the helpers find the current run; it is set before the app is created and
// cleared at the end.
Instance *s_inst = nullptr;

// The record is the pair of words that Make lays out: the element ID, then the object ID. It
// returns null if the element can't be created.
MHandle LoadElement(MHandle loader, MHandle widget, const MVoid *record) {
  (void)loader;
  const MDWord *r = (const MDWord *)record;
  UIElementInitParam d;
  memset(&d, 0, sizeof(d));
  d.dwElemID = r[0];
  d.dwObjID = r[1];
  d.lVisible = 1;
  d.hWidget = widget;
  d.dwClassID = UIET_CLASS;
  d.lStyle = 2;
  d.lWidth = d.lHeight = 4;
  d.hFrameTypeWidget = widget;
  d.hApp = s_inst->app;
  d.lMainElement = 1;
  // Spreads the elements over seven draw orders, 0 to 6; object 9 gets order 2.
  d.lDrawOrder = (MInt32)(r[1] % 7);
  MHandle e = nullptr;
  if (UIET_Create(s_inst->cm, &d, &e) != 0) {
    // A failed creation can still hand back an element, which has to be destroyed here or it would
    // leak.
    if (e) ((UIElement *)e)->pVTable->Destroy(e);
    return nullptr;
  }
  return e;
}

// Builds one widget or panel from the input and hands it to its parent, or to the panel manager
// when there is no parent. The result is null if either step fails, with nothing left behind. The
// order of the reads is part of the input format: moving one changes what saved inputs do.
MHandle Make(Input &in, MHandle parent, bool panel, const UIP_XulLayout *layout,
             const std::vector<UIEventRule> &rules) {
  static MDWord serial = 0;
  serial++;
  UIPanelInitParam d;
  memset(&d, 0, sizeof(d));
  UIWidgetInitParam &w = d.widget;
  w.hApp = s_inst->app;
  w.hParent = parent;
  w.hLoader = s_inst;
  const MInt32 x = in.U8(), y = in.U8();
  // The added 1 keeps both sides at least one unit long: x = 10 with a zero byte gives a right
  // edge of 11. The largest side is 256.
  w.rect = {x, y, x + 1 + in.U8(), y + 1 + in.U8()};
  w.dwClassType = w.dwClassID = panel ? UIP_CLASS : UIWT_CLASS;
  w.lPanel = panel ? 1 : 0;
  // Only one byte value in eight hides the widget, so most of the tree stays visible to hit tests;
  // lEnable works the same way.
  w.lVisible = in.U8() % 8 != 0;
  w.lEnable = in.U8() % 8 != 0;
  // Eight IDs for the whole tree, so several widgets often share one and lookups by ID meet
  // duplicates.
  w.dwID = in.U8() % 8;
  w.lFrameFlag = 1;
  w.lDefaultFrameType = -1;
  w.dwDrawOrder = in.U8() % 6;
  // Object IDs stay below 40, the number of rectangles the entry point sets up. With serial 9 the
  // two elements use objects 9 and 23 (63 % 40).
  const MDWord elements[2][2] = {{1, serial % 40}, {2, (serial * 7) % 40}};
  UIWT_ElementRef refs[2] = {{0, elements[0]}, {0, elements[1]}};
  // From 0 to 2, never more than the two entries of refs.
  w.dwElementCount = in.U8() % 3;
  w.pElements = refs;
  w.dwRuleCount = (MDWord)rules.size();
  w.pRules = rules.empty() ? nullptr : rules.data();
  QVUW_TouchBindLiteParam lite;
  in.Bytes(&lite, sizeof(lite));
  // The raw bytes would leave an arbitrary address in this field, so it is cleared before the
  // record is used.
  lite.hWidget = nullptr;
  if (in.U8() & 1) {
    w.dwTouchCount = 1;
    w.pTouches = &lite;
  }
  // Three animations, of the model's tracks 1 to 3: touch bindings and rules drive them.
  static UIAnimInfo anims[3] = {};
  // IDs and resource numbers are both 1 to 3; the count read next goes up to 3, so it stays within
  // the array.
  for (MDWord i = 0; i < 3; i++) anims[i].dwAnimID = anims[i].dwResID = i + 1;
  w.dwAnimCount = in.U8() % 4;
  w.pAnims = anims;
  w.pLayout = layout;
  d.hPanelMgr = UIAPP_GetPanelMgr(s_inst->app);
  MHandle h = nullptr;
  const MRESULT res = UIWT_Create(s_inst->cm, &w, &h);
  if (res != 0) {
    // As with elements, a failed creation may leave a widget behind that must be destroyed through
    // its own table.
    if (h) UIWT_Block(h)->vt.Destroy(h);
    return nullptr;
  }
  UIWT_AutoBindAllTouch(h);
  if (parent) {
    // From here the tree owns the widget. Without a parent it goes to the panel manager, even if
    // it is not a panel, as happens when Pick found nothing to attach it to.
    UIWT_AddSub(parent, h);
  } else if (UIPMGR_AddPanel((UIPanelManager *)UIAPP_GetPanelMgr(s_inst->app), h) != 0) {
    // The manager did not take the panel, so it still belongs to this function.
    UIWT_Block(h)->vt.Destroy(h);
    return nullptr;
  }
  return h;
}

// The widgets still standing: those a walk of the panels' trees reaches.
void Collect(MHandle w, std::vector<MHandle> *out) {
  // A widget comes before its sub-widgets, so index 0 is the first panel whenever one stands.
  out->push_back(w);
  for (MInt32 i = 0; i < UIWT_GetSubCount(w); i++) Collect(UIWT_GetSubByIndex(w, i), out);
}

// The list is built anew for each use, because any message or task may have destroyed widgets
// since the last one.
std::vector<MHandle> Alive() {
  std::vector<MHandle> v;
  UIPanelManager *pm = (UIPanelManager *)UIAPP_GetPanelMgr(s_inst->app);
  for (MInt32 i = 0; i < pm->count; i++) Collect(pm->entries[i].hPanel, &v);
  return v;
}

// The byte is reduced to the number of widgets standing: 10 with four of them picks index 2. With
// none it returns null and reads no input. The handle is good only until the next operation that
// can destroy a widget.
MHandle Pick(Input &in) {
  std::vector<MHandle> v = Alive();
  return v.empty() ? nullptr : v[in.U8() % v.size()];
}

// A layout description from the input: a few cells, some nested.
struct Layouts {
  // The layouts point at the cells and the cells back at the layouts, so the struct has to stay at
  // one address while a description is in use.
  UIP_XulLayout layouts[4];
  UIP_XulCell cells[4][4];
};

// Fills all four layouts and returns the first as the root; the others matter only if a cell leads
// to them.
const UIP_XulLayout *FuzzLayout(Input &in, Layouts *l) {
  memset(l, 0, sizeof(*l));
  for (int k = 0; k < 4; k++) {
    for (int i = 0; i < 16; i++) l->layouts[k].word[i] = in.U8();
    // Replaces the byte that the loop above put in word 14 with 0 to 4, against four cells in each
    // layout; a byte of 9 becomes 4.
    l->layouts[k].word[14] = in.U8() % 5;  // may claim more cells than the array holds
    l->layouts[k].cells = l->cells[k];
    for (int c = 0; c < 4; c++) {
      for (int i = 0; i < 8; i++) l->cells[k][c].word[i] = in.U8() % 8;
      const uint8_t nest = in.U8();
      // Flag and pointer come from separate bits, so they can disagree: 1 sets the flag with no
      // layout, 2 sets a pointer to layout 0 without the flag, and 7 sets the flag and points at
      // layout 1. The target may be the layout that holds the cell, which makes a cycle.
      l->cells[k][c].hasSubLayout = nest & 1;
      l->cells[k][c].subLayout = (nest & 2) ? &l->layouts[(nest >> 2) % 4] : nullptr;
    }
  }
  return &l->layouts[0];
}

// A widget message with a parameter record the message needs (pointers into input bytes).
void SendFuzzed(Input &in) {
  static const MDWord ids[] = {0x1000, 0x1001, 0x1004, 0x1005, 0x100D, 0x100E, 0x1010, 0x1011,
                               0x1012, 0x1013, 0x1014, 0x1015, 0x1016, 0x1017, 0x1018, 0x1019,
                               0x101A, 0x101B, 0x1020, 0x1021, 0x1040, 0x1041, 0x1050, 0x1060,
                               0x103,  0x105,  0x107,  0x109,  0x10B,  0x10C,  0x10D,  0x1108,
                               0x1300, 0x1305, 0x1306, 0x1307, 0x1308, 0x131F, 0x114,  0xA000};
  MHandle w = Pick(in);
  if (!w) return;
  const MDWord id = ids[in.U8() % (sizeof(ids) / sizeof(ids[0]))];
  // Static because a posted message keeps the pointer until a later task run. By then another call
  // may have refilled the buffer, so the handler can see different bytes, but the memory is still
  // there.
  static MByte buffer[128];
  static UIEventRule rule;
  in.Bytes(buffer, sizeof(buffer));
  QVUI_MsgParam wp = (MInt32)in.U32(), lp = (MInt32)in.U32();
  switch (id) {
    case 0x1012:
    case 0x1016:
    case 0x1017:
    case 0x1018:
    case 0x101B:
    case 0x1020:
    case 0x1021:
    case 0x1041:
    case 0x10D:
      // These messages get a pointer in lParam; the integer read above would be a wild address.
      lp = (QVUI_MsgParam)buffer;
      break;
    case 0x1050: {
      static UIAA_AnimMatrixRequest request;
      request.dwAnimID = in.U8();
      request.hWidget = Pick(in);
      request.dwElemID = in.U8() % 3;
      request.lTime = in.I16();
      wp = (QVUI_MsgParam)&request;
      // The upper half of the buffer receives the matrix: 64 bytes, room for sixteen four-byte
      // floats.
      lp = (QVUI_MsgParam)(buffer + 64);
      break;
    }
    case 0x107: {
      // This record comes from the core's allocator and not from the static buffer, because it is
      // handed over with the message and is not freed here.
      UIWT_EventHandledRecord *r =
          (UIWT_EventHandledRecord *)UTIL_MMemAlloc(s_inst->app, sizeof(UIWT_EventHandledRecord));
      if (!r) return;
      memcpy(r, buffer, sizeof(*r));
      lp = (QVUI_MsgParam)r;
      break;
    }
    case 0x109:
      // A real widget handle or null, since the integer read from the input could not be one.
      wp = (QVUI_MsgParam)Pick(in);
      break;
    case 0x10B:
      // Copied into a typed object, which has the alignment that a byte buffer does not promise.
      memcpy(&rule, buffer, sizeof(rule));
      wp = (QVUI_MsgParam)&rule;
      break;
    default:
      break;
  }
  // An odd byte delivers the message at once. An even one queues it for a task run, and its target
  // may be destroyed in between.
  if (in.U8() & 1)
    UIWT_SendMessage(w, id, wp, lp);
  else if (id != 0x107 && id != 0x10B && id != 0x1050)  // records that live only for the send
    UIWT_PostMessage(w, id, wp, lp);
  else
    UIWT_SendMessage(w, id, wp, lp);
}

// Runs up to 64 steps, each chosen by one byte modulo 14. Every step picks its widget afresh, so
// no handle is carried from one step to the next.
void Run(Input &in) {
  UIMessageManager *mm = (UIMessageManager *)UIAPP_GetMsgMgr(s_inst->app);
  UIPanelManager *pm = (UIPanelManager *)UIAPP_GetPanelMgr(s_inst->app);
  // Declared outside the loop so that a description outlives the step that made its panel; the
  // next panel step overwrites it.
  Layouts layouts;
  for (int step = 0; step < 64 && in.More(); step++) {
    switch (in.U8() % 14) {
      case 0: {  // host touch, translated into the gesture the input names
        static const MDWord host[] = {0x110A, 0x110B, 0x110C, 0x110F};
        const MDWord id = host[in.U8() % 4];
        const MInt32 x = in.I16(), y = in.I16();
        // Gesture_Translate draws from the same input when the core calls it, so this step can
        // take more bytes than are read here.
        UIAPP_InjectMsg(s_inst->app, id, x, y);
        break;
      }
      case 1: {  // a gesture record straight to the dispatcher
        UIMSG_Message rec;
        memset(&rec, 0, sizeof(rec));
        // An odd byte gives one of the 32 IDs from the first gesture on; an even one gives any
        // 32-bit ID, including ones the dispatcher doesn't know.
        rec.dwMsgID = in.U8() & 1 ? UIMSG_ID_GESTURE_FIRST + in.U8() % 32 : in.U32();
        if (rec.dwMsgID == UIMSG_ID_TEXT) break;  // a text record points at the manager's text
        rec.x = in.I16();
        rec.y = in.I16();
        rec.wParam = (MInt32)in.U32();
        rec.lParam = (MInt32)in.U32();
        UIMSG_DispatchMessage(mm, &rec);
        break;
      }
      case 2: {  // text and other host messages
        char text[300];
        // Gives 40 to 295 characters, which fit the 300-byte array with their terminator; the
        // comparisons below keep to the array even if this range is changed.
        const size_t n = in.U8() + 40u;
        in.Bytes(text, n < sizeof(text) ? n : sizeof(text) - 1);
        text[n < sizeof(text) ? n : sizeof(text) - 1] = 0;
        UIAPP_InjectMsg(s_inst->app, 0x100F, (QVUI_MsgParam)text, 0);
        MDWord id = in.U32();
        // The text message is left out because its parameter is read as a pointer to a string, and
        // here it would be an arbitrary number.
        if (id != 0x100F) UIAPP_InjectMsg(s_inst->app, id, (MInt32)in.U32(), (MInt32)in.U32());
        break;
      }
      case 3:
        SendFuzzed(in);
        break;
      case 4: {  // touch-bind records
        MHandle w = Pick(in);
        if (!w) break;
        if (in.U8() & 1) {
          QVUW_TouchBindParam t;
          in.Bytes(&t, sizeof(t));
          // The handle made of raw bytes is replaced by a standing widget or by null. Bit 0x100 of
          // the animation ID decides, so the record itself says whether it names another widget.
          t.hWidget = t.dwAnimID & 0x100 ? Pick(in) : nullptr;
          UIWT_BindTouch(w, &t);
        } else {
          QVUW_TouchBindLiteParam t;
          in.Bytes(&t, sizeof(t));
          t.hWidget = t.dwAnimID & 0x100 ? Pick(in) : nullptr;
          UIWT_BindTouchLite(w, &t);
        }
        // Read for all five operations, though only the first two use it. Widgets have animations
        // 1 to 3 at most, so many values name one that isn't there.
        const MDWord anim = in.U8();
        switch (in.U8() % 5) {
          case 0:
            UIWT_UnbindTouch(w, anim);
            break;
          case 1:
            UIWT_BlockBindTouch(w, anim);
            break;
          case 2:
            UIWT_TrackSelf(w, in.U8() % 4);
            break;
          case 3:
            UIWT_UntrackSelf(w, in.U8() % 4);
            break;
          default:
            UIWT_SetDragStyle(w, in.U8() % 4);
            break;
        }
        break;
      }
      case 5: {  // a widget with event rules
        std::vector<UIEventRule> rules(in.U8() % 4);
        for (UIEventRule &r : rules) {
          in.Bytes(&r, sizeof(r));
          // About half the rules listen for 0x100E, which SendFuzzed can send; a random 32-bit ID
          // would hardly ever match a message.
          if (in.U8() & 1) r.dwMsgID = 0x100E;
          // Folds the kind into 0 to 2, so that a random word does not almost always give an
          // unknown one.
          r.dwKind %= 3;
        }
        Make(in, Pick(in), false, nullptr, rules);
        break;
      }
      case 6: {  // a panel with a layout description
        const UIP_XulLayout *l = FuzzLayout(in, &layouts);
        MHandle p = Make(in, in.U8() & 1 ? Pick(in) : nullptr, true, l, {});
        if (!p) break;
        // The sub-widgets are added before the messages below, so the panel has something to
        // arrange when it is initialised. Each may fail without ending the step.
        for (int i = 0; i < 3; i++) Make(in, p, false, nullptr, {});
        UIWT_SendMessage(p, UIMSG_ID_ATTACH_SCROLL, in.U8() % 8, in.U8() % 2);
        UIWT_SendMessage(p, UIMSG_ID_INIT, 0, 0);
        UIP_UpdateLimitOffset(p);
        break;
      }
      case 7:  // tasks and time
        // Posted messages are delivered first, so the panel tasks run on whatever tree their
        // handlers left.
        UIMSG_MsgTaskRun(mm);
        UIPMGR_TaskRun(pm);
        break;
      case 8: {  // draw order
        MHandle w = Pick(in);
        if (!w) break;
        const MDWord order = in.U8() % 8;
        switch (in.U8() % 6) {
          case 0:
            UIWT_SetDrawOrder(w, order);
            break;
          case 1:
            UIWT_MoveDepthOrderUp(w);
            break;
          case 2:
            UIWT_MoveDepthOrderDown(w);
            break;
          case 3:
            // A widget has 0 to 2 elements, so index 0 here and index 1 below may name none, which
            // tests the calls without an element as well.
            UIWT_SetElemDrawOrder(w, UIWT_GetElementByIndex(w, 0), order);
            break;
          case 4:
            UIWT_MoveElemDepthOrderUp(w, UIWT_GetElementByIndex(w, 1));
            break;
          default:
            UIWT_OnMoveTop(w, in.U8() % 3, 0);
            break;
        }
        break;
      }
      case 9: {  // geometry and looks
        MHandle w = Pick(in);
        if (!w) break;
        // The four sides are independent signed values, so the rectangle may be empty, inverted or
        // far outside the view, such as left 100 with right -5.
        MRECT r = {in.I16(), in.I16(), in.I16(), in.I16()};
        switch (in.U8() % 7) {
          case 0:
            UIWT_SetScreenRect(w, &r);
            break;
          case 1:
            UIWT_Resize(w, in.I16(), in.I16());
            break;
          case 2:
            UIWT_OffsetPos(w, in.I16(), in.I16());
            break;
          case 3:
            UIWT_SetCrop(w, &r);
            break;
          case 4:
            UIWT_Block(w)->vt.SetVisible(w, in.U8() & 1);
            break;
          case 5:
            UIWT_Block(w)->vt.SetEnable(w, in.U8() & 1);
            break;
          default:
            UIWT_SetAutoCrop(w, in.U8() & 1);
            break;
        }
        break;
      }
      case 10: {  // destruction
        MHandle w = Pick(in);
        if (!w) break;
        // A sub-widget must be erased through its parent and a top-level one through the manager,
        // so that the owner's list loses the entry too.
        MHandle parent = UIWT_Block(w)->hParent;
        if (parent)
          UIWT_EraseSub(parent, w);
        else
          UIPMGR_UnloadPanel(pm, w);
        break;
      }
      case 11:
        // Both settings stay in force for the steps that follow, so later touches run under each
        // combination.
        UIMSG_SetRoute(mm, in.U8() & 1);
        UIMSG_SetMatch(mm, in.U8() & 1);
        break;
      case 12: {  // capture, focus, activation
        // Null is passed on here, unlike in the other steps, so the manager also gets requests
        // that name no widget.
        MHandle w = Pick(in);
        switch (in.U8() % 4) {
          case 0:
            UIPMGR_SetCapture(pm, w, in.U8() % 3);
            break;
          case 1:
            UIPMGR_SetFocus(pm, w);
            break;
          case 2:
            UIPMGR_SetActive(pm, w);
            break;
          default:
            UIPMGR_BroadCast(pm, in.U8() & 1, UIMSG_ID_PANEL_ACTIVE, in.U8() & 1, 0);
            break;
        }
        break;
      }
      default:
        // Only the value 13 arrives here. If every widget has been destroyed, Pick gives null and
        // the new widget goes to the panel manager, so the sequence can continue.
        Make(in, Pick(in), false, nullptr, {});
        break;
    }
  }
}

}  // namespace

// Each run builds its own component manager, engine and app, plays the input on a small tree, and
// takes everything down again, so a leak or a stale pointer belongs to one input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = false;
  if (!installed) {
    // The call tables are global and outlive a run, so filling them once is enough.
    InstallStandIns();
    g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
    installed = true;
  }
  Input in{{data, size}};
  s_in = &in;
  Instance inst;
  s_inst = &inst;
  QVCM_Create(nullptr, &inst.cm);
  // The engine class must be registered before QVCM_CreateComponent can make one below.
  qvtest::RegisterRecordingEngine(inst.cm);
  const UINTMG_CreateParam np = {nullptr};
  UINTMG_Create(&np, &inst.notify);
  QVUI_AppInitParam p = {};
  if (QVUI_Create(inst.cm, &inst.app, &p) == 0) {
    MVoid *e = nullptr;
    QVCM_CreateComponent(inst.cm, QVAE_CLASS_ENGINE, &e);
    inst.engine = (qvtest::RecordingEngine *)e;
    // The elements' objects: rectangles spread over the view, overlapping.
    for (MInt32 id = 0; id < 40; id++) {
      // The multipliers scatter the 40 rectangles: ID 10 gives x = 370 % 300 = 70 and y = 530 %
      // 300 = 230, with the right edge at 100 and the bottom at 260.
      const MFloat x = (MFloat)((id * 37) % 300), y = (MFloat)((id * 53) % 300);
      inst.engine->modelRects[id] = {x, y, x + 20 + id % 90, y + 20 + id % 70};
    }
    UIAPP_TestDisplay d = {};
    d.engine = e;
    d.notifyMgr = inst.notify;
    d.xulLoader = &inst;
    UIAPP_TestSetDisplay(inst.app, &d);
    UIAPP_SetRatio(inst.app, 1.0f, 1.0f);
    // The trees come from the heap, not from the instance's pool, so that the address checker
    // sees a widget or element that a sequence touches after it went.
    const UTIL_AppPoolFn pool = UTIL_SetAppPoolAccessor(nullptr);
    // The starting tree is a panel with two sub-widgets, the second holding one of its own. Any of
    // them can fail to be made, so each parent is tested before it is used.
    MHandle top = Make(in, nullptr, true, nullptr, {});
    if (top) {
      Make(in, top, false, nullptr, {});
      MHandle b = Make(in, top, false, nullptr, {});
      if (b) Make(in, b, false, nullptr, {});
    }
    // Delivers what building the tree has posted, so that the first step starts with those
    // messages out of the way.
    UIMSG_MsgTaskRun((UIMessageManager *)UIAPP_GetMsgMgr(inst.app));
    Run(in);
    // The accessor is global, so it is put back before this run ends and the next one creates its
    // app.
    UTIL_SetAppPoolAccessor(pool);
    QVUI_Destroy(inst.app);
  }
  // The engine goes after the app, whose elements hold its objects, and the component manager goes
  // last, as it was created first. The engine is null if the app could not be created.
  if (inst.engine) inst.engine->pVTable->Destroy(inst.engine);
  UINTMG_Destroy(inst.notify);
  QVCM_Destroy(inst.cm);
  // Both pointers lead to objects on this stack frame and must not outlast it.
  s_in = nullptr;
  s_inst = nullptr;
  return 0;
}
