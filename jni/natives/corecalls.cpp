/*
 * Holds the table pointer behind the natives' calls into the core. A replacement is not copied, so
 * it must outlive its use, and the pointer has no lock, so swap it while no native runs.
 */
#include "jni/natives/corecalls.h"

#include "jni/natives/MAnimation.h"
#include "ui/core/uiwidget.h"

namespace {

// Filled by position, in member order up to IsUsedTexture; the members after it take their default
// initializers.
const QVJNI_CoreCalls kReal = {
    QVUI_SetProp, QVUI_GetProp, QVUI_InjectSysMessage, QVUI_InitDisplayParam, QVUI_Hittest,
    QVUI_Snapshot, QVUI_CreateBitmap, QVUI_DestroyBitmap, QVUI_LoadString,
    // Animations, shading and textures.
    QVUW_AnimOperate, QVUW_AnimSetParam, QVUW_AnimGetParam, QVUW_BindAnimation,
    QVUW_UnbindAnimation, QVJNI_AnimBindingLive, UIWT_GetAnimationStatus, QVUW_SetProp,
    QVUW_SendMessage, QVUI_GetApp, QVUI_GetComAnimHandle, QVUI_ComAnimOperate, QVUI_BuildOpenGLSL,
    QVUW_SetAttachGLSL, QVUW_SendGLSLVariable, QVUI_LoadTexture, QVUI_UnloadTexture,
    QVUI_IsUsedTexture};
const QVJNI_CoreCalls *s_calls = &kReal;

}  // namespace

const QVJNI_CoreCalls *QVJNI_Core(void) {
  return s_calls;
}

MVoid QVJNI_SetCoreCalls(const QVJNI_CoreCalls *calls) {
  s_calls = calls != nullptr ? calls : &kReal;
}

const QVJNI_CoreCalls *QVJNI_RealCoreCalls(void) {
  return &kReal;
}
