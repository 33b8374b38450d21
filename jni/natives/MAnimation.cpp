// The natives of MAnimation: operations and parameters of a widget's animations, bindings of
// elements to them (handed to Java by handle) and the touch tracks that drive them.
#include "jni/natives/MAnimation.h"

#include <stdint.h>
#include <string.h>

#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "platform/dmli.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/ui_message.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimagent_priv.h"
#include "ui/core/uiwidget.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// s_BindTrack fills fifteen fields of one word each, so the size is 15 * 4 = 60 where a pointer
// has four bytes. The check is compiled for 32-bit pointers alone, since wider handles make the
// record larger.
static_assert(sizeof(QVUW_TouchBindParam) == 60, "the touch-track record is 15 words");
// Eight words: widget, animation ID, track, argument, the direct flag, two transform pointers and
// the relative flag. Adding a field changes what BindAnimation receives.
static_assert(sizeof(UIWT_AnimBindParam) == 32, "the element-binding record is 8 words");
// The sixth word, dwGroup, is written by the core on a bind and read by it on an unbind, so both
// sides need the same layout.
static_assert(sizeof(QVUW_AnimMatrixBind) == 24, "the one-matrix record is 6 words");
static_assert(sizeof(UIAA_PresetAnimParam) == 24, "the preset-rotation record is 6 words");
#endif

