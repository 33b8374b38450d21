// The natives of MContext that build and tear down an instance, its error texts and log switch,
// and the host callbacks the instance calls: the application message procedure, strings,
// bitmaps and log lines. The rest of the class's natives are filled in with the frame natives.
#include "jni/natives/MContext.h"

#include <string.h>

#include "jni/natives/onload.h"
#include "jni/natives/textcallbacks.h"
#include "jni/qvjni_errors.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"

#if QVUI_HOST_STANDINS
#include "host/jni/android_log.h"
#else
#include <android/log.h>
#endif

namespace {

// The virtual machine, taken by the first _create; the callbacks get their environment from it.
JavaVM *s_vm = nullptr;

constexpr const char *kLogTag = "QVUI";
constexpr MDWord kMsgPaintBegin = QVUI_NTF_PAINT_BEGIN;
constexpr MInt32 kLogFlagOnCreate = 0x1000;
// A string from the host is cut to this many UTF-16 units, the terminator included.
constexpr MInt32 kStringUnits = 260;

constexpr const char *kServiceField = "mSystemService";
constexpr const char *kServiceSig = "Ltarnwick/glintkit/MContext$ISystemService;";

// The environment of the calling thread from the kept virtual machine, or null.
JNIEnv *KeptEnv() {
  JNIEnv *env = nullptr;
  if (s_vm == nullptr || s_vm->GetEnv(reinterpret_cast<void **>(&env), kQvjniVersion) != JNI_OK)
    return nullptr;
  return env;
}

// The log flag of the instance (its property 4).
MVoid SetLogFlag(MHandle app, MInt32 flag) {
  QVUI_SetProp(app, QVUI_PROP_LOG_FLAG, &flag, sizeof(flag));
}

// Calls a method of one int argument that returns an object; null when it is missing, returns
// null or throws (the exception is cleared).
jobject CallObjectOfInt(JNIEnv *env, jobject obj, const char *method, const char *sig, jint arg) {
  jclass cls = env->GetObjectClass(obj);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  jmethodID id = env->GetMethodID(cls, method, sig);
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  jobject result = env->CallObjectMethod(obj, id, arg);
  if (QVJNI_ClearException(env)) {
    if (result != nullptr) env->DeleteLocalRef(result);
    return nullptr;
  }
  return result;
}

// The decoder components every new component manager gets, in this order.
struct DecoderClass {
  MDWord classId;
  MDWord subType;
  QVCM_CreateFunc create;
};

const DecoderClass kDecoders[] = {
    {MCODEC_CLASS_BMP_DECODER, MCODEC_SUBTYPE_BMP, MDecoder_BMPCreate},
    {MCODEC_CLASS_JPEG_DECODER, MCODEC_SUBTYPE_JPEG, MDecoder_XQP2Create},
    {MCODEC_CLASS_PNG_DECODER, MCODEC_SUBTYPE_PNG, MDecoder_PNGCreate},
};

// 0, or the code of a registration that failed (a class registered already is no failure).
MRESULT RegisterDecoders(MHandle cm) {
  for (const DecoderClass &d : kDecoders) {
    const MRESULT res = QVCM_RegisterEx(cm, d.classId, MCODEC_MAINTYPE_DECODER, d.subType,
                                        MCODEC_DECODER_PRIORITY, d.create);
    if (res != MERR_NONE && res != MERR_BAD_STATE) return res;
  }
  return MERR_NONE;
}

jstring Java_tarnwick_glintkit_MContext_getErrorInfo(JNIEnv *env, jclass, jint code) {
  const MChar *text = QVJNI_ErrorText(static_cast<MInt32>(code));
  if (text == nullptr) return nullptr;
  jstring s = env->NewStringUTF(text);
  if (QVJNI_ClearException(env)) return nullptr;
  return s;
}

// Tears down what a failed _create made.
MVoid Discard(JNIEnv *env, MHandle app, MHandle cm, jobject ref) {
  if (app != nullptr) {
    QVJNI_HandleRelease(app);
    QVUI_Destroy(app);
  }
  QVJNI_DeleteGlobalRef(env, ref);
  if (cm != nullptr) {
    QVJNI_HandleRelease(cm);
    QVCM_Destroy(cm);
  }
}

jint Java_tarnwick_glintkit_MContext__1create(JNIEnv *env, jobject thiz) {
  if (s_vm == nullptr && env->GetJavaVM(&s_vm) != JNI_OK) s_vm = nullptr;
  __android_log_print(ANDROID_LOG_DEBUG, kLogTag, "Java_tarnwick_glintkit_MContext__1create 1");
  const MInt32 current = GetObjectMemberValueInt(env, thiz, "mHandle");
  MHandle app = QVJNI_HandleObject<MVoid>(current, kQvjniKindInstance);
  if (app != nullptr) {
    // A live context makes nothing new: only the logger and the log flag are set again.
    QVUI_RegisterLogger(app, UIAppLog);
    SetLogFlag(app, kLogFlagOnCreate);
    return static_cast<jint>(SetObjectMemberValueInt(env, thiz, "mHandle", current));
  }

  MHandle cm = InitQVCM();
  if (cm == nullptr) return MERR_BAD_STATE;
  QVUI_AppInitParam param;
  Init_APP_INITPARAM(&param);
  jobject ref = QVJNI_NewGlobalRef(env, thiz);
  if (ref == nullptr) {
    QVJNI_ClearException(env);
    QVCM_Destroy(cm);
    return MERR_BAD_STATE;
  }
  param.hUserData = ref;
  MRESULT res = QVUI_Create(cm, &app, &param);
  if (res != MERR_NONE || app == nullptr) {
    Discard(env, nullptr, cm, ref);
    return MERR_BAD_STATE;
  }
  const MInt32 appHandle = QVJNI_HandleIntern(app, kQvjniKindInstance);
  const MInt32 cmHandle = QVJNI_HandleIntern(cm, kQvjniKindComponents);
  if (appHandle == 0 || cmHandle == 0 || QVJNI_HandleSetAux(appHandle, ref) != MERR_NONE) {
    Discard(env, app, cm, ref);
    return MERR_BAD_STATE;
  }
  QVUI_RegisterLogger(app, UIAppLog);
  SetLogFlag(app, kLogFlagOnCreate);
  // An instance or a manager whose handle cannot be stored would be out of every reach: both go
  // again.
  res = SetObjectMemberValueInt(env, thiz, "mHandle", appHandle);
  if (res == MERR_NONE) {
    res = SetObjectMemberValueInt(env, thiz, "hQvcm", cmHandle);
    if (res != MERR_NONE) SetObjectMemberValueInt(env, thiz, "mHandle", 0);
  }
  if (res != MERR_NONE) Discard(env, app, cm, ref);
  return static_cast<jint>(res);
}

MVoid Java_tarnwick_glintkit_MContext__1destroy(JNIEnv *env, jobject thiz) {
  const MInt32 appHandle = GetObjectMemberValueInt(env, thiz, "mHandle");
  const MInt32 cmHandle = GetObjectMemberValueInt(env, thiz, "hQvcm");
  if (appHandle != 0) {
    MVoid *app = nullptr;
    MVoid *ref = nullptr;
    if (QVJNI_HandleLookup(appHandle, kQvjniKindInstance, &app) == MERR_NONE) {
      QVJNI_HandleGetAux(appHandle, &ref);
      QVJNI_HandleRelease(app);
      QVUI_Destroy(app);
      QVJNI_DeleteGlobalRef(env, static_cast<jobject>(ref));
    }
    SetObjectMemberValueInt(env, thiz, "mHandle", 0);
  }
  if (cmHandle != 0) {
    MVoid *cm = nullptr;
    if (QVJNI_HandleLookup(cmHandle, kQvjniKindComponents, &cm) == MERR_NONE) {
      QVJNI_HandleRelease(cm);
      QVCM_Destroy(cm);
    }
    // Cleared, so that a second _destroy does not destroy the manager again.
    SetObjectMemberValueInt(env, thiz, "hQvcm", 0);
  }
}

MVoid Java_tarnwick_glintkit_MContext_setLogSwitch(JNIEnv *env, jobject thiz, jint flag) {
  MHandle app =
      QVJNI_HandleObject<MVoid>(GetObjectMemberValueInt(env, thiz, "mHandle"), kQvjniKindInstance);
  if (app != nullptr) SetLogFlag(app, flag);
}

const QVJNI_Native kNatives[] = {
    {"_getErrorInfo", "(I)Ljava/lang/String;",
     reinterpret_cast<MVoid *>(Java_tarnwick_glintkit_MContext_getErrorInfo)},
    {"_create", "()I", reinterpret_cast<MVoid *>(Java_tarnwick_glintkit_MContext__1create)},
    {"_destroy", "()V", reinterpret_cast<MVoid *>(Java_tarnwick_glintkit_MContext__1destroy)},
    {"_setLogSwitch", "(I)V",
     reinterpret_cast<MVoid *>(Java_tarnwick_glintkit_MContext_setLogSwitch)},
    {"_registerUIFolder", "(Ljava/lang/String;)I",
     reinterpret_cast<MVoid *>(MContext_registerUIFolder)},
    {"_refreshUI", "()V", reinterpret_cast<MVoid *>(MContext_refreshUI)},
    {"_doStep", "()I", reinterpret_cast<MVoid *>(MContext_doStep)},
    {"_doCalculate", "()I", reinterpret_cast<MVoid *>(MContext_doCalculate)},
    {"_injectSysmessage", "(ILjava/lang/Object;Ljava/lang/Object;)V",
     reinterpret_cast<MVoid *>(MContext_injectSysmessage)},
    {"_suspend", "(Z)V", reinterpret_cast<MVoid *>(MContext_suspend)},
    {"_resume", "(Ljava/lang/Object;)I", reinterpret_cast<MVoid *>(MContext_resume)},
    {"_recoveropenGL", "()V", reinterpret_cast<MVoid *>(MContext_recoveropenGL)},
    {"_setFPSLimit", "(IZ)Z", reinterpret_cast<MVoid *>(MContext_setFPSLimit)},
    {"_setProperty", "(ILjava/lang/Object;)Z", reinterpret_cast<MVoid *>(MContext_setProperty)},
    {"_getProperty", "(I)Ljava/lang/Object;", reinterpret_cast<MVoid *>(MContext_getProperty)},
    {"_getCurrentLanguage", "()I", reinterpret_cast<MVoid *>(MContext_getCurrentLanguage)},
    {"_setCurrentLanguage", "(I)Z", reinterpret_cast<MVoid *>(MContext_setCurrentLanguage)},
    {"_setFlickInterval", "(I)Z", reinterpret_cast<MVoid *>(MContext_setFlickInterval)},
    {"_setDoubleTouchRadius", "(I)Z", reinterpret_cast<MVoid *>(MContext_setDoubleTouchRadius)},
    {"_setDragRadius", "(I)Z", reinterpret_cast<MVoid *>(MContext_setDragRadius)},
    {"_setSpeedCoefficient", "(I)Z", reinterpret_cast<MVoid *>(MContext_setSpeedCoefficient)},
    {"_hitTest", "(IILjava/lang/Integer;Ljava/lang/Integer;)I",
     reinterpret_cast<MVoid *>(MContext_hitTest)},
    {"_getFrameRate", "()I", reinterpret_cast<MVoid *>(MContext_getFrameRate)},
    {"_getScreenShotBitmap", "(Ltarnwick/utils/MBitmap;Ltarnwick/utils/MRect;ZZ)I",
     reinterpret_cast<MVoid *>(MContext_getScreenShotBitmap)},
    {"_getSnapshot", "(Ltarnwick/utils/MBitmap;Ltarnwick/utils/MRect;)I",
     reinterpret_cast<MVoid *>(MContext_getSnapshot)},
    {"_getHitTest", "(Ljava/lang/Integer;Ljava/lang/Integer;)I",
     reinterpret_cast<MVoid *>(MContext_getHitTest)},
};

}  // namespace

