// The library's entry points for the Java runtime: the natives of the 21 classes are registered
// when the library is loaded, each class on its own, so that a class the application lacks
// leaves only its own natives unregistered.
#include "jni/natives/onload.h"

#if QVUI_HOST_STANDINS
#include "host/jni/host_binding.h"
#endif

#include "qvui/qvexport.h"

namespace {

// The row order is the registration order, and QVJNI_ClassTables hands out this same array. The
// Java path and the function name may differ, as for widget/MRadioBox, whose natives come from the
// MRadioButton functions. JNI_OnLoad does not read classPath; register_tarnwick_MImageRes, for
// one, passes its own copy of the path, so the two must agree.
const QVJNI_ClassTable kClasses[] = {
    {"tarnwick/glintkit/MAnimation", register_tarnwick_MAnimation, QVJNI_Natives_MAnimation},
    {"tarnwick/glintkit/MCompoundAnimation", register_tarnwick_MCompoundAnimation,
     QVJNI_Natives_MCompoundAnimation},
    {"tarnwick/glintkit/MContext", register_tarnwick_MContext, QVJNI_Natives_MContext},
    {"tarnwick/glintkit/MElement", register_tarnwick_MElement, QVJNI_Natives_MElement},
    {"tarnwick/glintkit/MSurface", register_tarnwick_MSurface, QVJNI_Natives_MSurface},
    {"tarnwick/glintkit/MUIObject", register_tarnwick_MUIObject, QVJNI_Natives_MUIObject},
    {"tarnwick/glintkit/MWidget", register_tarnwick_MWidget, QVJNI_Natives_MWidget},
    {"tarnwick/glintkit/resource/MImageRes", register_tarnwick_MImageRes, QVJNI_Natives_MImageRes},
    {"tarnwick/glintkit/resource/MStringRes", register_tarnwick_MStringRes,
     QVJNI_Natives_MStringRes},
    {"tarnwick/glintkit/resource/MUILibRes", register_tarnwick_MUILibRes, QVJNI_Natives_MUILibRes},
    {"tarnwick/glintkit/widget/MButton", register_tarnwick_MButton, QVJNI_Natives_MButton},
    {"tarnwick/glintkit/widget/MCheckBox", register_tarnwick_MCheckBox, QVJNI_Natives_MCheckBox},
    {"tarnwick/glintkit/widget/MRadioBox", register_tarnwick_MRadioButton,
     QVJNI_Natives_MRadioButton},
    {"tarnwick/glintkit/widget/MStaticText", register_tarnwick_MStaticText,
     QVJNI_Natives_MStaticText},
    {"tarnwick/glintkit/MTextureMgr", register_tarnwick_MTextureMgr, QVJNI_Natives_MTextureMgr},
    {"tarnwick/glintkit/widget/MList", register_tarnwick_MList, QVJNI_Natives_MList},
    {"tarnwick/glintkit/widget/MGrid", register_tarnwick_MGrid, QVJNI_Natives_MGrid},
    {"tarnwick/glintkit/widget/MProgressBar", register_tarnwick_MProgressBar,
     QVJNI_Natives_MProgressBar},
    {"tarnwick/glintkit/widget/MSliderBar", register_tarnwick_MSliderBar, QVJNI_Natives_MSliderBar},
    {"tarnwick/glintkit/widget/MTurnPage", register_tarnwick_MTurnpage, QVJNI_Natives_MTurnpage},
    {"tarnwick/glintkit/MShadingLanguage", register_tarnwick_MShadingLanguage,
     QVJNI_Natives_MShadingLanguage},
};

}  // namespace

jint register_tarnwick_Class(JNIEnv *) {
  return 0;
}

// Empty, so JNI_OnUnload takes no binding away itself.
MVoid unregister_tarnwick_MWidget(JNIEnv *) {}

// The array is static: the caller reads it and must not free it, and count must not be null.
const QVJNI_ClassTable *QVJNI_ClassTables(MInt32 *count) {
  *count = QVJNI_CountOf(kClasses);
  return kClasses;
}

// Returning -1, which is no JNI version, makes the runtime reject the library. The null test on vm
// comes first because GetEnv is called through it.
extern "C" QV_API jint JNI_OnLoad(JavaVM *vm, void *) {
  JNIEnv *env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void **>(&env), kQvjniVersion) != JNI_OK ||
      env == nullptr)
    return -1;
  register_tarnwick_Class(env);
  // The result is dropped: a class that answers -1 neither stops the ones after it nor fails the
  // load.
  for (const QVJNI_ClassTable &c : kClasses) c.registerClass(env);
#if QVUI_HOST_STANDINS
  QVJNI_HostOnLoad(vm, env);
#endif
  // The runtime takes this value as the JNI version the library needs, so it must be one that the
  // runtime supports.
  return kQvjniVersion;
}

extern "C" QV_API void JNI_OnUnload(JavaVM *vm, void *) {
  JNIEnv *env = nullptr;
  // Unloading has no result to report, so without an environment it just returns.
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void **>(&env), kQvjniVersion) != JNI_OK ||
      env == nullptr)
    return;
  unregister_tarnwick_MWidget(env);
}