namespace {

constexpr char kTrackParamClass[] = "tarnwick/glintkit/MAnimation$MTrackAnimationParam";
constexpr char kPresetParamClass[] = "tarnwick/glintkit/MAnimation$MRotatePresetAnimationParam";
// The operation that takes a value (seek and play).
constexpr jint kOpSeekPlay = 7;

// Gives null for 0, for a released handle and for a handle of another kind, so the natives test
// the result before they call the core.
MHandle WidgetOf(jint handle) {
  return QVJNI_HandleObject<MVoid>(handle, kQvjniKindWidget);
}

// The animation's owner widget (null when it has none or its handle is not live) and its ID.
struct Owner {
  MHandle widget;
  MDWord id;
};
// Reads the ID and the owner from the Java object at each call and keeps nothing between calls, so
// a widget that has gone since the last call is noticed here. The ID is filled in even when the
// widget is null, so callers test the widget first.
Owner OwnerOf(JNIEnv *env, jobject thiz) {
  Owner o = {nullptr, static_cast<MDWord>(GetObjectMemberValueInt(env, thiz, "mID"))};
  jobject w = GetObjectMemberValueObject(env, thiz, "getOwner", "()Ltarnwick/glintkit/MWidget;");
  if (w != nullptr) {
    o.widget = WidgetOf(GetObjectMemberValueInt(env, w, "mHandle"));
    // Only the integer handle is needed from the widget object, so its local reference is given
    // back at once.
    env->DeleteLocalRef(w);
  }
  return o;
}

// The value of an operation: a pointer to the unboxed number for seek and play, else none. 5
// when seek and play is given no number.
MRESULT OperationValue(JNIEnv *env, jint operation, jobject value, MInt32 *word, MVoid **param) {
  *param = nullptr;
  // A value passed with another operation is ignored, not refused: operation 1 with the number 500
  // reaches the core with a null parameter.
  if (operation != kOpSeekPlay) return MERR_NONE;
  // A null value is refused here too. Number is accepted, not just Integer, and intValue then
  // drops a fraction: 2.7 seeks to 2.
  if (!QVJNI_IsInstance(env, value, "java/lang/Number")) return MERR_BAD_STATE;
  *word = GetObjectIntValueByFnc(env, value, "intValue", "()I");
  *param = word;
  // The pointer handed back is to the caller's own word, which has to stay in scope until the core
  // call has returned.
  return MERR_NONE;
}

// Converts each matrix that is present (and is an MMatrix) into its transform; the pointer to
// hand on is the transform's, or null.
MVoid GetMatrixData(JNIEnv *env, jobject first, jobject second, QVUW_OBJMatrix *t1,
                    QVUW_OBJMatrix *t2, const QVUW_OBJMatrix **p1, const QVUW_OBJMatrix **p2) {
  *p1 = *p2 = nullptr;
  // A matrix that can't be read leaves its pointer null, so the binding goes ahead as if that
  // matrix had not been given.
  if (first != nullptr && t1 != nullptr && QVJNI_ReadMatrix(env, first, t1)) *p1 = t1;
  if (second != nullptr && t2 != nullptr && QVJNI_ReadMatrix(env, second, t2)) *p2 = t2;
}

// Binds the element and hands the binding to Java by handle; 0 when either fails.
jint BindByHandle(MHandle widget, jint elementId, const UIWT_AnimBindParam *rec) {
  // The record and the transforms it points at are locals of the calling native, so they are valid
  // only until that native returns.
  MHandle binding = QVJNI_Core()->BindAnimation(widget, static_cast<MDWord>(elementId), rec);
  if (binding == nullptr) return 0;
  // Its own kind, so that unbinding takes no other object.
  const MInt32 handle = QVJNI_HandleIntern(binding, kQvjniKindAnimBinding);
  // Without a handle Java could never name the binding again, so it is undone. The widget to pass
  // is the animation's owner from the record, not the widget that holds the element.
  if (handle == 0) {
    QVJNI_Core()->UnbindAnimation(rec->hWidget, binding);
    return 0;
  }
  return handle;
}

// The widget and the ID come as arguments and the Java object's own fields are not read, so this
// works without an owner, unlike s_Bind and the other natives that call OwnerOf.
jint JNICALL s_Operate(JNIEnv *env, jobject, jint widget, jint id, jint operation, jobject value) {
  MHandle w = WidgetOf(widget);
  if (w == nullptr) return MERR_INVALID_PARAM;
  MInt32 word = 0;
  MVoid *param = nullptr;
  const MRESULT res = OperationValue(env, operation, value, &word, &param);
  // A bad value ends the call with 5 before the core is asked.
  if (res != MERR_NONE) return static_cast<jint>(res);
  return static_cast<jint>(
      QVJNI_Core()->AnimOperate(w, static_cast<MDWord>(id), static_cast<MDWord>(operation), param));
}

// Hands the core two consecutive words instead of the single word of seek and play: m = 10 and n =
// -20 arrive as {10, -20}.
jint JNICALL s_Start(JNIEnv *, jobject, jint widget, jint id, jint operation, jint m, jint n) {
  MHandle w = WidgetOf(widget);
  if (w == nullptr) return MERR_INVALID_PARAM;
  MInt32 range[2] = {m, n};
  return static_cast<jint>(
      QVJNI_Core()->AnimOperate(w, static_cast<MDWord>(id), static_cast<MDWord>(operation), range));
}

// The parameter decides which Java class the value must have and how it is laid out for the core.
// A wrong class gives false without a core call; otherwise the result is true only when the core
// answers MERR_NONE.
jboolean JNICALL s_SetProperty(JNIEnv *env, jobject, jint widget, jint id, jint parameter,
                               jobject value) {
  MHandle w = WidgetOf(widget);
  if (w == nullptr || value == nullptr) return JNI_FALSE;
  const MDWord anim = static_cast<MDWord>(id);
  MRESULT res;
  if (parameter == QVUW_ANIM_PRESET) {
    if (!QVJNI_IsInstance(env, value, kPresetParamClass)) return JNI_FALSE;
    UIAA_PresetAnimParam rec;
    // Clears the padding as well as the fields, so the core gets no stray stack bytes.
    memset(&rec, 0, sizeof(rec));
    // Only the low byte of the Java int is kept: 258 would arrive as 2.
    rec.flag = static_cast<MByte>(GetObjectMemberValueInt(env, value, "dwRefPointType"));
    rec.a = GetObjectMemberValueFloat(env, value, "fRefPointX");
    rec.b = GetObjectMemberValueFloat(env, value, "fRefPointY");
    rec.c = static_cast<MDWord>(GetObjectMemberValueInt(env, value, "dwRotateAxis"));
    // The two angles travel as the bits of their floats.
    const MFloat angle = GetObjectMemberValueFloat(env, value, "fRotateAngle");
    const MFloat axisAngle = GetObjectMemberValueFloat(env, value, "fRotateAxisAngle");
    // A plain assignment would convert the number, making 90 of 90.5; copying keeps its pattern,
    // 0x42B50000.
    memcpy(&rec.d, &angle, sizeof(rec.d));
    memcpy(&rec.e, &axisAngle, sizeof(rec.e));
    res = QVJNI_Core()->AnimSetParam(w, anim, QVUW_ANIM_PRESET, &rec, sizeof(rec));
  } else if (parameter == QVUW_ANIM_PLAY_RATIO) {
    // Exactly a Float: an Integer is refused, not converted.
    if (!QVJNI_IsInstance(env, value, "java/lang/Float")) return JNI_FALSE;
    MFloat ratio = GetObjectValueFloat(env, value);
    res = QVJNI_Core()->AnimSetParam(w, anim, QVUW_ANIM_PLAY_RATIO, &ratio, sizeof(ratio));
  } else {
    // Every other parameter is treated as a flag, including ones this code does not know; the core
    // accepts or refuses them by ID and size.
    if (!QVJNI_IsInstance(env, value, "java/lang/Boolean")) return JNI_FALSE;
    MInt32 flag = GetObjectValueBoolen(env, value) ? 1 : 0;
    res = QVJNI_Core()->AnimSetParam(w, anim, static_cast<MDWord>(parameter), &flag, sizeof(flag));
  }
  return res == MERR_NONE ? JNI_TRUE : JNI_FALSE;
}

// Returns a Boolean for the repeat flag, an Integer for the length and the play time, and null for
// other parameters, for a widget that is not live and for a core error.
jobject JNICALL s_GetProperty(JNIEnv *env, jobject, jint widget, jint id, jint parameter) {
  MHandle w = WidgetOf(widget);
  const bool flag = parameter == QVUW_ANIM_REPEAT;
  const bool number = parameter == QVUW_ANIM_LENGTH || parameter == QVUW_ANIM_PLAYTIME;
  // Parameters outside these three are turned away before the core is asked, because the read
  // below offers it just one word.
  if (w == nullptr || !(flag || number)) return nullptr;
  MInt32 word = 0;
  if (QVJNI_Core()->AnimGetParam(w, static_cast<MDWord>(id), static_cast<MDWord>(parameter), &word,
                                 sizeof(word)) != MERR_NONE)
    return nullptr;
  return flag ? CreateBoolenObject(env, word != 0 ? 1 : 0) : CreateIntegerObject(env, word);
}

// Has two forms. Without oneMatrix the element's widget gets a binding that Java holds by handle;
// with it the owner's animation gets a parameter and Java holds the group number the core assigns.
// s_Unbind must be given the same oneMatrix value. No owner gives 5, a failed binding 0.
jint JNICALL s_Bind(JNIEnv *env, jobject thiz, jint a, jint widget, jint elementId, jint b,
                    jboolean oneMatrix) {
  const Owner owner = OwnerOf(env, thiz);
  if (owner.widget == nullptr) return MERR_BAD_STATE;
  MHandle target = WidgetOf(widget);
  if (!oneMatrix) {
    if (target == nullptr) return 0;
    UIWT_AnimBindParam rec;
    // The transform pointers and the relative flag stay zero; s_BindElement is the native that
    // fills them.
    memset(&rec, 0, sizeof(rec));
    rec.hWidget = owner.widget;
    rec.dwAnimID = owner.id;
    rec.lTrack = a;
    rec.lArgument = b;
    rec.lDirect = 1;  // no transforms
    return BindByHandle(target, elementId, &rec);
  }
  // One matrix: widget 0 names the owner itself; an int that is not a live widget binds nothing.
  if (widget != 0 && target == nullptr) return 0;
  QVUW_AnimMatrixBind rec;
  memset(&rec, 0, sizeof(rec));
  // Null here when widget is 0, which stands for the owner.
  rec.hOwner = target;
  rec.dwElementID = static_cast<MDWord>(elementId);
  rec.dwUnused = 1;
  rec.lTrack = a;
  rec.lArgument = b;
  // The record goes both ways: the core writes dwGroup into it, which is why it is read again
  // after the call.
  if (QVJNI_Core()->AnimSetParam(owner.widget, owner.id, QVUW_ANIM_BIND_MATRIX, &rec,
                                 sizeof(rec)) != MERR_NONE)
    return 0;
  return static_cast<jint>(rec.dwGroup);
}

// The three unnamed integers are not used; the binding is found from the handle and the owner
// alone. With oneMatrix the last argument is a group number, otherwise an entry of the handle
// table.
jint JNICALL s_Unbind(JNIEnv *env, jobject thiz, jint, jint, jint, jboolean oneMatrix,
                      jint handle) {
  const Owner owner = OwnerOf(env, thiz);
  if (owner.widget == nullptr || handle == 0) return MERR_BAD_STATE;
  if (oneMatrix) {
    QVUW_AnimMatrixBind rec;
    memset(&rec, 0, sizeof(rec));
    // The group is all that is sent; the other fields stay zero.
    rec.dwGroup = static_cast<MDWord>(handle);
    return static_cast<jint>(QVJNI_Core()->AnimSetParam(
        owner.widget, owner.id, QVUW_ANIM_UNBIND_MATRIX, &rec, sizeof(rec)));
  }
  // The look-up is by kind, so a live widget's handle passed by mistake gives null and ends in 2.
  MHandle binding = QVJNI_HandleObject<MVoid>(handle, kQvjniKindAnimBinding);
  if (binding == nullptr) return MERR_INVALID_PARAM;
  const QVJNI_CoreCalls *core = QVJNI_Core();
  // A binding that the core has already ended is freed: its handle goes, nothing is read.
  if (!core->AnimBindingLive(owner.widget, owner.id, binding)) {
    QVJNI_HandleRelease(binding);
    return MERR_INVALID_PARAM;
  }
  const MRESULT res = core->UnbindAnimation(owner.widget, binding);
  // The handle goes only when the core no longer lists the binding. If unbinding failed and the
  // binding is still there, Java keeps a handle it can try again with.
  if (!core->AnimBindingLive(owner.widget, owner.id, binding)) QVJNI_HandleRelease(binding);
  return static_cast<jint>(res);
}

// Releases no binding handles itself. One that is still in the table after its binding ended is
// dropped when s_Unbind is next given it.
jint JNICALL s_UnbindAll(JNIEnv *env, jobject thiz) {
  const Owner owner = OwnerOf(env, thiz);
  if (owner.widget == nullptr) return MERR_BAD_STATE;
  return static_cast<jint>(
      QVJNI_Core()->AnimSetParam(owner.widget, owner.id, QVUW_ANIM_UNBIND_ALL, nullptr, 0));
}

jint JNICALL s_GetStatus(JNIEnv *env, jobject thiz) {
  const Owner owner = OwnerOf(env, thiz);
  if (owner.widget == nullptr) return MERR_BAD_STATE;
  MDWord status = 0;
  // The call's own result is not passed on; a status the core does not write reads as 0.
  QVJNI_Core()->AnimStatus(owner.widget, owner.id, &status);
  return static_cast<jint>(status);
}

// Like the handle form of s_Bind, but with lDirect 0, optional start and end transforms and the
// relative flag.
jint JNICALL s_BindElement(JNIEnv *env, jobject thiz, jint a, jint widget, jint elementId, jint b,
                           jobject first, jobject second, jboolean relative) {
  const Owner owner = OwnerOf(env, thiz);
  if (owner.widget == nullptr) return MERR_BAD_STATE;
  MHandle target = WidgetOf(widget);
  if (target == nullptr) return 0;
  // Left uninitialized on purpose: the core sees a transform only through p1 or p2, and these are
  // set only after a successful read.
  QVUW_OBJMatrix t1, t2;
  const QVUW_OBJMatrix *p1 = nullptr, *p2 = nullptr;
  GetMatrixData(env, first, second, &t1, &t2, &p1, &p2);
  UIWT_AnimBindParam rec;
  memset(&rec, 0, sizeof(rec));
  rec.hWidget = owner.widget;
  rec.dwAnimID = owner.id;
  rec.lTrack = a;
  rec.lArgument = b;
  rec.lDirect = 0;
  rec.pStart = p1;
  rec.pEnd = p2;
  rec.lRelative = relative ? 1 : 0;
  return BindByHandle(target, elementId, &rec);
}

// The ID comes before the widget here and in the other track natives, the reverse of s_Operate and
// s_Start. A missing widget or parameter object gives 2, an object of another class 5.
jint JNICALL s_BindTrack(JNIEnv *env, jobject, jint id, jint widget, jobject param) {
  MHandle w = WidgetOf(widget);
  if (w == nullptr || param == nullptr) return MERR_INVALID_PARAM;
  if (!QVJNI_IsInstance(env, param, kTrackParamClass)) return MERR_BAD_STATE;
  QVUW_TouchBindParam rec;
  memset(&rec, 0, sizeof(rec));
  rec.hWidget = w;
  rec.dwAnimID = static_cast<MDWord>(id);
  rec.lStartPos = GetObjectMemberValueInt(env, param, "startPos");
  rec.lProportion = GetObjectMemberValueInt(env, param, "proportion");
  rec.lDragMin = GetObjectMemberValueInt(env, param, "dragMin");
  rec.lDragMax = GetObjectMemberValueInt(env, param, "dragMax");
  rec.lBoundMin = GetObjectMemberValueInt(env, param, "boundMin");
  rec.lBoundMax = GetObjectMemberValueInt(env, param, "boundMax");
  rec.lMaxSpeed = GetObjectMemberValueInt(env, param, "maxSpeed");
  rec.lMinSpeed = GetObjectMemberValueInt(env, param, "minSpeed");
  // Fixed: no Java field is read for it.
  rec.lDeceleration = 0;
  rec.lTrackType = GetObjectMemberValueInt(env, param, "trackType");
  rec.lPhaseCount = GetObjectMemberValueInt(env, param, "phaseCount");
  rec.lUseClip = GetObjectMemberValueBoolean(env, param, "useClip") ? 1 : 0;
  rec.lReverse = GetObjectMemberValueBoolean(env, param, "reverse") ? 1 : 0;
  return static_cast<jint>(QVJNI_Core()->TrackSetProp(w, QVUW_PROP_BIND_TOUCH, &rec, sizeof(rec)));
}

// A track property whose value is the animation ID.
jint TrackProp(jint widget, MDWord prop, jint id) {
  MHandle w = WidgetOf(widget);
  if (w == nullptr) return MERR_INVALID_PARAM;
  MInt32 value = id;
  return static_cast<jint>(QVJNI_Core()->TrackSetProp(w, prop, &value, sizeof(value)));
}

// A track message: p1 the animation ID, p2 as given.
jint TrackMessage(jint widget, MDWord msg, jint id, QVUI_MsgParam p2) {
  MHandle w = WidgetOf(widget);
  if (w == nullptr) return MERR_INVALID_PARAM;
  // Going through MDWord keeps an ID with its top bit set positive when the parameter is wider:
  // 0xF0008000 must not become 0xFFFFFFFFF0008000.
  return static_cast<jint>(QVJNI_Core()->TrackSendMessage(
      w, msg, static_cast<QVUI_MsgParam>(static_cast<MDWord>(id)), p2));
}

jint JNICALL s_UnbindTrack(JNIEnv *, jobject, jint id, jint widget) {
  return TrackProp(widget, QVUW_PROP_UNBIND_TOUCH, id);
}

jint JNICALL s_BlockTrack(JNIEnv *, jobject, jint id, jint widget) {
  return TrackProp(widget, QVUW_PROP_BLOCK_TOUCH, id);
}

jint JNICALL s_UnblockTrack(JNIEnv *, jobject, jint id, jint widget) {
  return TrackProp(widget, QVUW_PROP_UNBLOCK_TOUCH, id);
}

jint JNICALL s_StopTrack(JNIEnv *, jobject, jint id, jint widget) {
  return TrackMessage(widget, UIMSG_ID_TRACK_STOP, id, 0);
}

jint JNICALL s_AutoFitTrack(JNIEnv *, jobject, jint id, jint widget) {
  return TrackMessage(widget, UIMSG_ID_TRACK_AUTO, id, 0);
}

jint JNICALL s_SetTrackPhase(JNIEnv *, jobject, jint id, jint widget, jint phase) {
  return TrackMessage(widget, UIMSG_ID_TRACK_GOTO_INDEX, id, static_cast<QVUI_MsgParam>(phase));
}

jint JNICALL s_SetTrackPos(JNIEnv *, jobject, jint id, jint widget, jint pos) {
  return TrackMessage(widget, UIMSG_ID_TRACK_SET_POS, id, static_cast<QVUI_MsgParam>(pos));
}

// Returns the position itself, so failures can't be told apart from position 0: a widget that is
// not live and a message that leaves the word alone both give 0.
jint JNICALL s_GetTrackPos(JNIEnv *, jobject, jint id, jint widget) {
  if (WidgetOf(widget) == nullptr) return 0;
  MInt32 pos = 0;
  // The widget writes through this pointer to a local, so the message has to be handled before the
  // call returns.
  TrackMessage(widget, UIMSG_ID_TRACK_GET_POS, id, reinterpret_cast<QVUI_MsgParam>(&pos));
  return pos;
}

// The four limits travel as one array in argument order, with its address in p2; it lasts only for
// the duration of the call.
jint JNICALL s_SetTrackLimit(JNIEnv *, jobject, jint id, jint widget, jint a, jint b, jint c,
                             jint d) {
  MInt32 limits[4] = {a, b, c, d};
  return TrackMessage(widget, UIMSG_ID_TRACK_SET_LIMIT, id,
                      reinterpret_cast<QVUI_MsgParam>(limits));
}

jint JNICALL s_TrackPhaseMove(JNIEnv *, jobject, jint id, jint widget, jint a, jint b) {
  MInt32 move[2] = {a, b};
  return TrackMessage(widget, UIMSG_ID_TRACK_MOVE, id, reinterpret_cast<QVUI_MsgParam>(move));
}

// Lets natives of different C++ types share one table. The cast removes type checking, so each
// signature string has to be kept in step with its function by hand.
template <typename F>
MVoid *Fn(F f) {
  return reinterpret_cast<MVoid *>(f);
}

// Used both to register the class and by QVJNI_Natives_MAnimation, so a row added here reaches
// both.
const QVJNI_Native kNatives[] = {
    {"_operate", "(IIILjava/lang/Object;)I", Fn(s_Operate)},
    {"_start", "(IIIII)I", Fn(s_Start)},
    {"_setProperty", "(IIILjava/lang/Object;)Z", Fn(s_SetProperty)},
    {"_getProperty", "(III)Ljava/lang/Object;", Fn(s_GetProperty)},
    {"_bind", "(IIIIZ)I", Fn(s_Bind)},
    {"_unbind", "(IIIZI)I", Fn(s_Unbind)},
    {"_unbindAll", "()I", Fn(s_UnbindAll)},
    {"getStatus", "()I", Fn(s_GetStatus)},
    {"_bindElement", "(IIIILtarnwick/glintkit/MMatrix;Ltarnwick/glintkit/MMatrix;Z)I",
     Fn(s_BindElement)},
    {"_bindTrack", "(IILjava/lang/Object;)I", Fn(s_BindTrack)},
    {"_unbindTrack", "(II)I", Fn(s_UnbindTrack)},
    {"_blockTrack", "(II)I", Fn(s_BlockTrack)},
    {"_unblockTrack", "(II)I", Fn(s_UnblockTrack)},
    {"_stopTrack", "(II)I", Fn(s_StopTrack)},
    {"_autoFitTrack", "(II)I", Fn(s_AutoFitTrack)},
    {"_setTrackPhase", "(III)I", Fn(s_SetTrackPhase)},
    {"_setTrackPos", "(III)I", Fn(s_SetTrackPos)},
    {"_getTrackPos", "(II)I", Fn(s_GetTrackPos)},
    {"_setTrackLimit", "(IIIIII)I", Fn(s_SetTrackLimit)},
    {"_trackPhaseMove", "(IIII)I", Fn(s_TrackPhaseMove)},
};

}  // namespace

// Goes from the owner to its animation agent, from there to the item with this ID, then walks the
// item's list of bindings.
MBool QVJNI_AnimBindingLive(MHandle owner, MDWord animId, MHandle binding) {
  const UIAnimAgent *agent = owner != nullptr ? UIWT_GetAnimAgent(owner) : nullptr;
  const UIAA_AnimItem *item = agent != nullptr ? UIAA_FindAnimItem(agent, animId) : nullptr;
  if (item == nullptr || binding == nullptr) return MFALSE;
  for (DMLINode *n = DMLI_Begin(item->binds); n != nullptr; n = DMLI_Next(item->binds, n))
    if (DMLI_Value(item->binds, n) == binding) return MTRUE;
  return MFALSE;
}

jint register_tarnwick_MAnimation(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MAnimation", kNatives,
                             QVJNI_CountOf(kNatives));
}

// The table is static: the caller gets a view of it and must not free it.
const QVJNI_Native *QVJNI_Natives_MAnimation(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
