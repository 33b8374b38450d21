// The natives of MCompoundAnimation: operations on a compound timeline of a widget, found by its
// ID in the instance created last.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"

namespace {

// The operation that takes a value (seek and play).
constexpr jint kOpSeekPlay = 7;

// Finds the compound animation and applies the operation; 2 for ID 0 or a widget int that is
// not a live widget (0 names none), 5 when no such compound animation exists.
jint Operate(jint id, jint widget, jint operation, const MVoid *param) {
  MHandle w = widget != 0 ? QVJNI_HandleObject<MVoid>(widget, kQvjniKindWidget) : nullptr;
  if (id == 0 || (widget != 0 && w == nullptr)) return MERR_INVALID_PARAM;
  const QVJNI_CoreCalls *core = QVJNI_Core();
  MHandle app = core->ComAnimApp();
  MHandle comAnim = nullptr;
  if (core->GetComAnimHandle(app, w, static_cast<MDWord>(id), &comAnim) != MERR_NONE ||
      comAnim == nullptr)
    return MERR_BAD_STATE;
  return static_cast<jint>(
      core->ComAnimOperate(app, comAnim, static_cast<MDWord>(operation), param));
}

jint JNICALL s_Start(JNIEnv *, jobject, jint id, jint widget, jint operation, jint m, jint n) {
  const MInt32 range[2] = {m, n};
  return Operate(id, widget, operation, range);
}

jint JNICALL s_Operate(JNIEnv *env, jobject, jint id, jint widget, jint operation, jobject value) {
  if (id == 0) return MERR_INVALID_PARAM;
  if (operation != kOpSeekPlay) return Operate(id, widget, operation, nullptr);
  // Seek and play takes a number; anything else is refused.
  if (!QVJNI_IsInstance(env, value, "java/lang/Number")) return MERR_BAD_STATE;
  const MInt32 word = GetObjectIntValueByFnc(env, value, "intValue", "()I");
  return Operate(id, widget, operation, &word);
}

const QVJNI_Native kNatives[] = {
    {"_start", "(IIIII)I", reinterpret_cast<MVoid *>(s_Start)},
    {"_operate", "(IIILjava/lang/Object;)I", reinterpret_cast<MVoid *>(s_Operate)},
};

}  // namespace

jint register_tarnwick_MCompoundAnimation(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MCompoundAnimation", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MCompoundAnimation(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
