// Fuzz target of the control classes: a panel holding one control of each class (and a radio box
// with two items, a second scroll bar) receives class messages with fuzzed integer parameters
// (the messages that take a pointer get a valid buffer or text), touch sequences at fuzzed
// points, keys, changes of the enable flag and runs of the message task; the instance must
// survive every sequence and go cleanly.
//
// The engine is the recording engine of the shared test support; a display description, an
// image source and a string table stand behind the application's services.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "fuzz_input.h"
#include "recording_engine.h"
#include "ui/controls/uibars.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uiscrollview.h"
#include "ui/controls/uislider.h"
#include "ui/controls/uistatictext.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiutils.h"

namespace {

struct Input : qvtest::FuzzInput {
  // Mostly small values, sometimes any 32-bit value.
  MInt32 Value() {
    // Of the 256 values of k, 160 give a signed byte (-128 to 127), 64 a 16-bit value and 32 a
    // full 32-bit one.
    const uint8_t k = U8();
    if (k < 0xA0) return (MInt32)(int8_t)U8();
    if (k < 0xE0) return I16();
    return I32();
  }
};

// ---- Elements as the loader describes them: an ID, a rectangle, textures.

struct Elem {
  MDWord id;
  MRECT rect;
  std::vector<UIEA_TextureItem> items;  // of texture 1; looks 2, 3, 4, 7 are one colour each
};

UIEA_TextureItem Item(MDWord kind, MDWord id) {
  UIEA_TextureItem i = {};
  i.dwKind = kind;
  if (kind == UIEA_ITEM_TEXT) i.u.text.dwStringID = id;
  if (kind == UIEA_ITEM_IMAGE) i.u.image.dwImageID = id;
  if (kind == UIEA_ITEM_COLOR) i.u.dwColor = id;
  return i;
}

// The only IDs that the image source and the string table answer; others get an error code.
constexpr MDWord kImage = 9, kString = 5;

// What one input needs, on the stack of LLVMFuzzerTestOneInput. The callbacks and Make reach it
// through s_w, which is valid only while an input runs.
struct World {
  MHandle cm = nullptr, app = nullptr;
  qvtest::RecordingEngine *engine = nullptr;
  UINotifyMgr *notify = nullptr;
  DisplayCoreInterface coreVt = {};
  DisplayCore core = {};
  UIAPP_TestImageSource source = {};
  MBITMAP *image = nullptr;
  // One array per loaded element. When the outer vector grows, the inner ones are moved with their
  // buffers, so a pTextures pointer given out earlier still points at its array.
  std::vector<std::vector<UIElementTexture>> textures;
  // In creation order, so the root panel is at index 0 and a parent comes before its children.
  std::vector<MHandle> controls;
  MDWord nextObj = 0;
};
World *s_w = nullptr;

// Takes the place of the loader's element call: it gets the Elem address that Make put into the
// element references and turns it into an element as large as its rectangle, with five textures.
MHandle LoadElement(MHandle, MHandle widget, const MVoid *record) {
  const Elem *e = (const Elem *)record;
  // Static, because the texture entries below hold its address after the call ends.
  static const UIEA_TextureItem colour = Item(UIEA_ITEM_COLOR, 0x00FF00u);
  std::vector<UIElementTexture> t = {
      {1, 0, e->rect.right - e->rect.left, e->rect.bottom - e->rect.top, (MDWord)e->items.size(),
       e->items.data()},
      {2, 0, 4, 4, 1, &colour},
      {3, 0, 4, 4, 1, &colour},
      {4, 0, 4, 4, 1, &colour},
      {7, 0, 4, 4, 1, &colour}};
  s_w->textures.push_back(t);
  UIElementInitParam d;
  memset(&d, 0, sizeof(d));
  d.dwElemID = e->id;
  d.dwObjID = s_w->nextObj++ % 40;
  d.lVisible = 1;
  d.hWidget = widget;
  d.dwClassID = UIET_CLASS;
  d.lStyle = UIET_STYLE_2D;
  d.lX = e->rect.left;
  d.lY = e->rect.top;
  d.lWidth = e->rect.right - e->rect.left;
  d.lHeight = e->rect.bottom - e->rect.top;
  d.hFrameTypeWidget = widget;
  d.hApp = s_w->app;
  d.lHasTextures = 1;
  d.dwTextureCount = 5;
  d.pTextures = s_w->textures.back().data();
  d.lDrawOrder = 1;
  MHandle element = nullptr;
  if (UIET_Create(s_w->cm, &d, &element) != 0) {
    if (element) ((UIElement *)element)->pVTable->Destroy(element);
    return nullptr;
  }
  return element;
}

// Creates a control, adds it to its parent and lists it in controls; on failure it returns null
// and the control is not in the list, so Run cannot pick it. A nonzero propId adds one property.
MHandle Make(MDWord classId, MDWord id, MHandle parent, const MRECT &rect,
             const std::vector<Elem> &elements, MDWord propId = 0, MInt32 prop = 0) {
  UIPanelInitParam pp;
  memset(&pp, 0, sizeof(pp));
  // d is the widget part of the larger panel record, so one call serves panels and plain widgets.
  UIWidgetInitParam &d = pp.widget;
  d.hApp = s_w->app;
  d.hParent = parent;
  d.hLoader = (MHandle)s_w;
  d.rect = rect;
  d.dwClassType = d.dwClassID = classId;
  // The radio box counts as a panel because it holds check boxes as children.
  d.lPanel = classId == UIP_CLASS || classId == UICTRL_CLASS_RADIOBOX;
  d.lVisible = d.lEnable = 1;
  d.dwID = id;
  d.lFrameFlag = 1;
  d.lDefaultFrameType = -1;
  d.dwDrawOrder = 1;
  pp.hPanelMgr = UIAPP_GetPanelMgr(s_w->app);
  std::vector<UIWT_ElementRef> refs;
  for (const Elem &e : elements) refs.push_back({0, &e});
  d.dwElementCount = (MDWord)refs.size();
  d.pElements = refs.empty() ? nullptr : refs.data();
  MByte props[UIWT_PROPERTY_SIZE] = {};
  if (propId) {
    const MDWord rec[3] = {propId, 1u, (MDWord)prop};
    memcpy(props, rec, sizeof(rec));
    d.dwPropCount = 1;
    d.pProps = props;
  }
  MHandle w = nullptr;
  if (UIWT_Create(s_w->cm, &d, &w) != 0) {
    if (w) UIWT_Block(w)->vt.Destroy(w);
    return nullptr;
  }
  if (parent && UIWT_AddSub(parent, w) != 0) return nullptr;  // the parent owns it then
  s_w->controls.push_back(w);
  return w;
}

MInt32 LoadString(MHandle, MDWord id, MWChar *buffer, MInt32 capacity) {
  if (id != kString || capacity < 8) return 5;
  const MWChar text[] = {'F', 'u', 'z', 'z', 0x4E2D, 0};
  memcpy(buffer, text, sizeof(text));
  return 0;
}

// Each successful lock hands out the same bitmap, owned by the run, so Unlock has nothing to
// release.
MRESULT Lock32(MVoid *, const ImageKey *key, MBITMAP **bitmap, MBITMAP **mask) {
  if (key->dwImageID != kImage) return 2;
  *bitmap = s_w->image;
  if (mask) *mask = nullptr;
  return 0;
}
MRESULT Unlock(MVoid *, MBITMAP *) {
  return 0;
}

// ---- Messages and the kinds of their parameters.

enum Kind : uint8_t { kInt, kBuf, kText, kSize };
struct MsgDesc {
  MDWord id;
  Kind p1, p2;
};
// A handler that reads or writes through a parameter must have kBuf or kText here; with kInt it
// would take a fuzzed number as an address.
const MsgDesc kMessages[] = {
    {UIMSG_ID_INIT, kInt, kInt},
    {UIMSG_ID_SET_FOCUS, kInt, kInt},
    {UIMSG_ID_KILL_FOCUS, kInt, kInt},
    {UIMSG_ID_CAPTURE_LOST, kInt, kInt},
    {UIMSG_ID_KEY_DOWN, kInt, kInt},
    {UIMSG_ID_KEY_UP, kInt, kInt},
    {UIBT_MSG_GET_STATE, kBuf, kInt},
    {UIBT_MSG_SET_STATE, kInt, kInt},
    {UIBT_MSG_SET_TEXT, kText, kInt},
    {UIBT_MSG_GET_TEXT, kBuf, kSize},
    {UIBT_MSG_GET_TEXT_LEN, kBuf, kInt},
    {UICB_MSG_GET_CHECK, kInt, kBuf},
    {UICB_MSG_SET_CHECK, kInt, kInt},
    {UICB_MSG_SET_TEXT, kText, kInt},
    {UIRB_MSG_GET_CHECK, kBuf, kInt},
    {UIRB_MSG_SET_CHECK, kInt, kInt},
    {UICTRL_NTF_CHECK_TOGGLED, kInt, kInt},
    {UIST_MSG_GET_TEXT, kBuf, kInt},
    {UIST_MSG_SET_TEXT, kText, kInt},
    {UIST_MSG_GET_FONT, kBuf, kInt},
    {UIST_MSG_SET_FONT, kBuf, kInt},
    {UISB_MSG_SET_DISPLAY_LENGTH, kInt, kInt},
    {UISLB_MSG_GET_RANGE, kInt, kBuf},
    {UISLB_MSG_SET_RANGE, kInt, kInt},
    {UISLB_MSG_GET_POS, kInt, kBuf},
    {UISLB_MSG_SET_POS, kInt, kInt},
    {UISLB_MSG_SET_PROP, kInt, kInt},
    {UISV_MSG_GET_LENGTH, kInt, kInt},
    {UISV_MSG_GET_RANGE, kBuf, kBuf},
    {UISV_MSG_SET_RANGE, kInt, kInt},
    {UISV_MSG_SET_PROP, kInt, kInt},
    {UIPS_MSG_SET_COMPLETION, kInt, kInt},
};
const MDWord kGestures[] = {0x1300u, 0x1301u, 0x1302u, 0x1303u, 0x1304u, 0x1305u,
                            0x1306u, 0x1307u, 0x1308u, 0x1309u, 0x131Fu};

// A parameter of its kind; buffers are the scratch block, which holds any out word, font or
// text the messages write, and texts end within it.
alignas(8) MByte s_scratch[512];
QVUI_MsgParam Param(Input &in, Kind k) {
  switch (k) {
    case kBuf:
      // Odd input bytes give 0 and even ones 'A'; the zero at the end stops text reads inside the
      // block.
      for (size_t i = 0; i < sizeof(s_scratch); i++) s_scratch[i] = in.U8() & 1 ? 0 : 0x41;
      s_scratch[sizeof(s_scratch) - 1] = 0;
      return (QVUI_MsgParam)s_scratch;
    case kText: {
      const size_t n = in.U8() % 48;
      // Setting the low bit rules out NUL, so the text is exactly n bytes long, 0 to 47.
      for (size_t i = 0; i < n; i++) s_scratch[i] = (MByte)(in.U8() | 1);
      s_scratch[n] = 0;
      return (QVUI_MsgParam)s_scratch;
    }
    case kSize:
      return (QVUI_MsgParam)(in.U8() % (sizeof(s_scratch) + 1));
    default:
      return (QVUI_MsgParam)in.Value();
  }
}

QVUI_MsgParam Point(Input &in) {
  // Packs two signed 16-bit coordinates. The mask keeps the sign of the low one out of the high
  // half: 2 and -1 give 0x0002FFFF, not 0xFFFFFFFF.
  return (QVUI_MsgParam)(MInt32)(((MDWord)in.I16() << 16) | ((MDWord)in.I16() & 0xFFFFu));
}

void Build() {
  const MRECT r = {0, 0, 300, 40};
  const std::vector<UIEA_TextureItem> colour = {Item(UIEA_ITEM_COLOR, 0x0000FFu)};
  const std::vector<UIEA_TextureItem> text = {Item(UIEA_ITEM_TEXT, kString)};
  const std::vector<UIEA_TextureItem> image = {Item(UIEA_ITEM_IMAGE, kImage)};
  MHandle p = Make(UIP_CLASS, 1, nullptr, {0, 0, 400, 400}, {});
  // Without the root panel nothing else is made and controls stays empty, which Run and the
  // teardown check for.
  if (!p) return;
  Make(UICTRL_CLASS_BUTTON, 2, p, r, {{1, {0, 0, 40, 20}, colour}, {2, {0, 0, 40, 20}, text}});
  Make(UICTRL_CLASS_CHECKBOX, 3, p, r, {{1, {0, 0, 20, 20}, text}});
  MHandle radio = Make(UICTRL_CLASS_RADIOBOX, 4, p, r, {});
  if (radio) {
    Make(UICTRL_CLASS_CHECKBOX, 41, radio, r, {{1, {0, 0, 20, 20}, colour}});
    Make(UICTRL_CLASS_CHECKBOX, 42, radio, r, {{1, {0, 0, 20, 20}, colour}});
  }
  Make(UICTRL_CLASS_STATICTEXT, 5, p, r, {{1, {0, 0, 60, 20}, text}});
  Make(UICTRL_CLASS_SCROLLBAR, 6, p, {0, 0, 200, 10},
       {{1, {0, 0, 200, 10}, colour}, {2, {0, 0, 100, 10}, colour}});
  Make(UICTRL_CLASS_SCROLLBAR, 7, p, {0, 0, 10, 200},
       {{1, {0, 0, 10, 200}, colour}, {2, {0, 0, 10, 50}, colour}}, UISB_PROP_DIRECTION, 1);
  Make(UICTRL_CLASS_SLIDERBAR, 8, p, {0, 0, 300, 20},
       {{1, {0, 0, 220, 20}, colour},
        {2, {0, 0, 220, 20}, image},
        {3, {0, 0, 20, 20}, colour},
        {4, {230, 0, 250, 20}, colour},
        {5, {260, 0, 280, 20}, colour}});
  Make(UICTRL_CLASS_SCROLLVIEW, 9, p, r, {{1, {0, 0, 10, 300}, colour}});
  Make(UICTRL_CLASS_PROGRESSBAR, 10, p, r,
       {{1, {0, 0, 101, 20}, colour}, {2, {0, 0, 101, 20}, image}});
  // Sent only once the whole tree stands, in creation order, so the panels get it before their
  // children.
  for (MHandle w : s_w->controls) UIWT_SendMessage(w, UIMSG_ID_INIT, 0, 0);
}

void Run(Input &in) {
  UIMessageManager *mm = (UIMessageManager *)UIAPP_GetMsgMgr(s_w->app);
  int steps = 0;
  // The cap of 400 bounds the work for one long input. A step starts with one byte for the control
  // and one for the action: of six actions two are a message, two a touch sequence, one the enable
  // flag and one the message task.
  while (in.More() && steps++ < 400) {
    if (s_w->controls.empty()) return;
    MHandle w = s_w->controls[in.U8() % s_w->controls.size()];
    switch (in.U8() % 6) {
      case 0:
      case 1: {
        const MsgDesc &m = kMessages[in.U8() % (sizeof(kMessages) / sizeof(kMessages[0]))];
        const QVUI_MsgParam p1 = Param(in, m.p1);
        // A pointer in p2 uses the second half of the scratch block, since p1 may point at its
        // start, as with UISV_MSG_GET_RANGE.
        const QVUI_MsgParam p2 =
            m.p2 == kText || m.p2 == kBuf ? (QVUI_MsgParam)(s_scratch + 256) : Param(in, m.p2);
        // Has to follow Param for p1, which may have just filled all 512 bytes.
        if (m.p2 == kBuf) memset(s_scratch + 256, 0, 255);
        UIWT_SendMessage(w, m.id, p1, p2);
        break;
      }
      case 2:
      case 3: {  // a touch sequence: down, moves, an end
        UIWT_SendMessage(w, 0x1300u, 0, Point(in));
        const int moves = in.U8() % 6;
        for (int i = 0; i < moves; i++) UIWT_SendMessage(w, 0x1306u, 0, Point(in));
        // The last message is any of the eleven gestures, so a sequence may also end in another
        // 0x1300 or 0x1306.
        UIWT_SendMessage(w, kGestures[in.U8() % (sizeof(kGestures) / sizeof(kGestures[0]))], 0,
                         Point(in));
        break;
      }
      case 4:
        UIWT_Block(w)->lEnable = in.U8() & 1;
        break;
      default:
        UIMSG_MsgTaskRun(mm);
        break;
    }
  }
  // Lets messages that the last steps left in the queue run before the teardown.
  UIMSG_MsgTaskRun(mm);
}

}  // namespace