MHandle InitQVCM(MVoid) {
  MHandle cm = nullptr;
  if (QVCM_Create(nullptr, &cm) != MERR_NONE) return nullptr;
  // A manager without its decoders (memory ran out) would load no image: none is made.
  if (RegisterDecoders(cm) != MERR_NONE) {
    QVCM_Destroy(cm);
    return nullptr;
  }
  return cm;
}

MVoid Init_APP_INITPARAM(QVUI_AppInitParam *param) {
  if (param == nullptr) return;
  memset(param, 0, sizeof(*param));
  param->fnMsgProc = s_MsgProc;
  param->fnDrawText = s_DrawTextToBuf_SingleLine;
  param->fnMeasureText = s_GetTextPixelSize;
  param->fnLoadString = s_LoadString;
  param->fnLoadBitmap = s_LoadBitmap;
  param->pSyncProcs = nullptr;
}

MInt32 s_MsgProc(MHandle, MDWord msg, QVUI_MsgParam, QVUI_MsgParam) {
  if (msg != kMsgPaintBegin) return 0;
  JNIEnv *env = KeptEnv();
  if (env == nullptr) return 0;
  jclass cls = env->FindClass("tarnwick/glintkit/MShadingLanguage");
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return 0;
  }
  jfieldID id = env->GetStaticFieldID(cls, "onGLSLListener",
                                      "Ltarnwick/glintkit/MShadingLanguage$OnGLSLListener;");
  jobject listener = nullptr;
  if (id == nullptr) {
    QVJNI_ClearException(env);
  } else {
    listener = env->GetStaticObjectField(cls, id);
  }
  if (listener != nullptr) {
    jclass lcls = env->GetObjectClass(listener);
    jmethodID send = lcls != nullptr ? env->GetMethodID(lcls, "onSendVariable", "()V") : nullptr;
    if (send != nullptr) {
      env->CallVoidMethod(listener, send);
    }
    QVJNI_ClearException(env);
    if (lcls != nullptr) env->DeleteLocalRef(lcls);
    env->DeleteLocalRef(listener);
  }
  env->DeleteLocalRef(cls);
  return 0;
}

