#include "jni/natives/corecalls.h"

namespace {

const QVJNI_CoreCalls kReal = {QVUI_SetProp,          QVUI_GetProp,       QVUI_InjectSysMessage,
                               QVUI_InitDisplayParam, QVUI_Hittest,       QVUI_Snapshot,
                               QVUI_CreateBitmap,     QVUI_DestroyBitmap, QVUI_LoadString};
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
