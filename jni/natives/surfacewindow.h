// The native window a Java Surface object names, and the records read from the small value
// objects (rectangles, UIDs) that many natives take.
#ifndef QVUI_JNI_NATIVES_SURFACEWINDOW_H
#define QVUI_JNI_NATIVES_SURFACEWINDOW_H

#include <jni.h>

#include "qvui/qvui.h"

// The window of an android.view.Surface, or null: no object, an object of another class, a
// surface without a window. On the host the field holds a handle of a host window; on the
// device it holds the address of the native surface, whose window is 8 bytes further on.
MHandle QVJNI_WindowOfSurface(JNIEnv *env, jobject surface);
// The rectangle of an MRect (left, top, right, bottom); false (and *rect zeroed) for null.
bool QVJNI_ReadRect(JNIEnv *env, jobject rect, MRECT *out);
// The UID of an MComDef$GUID (mData1 to mData4); false (and *uid zeroed) for null.
bool QVJNI_ReadUid(JNIEnv *env, jobject guid, QVUI_UID *out);

#endif
