// The widget message procedure: every message of a widget with a Java peer becomes one call of
// the peer's messageProcess, with Java objects made from the message's records. Through it the
// core asks the Java side for the peers of children and of list and grid items.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "jni/natives/MWidget.h"
#include "jni/natives/MWidget_words.h"
#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/valueobjects.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvstring.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uictrl_frame.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uilistview.h"
#include "ui/controls/uislider.h"
#include "ui/controls/uistatictext.h"
#include "ui/controls/uiturnpage.h"
#include "ui/core/ui_message.h"
#include "ui/resources/xul_format.h"

namespace {

constexpr const char *kWidgetClass = "tarnwick/glintkit/MWidget";
constexpr const char *kPeerWidget = "tarnwick.glintkit.MWidget";
constexpr const char *kPeerButton = "tarnwick.glintkit.widget.MButton";
constexpr const char *kPeerList = "tarnwick.glintkit.widget.MList";
constexpr const char *kPeerGrid = "tarnwick.glintkit.widget.MGrid";
constexpr const char *kPeerCheckBox = "tarnwick.glintkit.widget.MCheckBox";
constexpr const char *kPeerRadioBox = "tarnwick.glintkit.widget.MRadioBox";
constexpr const char *kPeerStaticText = "tarnwick.glintkit.widget.MStaticText";
constexpr const char *kPeerProgressBar = "tarnwick.glintkit.widget.MProgressBar";
constexpr const char *kPeerSliderBar = "tarnwick.glintkit.widget.MSliderBar";
constexpr const char *kPeerTurnPage = "tarnwick.glintkit.widget.MTurnPage";

// The peer class of a tag per asking message; null takes the default (the plain widget).
struct TagClass {
  const char *tag;
  const char *child;     // 0x1002
  const char *listItem;  // 0xA083
  const char *gridItem;  // 0xA074
};

const TagClass kTagClasses[] = {
    {"PANEL", kPeerWidget, kPeerWidget, kPeerWidget},
    {"WIDGET", kPeerWidget, kPeerWidget, kPeerWidget},
    {"BUTTON", kPeerButton, kPeerButton, kPeerButton},
    {"LISTITEM", kPeerButton, kPeerButton, kPeerButton},
    {"GRIDITEM", nullptr, nullptr, kPeerButton},
    {"LISTVIEW", kPeerList, kPeerList, kPeerList},
    {"GRIDVIEW", kPeerGrid, nullptr, kPeerGrid},
    {"CHECKBOX", kPeerCheckBox, kPeerCheckBox, kPeerCheckBox},
    {"RADIOITEM", kPeerCheckBox, kPeerCheckBox, kPeerCheckBox},
    {"RADIOBOX", kPeerRadioBox, kPeerRadioBox, kPeerRadioBox},
    {"STATICTEXT", kPeerStaticText, kPeerStaticText, kPeerStaticText},
    {"PROGRESSBAR", kPeerProgressBar, kPeerProgressBar, kPeerProgressBar},
    {"SLIDERBAR", kPeerSliderBar, kPeerSliderBar, kPeerSliderBar},
    {"TURNPAGE", kPeerTurnPage, kPeerTurnPage, kPeerTurnPage},
};

// How a gesture fills the motion event: its action, whether the position's halves are signed,
// whether the speeds are read (else they stay 0) and whether the position is written at all.
struct GestureKind {
  MDWord msg;
  MInt32 action;
  bool signedPosition;
  bool speeds;
  bool position;
};

const GestureKind kGestures[] = {
    {UIMSG_ID_GESTURE_TOUCH_DOWN, 0, false, false, true},
    {UIMSG_ID_GESTURE_RELEASE, 1, false, false, true},
    {UIMSG_ID_GESTURE_LONG_PRESS, 5, false, false, true},
    {UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, 6, false, false, true},
    {UIMSG_ID_GESTURE_DRAG_BEGIN, 8, true, true, true},
    {UIMSG_ID_GESTURE_DRAG, 2, false, true, true},
    {UIMSG_ID_GESTURE_FLICK, 3, false, true, true},
    {UIMSG_ID_GESTURE_DROP, 7, false, true, true},
    {UIMSG_ID_GESTURE_CANCEL, 15, false, false, false},
};

// On the default path Java receives every word as an Integer: a plain integer as it is; a widget
// as its handle, which every widget native takes back; a record or buffer as 0, as Java cannot
// read it, it often lives only for the call, and its address, cut to 32 bits on a 64-bit host,
// would name nothing.
using Word = QVJNI_MsgWord;
using PointerWords = QVJNI_MsgWords;

constexpr Word kI = Word::kInt;
constexpr Word kW = Word::kWidget;
constexpr Word kR = Word::kRecord;

// The messages a peer's widget may hear or Java may post whose words carry pointers (every
// other word is an integer): the framework's, every widget's own, and the controls' requests and
// notifications.
const PointerWords kPointerWords[] = {
    {UIMSG_ID_ERASE_BACKGROUND, kR, kI},  // the rectangle
    {UIMSG_ID_END_COMMIT, kI, kR},        // the event's data
    {UIMSG_ID_RESET, kI, kR},             // the dropped event's data
    {UIMSG_ID_EVENT_HANDLED, kI, kR},     // a record the widget frees before the peer hears
    {UIMSG_ID_RESTORE_UI, kW, kI},
    {UIMSG_ID_EVENT, kR, kI},
    {UIMSG_ID_SET_ELEM_OFFSET, kI, kR},
    {UIMSG_ID_CAPTURE_LOST, kW, kW},
    {UIMSG_ID_TRACK_IS_STATIC, kI, kR},
    {UIMSG_ID_TRACK_SET_LIMIT, kI, kR},
    {UIMSG_ID_TRACK_GET_POS, kI, kR},
    {UIMSG_ID_TRACK_MOVE, kI, kR},
    {UIMSG_ID_TRACK_SET_LOCUS, kI, kR},
    {UIMSG_ID_FETCH_ELEM_RECT, kI, kR},
    {UIMSG_ID_SET_FONT, kI, kR},
    {UIMSG_ID_MOVE_TOP, kI, kR},
    {UIMSG_ID_GET_ANIM_MATRIX, kR, kR},
    {UIMSG_ID_CLIP_STEP, kI, kR},
    {UIBT_MSG_GET_STATE, kR, kI},
    {UIBT_MSG_SET_TEXT, kR, kI},
    {UIBT_MSG_GET_TEXT, kR, kI},
    {UIBT_MSG_GET_TEXT_LEN, kR, kI},
    {UISLB_MSG_GET_RANGE, kI, kR},
    {UISLB_MSG_GET_POS, kI, kR},
    {UICB_MSG_GET_CHECK, kI, kR},
    {UICB_MSG_SET_TEXT, kR, kI},
    {UIRB_MSG_GET_CHECK, kR, kI},
    {UILV_MSG_GET_CURSOR_POS, kI, kR},
    {UILV_MSG_GET_CURSOR_LIMIT, kR, kR},
    {UILV_MSG_GET_CACHED_ITEMS, kR, kR},
    {UILV_MSG_MEASURE_ITEM, kI, kR},
    {UILV_MSG_IS_STATIC, kI, kR},
    {UILV_MSG_FETCH_ITEM, kI, kR},
    {UILV_MSG_GET_START_INDEX, kI, kR},
    {UILV_MSG_GET_ITEM_FOCUS, kI, kR},
    {UILV_NTF_DRAG_BEGIN, kI, kW},
    {UILV_NTF_DRAG_END, kI, kW},
    {UIGV_MSG_SET_LOCUS, kI, kR},
    {UIGV_MSG_GET_CURSOR_POS, kI, kR},
    {UIGV_MSG_GET_CURSOR_LIMIT, kR, kR},
    {UIGV_MSG_GET_START_INDEX, kI, kR},
    {UIGV_MSG_GET_CACHE_COUNT, kI, kR},
    {UIGV_MSG_FETCH_ITEM, kI, kR},
    {UIGV_MSG_GET_ITEM_FOCUS, kI, kR},
    {UIGV_NTF_START_INDEX, kW, kI},
    {UIGV_NTF_DRAG_BEGIN, kI, kW},
    {UIGV_NTF_REST, kI, kW},
    {UIST_MSG_GET_TEXT, kR, kI},
    {UIST_MSG_SET_TEXT, kR, kI},
    {UIST_MSG_GET_FONT, kR, kI},
    {UIST_MSG_SET_FONT, kR, kI},
    {UITP_MSG_BIND_TEXTURE, kI, kR},
    {UITP_MSG_SET_RECT, kI, kR},
    {UITP_MSG_GET_FLIP_MATRIX, kI, kR},
    {UITP_MSG_OFFSET_FLIP_MATRIX, kI, kR},
    {UITP_MSG_GET_FLIP_RECT, kI, kR},
    {UITP_MSG_COMPANION, kW, kI},
    // The messages the procedure reads records of itself (they never take the default path):
    // listed so that a message Java posts never hands it an int to read as a record.
    {kMsgCreateChild, kW, kR},
    {kMsgCommand, kR, kI},
    {kMsgButtonPush, kR, kI},
    {kMsgGridItem, kW, kR},
    {kMsgListItem, kW, kR},
    {kMsgGridItemCreate, kR, kR},
    {kMsgListItemCreate, kR, kR},
    {kMsgTrackPhase, kI, kR},
    {kMsgTrackStop, kI, kR},
    {kMsgTrackPlainPhase, kI, kR},
};

// A live binding: its token (the widget's user data), the peer's global reference and, once known,
// its widget.
struct Binding {
  MHandle token;
  jobject ref;
  MHandle widget;
};

// Messages arrive on the one thread that drives the instance; so do creations.
std::vector<Binding> s_bindings;
// The last token given out; tokens count up and are never 0.
uintptr_t s_lastToken = 0;
// The virtual machine, kept by the first creation: the environment where the runtime gives none.
JavaVM *s_vm = nullptr;

JNIEnv *CallbackEnv() {
  JNIEnv *env = GetJNIEnv(s_vm, nullptr);
  if (env == nullptr && s_vm != nullptr &&
      s_vm->GetEnv(reinterpret_cast<void **>(&env), kQvjniVersion) != JNI_OK)
    env = nullptr;
  return env;
}

Binding *FindBinding(MHandle token) {
  if (token == nullptr) return nullptr;
  for (Binding &b : s_bindings)
    if (b.token == token) return &b;
  return nullptr;
}

// A token no listed binding holds (the count wraps only on a 32-bit machine, after 2^32).
MHandle NewToken() {
  for (;;) {
    if (++s_lastToken == 0) continue;
    MHandle token = reinterpret_cast<MHandle>(s_lastToken);
    if (FindBinding(token) == nullptr) return token;
  }
}

// The 16-bit halves of a packed pair: x low, y high.
MVoid Halves(QVUI_MsgParam packed, bool isSigned, MInt32 *x, MInt32 *y) {
  const MDWord v = static_cast<MDWord>(static_cast<uintptr_t>(packed));
  if (isSigned) {
    *x = static_cast<int16_t>(v & 0xFFFFu);
    *y = static_cast<int16_t>(v >> 16);
  } else {
    *x = static_cast<MInt32>(v & 0xFFFFu);
    *y = static_cast<MInt32>(v >> 16);
  }
}

// The handle by which Java knows a native widget (0 for none).
jint JavaHandle(MHandle widget) {
  return static_cast<jint>(QVJNI_HandleIntern(widget, kQvjniKindWidget));
}

// Calls the peer's messageProcess; its answer is not used. An exception it throws is reported
// and cleared, so the core's next call into Java finds none pending.
MVoid CallWidgetMethod(JNIEnv *env, jobject peer, MDWord msg, jobject p1, jobject p2) {
  jclass cls = env->GetObjectClass(peer);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return;
  }
  jmethodID id =
      env->GetMethodID(cls, "messageProcess", "(ILjava/lang/Object;Ljava/lang/Object;)Z");
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    QVJNI_ClearException(env);
    return;
  }
  env->CallBooleanMethod(peer, id, static_cast<jint>(msg), p1, p2);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
}

