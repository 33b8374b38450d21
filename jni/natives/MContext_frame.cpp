// The frame natives of MContext: UI folders, stepping, input, suspend and resume, the instance's
// properties, the gesture settings, hit tests, the frame rate and read-backs of the screen.
#include <string.h>

#include "engine/gl/qvgl.h"
#include "jni/natives/MContext.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "qvui/qvui.h"
#include "ui/core/ui_message.h"

namespace {

// The input the host may inject: keys, touch down, move and up, and the touch end.
constexpr MDWord kInput[] = {QVUI_MSG_KEY_DOWN,   QVUI_MSG_KEY_UP,   QVUI_MSG_TOUCH_DOWN,
                             QVUI_MSG_TOUCH_MOVE, QVUI_MSG_TOUCH_UP, UIMSG_ID_HOST_TOUCH_CANCEL};

// How a value of _setProperty travels.
enum class Kind { Int, Bool, IntArray, NoValue };
// One row ties a property id to the way its value travels, and both tables use it. For reading,
// only Int against the rest matters, since MContext_getProperty boxes whatever is not Int as a
// Boolean.
struct PropertyIn {
  MDWord id;
  Kind kind;
};
// The ids that MContext_setProperty hands on. The kind fixes the record the core gets: Int and
// Bool send one 4-byte word, IntArray sends the array's elements, and NoValue sends null with size
// 0, whatever the host passed.
constexpr PropertyIn kSettable[] = {
    {QVUI_PROP_TEXTURE_CACHE, Kind::Int},     {QVUI_PROP_BITMAP_CACHE, Kind::Int},
    {QVUI_PROP_EGL_ATTRIBS, Kind::IntArray},  {QVUI_PROP_QUALITY, Kind::Int},
    {QVUI_PROP_RENDER_MODE, Kind::Int},       {QVUI_PROP_MSG_ROUTE, Kind::Int},
    {QVUI_PROP_MSG_MATCH, Kind::Bool},        {QVUI_PROP_EGL_ENABLE, Kind::Bool},
    {QVUI_PROP_CLEAR_BITMAPS, Kind::NoValue},
};
// What _getProperty reads and how it boxes the value.
constexpr PropertyIn kReadable[] = {
    {QVUI_PROP_TEXTURE_CACHE, Kind::Int}, {QVUI_PROP_BITMAP_CACHE, Kind::Int},
    {QVUI_PROP_RENDER_MODE, Kind::Int},   {QVUI_PROP_MSG_ROUTE, Kind::Int},
    {QVUI_PROP_MSG_MATCH, Kind::Bool},    {QVUI_PROP_EGL_ENABLE, Kind::Bool},
    {QVUI_PROP_ENGINE_BUSY, Kind::Bool},  {QVUI_PROP_TOUCH_ACTIVE, Kind::Bool},
};

// Takes the table by reference so that N is deduced and both tables share one linear search. Null
// means the id has no row, which the callers answer differently: true when setting, a null object
// when reading.
template <size_t N>
const PropertyIn *Find(const PropertyIn (&table)[N], MDWord id) {
  for (const PropertyIn &p : table)
    if (p.id == id) return &p;
  return nullptr;
}

// The bitmap that the screen is read back into, and its instance: unloading that bitmap turns
// the read-back off first, so that no frame is written into freed pixels.
struct ShotTarget {
  MHandle app;
  const MBITMAP *bitmap;
};
// Set only after the core has accepted a read-back, and emptied by QVJNI_BitmapGoing.
ShotTarget s_shot = {nullptr, nullptr};

// Looks the handle up afresh at each call, under the instance kind, so a field that names no
// instance gives null and not a stale pointer. Some natives test for that null, and others pass it
// on and return the core's answer.
MHandle AppOf(JNIEnv *env, jobject thiz) {
  return QVJNI_HandleObject<MVoid>(GetObjectMemberValueInt(env, thiz, "mHandle"),
                                   kQvjniKindInstance);
}

jboolean Ok(MRESULT res) {
  return res == MERR_NONE ? JNI_TRUE : JNI_FALSE;
}

// Sends a zeroed record with one mask bit and the one word the member pointer selects. A drag
// radius of 33 travels as the drag bit in lMask, 33 in lDragRadius and 0 in the other words.
jboolean SetGesture(JNIEnv *env, jobject thiz, MLong mask, MLong QVUI_GestureInfo::*word,
                    jint value) {
  MHandle app = AppOf(env, thiz);
  if (app == nullptr) return JNI_FALSE;
  QVUI_GestureInfo info{};
  info.lMask = mask;
  info.*word = value;
  return Ok(QVJNI_Core()->SetProp(app, QVUI_PROP_GESTURE, &info, sizeof(info)));
}

// Writes a result into an Integer that the caller's wrapper made for this call.
MVoid PutInteger(JNIEnv *env, jobject box, MInt32 value) {
  // The object is changed in place, so it must not be a box from Java's cache of small Integers,
  // which the whole process shares. A null box is skipped.
  if (box != nullptr) SetObjectMemberValueInt(env, box, "value", value);
}

// The widget as Java names it: its handle.
MInt32 WidgetHandle(MHandle widget) {
  // Java holds an int and not a pointer, so the widget goes through the handle table. 0 is kept
  // for no widget.
  return widget != nullptr ? QVJNI_HandleIntern(widget, kQvjniKindWidget) : 0;
}

}  // namespace