MInt32 s_LoadString(MHandle user, MDWord id, MWChar *buffer, MInt32 length) {
  if (buffer == nullptr || length <= 0) return MERR_INVALID_PARAM;
  // Without an environment or a service the core takes the string from the library's file.
  JNIEnv *env = KeptEnv();
  if (env == nullptr || user == nullptr) return MERR_UNSUPPORTED;
  jobject service = GetObjectMemberValueObjectByField(env, static_cast<jobject>(user),
                                                      kServiceField, kServiceSig);
  if (service == nullptr) return MERR_UNSUPPORTED;
  jstring text = static_cast<jstring>(
      CallObjectOfInt(env, service, "loadString", "(I)Ljava/lang/String;", static_cast<jint>(id)));
  env->DeleteLocalRef(service);
  if (text == nullptr) return MERR_UNSUPPORTED;
  // At most 259 units and always a terminator; a surrogate pair is not split by the cut.
  const MInt32 limit = (length < kStringUnits ? length : kStringUnits) - 1;
  MInt32 n = env->GetStringLength(text);
  if (n > limit) {
    n = limit;
    if (n > 0) {
      jchar last = 0;
      env->GetStringRegion(text, n - 1, 1, &last);
      if (last >= 0xD800 && last <= 0xDBFF) --n;
    }
  }
  env->GetStringRegion(text, 0, n, reinterpret_cast<jchar *>(buffer));
  env->DeleteLocalRef(text);
  if (QVJNI_ClearException(env)) return MERR_UNSUPPORTED;
  buffer[n] = 0;
  return MERR_NONE;
}