MVoid DeleteLocal(JNIEnv *env, jobject obj) {
  if (obj != nullptr) env->DeleteLocalRef(obj);
}

// The Integer value Java receives for a word of the kind.
MInt32 JavaWord(Word kind, QVUI_MsgParam word) {
  switch (kind) {
    case Word::kWidget:
      return JavaHandle(reinterpret_cast<MHandle>(word));
    case Word::kRecord:
      return 0;
    default:
      return static_cast<MInt32>(word);
  }
}

MVoid CallWithInts(JNIEnv *env, jobject peer, MDWord msg, MInt32 a, MInt32 b) {
  jobject p1 = CreateIntegerObject(env, a);
  jobject p2 = CreateIntegerObject(env, b);
  CallWidgetMethod(env, peer, msg, p1, p2);
  DeleteLocal(env, p1);
  DeleteLocal(env, p2);
}

// One of the context's reusable message objects, read through the peer's mContext.
jobject ContextObject(JNIEnv *env, jobject peer, const char *field, const char *sig) {
  jobject context =
      GetObjectMemberValueObjectByField(env, peer, "mContext", "Ltarnwick/glintkit/MContext;");
  if (context == nullptr) return nullptr;
  jobject obj = GetObjectMemberValueObjectByField(env, context, field, sig);
  env->DeleteLocalRef(context);
  return obj;
}