jint JNICALL MContext_registerUIFolder(JNIEnv *env, jobject thiz, jstring path) {
  if (path == nullptr) return MERR_INVALID_PARAM;
  const char *chars = env->GetStringUTFChars(path, nullptr);
  // The JVM returns null here with an exception pending. It is cleared so that Java sees only the
  // result code.
  if (chars == nullptr) {
    QVJNI_ClearException(env);
    return MERR_INVALID_PARAM;
  }
  // The result is kept in a variable so that the characters are released on success and failure
  // alike.
  const MRESULT res = QVUI_RegisterUIFolder(AppOf(env, thiz), chars);
  env->ReleaseStringUTFChars(path, chars);
  return static_cast<jint>(res);
}

void JNICALL MContext_refreshUI(JNIEnv *env, jobject thiz) {
  QVUI_RefreshUI(AppOf(env, thiz));
}

jint JNICALL MContext_doStep(JNIEnv *env, jobject thiz) {
  return static_cast<jint>(QVUI_DoStep(AppOf(env, thiz)));
}

jint JNICALL MContext_doCalculate(JNIEnv *env, jobject thiz) {
  return static_cast<jint>(QVUI_DoCalculate(AppOf(env, thiz), nullptr));
}

void JNICALL MContext_injectSysmessage(JNIEnv *env, jobject thiz, jint id, jobject p1, jobject p2) {
  MHandle app = AppOf(env, thiz);
  if (app == nullptr) return;
  // Each parameter through its own class's intValue: a null or a non-number is 0.
  const MInt32 v1 = p1 != nullptr ? GetObjectIntValueByFnc(env, p1, "intValue", "()I") : 0;
  const MInt32 v2 = p2 != nullptr ? GetObjectIntValueByFnc(env, p2, "intValue", "()I") : 0;
  // The cast turns a negative id into a large unsigned value, so -1 becomes 0xFFFFFFFF and matches
  // nothing. An id outside the list is dropped silently, as the method has no result to report it
  // with.
  for (MDWord allowed : kInput) {
    if (static_cast<MDWord>(id) == allowed) {
      QVJNI_Core()->InjectSysMessage(app, allowed, v1, v2);
      return;
    }
  }
}

void JNICALL MContext_suspend(JNIEnv *env, jobject thiz, jboolean deep) {
  MHandle app = AppOf(env, thiz);
  if (app != nullptr) QVUI_Suspend(app, deep ? MTRUE : MFALSE);
}