// Sets up a world, runs one input in it and takes it down again. g_UIResourceCalls outlives the
// call, so its loader entry is saved and put back at the end, also when QVUI_Create fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{{data, size}};
  World w;
  s_w = &w;
  MHandle (*savedLoader)(MHandle, MHandle, const MVoid *) = g_UIResourceCalls.QVUI_XulLDLoadElement;
  g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
  QVCM_Create(nullptr, &w.cm);
  qvtest::RegisterRecordingEngine(w.cm);
  const UINTMG_CreateParam np = {nullptr};
  UINTMG_Create(&np, &w.notify);
  QVUI_AppInitParam p = {};
  p.fnLoadString = LoadString;
  if (QVUI_Create(w.cm, &w.app, &p) == 0) {
    MVoid *e = nullptr;
    QVCM_CreateComponent(w.cm, QVAE_CLASS_ENGINE, &e);
    w.engine = (qvtest::RecordingEngine *)e;
    // The display description answers any query with one surface format, the same as that of the
    // test image.
    w.coreVt.GetProp = [](MHandle, MDWord, MVoid *record, MInt32, MInt32) -> MRESULT {
      ((DisplaySurfaceQuery *)record)->colorId = QVCOLOR_ARGB8888;
      return 0;
    };
    w.core.vtp = &w.coreVt;
    UIAPP_TestDisplay d = {};
    d.engine = e;
    d.notifyMgr = w.notify;
    d.xulLoader = &w;
    d.dispCore = &w.core;
    UIAPP_TestSetDisplay(w.app, &d);
    UIAPP_SetRatio(w.app, 1.0f, 1.0f);
    w.image = UTIL_MBitmapCreate(101, 20, QVCOLOR_ARGB8888);
    w.source = {Lock32, Unlock, &w};
    UIAPP_TestSetImageSource(w.app, &w.source);
    Build();
    Run(in);
    // Destroying the root panel takes the other controls with it, since each was handed to its
    // parent by UIWT_AddSub.
    if (!w.controls.empty()) UIWT_Block(w.controls[0])->vt.Destroy(w.controls[0]);
    // Detached while the app is still there; the bitmap is freed only after the controls and the
    // app that may use it are gone.
    UIAPP_TestSetImageSource(w.app, nullptr);
    QVUI_Destroy(w.app);
    UTIL_MBitmapFree(w.image);
  }
  if (w.engine) w.engine->pVTable->Destroy(w.engine);
  UINTMG_Destroy(w.notify);
  QVCM_Destroy(w.cm);
  g_UIResourceCalls.QVUI_XulLDLoadElement = savedLoader;
  s_w = nullptr;
  return 0;
}