MVoid SetObjectField(JNIEnv *env, jobject obj, const char *field, const char *sig, jobject value) {
  jclass cls = env->GetObjectClass(obj);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return;
  }
  jfieldID id = env->GetFieldID(cls, field, sig);
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    QVJNI_ClearException(env);
    return;
  }
  env->SetObjectField(obj, id, value);
}

// The tag of a record: at most `bytes` bytes, whatever the record holds after them.
MVoid CopyTag(const MChar *tag, size_t bytes, MChar *out) {
  const size_t n = strnlen(tag, bytes - 1);
  memcpy(out, tag, n);
  out[n] = 0;
}

// Fills the context's `param` (and `guid`) from a path and a class tag; the param, or null when
// the context has none.
jobject FillCreateParam(JNIEnv *env, jobject peer, MDWord msg, const XulPath &path,
                        const MChar *tag) {
  jobject param =
      ContextObject(env, peer, "param", "Ltarnwick/glintkit/MComDef$MWidgetCreateParam;");
  if (param == nullptr) return nullptr;
  // A path record names at most XUL_PATH_MAX IDs whatever its length word says.
  const MDWord n = path.length < XUL_PATH_MAX ? path.length : XUL_PATH_MAX;
  jintArray ids = env->NewIntArray(static_cast<jsize>(n));
  if (ids != nullptr) {
    env->SetIntArrayRegion(ids, 0, static_cast<jsize>(n), reinterpret_cast<const jint *>(path.ids));
    SetObjectMemberValueIntArray(env, param, "res_id", ids);
  } else {
    QVJNI_ClearException(env);
  }
  jobject guid = ContextObject(env, peer, "guid", "Ltarnwick/glintkit/MComDef$GUID;");
  if (guid != nullptr) {
    const char *fields[] = {"mData1", "mData2", "mData3", "mData4"};
    for (int i = 0; i < 4; ++i)
      SetObjectMemberValueInt(env, guid, fields[i], static_cast<MInt32>(path.uid[i]));
    SetObjectField(env, param, "uilib_uid", "Ltarnwick/glintkit/MComDef$GUID;", guid);
    env->DeleteLocalRef(guid);
  }
  // The tag comes from a file: it is decoded here and handed over as UTF-16.
  const char *name = QVJNI_PeerClassName(msg, tag);
  MWChar units[XUL_TAG_BYTES];
  units[0] = 0;
  MUTF8ToUnicode(name, units, XUL_TAG_BYTES);
  jstring className =
      env->NewString(reinterpret_cast<const jchar *>(units), static_cast<jsize>(MWCsLen(units)));
  if (QVJNI_ClearException(env)) className = nullptr;
  SetObjectField(env, param, "class_name", "Ljava/lang/String;", className);
  DeleteLocal(env, className);
  return param;
}

