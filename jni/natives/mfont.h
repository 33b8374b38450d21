// Font descriptions between Java's MComDef$MFont and the core's QVUI_FontInfo, field by field.
#ifndef QVUI_JNI_NATIVES_MFONT_H
#define QVUI_JNI_NATIVES_MFONT_H

#include <jni.h>

#include "qvui/qvui.h"

// Fills *out from an MFont: the face name (at most 31 bytes of UTF-8, never a character cut in
// two, and a terminator; a null name is empty), then the mask, size, weight, alignment, colour,
// italic and underline. False (and *out zeroed) for a null font or when the name's characters
// cannot be had.
bool QVJNI_FontFromJava(JNIEnv *env, jobject font, QVUI_FontInfo *out);
// A new MFont of the description (the face name through UTF-16); null for a null description or
// when the object cannot be made.
jobject QVJNI_FontToJava(JNIEnv *env, const QVUI_FontInfo *info);

#endif