MInt32 s_LoadBitmap(MHandle user, MDWord id, MBITMAP *bitmap) {
  if (bitmap == nullptr) return MERR_INVALID_PARAM;
  JNIEnv *env = KeptEnv();
  if (env == nullptr || user == nullptr) return MERR_UNSUPPORTED;
  jobject service = GetObjectMemberValueObjectByField(env, static_cast<jobject>(user),
                                                      kServiceField, kServiceSig);
  if (service == nullptr) return MERR_UNSUPPORTED;
  jobject result = CallObjectOfInt(env, service, "loadBitmap", "(I)Ltarnwick/utils/MBitmap;",
                                   static_cast<jint>(id));
  env->DeleteLocalRef(service);
  if (result == nullptr) return MERR_UNSUPPORTED;
  const MInt32 handle = GetObjectMemberValueInt(env, result, "mNativeBitmap");
  env->DeleteLocalRef(result);
  // The record is copied (the pixels stay the Java bitmap's); a handle that names no live
  // bitmap is refused.
  const MBITMAP *source = QVJNI_HandleObject<MBITMAP>(handle, kQvjniKindBitmap);
  if (source == nullptr) return MERR_INVALID_PARAM;
  *bitmap = *source;
  return MERR_NONE;
}

MInt32 UIAppLog(MHandle user, const MChar *text) {
  JNIEnv *env = KeptEnv();
  if (env == nullptr || user == nullptr || text == nullptr) return 0;
  jobject ctx = static_cast<jobject>(user);
  jobject buffer =
      GetObjectMemberValueObjectByField(env, ctx, "logBuffer", "Ljava/lang/StringBuffer;");
  jobject listener = GetObjectMemberValueObjectByField(
      env, ctx, "mOnPrintListener", "Ltarnwick/glintkit/MContext$OnPrintListener;");
  if (buffer != nullptr && listener != nullptr) {
    jclass bcls = env->GetObjectClass(buffer);
    jclass lcls = env->GetObjectClass(listener);
    // Each lookup is checked before the next, so no call runs with an exception pending.
    auto method = [&](jclass cls, const char *name, const char *sig) -> jmethodID {
      if (cls == nullptr) return nullptr;
      jmethodID id = env->GetMethodID(cls, name, sig);
      if (id == nullptr) QVJNI_ClearException(env);
      return id;
    };
    jmethodID setLength = method(bcls, "setLength", "(I)V");
    jmethodID setCharAt = setLength ? method(bcls, "setCharAt", "(IC)V") : nullptr;
    jmethodID print =
        setCharAt ? method(lcls, "onPrintLog", "(Ljava/lang/StringBuffer;)V") : nullptr;
    bool ok = print != nullptr;
    const MInt32 len = static_cast<MInt32>(strlen(text));
    if (ok) {
      env->CallVoidMethod(buffer, setLength, static_cast<jint>(len));
      ok = !QVJNI_ClearException(env);
    }
    // Each byte is one character: 0x80 to 0xFF become U+0080 to U+00FF.
    for (MInt32 i = 0; ok && i < len; ++i) {
      env->CallVoidMethod(buffer, setCharAt, static_cast<jint>(i),
                          static_cast<jchar>(static_cast<MByte>(text[i])));
      ok = !QVJNI_ClearException(env);
    }
    if (ok) env->CallVoidMethod(listener, print, buffer);
    QVJNI_ClearException(env);
    if (bcls != nullptr) env->DeleteLocalRef(bcls);
    if (lcls != nullptr) env->DeleteLocalRef(lcls);
  }
  if (buffer != nullptr) env->DeleteLocalRef(buffer);
  if (listener != nullptr) env->DeleteLocalRef(listener);
  return 0;
}

jint register_tarnwick_MContext(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MContext", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MContext(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
