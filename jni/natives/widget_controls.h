// What the control natives share: the control behind a peer, messages to it, texts in and out of
// Java, and the small value objects (rectangles, transforms) some of them take.
#ifndef QVUI_JNI_NATIVES_WIDGET_CONTROLS_H
#define QVUI_JNI_NATIVES_WIDGET_CONTROLS_H

#include <jni.h>

#include "qvui/qvui.h"

// The widget of the peer's mHandle through the handle table; null for 0 or an int that is not a
// live handle.
MHandle QVJNI_PeerWidget(JNIEnv *env, jobject peer);
// The peer's widget when it is of the control class: a handler called directly reads the
// class's own fields, which a widget of another class does not have. Null otherwise.
MHandle QVJNI_PeerControl(JNIEnv *env, jobject peer, MDWord classId);
// The widget when it is of the class, else null.
MHandle QVJNI_OfClass(MHandle widget, MDWord classId);

// A control handler called directly: (control, p1, p2).
typedef MRESULT (*QVJNI_ControlHandler)(MHandle control, QVUI_MsgParam p1, QVUI_MsgParam p2);
// The word the handler writes through p2 (p1 0); 0 for a null control.
jint QVJNI_HandlerWord(MHandle control, QVJNI_ControlHandler get);
// The handle of the item widget a view's fetch handler gives for the data index (the one the
// item's peer holds); 0 for a null view, when no item shows the index or the item has no handle.
jint QVJNI_FetchItemHandle(MHandle view, QVJNI_ControlHandler fetch, jint index);

// Sends (synchronously) or posts a message to the peer's widget; 2 when mHandle does not
// resolve (nothing is sent).
MRESULT QVJNI_PeerSend(JNIEnv *env, jobject peer, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT QVJNI_PeerPost(JNIEnv *env, jobject peer, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2);

// A packed point as the gesture messages carry it: x in the low and y in the high 16 bits of a
// 32-bit word, sign-extended.
QVUI_MsgParam QVJNI_PackPoint(jint x, jint y);

// A Java string of a control's UTF-8 text, made through UTF-16 (four-byte sequences become
// surrogate pairs, bytes that start no sequence U+FFFD); null for a null text or when the string
// cannot be made.
jstring QVJNI_StringFromUtf8(JNIEnv *env, const MChar *text);

// The characters of a Java string as modified UTF-8 for the length of a call; get() is null for
// a null string or when the characters cannot be had (no exception is left pending).
class QVJNI_Utf8 {
 public:
  QVJNI_Utf8(JNIEnv *env, jstring s);
  ~QVJNI_Utf8();
  QVJNI_Utf8(const QVJNI_Utf8 &) = delete;
  QVJNI_Utf8 &operator=(const QVJNI_Utf8 &) = delete;
  const char *get() const { return chars_; }

 private:
  JNIEnv *env_;
  jstring s_;
  const char *chars_;
};

// True when obj is not null and an instance of the class (by path).
bool QVJNI_IsInstance(JNIEnv *env, jobject obj, const char *classPath);

// A new tarnwick/utils/MRect of the rectangle; null when it cannot be made.
jobject QVJNI_NewRect(JNIEnv *env, const MRECT *rect);
// The transform of a tarnwick/glintkit/MMatrix, read x, y, z, rx, ry, rz, sx, sy, sz; a null
// matrix is nine zeros. False for an object of another class.
bool QVJNI_ReadMatrix(JNIEnv *env, jobject matrix, QVUW_OBJMatrix *out);
// A new MMatrix of the transform; null when it cannot be made.
jobject QVJNI_NewMatrix(JNIEnv *env, const QVUW_OBJMatrix *m);

#endif
