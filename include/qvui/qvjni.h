/* The library's entry points for the Java runtime, which calls them when it loads and unloads
 * the library: the first registers the natives of the Java classes and answers the JNI version it
 * needs (1.4), or -1 when the runtime cannot give it. Their JNI declarations are those of jni.h;
 * this header is for hosts without it (include one or the other). */
#ifndef QVUI_QVJNI_H
#define QVUI_QVJNI_H

#include "qvexport.h"

#ifndef _JAVASOFT_JNI_H_
QV_BEGIN_DECLS
QV_API int JNI_OnLoad(void *vm, void *reserved);
QV_API void JNI_OnUnload(void *vm, void *reserved);
QV_END_DECLS
#endif

#endif