// Runs `call` with the peer's mHandle naming `widget`, and puts the peer's own handle back
// afterwards (a deferred child names its parent, which is not the peer's widget); 0 when the
// peer's widget went meanwhile (its binding's token is no longer listed). The peer is reached
// through a local reference of its own, which stays valid when the widget's destruction deletes
// the binding's global one during `call`.
template <typename Call>
MVoid WithHandle(JNIEnv *env, MHandle token, jobject peer, MHandle widget, Call call) {
  jobject self = env->NewLocalRef(peer);
  if (self == nullptr) {
    QVJNI_ClearException(env);
    return;
  }
  const MInt32 saved = GetObjectMemberValueInt(env, self, "mHandle");
  SetObjectMemberValueInt(env, self, "mHandle", JavaHandle(widget));
  call();
  SetObjectMemberValueInt(env, self, "mHandle", FindBinding(token) != nullptr ? saved : 0);
  env->DeleteLocalRef(self);
}

MVoid OnCreateChild(JNIEnv *env, MHandle token, jobject peer, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  const XulCreateRecord *rec = reinterpret_cast<const XulCreateRecord *>(p2);
  jobject param = nullptr;
  if (rec != nullptr) {
    MChar tag[XUL_TAG_BYTES];
    CopyTag(rec->tag, sizeof(rec->tag), tag);
    param = FillCreateParam(env, peer, kMsgCreateChild, rec->path, tag);
  }
  WithHandle(env, token, peer, reinterpret_cast<MHandle>(p1),
             [&] { CallWidgetMethod(env, peer, kMsgCreateChild, param, nullptr); });
  DeleteLocal(env, param);
}