jint JNICALL MContext_resume(JNIEnv *env, jobject thiz, jobject surface) {
  MHandle app = AppOf(env, thiz);
  MHandle window = QVJNI_WindowOfSurface(env, surface);
  // With either one missing, the instance is neither given a window nor resumed, and the answer is
  // 0, the same as for success.
  if (app == nullptr || window == nullptr) return 0;
  // The window has to be in place before QVUI_Resume runs, and a refusal ends the call there. The
  // property's value is the window handle itself, so its address and pointer size are passed.
  const MRESULT res = QVJNI_Core()->SetProp(app, QVUI_PROP_NATIVE_WINDOW, &window, sizeof(window));
  if (res != MERR_NONE) return static_cast<jint>(res);
  return static_cast<jint>(QVUI_Resume(app));
}

void JNICALL MContext_recoveropenGL(JNIEnv *env, jobject thiz) {
  MHandle app = AppOf(env, thiz);
  if (app != nullptr) QVUI_RecoverOpenGL(app);
}

jboolean JNICALL MContext_setFPSLimit(JNIEnv *env, jobject thiz, jint fps, jboolean flag) {
  // Two words in a fixed order, the rate and then the flag as 0 or 1: 30 with true travels as {30,
  // 1}.
  MInt32 rec[2] = {fps, flag ? 1 : 0};
  return Ok(QVJNI_Core()->SetProp(AppOf(env, thiz), QVUI_PROP_FPS_LIMIT, rec, sizeof(rec)));
}

jboolean JNICALL MContext_setProperty(JNIEnv *env, jobject thiz, jint id, jobject value) {
  MHandle app = AppOf(env, thiz);
  // Tested before the table, so that a missing instance answers false even for an id that would
  // otherwise change nothing and answer true.
  if (app == nullptr) return JNI_FALSE;
  const PropertyIn *p = Find(kSettable, static_cast<MDWord>(id));
  if (p == nullptr) return JNI_TRUE;  // an ID this call does not set changes nothing
  MInt32 word = 0;
  switch (p->kind) {
    case Kind::Int:
      // An object that is not an Integer reads as 0, and that 0 is still sent.
      word = GetObjectValueInt(env, value);
      return Ok(QVJNI_Core()->SetProp(app, p->id, &word, sizeof(word)));
    case Kind::Bool:
      // A value that is not a Boolean counts as false.
      word = GetObjectValueBoolen(env, value) == 1 ? 1 : 0;
      return Ok(QVJNI_Core()->SetProp(app, p->id, &word, sizeof(word)));
    case Kind::NoValue:
      return Ok(QVJNI_Core()->SetProp(app, p->id, nullptr, 0));
    case Kind::IntArray: {
      jclass ints = env->FindClass("[I");
      // IsInstanceOf answers true for a null object, so null has to be ruled out separately before
      // the cast below.
      const bool isArray = ints != nullptr && value != nullptr && env->IsInstanceOf(value, ints);
      if (ints != nullptr) env->DeleteLocalRef(ints);
      // A failed FindClass leaves an exception pending, and the JNI calls that follow may not run
      // with one.
      QVJNI_ClearException(env);
      if (!isArray) return JNI_FALSE;
      jintArray array = static_cast<jintArray>(value);
      const jsize n = env->GetArrayLength(array);
      const MDWord bytes = static_cast<MDWord>(n) * sizeof(jint);
      // The elements are copied out of the Java heap, so three ints need 12 bytes. An empty array
      // allocates nothing and reaches the core as null with size 0, which leaves the decision to
      // the core.
      MInt32 *copy = n > 0 ? static_cast<MInt32 *>(MMemAlloc(nullptr, bytes)) : nullptr;
      if (n > 0 && copy == nullptr) return JNI_FALSE;
      if (n > 0) env->GetIntArrayRegion(array, 0, n, reinterpret_cast<jint *>(copy));
      const MRESULT res = QVJNI_Core()->SetProp(app, p->id, copy, static_cast<MInt32>(bytes));
      // The copy lasts only for the SetProp call and is freed whatever the result.
      if (copy != nullptr) MMemFree(nullptr, copy);
      return Ok(res);
    }
  }
  return JNI_FALSE;
}

