// The natives of MStringRes: strings of a UI library (the host's service first, then the
// library's string file) as Java strings.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"

namespace {

// The units a string may have, its terminator included.
constexpr MInt32 kStringUnits = 256;

jstring JNICALL s_LoadStringResource(JNIEnv *env, jobject, jint context, jobject guid, jint id) {
  MHandle app = QVJNI_HandleObject<MVoid>(context, kQvjniKindInstance);
  if (app == nullptr) return nullptr;
  QVUI_UID uid;
  const bool hasUid = QVJNI_ReadUid(env, guid, &uid);
  MWChar units[kStringUnits] = {0};
  jsize n = 0;
  if (QVJNI_Core()->LoadString(app, hasUid ? &uid : nullptr, static_cast<MDWord>(id), units,
                               kStringUnits) == MERR_NONE) {
    // Up to the terminator; a string that fills the buffer without one is taken whole.
    while (n < kStringUnits && units[n] != 0) ++n;
  }
  // UTF-16 as it stands: every character survives, a supplementary one included.
  jstring s = env->NewString(reinterpret_cast<const jchar *>(units), n);
  if (QVJNI_ClearException(env)) return nullptr;
  return s;
}

const QVJNI_Native kNatives[] = {
    {"_loadStringResource", "(ILtarnwick/glintkit/MComDef$GUID;I)Ljava/lang/String;",
     reinterpret_cast<MVoid *>(s_LoadStringResource)},
};

}  // namespace

jint register_tarnwick_MStringRes(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/resource/MStringRes", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MStringRes(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