MVoid OnCreateItem(JNIEnv *env, MHandle token, jobject peer, MDWord msg, QVUI_MsgParam p1,
                   QVUI_MsgParam p2) {
  const UIItemCreateRecord *rec = reinterpret_cast<const UIItemCreateRecord *>(p1);
  if (rec == nullptr) return;
  XulPath path;
  static_assert(sizeof(path) == sizeof(rec->path), "an item's path is a path record");
  memcpy(&path, rec->path, sizeof(path));
  MChar tag[UILV_CLASS_TAG_SIZE];
  CopyTag(rec->szClassTag, sizeof(rec->szClassTag), tag);
  jobject param = FillCreateParam(env, peer, msg, path, tag);
  jobject item = QVJNI_NewDefault(env, kWidgetClass);
  WithHandle(env, token, peer, rec->hList, [&] { CallWidgetMethod(env, peer, msg, param, item); });
  if (p2 != 0 && item != nullptr) {
    // The list goes on with the widget the new peer names: only a live one is handed over.
    const MInt32 handle = GetObjectIntValueByFnc(env, item, "getHandle", "()I");
    MHandle widget = QVJNI_HandleObject<MVoid>(handle, kQvjniKindWidget);
    if (widget != nullptr) *reinterpret_cast<MHandle *>(p2) = widget;
  }
  DeleteLocal(env, item);
  DeleteLocal(env, param);
}

MVoid OnGesture(JNIEnv *env, jobject peer, const GestureKind &g, QVUI_MsgParam p1,
                QVUI_MsgParam p2) {
  jobject event = ContextObject(env, peer, "event", "Ltarnwick/glintkit/MMotionEvent;");
  if (event != nullptr) {
    SetObjectMemberValueInt(env, event, "mXSpeed", 0);
    SetObjectMemberValueInt(env, event, "mYSpeed", 0);
    SetObjectMemberValueInt(env, event, "mActionState", g.action);
    MInt32 x = 0, y = 0;
    if (g.position) {
      Halves(p2, g.signedPosition, &x, &y);
      SetObjectMemberValueInt(env, event, "mX", x);
      SetObjectMemberValueInt(env, event, "mY", y);
    }
    if (g.speeds) {
      Halves(p1, true, &x, &y);
      SetObjectMemberValueInt(env, event, "mXSpeed", x);
      SetObjectMemberValueInt(env, event, "mYSpeed", y);
    }
  }
  CallWidgetMethod(env, peer, kMsgJavaGesture, event, nullptr);
  DeleteLocal(env, event);
}

// An object of the class with int fields set from the values, or null.
jobject NewInfo(JNIEnv *env, const char *className, const char *const *fields, const MInt32 *values,
                int count) {
  jobject info = QVJNI_NewDefault(env, className);
  if (info == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) SetObjectMemberValueInt(env, info, fields[i], values[i]);
  return info;
}

MVoid OnButtonPush(JNIEnv *env, jobject peer, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  const UICTRL_PushRecord *rec = reinterpret_cast<const UICTRL_PushRecord *>(p1);
  jobject info = nullptr;
  if (rec != nullptr) {
    const char *fields[] = {"index", "handle", "resId"};
    const MInt32 values[] = {rec->lIndex, JavaHandle(rec->hWidget), static_cast<MInt32>(rec->dwID)};
    info = NewInfo(env, "tarnwick/glintkit/MWidget$MButtonPushInfo", fields, values, 3);
  }
  jobject value = CreateIntegerObject(env, static_cast<MInt32>(p2));
  CallWidgetMethod(env, peer, kMsgButtonPush, value, info);
  DeleteLocal(env, value);
  DeleteLocal(env, info);
}

