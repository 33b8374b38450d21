// Library load: the registration of the natives of the 21 Java classes, in their fixed order.
#ifndef QVUI_JNI_NATIVES_ONLOAD_H
#define QVUI_JNI_NATIVES_ONLOAD_H

#include <jni.h>

#include "jni/natives/comdef.h"

template <typename T, MInt32 N>
constexpr MInt32 QVJNI_CountOf(const T (&)[N]) {
  return N;
}

// Registers nothing; kept for the order of registration.
jint register_tarnwick_Class(JNIEnv *env);
MVoid unregister_tarnwick_MWidget(JNIEnv *env);

// One registration function and one table per class: 0, or -1 when the class is missing or the
// runtime refuses the table.
jint register_tarnwick_MAnimation(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MAnimation(MInt32 *count);
jint register_tarnwick_MCompoundAnimation(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MCompoundAnimation(MInt32 *count);
jint register_tarnwick_MContext(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MContext(MInt32 *count);
jint register_tarnwick_MElement(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MElement(MInt32 *count);
jint register_tarnwick_MSurface(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MSurface(MInt32 *count);
jint register_tarnwick_MUIObject(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MUIObject(MInt32 *count);
jint register_tarnwick_MWidget(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MWidget(MInt32 *count);
jint register_tarnwick_MImageRes(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MImageRes(MInt32 *count);
jint register_tarnwick_MStringRes(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MStringRes(MInt32 *count);
jint register_tarnwick_MUILibRes(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MUILibRes(MInt32 *count);
jint register_tarnwick_MButton(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MButton(MInt32 *count);
jint register_tarnwick_MCheckBox(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MCheckBox(MInt32 *count);
jint register_tarnwick_MRadioButton(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MRadioButton(MInt32 *count);
jint register_tarnwick_MStaticText(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MStaticText(MInt32 *count);
jint register_tarnwick_MTextureMgr(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MTextureMgr(MInt32 *count);
jint register_tarnwick_MList(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MList(MInt32 *count);
jint register_tarnwick_MGrid(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MGrid(MInt32 *count);
jint register_tarnwick_MProgressBar(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MProgressBar(MInt32 *count);
jint register_tarnwick_MSliderBar(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MSliderBar(MInt32 *count);
jint register_tarnwick_MTurnpage(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MTurnpage(MInt32 *count);
jint register_tarnwick_MShadingLanguage(JNIEnv *env);
const QVJNI_Native *QVJNI_Natives_MShadingLanguage(MInt32 *count);

// The classes in the order of registration, with their tables (for the library's own checks).
struct QVJNI_ClassTable {
  const char *classPath;
  jint (*registerClass)(JNIEnv *env);
  const QVJNI_Native *(*natives)(MInt32 *count);
};
const QVJNI_ClassTable *QVJNI_ClassTables(MInt32 *count);

#endif
