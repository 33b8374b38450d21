/*
 * Gives JNI natives the way from a Java peer to the control behind it, and converts values between
 * the two sides. The int in the peer's mHandle goes through the handle table to a widget; a
 * message is then sent or posted to it through the core call table, or a handler is called
 * directly once the widget's class has been checked. Text goes to Java by decoding UTF-8 into
 * UTF-16 units, and rectangles and transforms become new Java objects. A failed class lookup or
 * construction has its exception cleared and is reported as null or false.
 */
#include "jni/natives/widget_controls.h"

#include <stdarg.h>
#include <string.h>

#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

constexpr const char *kRectClass = "tarnwick/utils/MRect";
constexpr const char *kMatrixClass = "tarnwick/glintkit/MMatrix";
constexpr jchar kReplacement = 0xFFFD;
// Texts up to this many units are converted on the stack.
constexpr size_t kStackUnits = 256;

// Pairs a Java float field's name with the member that holds it, so QVJNI_ReadMatrix and
// QVJNI_NewMatrix walk one table and cannot disagree on which goes where.
struct MatrixField {
  const char *name;
  MFloat QVUW_OBJMatrix::*field;
};
// In the order they are read.
constexpr MatrixField kMatrixFields[] = {
    {"x", &QVUW_OBJMatrix::fTranslateX}, {"y", &QVUW_OBJMatrix::fTranslateY},
    {"z", &QVUW_OBJMatrix::fTranslateZ}, {"rx", &QVUW_OBJMatrix::fRotateX},
    {"ry", &QVUW_OBJMatrix::fRotateY},   {"rz", &QVUW_OBJMatrix::fRotateZ},
    {"sx", &QVUW_OBJMatrix::fScaleX},    {"sy", &QVUW_OBJMatrix::fScaleY},
    {"sz", &QVUW_OBJMatrix::fScaleZ},
};

// The length of the continuation run a lead byte asks for (0 for a byte that starts nothing).
size_t SequenceLength(MByte b) {
  if (b < 0x80u) return 1;
  if ((b & 0xE0u) == 0xC0u) return 2;
  if ((b & 0xF0u) == 0xE0u) return 3;
  if ((b & 0xF8u) == 0xF0u) return 4;
  return 0;
}

// Decodes n bytes of UTF-8 into at most n units; the count written.
size_t Decode(const MByte *s, size_t n, jchar *out) {
  size_t i = 0, k = 0;
  while (i < n) {
    const size_t len = SequenceLength(s[i]);
    bool whole = len != 0 && i + len <= n;
    for (size_t j = 1; whole && j < len; ++j) whole = (s[i + j] & 0xC0u) == 0x80u;
    if (!whole) {
      out[k++] = kReplacement;
      // Just one byte is skipped, so decoding can resume at a lead byte inside a broken run: E2 82
      // at the end of a text gives two U+FFFD.
      ++i;
      continue;
    }
    // The shift clears the length bits of the lead byte: for E2, len 3 leaves the mask 0x0F and
    // the value 2.
    MDWord u = len == 1 ? s[i] : (s[i] & (0x7Fu >> len));
    for (size_t j = 1; j < len; ++j) u = (u << 6) | (s[i + j] & 0x3Fu);
    i += len;
    if (u >= 0x10000u && u <= 0x10FFFFu) {
      // For U+1F600 this leaves 0xF600, whose top bits 0x3D give D83D and whose low ten bits 0x200
      // give DE00.
      u -= 0x10000u;
      out[k++] = static_cast<jchar>(0xD800u | (u >> 10));
      out[k++] = static_cast<jchar>(0xDC00u | (u & 0x3FFu));
    } else {
      out[k++] = u > 0x10FFFFu ? kReplacement : static_cast<jchar>(u);
    }
  }
  return k;
}

jobject NewOf(JNIEnv *env, const char *path, const char *signature, ...) {
  jclass cls = env->FindClass(path);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  jmethodID init = env->GetMethodID(cls, "<init>", signature);
  jobject obj = nullptr;
  if (init != nullptr) {
    va_list args;
    va_start(args, signature);
    obj = env->NewObjectV(cls, init, args);
    va_end(args);
  }
  // Covers a constructor that was not found as well as one that threw; either way no exception
  // stays pending for the caller's next JNI call.
  if (QVJNI_ClearException(env)) obj = nullptr;
  env->DeleteLocalRef(cls);
  return obj;
}

}  // namespace

MHandle QVJNI_PeerWidget(JNIEnv *env, jobject peer) {
  if (env == nullptr || peer == nullptr) return nullptr;
  return QVJNI_HandleObject<MVoid>(GetObjectMemberValueInt(env, peer, "mHandle"), kQvjniKindWidget);
}

MHandle QVJNI_OfClass(MHandle widget, MDWord classId) {
  return widget != nullptr && QVJNI_Core()->GetClassType(widget) == classId ? widget : nullptr;
}

MHandle QVJNI_PeerControl(JNIEnv *env, jobject peer, MDWord classId) {
  return QVJNI_OfClass(QVJNI_PeerWidget(env, peer), classId);
}

