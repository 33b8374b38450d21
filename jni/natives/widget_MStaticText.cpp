// The natives of MStaticText: its text and its font, through the static text's handlers.
#include "jni/natives/corecalls.h"
#include "jni/natives/mfont.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uistatictext.h"

namespace {

// The dollar sign marks MFont as a class nested in MComDef, which is how JNI names nested classes.
constexpr const char *kFontClass = "tarnwick/glintkit/MComDef$MFont";

MHandle TextOf(JNIEnv *env, jobject peer) {
  return QVJNI_PeerControl(env, peer, UICTRL_CLASS_STATICTEXT);
}

void JNICALL s_SetText(JNIEnv *env, jobject thiz, jstring text) {
  MHandle control = TextOf(env, thiz);
  if (control == nullptr) return;
  QVJNI_Utf8 chars(env, text);
  // The text pointer belongs to chars and is valid only for this call.
  QVJNI_Core()->StaticSetText(control, reinterpret_cast<QVUI_MsgParam>(chars.get()), 0);
}

jstring JNICALL s_GetText(JNIEnv *env, jobject thiz) {
  MHandle control = TextOf(env, thiz);
  if (control == nullptr) return nullptr;
  // The handler stores a pointer here, not characters, which is why the address of the pointer is
  // passed. The text is turned into a Java string at once and is not freed here.
  const MChar *text = nullptr;
  if (QVJNI_Core()->StaticGetText(control, reinterpret_cast<QVUI_MsgParam>(&text), 0) != 0)
    return nullptr;
  return QVJNI_StringFromUtf8(env, text);
}

jobject JNICALL s_GetFont(JNIEnv *env, jobject thiz) {
  MHandle control = TextOf(env, thiz);
  if (control == nullptr) return nullptr;
  // Cleared first, so a field the handler does not set reads as zero in the Java font.
  QVUI_FontInfo font{};
  if (QVJNI_Core()->StaticGetFont(control, reinterpret_cast<QVUI_MsgParam>(&font), 0) != 0)
    return nullptr;
  return QVJNI_FontToJava(env, &font);
}

void JNICALL s_SetFont(JNIEnv *env, jobject thiz, jobject font) {
  MHandle control = TextOf(env, thiz);
  // The class is checked before any font field is read, so an object of another class changes
  // nothing.
  if (control == nullptr || !QVJNI_IsInstance(env, font, kFontClass)) return;
  // Left uninitialised, so it may be used only after QVJNI_FontFromJava returns true.
  QVUI_FontInfo info;
  if (!QVJNI_FontFromJava(env, font, &info)) return;
  QVJNI_Core()->StaticSetFont(control, reinterpret_cast<QVUI_MsgParam>(&info), 0);
}

// "SetFont" starts with a capital, unlike its neighbours; JNI matches names by case, so it must
// stay as the Java class declares it.
const QVJNI_Native kNatives[] = {
    {"setText", "(Ljava/lang/String;)V", reinterpret_cast<MVoid *>(s_SetText)},
    {"getText", "()Ljava/lang/String;", reinterpret_cast<MVoid *>(s_GetText)},
    {"getFont", "()Ltarnwick/glintkit/MComDef$MFont;", reinterpret_cast<MVoid *>(s_GetFont)},
    {"SetFont", "(Ltarnwick/glintkit/MComDef$MFont;)V", reinterpret_cast<MVoid *>(s_SetFont)},
};

}  // namespace

jint register_tarnwick_MStaticText(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MStaticText", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MStaticText(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