MVoid OnCommand(JNIEnv *env, jobject peer, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  const UICTRL_CommandRecord *rec = reinterpret_cast<const UICTRL_CommandRecord *>(p1);
  jobject info = nullptr;
  if (rec != nullptr) {
    const char *fields[] = {"index", "handle"};
    const MInt32 values[] = {rec->lIndex, JavaHandle(rec->hWidget)};
    info = NewInfo(env, "tarnwick/glintkit/MWidget$MCommandInfo", fields, values, 2);
  }
  jobject value = CreateIntegerObject(env, static_cast<MInt32>(p2));
  CallWidgetMethod(env, peer, kMsgCommand, value, info);
  DeleteLocal(env, value);
  DeleteLocal(env, info);
}

// An item announcement: p1 the item widget (to Java as its handle), p2 the item information.
MVoid OnItem(JNIEnv *env, jobject peer, MDWord msg, const char *className, QVUI_MsgParam p1,
             QVUI_MsgParam p2) {
  const UIListItemInfo *rec = reinterpret_cast<const UIListItemInfo *>(p2);
  jobject info = nullptr;
  if (rec != nullptr) {
    const char *fields[] = {"index", "startIndex", "itemCount"};
    const MInt32 values[] = {rec->lItemIndex, rec->lStartIndex, rec->lCacheCount};
    info = NewInfo(env, className, fields, values, 3);
  }
  jobject item = CreateIntegerObject(env, JavaHandle(reinterpret_cast<MHandle>(p1)));
  CallWidgetMethod(env, peer, msg, item, info);
  DeleteLocal(env, item);
  DeleteLocal(env, info);
}

MVoid OnTrack(JNIEnv *env, jobject peer, MDWord msg, QVUI_MsgParam p2) {
  if (p2 == 0) return;
  const MInt32 *rec = reinterpret_cast<const MInt32 *>(p2);  // {new index, old index, animation}
  jobject bind = ContextObject(env, peer, "touchBind", "Ltarnwick/glintkit/MWidget$MTouchBind;");
  if (bind != nullptr) {
    SetObjectMemberValueInt(env, bind, "newIndex", rec[0]);
    SetObjectMemberValueInt(env, bind, "oldIndex", rec[1]);
    SetObjectMemberValueInt(env, bind, "animID", rec[2]);
  }
  CallWidgetMethod(env, peer, msg, bind, nullptr);
  DeleteLocal(env, bind);
}

// The widget reports its destruction: the peer hears it once, then the binding goes. The user
// data is cleared before the reference is deleted, so the widget never hands out a deleted one.
MVoid OnDestroy(JNIEnv *env, jobject peer, Binding *binding) {
  const Binding b = *binding;
  s_bindings.erase(s_bindings.begin() + (binding - s_bindings.data()));
  CallWidgetMethod(env, peer, kMsgWidgetDestroy, nullptr, nullptr);
  const QVJNI_CoreCalls *core = QVJNI_Core();
  MHandle widget = b.widget;
  if (widget == nullptr)
    widget =
        QVJNI_HandleObject<MVoid>(GetObjectMemberValueInt(env, peer, "mHandle"), kQvjniKindWidget);
  if (widget != nullptr && core->WidgetGetUserData(widget) == b.token)
    core->WidgetSetUserData(widget, nullptr);
  SetObjectMemberValueInt(env, peer, "mHandle", 0);
  if (widget != nullptr) {
    const MInt32 count = core->WidgetGetElementCount(widget);
    for (MInt32 i = 0; i < count; ++i) {
      MHandle element = core->WidgetGetElementByIndex(widget, i);
      if (element != nullptr) QVJNI_HandleRelease(element);
    }
    QVJNI_HandleRelease(widget);
  }
  QVJNI_DeleteGlobalRef(env, b.ref);
}

const GestureKind *FindGesture(MDWord msg) {
  for (const GestureKind &g : kGestures)
    if (g.msg == msg) return &g;
  return nullptr;
}

}  // namespace

QVJNI_MsgWords QVJNI_MessageWords(MDWord msg) {
  for (const PointerWords &p : kPointerWords)
    if (p.msg == msg) return p;
  return PointerWords{msg, Word::kInt, Word::kInt};
}