jint QVJNI_HandlerWord(MHandle control, QVJNI_ControlHandler get) {
  if (control == nullptr) return 0;
  // Starts at 0 because the handler's result is dropped, so a handler that refuses and writes
  // nothing gives 0.
  MInt32 word = 0;
  get(control, 0, reinterpret_cast<QVUI_MsgParam>(&word));
  return word;
}

jint QVJNI_FetchItemHandle(MHandle view, QVJNI_ControlHandler fetch, jint index) {
  if (view == nullptr) return 0;
  MHandle item = nullptr;
  if (fetch(view, static_cast<QVUI_MsgParam>(index), reinterpret_cast<QVUI_MsgParam>(&item)) != 0)
    return 0;
  // Finds an existing handle and makes none, so a fetch leaves the number of live handles as it
  // was.
  return QVJNI_HandleFind(item, kQvjniKindWidget);
}

MRESULT QVJNI_PeerSend(JNIEnv *env, jobject peer, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  MHandle w = QVJNI_PeerWidget(env, peer);
  return w != nullptr ? QVJNI_Core()->SendMessage(w, msg, p1, p2) : MERR_INVALID_PARAM;
}

MRESULT QVJNI_PeerPost(JNIEnv *env, jobject peer, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  MHandle w = QVJNI_PeerWidget(env, peer);
  return w != nullptr ? QVJNI_Core()->PostMessage(w, msg, p1, p2) : MERR_INVALID_PARAM;
}

QVUI_MsgParam QVJNI_PackPoint(jint x, jint y) {
  // Masking x keeps a negative one from spilling into y, and the shift is done unsigned so that a
  // negative y is well defined: x 0x12345 and y 7 give 0x00072345.
  const MDWord packed = (static_cast<MDWord>(y) << 16) | (static_cast<MDWord>(x) & 0xFFFFu);
  return static_cast<QVUI_MsgParam>(static_cast<MInt32>(packed));
}

jstring QVJNI_StringFromUtf8(JNIEnv *env, const MChar *text) {
  if (env == nullptr || text == nullptr) return nullptr;
  const size_t n = strlen(text);
  // A text of more units than a Java string holds is not made.
  if (n > 0x7FFFFFFFu) return nullptr;
  jchar stackUnits[kStackUnits];
  jchar *units = stackUnits;
  if (n > kStackUnits) {
    // n is at most 0x7FFFFFFF here, so twice that, 0xFFFFFFFE, still fits the 32-bit size.
    units = static_cast<jchar *>(MMemAlloc(nullptr, static_cast<MDWord>(n * sizeof(jchar))));
    if (units == nullptr) return nullptr;
  }
  const size_t count = Decode(reinterpret_cast<const MByte *>(text), n, units);
  jstring s = env->NewString(units, static_cast<jsize>(count));
  if (QVJNI_ClearException(env)) s = nullptr;
  if (units != stackUnits) MMemFree(nullptr, units);
  return s;
}

QVJNI_Utf8::QVJNI_Utf8(JNIEnv *env, jstring s) : env_(env), s_(s), chars_(nullptr) {
  if (env_ == nullptr || s_ == nullptr) return;
  chars_ = env_->GetStringUTFChars(s_, nullptr);
  if (chars_ == nullptr) QVJNI_ClearException(env_);
}

QVJNI_Utf8::~QVJNI_Utf8() {
  if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
}

bool QVJNI_IsInstance(JNIEnv *env, jobject obj, const char *classPath) {
  if (env == nullptr || obj == nullptr) return false;
  jclass cls = env->FindClass(classPath);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return false;
  }
  const bool is = env->IsInstanceOf(obj, cls) == JNI_TRUE;
  env->DeleteLocalRef(cls);
  return is;
}

jobject QVJNI_NewRect(JNIEnv *env, const MRECT *r) {
  if (env == nullptr || r == nullptr) return nullptr;
  return NewOf(env, kRectClass, "(IIII)V", static_cast<jint>(r->left), static_cast<jint>(r->top),
               static_cast<jint>(r->right), static_cast<jint>(r->bottom));
}

bool QVJNI_ReadMatrix(JNIEnv *env, jobject matrix, QVUW_OBJMatrix *out) {
  // Cleared first, so the caller has defined values even when the class check below fails.
  memset(out, 0, sizeof(*out));
  if (matrix == nullptr) return true;
  if (!QVJNI_IsInstance(env, matrix, kMatrixClass)) return false;
  for (const MatrixField &f : kMatrixFields)
    out->*f.field = GetObjectMemberValueFloat(env, matrix, f.name);
  return true;
}

jobject QVJNI_NewMatrix(JNIEnv *env, const QVUW_OBJMatrix *m) {
  if (env == nullptr || m == nullptr) return nullptr;
  jobject obj = NewOf(env, kMatrixClass, "()V");
  if (obj == nullptr) return nullptr;
  for (const MatrixField &f : kMatrixFields)
    SetObjectMemberValueFloat(env, obj, f.name, m->*f.field);
  return obj;
}
