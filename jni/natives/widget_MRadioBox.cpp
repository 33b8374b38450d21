// The natives of MRadioBox: its items (check boxes, addressed by index), their texts and which
// one is checked.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uicheckbox.h"

namespace {

MHandle RadioOf(JNIEnv *env, jobject peer) {
  // Used where the radio box itself is addressed; ItemOf goes through the plain widget lookup and
  // checks the class of the item instead.
  return QVJNI_PeerControl(env, peer, UICTRL_CLASS_RADIOBOX);
}

// The item at the index when it is a check box; null otherwise.
MHandle ItemOf(JNIEnv *env, jobject peer, jint index) {
  MHandle radio = QVJNI_PeerWidget(env, peer);
  if (radio == nullptr) return nullptr;
  return QVJNI_OfClass(QVJNI_Core()->GetSubByIndex(radio, index), UICTRL_CLASS_CHECKBOX);
}

jstring JNICALL s_GetText(JNIEnv *env, jobject thiz, jint index) {
  MHandle item = ItemOf(env, thiz, index);
  return item != nullptr ? QVJNI_StringFromUtf8(env, QVJNI_Core()->CheckBoxText(item)) : nullptr;
}

void JNICALL s_SetText(JNIEnv *env, jobject thiz, jstring text, jint index) {
  MHandle item = ItemOf(env, thiz, index);
  // Stops before the text is converted when the index does not lead to a check box.
  if (item == nullptr) return;
  QVJNI_Utf8 chars(env, text);
  // The zero fills the place where MCheckBox packs an element ID and a texture value, so both are
  // 0 here.
  QVJNI_Core()->CheckBoxSetText(item, reinterpret_cast<QVUI_MsgParam>(chars.get()), 0);
}

jint JNICALL s_GetCheck(JNIEnv *env, jobject thiz) {
  MHandle radio = RadioOf(env, thiz);
  if (radio == nullptr) return 0;
  // Filled in through its address, and 0 if the handler writes nothing. It carries a widget ID,
  // whereas s_SetCheck takes an index, so the result cannot be passed straight back to setCheck.
  MDWord id = 0;
  QVJNI_Core()->RadioGetCheck(radio, reinterpret_cast<QVUI_MsgParam>(&id), 0);
  return static_cast<jint>(id);
}

jboolean JNICALL s_SetCheck(JNIEnv *env, jobject thiz, jint index) {
  MHandle radio = RadioOf(env, thiz);
  // The item is needed only for its ID, so its class is not checked here, unlike in ItemOf.
  MHandle item = radio != nullptr ? QVJNI_Core()->GetSubByIndex(radio, index) : nullptr;
  if (item == nullptr) return JNI_FALSE;
  // The radio box selects by widget ID, so the index from Java is translated first. Success is a
  // result of 0.
  const MRESULT res = QVJNI_Core()->RadioSetCheck(
      radio, static_cast<QVUI_MsgParam>(QVJNI_Core()->GetWidgetID(item)), 0);
  return res == 0 ? JNI_TRUE : JNI_FALSE;
}

const QVJNI_Native kNatives[] = {
    {"getText", "(I)Ljava/lang/String;", reinterpret_cast<MVoid *>(s_GetText)},
    {"setText", "(Ljava/lang/String;I)V", reinterpret_cast<MVoid *>(s_SetText)},
    {"getCheck", "()I", reinterpret_cast<MVoid *>(s_GetCheck)},
    {"setCheck", "(I)Z", reinterpret_cast<MVoid *>(s_SetCheck)},
};

}  // namespace

jint register_tarnwick_MRadioButton(JNIEnv *env) {
  // The Java class is MRadioBox although the function's name says MRadioButton; the path given
  // here is what decides which class is bound.
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MRadioBox", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MRadioButton(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