const char *QVJNI_PeerClassName(MDWord msg, const char *tag) {
  if (tag == nullptr) return kPeerWidget;
  for (const TagClass &t : kTagClasses) {
    if (strcmp(t.tag, tag) != 0) continue;
    const char *name = msg == kMsgListItemCreate   ? t.listItem
                       : msg == kMsgGridItemCreate ? t.gridItem
                                                   : t.child;
    return name != nullptr ? name : kPeerWidget;
  }
  return strchr(tag, '.') != nullptr ? tag : kPeerWidget;
}

MHandle QVJNI_BindPeer(JNIEnv *env, jobject peer) {
  if (s_vm == nullptr && env != nullptr && env->GetJavaVM(&s_vm) != JNI_OK) s_vm = nullptr;
  jobject ref = QVJNI_NewGlobalRef(env, peer);
  if (ref == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  const MHandle token = NewToken();
  s_bindings.push_back({token, ref, nullptr});
  return token;
}

bool QVJNI_IsBoundPeer(MHandle token) {
  return FindBinding(token) != nullptr;
}

jobject QVJNI_BoundPeerRef(MHandle token) {
  const Binding *b = FindBinding(token);
  return b != nullptr ? b->ref : nullptr;
}

bool QVJNI_UnbindPeer(JNIEnv *env, MHandle token) {
  Binding *b = FindBinding(token);
  if (b == nullptr) return false;
  jobject ref = b->ref;
  s_bindings.erase(s_bindings.begin() + (b - s_bindings.data()));
  QVJNI_DeleteGlobalRef(env, ref);
  return true;
}

MVoid QVJNI_SetPeerWidget(MHandle token, MHandle widget) {
  Binding *b = FindBinding(token);
  if (b != nullptr) b->widget = widget;
}

MInt32 QVJNI_BoundPeerCount(void) {
  return static_cast<MInt32>(s_bindings.size());
}

MInt32 s_MWidget_MsgProc(MHandle user, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  const MHandle token = user;
  Binding *binding = FindBinding(token);
  if (binding == nullptr) return kWidgetMsgProcResult;  // not (or no longer) a peer's
  // The reference stays valid while the binding is listed; nested creations may move the entry.
  jobject peer = binding->ref;
  JNIEnv *env = CallbackEnv();
  if (env == nullptr) return kWidgetMsgProcResult;
  if (env->PushLocalFrame(16) != JNI_OK) {
    QVJNI_ClearException(env);
    return kWidgetMsgProcResult;
  }
  if (const GestureKind *g = FindGesture(msg)) {
    OnGesture(env, peer, *g, p1, p2);
  } else {
    switch (msg) {
      case kMsgWidgetDestroy:
        OnDestroy(env, peer, binding);
        break;
      case kMsgCreateChild:
        OnCreateChild(env, token, peer, p1, p2);
        break;
      case kMsgCommand:
        OnCommand(env, peer, p1, p2);
        break;
      case kMsgText: {
        jobject guid = QVJNI_NewDefault(env, "tarnwick/glintkit/MComDef$GUID");
        CallWidgetMethod(env, peer, kMsgText, guid, nullptr);
        break;
      }
      case kMsgButtonPush:
        OnButtonPush(env, peer, p1, p2);
        break;
      case kMsgGridItem:
        OnItem(env, peer, msg, "tarnwick/glintkit/widget/MGrid$MItemInfo_GV", p1, p2);
        break;
      case kMsgListItem:
        OnItem(env, peer, msg, "tarnwick/glintkit/widget/MList$MItemInfo", p1, p2);
        break;
      case kMsgGridItemCreate:
      case kMsgListItemCreate:
        OnCreateItem(env, token, peer, msg, p1, p2);
        break;
      case kMsgTrackPhase:
      case kMsgTrackStop:
      case kMsgTrackPlainPhase:
        OnTrack(env, peer, msg, p2);
        break;
      default: {  // 0x1010, 0x1108, 0x1109 and every other message: both words as Integers
        const PointerWords words = QVJNI_MessageWords(msg);
        CallWithInts(env, peer, msg, JavaWord(words.p1, p1), JavaWord(words.p2, p2));
        break;
      }
    }
  }
  env->PopLocalFrame(nullptr);
  return kWidgetMsgProcResult;
}