jobject JNICALL MContext_getProperty(JNIEnv *env, jobject thiz, jint id) {
  MHandle app = AppOf(env, thiz);
  const PropertyIn *p = Find(kReadable, static_cast<MDWord>(id));
  if (app == nullptr || p == nullptr) return nullptr;
  // The result of GetProp is not looked at, so this 0 is what gets boxed, as 0 or false, when the
  // core writes nothing.
  MInt32 word = 0;
  QVJNI_Core()->GetProp(app, p->id, &word, sizeof(word));
  if (p->kind == Kind::Int) return CreateIntegerObject(env, word);
  return CreateBoolenObject(env, static_cast<MByte>(word & 0xFF));
}

jint JNICALL MContext_getCurrentLanguage(JNIEnv *env, jobject thiz) {
  MHandle app = AppOf(env, thiz);
  MInt32 language = 0;
  // No instance and a refused read both answer 0, so the caller can't tell them from a language
  // whose value is 0.
  if (app == nullptr ||
      QVJNI_Core()->GetProp(app, QVUI_PROP_LANGUAGE, &language, sizeof(language)) != MERR_NONE)
    return 0;
  return language;
}

jboolean JNICALL MContext_setCurrentLanguage(JNIEnv *env, jobject thiz, jint language) {
  MHandle app = AppOf(env, thiz);
  if (app == nullptr) return JNI_FALSE;
  MInt32 word = language;
  return Ok(QVJNI_Core()->SetProp(app, QVUI_PROP_LANGUAGE, &word, sizeof(word)));
}

jboolean JNICALL MContext_setFlickInterval(JNIEnv *env, jobject thiz, jint v) {
  return SetGesture(env, thiz, QVUI_GESTURE_MASK_FLICK_INTERVAL, &QVUI_GestureInfo::lFlickInterval,
                    v);
}

jboolean JNICALL MContext_setDoubleTouchRadius(JNIEnv *env, jobject thiz, jint v) {
  return SetGesture(env, thiz, QVUI_GESTURE_MASK_DOUBLE_TOUCH_RADIUS,
                    &QVUI_GestureInfo::lDoubleTouchRadius, v);
}

jboolean JNICALL MContext_setDragRadius(JNIEnv *env, jobject thiz, jint v) {
  return SetGesture(env, thiz, QVUI_GESTURE_MASK_DRAG_RADIUS, &QVUI_GestureInfo::lDragRadius, v);
}

jboolean JNICALL MContext_setSpeedCoefficient(JNIEnv *env, jobject thiz, jint v) {
  return SetGesture(env, thiz, QVUI_GESTURE_MASK_SPEED_COEFFICIENT,
                    &QVUI_GestureInfo::lSpeedCoefficient, v);
}

jint JNICALL MContext_hitTest(JNIEnv *env, jobject thiz, jint x, jint y, jobject widget,
                              jobject element) {
  MHandle app = AppOf(env, thiz);
  if (app == nullptr) return MERR_INVALID_PARAM;
  // Both start empty because the boxes below are written even when the hit test fails, and Java
  // must not receive indeterminate values.
  MHandle hit = nullptr;
  MDWord elementId = 0;
  const MRESULT res = QVJNI_Core()->Hittest(app, x, y, &hit, &elementId);
  PutInteger(env, widget, WidgetHandle(hit));
  PutInteger(env, element, static_cast<MInt32>(elementId));
  return static_cast<jint>(res);
}

jint JNICALL MContext_getFrameRate(JNIEnv *env, jobject thiz) {
  MInt32 rate = 0;
  // A missing instance is not tested here. The core refuses the null, and that refusal becomes 0
  // like any other.
  if (QVJNI_Core()->GetProp(AppOf(env, thiz), QVUI_PROP_FRAME_RATE, &rate, sizeof(rate)) !=
      MERR_NONE)
    return 0;
  return rate;
}

