// The natives of MCheckBox: its text and whether it is checked, through the check box's handlers.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uicheckbox.h"

namespace {

// Gives the other functions one place for the class check, so a peer of another class never
// reaches the check box handlers.
MHandle CheckBoxOf(JNIEnv *env, jobject peer) {
  return QVJNI_PeerControl(env, peer, UICTRL_CLASS_CHECKBOX);
}

jstring JNICALL s_GetText(JNIEnv *env, jobject thiz) {
  MHandle box = CheckBoxOf(env, thiz);
  return box != nullptr ? QVJNI_StringFromUtf8(env, QVJNI_Core()->CheckBoxText(box)) : nullptr;
}

void JNICALL s_SetText(JNIEnv *env, jobject thiz, jstring text, jint elementId, jint value) {
  MHandle box = CheckBoxOf(env, thiz);
  // Tested before the string is converted, so a call without a control does no conversion.
  if (box == nullptr) return;
  QVJNI_Utf8 chars(env, text);
  // The text element's ID in the low half, the value of its texture update in the high half.
  const MDWord word =
      (static_cast<MDWord>(value) << 16) | (static_cast<MDWord>(elementId) & 0xFFFFu);
  // With value 2 and element ID 0x0105 the packed word is 0x00020105. Both numbers keep only their
  // low 16 bits. The text pointer is valid only until chars goes out of scope at the end of this
  // function.
  QVJNI_Core()->CheckBoxSetText(box, reinterpret_cast<QVUI_MsgParam>(chars.get()),
                                static_cast<QVUI_MsgParam>(word));
}

void JNICALL s_SetCheck(JNIEnv *env, jobject thiz, jboolean checked) {
  MHandle box = CheckBoxOf(env, thiz);
  // The Java boolean is turned into exactly 1 or 0 before it reaches the handler.
  if (box != nullptr) QVJNI_Core()->CheckBoxSetCheck(box, checked ? 1 : 0, 0);
}

jboolean JNICALL s_IsCheck(JNIEnv *env, jobject thiz) {
  MHandle box = CheckBoxOf(env, thiz);
  if (box == nullptr) return JNI_FALSE;
  // Starts at unchecked; the handler receives its address in the second parameter and fills it in.
  MInt32 checked = 0;
  const MRESULT res =
      QVJNI_Core()->CheckBoxGetCheck(box, 0, reinterpret_cast<QVUI_MsgParam>(&checked));
  // Any nonzero value counts as checked, and a handler error reads as unchecked.
  return res == 0 && checked != 0 ? JNI_TRUE : JNI_FALSE;
}

// The leading underscores belong to the Java method names and must match them exactly.
const QVJNI_Native kNatives[] = {
    {"_getText", "()Ljava/lang/String;", reinterpret_cast<MVoid *>(s_GetText)},
    {"_setText", "(Ljava/lang/String;II)V", reinterpret_cast<MVoid *>(s_SetText)},
    {"_setCheck", "(Z)V", reinterpret_cast<MVoid *>(s_SetCheck)},
    {"_isCheck", "()Z", reinterpret_cast<MVoid *>(s_IsCheck)},
};

}  // namespace

jint register_tarnwick_MCheckBox(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MCheckBox", kNatives,
                             QVJNI_CountOf(kNatives));
}

// The count comes from the array itself, so a new table entry needs no other change here.
const QVJNI_Native *QVJNI_Natives_MCheckBox(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
