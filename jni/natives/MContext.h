// The instance natives of MContext and the host callbacks of an instance.
#ifndef QVUI_JNI_NATIVES_MCONTEXT_H
#define QVUI_JNI_NATIVES_MCONTEXT_H

#include <jni.h>

#include "qvui/qvbitmap.h"
#include "qvui/qvui.h"

// A new component manager with the BMP, JPEG and PNG decoder components registered, or null
// (no memory).
MHandle InitQVCM(MVoid);
// Clears the init parameter and fills in the callbacks (synchronous mode); null is ignored.
MVoid Init_APP_INITPARAM(QVUI_AppInitParam *param);

// The application message procedure: before each paint, the shading listener may send its
// variables; every message answers 0.
MInt32 s_MsgProc(MHandle user, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2);
// A string of the host's service: 0 with at most 259 units and a terminator in the buffer; 3
// when there is no environment, no service, no string or the service throws (the core then
// reads the library's own file); 2 for a null buffer or a length <= 0.
MInt32 s_LoadString(MHandle user, MDWord id, MWChar *buffer, MInt32 length);
// A bitmap of the host's service: 0 after copying its record into `bitmap`; 3 as for strings;
// 2 for a null record or a returned bitmap that names no live bitmap.
MInt32 s_LoadBitmap(MHandle user, MDWord id, MBITMAP *bitmap);
// One log line to the context's print listener, byte by byte; always 0.
MInt32 UIAppLog(MHandle user, const MChar *text);

// The frame natives (MContext_frame.cpp), registered by the class table.
jint JNICALL MContext_registerUIFolder(JNIEnv *env, jobject thiz, jstring path);
void JNICALL MContext_refreshUI(JNIEnv *env, jobject thiz);
jint JNICALL MContext_doStep(JNIEnv *env, jobject thiz);
jint JNICALL MContext_doCalculate(JNIEnv *env, jobject thiz);
void JNICALL MContext_injectSysmessage(JNIEnv *env, jobject thiz, jint id, jobject p1, jobject p2);
void JNICALL MContext_suspend(JNIEnv *env, jobject thiz, jboolean deep);
jint JNICALL MContext_resume(JNIEnv *env, jobject thiz, jobject surface);
void JNICALL MContext_recoveropenGL(JNIEnv *env, jobject thiz);
jboolean JNICALL MContext_setFPSLimit(JNIEnv *env, jobject thiz, jint fps, jboolean flag);
jboolean JNICALL MContext_setProperty(JNIEnv *env, jobject thiz, jint id, jobject value);
jobject JNICALL MContext_getProperty(JNIEnv *env, jobject thiz, jint id);
jint JNICALL MContext_getCurrentLanguage(JNIEnv *env, jobject thiz);
jboolean JNICALL MContext_setCurrentLanguage(JNIEnv *env, jobject thiz, jint language);
jboolean JNICALL MContext_setFlickInterval(JNIEnv *env, jobject thiz, jint v);
jboolean JNICALL MContext_setDoubleTouchRadius(JNIEnv *env, jobject thiz, jint v);
jboolean JNICALL MContext_setDragRadius(JNIEnv *env, jobject thiz, jint v);
jboolean JNICALL MContext_setSpeedCoefficient(JNIEnv *env, jobject thiz, jint v);
jint JNICALL MContext_hitTest(JNIEnv *env, jobject thiz, jint x, jint y, jobject widget,
                              jobject element);
jint JNICALL MContext_getFrameRate(JNIEnv *env, jobject thiz);
jint JNICALL MContext_getScreenShotBitmap(JNIEnv *env, jobject thiz, jobject bitmap, jobject rect,
                                          jboolean swap, jboolean flip);
jint JNICALL MContext_getSnapshot(JNIEnv *env, jobject thiz, jobject bitmap, jobject rect);
jint JNICALL MContext_getHitTest(JNIEnv *env, jobject thiz, jobject widget, jobject element);

// A bitmap record is about to be freed: when a live instance reads the screen back into it, the
// read-back is turned off first.
MVoid QVJNI_BitmapGoing(const MBITMAP *bitmap);

#endif
