// The natives of MList: the item count, the start index, the item widget of a data index and the
// scrolling of the list, through the list view's handlers.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uilistview.h"

namespace {

MHandle ListOf(JNIEnv *env, jobject peer) {
  return QVJNI_PeerControl(env, peer, UICTRL_CLASS_LISTVIEW);
}

void JNICALL s_SetCount(JNIEnv *env, jobject thiz, jint count) {
  MHandle list = ListOf(env, thiz);
  if (list != nullptr) QVJNI_Core()->ListSetItemCount(list, 0, static_cast<QVUI_MsgParam>(count));
}

// The count is not read back.
jint JNICALL s_GetCount(JNIEnv *, jobject) {
  return 0;
}

void JNICALL s_SetStartIndex(JNIEnv *env, jobject thiz, jint index) {
  MHandle list = ListOf(env, thiz);
  if (list != nullptr) QVJNI_Core()->ListSetStartIndex(list, 0, static_cast<QVUI_MsgParam>(index));
}

jint JNICALL s_GetStartIndex(JNIEnv *env, jobject thiz) {
  return QVJNI_HandlerWord(ListOf(env, thiz), QVJNI_Core()->ListGetStartIndex);
}

// The handle of the item widget that shows the data index: the one its peer holds; 0 when no item
// shows it or the item has no handle (no peer).
jint JNICALL s_Fetch(JNIEnv *env, jobject thiz, jint index) {
  return QVJNI_FetchItemHandle(ListOf(env, thiz), QVJNI_Core()->ListFetchItem, index);
}

void JNICALL s_UniformMove(JNIEnv *env, jobject thiz, jint duration, jint distance) {
  MHandle list = ListOf(env, thiz);
  if (list != nullptr)
    QVJNI_Core()->ListLayoutUniform(list, static_cast<QVUI_MsgParam>(duration),
                                    static_cast<QVUI_MsgParam>(distance));
}

void JNICALL s_Offset(JNIEnv *env, jobject thiz, jint offset) {
  MHandle list = ListOf(env, thiz);
  if (list != nullptr) QVJNI_Core()->ListLayoutOffset(list, 0, static_cast<QVUI_MsgParam>(offset));
}

void JNICALL s_Stop(JNIEnv *env, jobject thiz) {
  MHandle list = ListOf(env, thiz);
  if (list != nullptr) QVJNI_Core()->ListLayoutStop(list, 0, 0);
}

void JNICALL s_ForceUpdate(JNIEnv *env, jobject thiz) {
  QVJNI_PeerSend(env, thiz, UILV_MSG_FORCE_UPDATE, 0, 0);
}

const QVJNI_Native kNatives[] = {
    {"setCount", "(I)V", reinterpret_cast<MVoid *>(s_SetCount)},
    {"getCount", "()I", reinterpret_cast<MVoid *>(s_GetCount)},
    {"setStartIndex", "(I)V", reinterpret_cast<MVoid *>(s_SetStartIndex)},
    {"getStartIndex", "()I", reinterpret_cast<MVoid *>(s_GetStartIndex)},
    {"fetch", "(I)I", reinterpret_cast<MVoid *>(s_Fetch)},
    {"uniformMove", "(II)V", reinterpret_cast<MVoid *>(s_UniformMove)},
    {"offset", "(I)V", reinterpret_cast<MVoid *>(s_Offset)},
    {"stop", "()V", reinterpret_cast<MVoid *>(s_Stop)},
    {"_forceUpdate", "()V", reinterpret_cast<MVoid *>(s_ForceUpdate)},
};

}  // namespace

jint register_tarnwick_MList(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MList", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MList(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
