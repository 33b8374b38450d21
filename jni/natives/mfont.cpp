/*
 * Copies a font description between a Java object and the native struct, in both directions. One
 * table, kInts, ties each Java int field to its getter and setter, so both directions cover the
 * same ints; the two booleans and the face name are handled by hand. Text coming in is cut to the
 * struct's array by CopyFace, and text going out is decoded to UTF-16 before a Java string is
 * made.
 */
#include "jni/natives/mfont.h"

#include <string.h>

#include "jni/natives/comdef.h"
#include "qvui/qvstring.h"

namespace {

constexpr const char *kFontClass = "tarnwick/glintkit/MComDef$MFont";
constexpr MInt32 kFaceBytes = static_cast<MInt32>(sizeof(QVUI_FontInfo{}.szFaceName));

struct IntField {
  const char *name;
  MInt32 (*get)(const QVUI_FontInfo &);
  void (*set)(QVUI_FontInfo &, MInt32);
};
// The int fields in the order they are read.
const IntField kInts[] = {
    {"fiFlag", [](const QVUI_FontInfo &f) { return static_cast<MInt32>(f.dwFlags); },
     [](QVUI_FontInfo &f, MInt32 v) { f.dwFlags = static_cast<MDWord>(v); }},
    {"fiSize", [](const QVUI_FontInfo &f) { return f.lSize; },
     [](QVUI_FontInfo &f, MInt32 v) { f.lSize = v; }},
    {"fiWeight", [](const QVUI_FontInfo &f) { return f.lWeight; },
     [](QVUI_FontInfo &f, MInt32 v) { f.lWeight = v; }},
    {"fiAlign", [](const QVUI_FontInfo &f) { return static_cast<MInt32>(f.dwAlignment); },
     [](QVUI_FontInfo &f, MInt32 v) { f.dwAlignment = static_cast<MDWord>(v); }},
    {"fiColor", [](const QVUI_FontInfo &f) { return static_cast<MInt32>(f.dwColor); },
     [](QVUI_FontInfo &f, MInt32 v) { f.dwColor = static_cast<MDWord>(v); }},
};

// Copies at most max bytes of the UTF-8 text, backing off so that no sequence is cut.
MVoid CopyFace(const char *text, MChar *out, MInt32 max) {
  // One byte beyond max is enough to tell a name that fits from one that does not: with max 31, a
  // 31-byte name gives 31 and a 40-byte one gives 32.
  MInt32 n = static_cast<MInt32>(strnlen(text, static_cast<size_t>(max) + 1));
  if (n > max) {
    // With max 31 and a three-byte character at offsets 29 to 31, n steps from 31 back to 29,
    // where the lead byte stands, and 29 bytes are kept.
    n = max;
    // A continuation byte at the cut belongs to a character that does not fit whole.
    while (n > 0 && (static_cast<MByte>(text[n]) & 0xC0u) == 0x80u) --n;
  }
  memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
}

}  // namespace

bool QVJNI_FontFromJava(JNIEnv *env, jobject font, QVUI_FontInfo *out) {
  // Zeroing comes before the checks so that each early return leaves a cleared struct; out itself
  // must not be null.
  memset(out, 0, sizeof(*out));
  if (env == nullptr || font == nullptr) return false;
  jstring face = static_cast<jstring>(
      GetObjectMemberValueObjectByField(env, font, "fiFaceName", "Ljava/lang/String;"));
  if (face != nullptr) {
    const char *chars = env->GetStringUTFChars(face, nullptr);
    if (chars == nullptr) {
      QVJNI_ClearException(env);
      env->DeleteLocalRef(face);
      return false;
    }
    CopyFace(chars, out->szFaceName, kFaceBytes - 1);
    env->ReleaseStringUTFChars(face, chars);
    env->DeleteLocalRef(face);
  }
  for (const IntField &f : kInts) f.set(*out, GetObjectMemberValueInt(env, font, f.name));
  out->lItalic = GetObjectMemberValueBoolean(env, font, "fiItalic") ? 1 : 0;
  out->lUnderline = GetObjectMemberValueBoolean(env, font, "fiUnderline") ? 1 : 0;
  return true;
}

jobject QVJNI_FontToJava(JNIEnv *env, const QVUI_FontInfo *info) {
  if (env == nullptr || info == nullptr) return nullptr;
  jclass cls = env->FindClass(kFontClass);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  jmethodID init = env->GetMethodID(cls, "<init>", "()V");
  jobject font = init != nullptr ? env->NewObject(cls, init) : nullptr;
  QVJNI_ClearException(env);
  if (font == nullptr) {
    env->DeleteLocalRef(cls);
    return nullptr;
  }
  for (const IntField &f : kInts) SetObjectMemberValueInt(env, font, f.name, f.get(*info));
  // Each lookup runs only if the one before succeeded, because lookups must not go on with an
  // exception pending. A non-null faceId thus means that all three ids are valid; otherwise the
  // object is still returned, with its booleans and name as the constructor left them.
  jfieldID italic = env->GetFieldID(cls, "fiItalic", "Z");
  jfieldID underline = italic != nullptr ? env->GetFieldID(cls, "fiUnderline", "Z") : nullptr;
  jfieldID faceId =
      underline != nullptr ? env->GetFieldID(cls, "fiFaceName", "Ljava/lang/String;") : nullptr;
  QVJNI_ClearException(env);
  if (faceId != nullptr) {
    env->SetBooleanField(font, italic, info->lItalic ? JNI_TRUE : JNI_FALSE);
    env->SetBooleanField(font, underline, info->lUnderline ? JNI_TRUE : JNI_FALSE);
    // The name may hold any bytes: it is decoded here and handed over as UTF-16.
    MChar name[kFaceBytes + 1];
    memcpy(name, info->szFaceName, sizeof(info->szFaceName));
    name[kFaceBytes] = 0;
    // A UTF-8 sequence never yields more UTF-16 units than it has bytes, so one unit per byte and
    // a terminator are enough.
    MWChar units[kFaceBytes + 1];
    units[0] = 0;
    MUTF8ToUnicode(name, units, kFaceBytes + 1);
    jstring face =
        env->NewString(reinterpret_cast<const jchar *>(units), static_cast<jsize>(MWCsLen(units)));
    if (QVJNI_ClearException(env)) face = nullptr;
    env->SetObjectField(font, faceId, face);
    if (face != nullptr) env->DeleteLocalRef(face);
  }
  env->DeleteLocalRef(cls);
  return font;
}