jint JNICALL MContext_getScreenShotBitmap(JNIEnv *env, jobject thiz, jobject bitmap, jobject rect,
                                          jboolean swap, jboolean flip) {
  MHandle app = AppOf(env, thiz);
  MBITMAP *target = bitmap != nullptr ? QVJNI_HandleObject<MBITMAP>(
                                            GetObjectMemberValueInt(env, bitmap, "mNativeBitmap"),
                                            kQvjniKindBitmap)
                                      : nullptr;
  // Covers a null bitmap object as well as one whose handle no longer names a live bitmap.
  if (app == nullptr || target == nullptr) return MERR_INVALID_PARAM;
  MRECT area;
  const bool hasRect = QVJNI_ReadRect(env, rect, &area);
  QVGL_ReadBackParam rec{};
  rec.on = 1;
  rec.swapRB = swap ? 1 : 0;
  rec.flip = flip ? 1 : 0;
  // Points into this call's stack frame, so the rectangle can be read only while SetProp runs.
  // Null stands for no rectangle.
  rec.pRect = hasRect ? &area : nullptr;
  rec.pTarget = target;
  const MRESULT res = QVJNI_Core()->SetProp(app, QVUI_PROP_SCREENSHOT, &rec, sizeof(rec));
  // Recorded only on success: after a refusal the earlier target, if there is one, must still be
  // found when its bitmap goes.
  if (res == MERR_NONE) s_shot = {app, target};
  return static_cast<jint>(res);
}

jint JNICALL MContext_getSnapshot(JNIEnv *env, jobject thiz, jobject bitmap, jobject rect) {
  MHandle app = AppOf(env, thiz);
  MBITMAP *target = bitmap != nullptr ? QVJNI_HandleObject<MBITMAP>(
                                            GetObjectMemberValueInt(env, bitmap, "mNativeBitmap"),
                                            kQvjniKindBitmap)
                                      : nullptr;
  if (app == nullptr || target == nullptr) return MERR_INVALID_PARAM;
  MRECT area;
  const bool hasRect = QVJNI_ReadRect(env, rect, &area);
  // A single call with no lasting read-back to turn off later, so s_shot is left alone.
  return static_cast<jint>(QVJNI_Core()->Snapshot(app, hasRect ? &area : nullptr, target));
}

jint JNICALL MContext_getHitTest(JNIEnv *env, jobject thiz, jobject widget, jobject element) {
  MHandle app = AppOf(env, thiz);
  if (app == nullptr) return MERR_INVALID_PARAM;
  QVUI_ElementRef ref{};
  const MRESULT res = QVJNI_Core()->GetProp(app, QVUI_PROP_HIT_ELEMENT, &ref, sizeof(ref));
  // Whatever a failed read left in the record is dropped, so both boxes become 0.
  if (res != MERR_NONE) ref = QVUI_ElementRef{};
  PutInteger(env, widget, WidgetHandle(ref.hWidget));
  PutInteger(env, element, static_cast<MInt32>(ref.dwElementID));
  return static_cast<jint>(res);
}

MVoid QVJNI_BitmapGoing(const MBITMAP *bitmap) {
  if (bitmap == nullptr || s_shot.bitmap != bitmap) return;
  // An instance destroyed since has taken its read-back with it (its handle has gone too).
  if (QVJNI_HandleFind(s_shot.app, kQvjniKindInstance) != 0) {
    // A zeroed record means off, with no target and no rectangle.
    QVGL_ReadBackParam off{};
    QVJNI_Core()->SetProp(s_shot.app, QVUI_PROP_SCREENSHOT, &off, sizeof(off));
  }
  // Emptied even when the instance is gone, so that a later bitmap at the same address is not
  // mistaken for this one.
  s_shot = {nullptr, nullptr};
}
