// The natives of MGrid: the item count, the start index, the item widget of a data index, the
// scrolling, paging and trackball settings of the grid view.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uigridview.h"

namespace {

// The record of the locus message: the locus and two words, the second of them read as a float.
struct LocusRecord {
  MLong locus;
  MLong word;
  MFloat value;
};
static_assert(sizeof(LocusRecord) == 12, "the locus record is three 32-bit words");

MHandle GridOf(JNIEnv *env, jobject peer) {
  return QVJNI_PeerControl(env, peer, UICTRL_CLASS_GRIDVIEW);
}

void JNICALL s_SetCount(JNIEnv *env, jobject thiz, jint count) {
  MHandle grid = GridOf(env, thiz);
  if (grid != nullptr) QVJNI_Core()->GridSetCount(grid, 0, static_cast<QVUI_MsgParam>(count));
}

// The count is not read back.
jint JNICALL s_GetCount(JNIEnv *, jobject) {
  return 0;
}

void JNICALL s_SetStartIndex(JNIEnv *env, jobject thiz, jint index) {
  MHandle grid = GridOf(env, thiz);
  if (grid != nullptr) QVJNI_Core()->GridSetStartIndex(grid, 0, static_cast<QVUI_MsgParam>(index));
}

jint JNICALL s_GetStartIndex(JNIEnv *env, jobject thiz) {
  return QVJNI_HandlerWord(GridOf(env, thiz), QVJNI_Core()->GridGetStartIndex);
}

// The handle of the item widget that shows the data index (the one its peer holds); 0 when no
// item shows it or the item has no handle.
jint JNICALL s_Fetch(JNIEnv *env, jobject thiz, jint index) {
  return QVJNI_FetchItemHandle(GridOf(env, thiz), QVJNI_Core()->GridFetchItem, index);
}

// Posted: the grid moves on the next message task.
void JNICALL s_UniformMove(JNIEnv *env, jobject thiz, jint a, jint b) {
  QVJNI_PeerPost(env, thiz, UIGV_MSG_LAYOUT_UNIFORM, static_cast<QVUI_MsgParam>(a),
                 static_cast<QVUI_MsgParam>(b));
}

void JNICALL s_Offset(JNIEnv *env, jobject thiz, jint offset) {
  MHandle grid = GridOf(env, thiz);
  if (grid != nullptr) QVJNI_Core()->GridOffset(grid, 0, static_cast<QVUI_MsgParam>(offset));
}

void JNICALL s_Stop(JNIEnv *env, jobject thiz) {
  MHandle grid = GridOf(env, thiz);
  if (grid != nullptr) QVJNI_Core()->GridStop(grid, 0, 0);
}

void JNICALL s_SetPage(JNIEnv *env, jobject thiz, jint a, jint b) {
  QVJNI_PeerSend(env, thiz, UIGV_MSG_SET_PAGE, static_cast<QVUI_MsgParam>(a),
                 static_cast<QVUI_MsgParam>(b));
}

void JNICALL s_SetLocus(JNIEnv *env, jobject thiz, jint locus, jint word, jfloat value) {
  LocusRecord r = {locus, word, value};
  QVJNI_PeerSend(env, thiz, UIGV_MSG_SET_LOCUS, 0, reinterpret_cast<QVUI_MsgParam>(&r));
}

void JNICALL s_SetElasticInterval(JNIEnv *env, jobject thiz, jint interval) {
  QVJNI_PeerSend(env, thiz, UIGV_MSG_SET_ELASTIC_INTERVAL, 0, static_cast<QVUI_MsgParam>(interval));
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
    {"setPage", "(II)V", reinterpret_cast<MVoid *>(s_SetPage)},
    {"_setLocus", "(IIF)V", reinterpret_cast<MVoid *>(s_SetLocus)},
    {"_setElasticInterval", "(I)V", reinterpret_cast<MVoid *>(s_SetElasticInterval)},
};

}  // namespace

jint register_tarnwick_MGrid(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MGrid", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MGrid(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
