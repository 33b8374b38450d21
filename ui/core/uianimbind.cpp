// The animation binding. Values, ranges and phases are computed in 64 bits, so that no value of
// the 32-bit range overflows on the way; the results are 32-bit again (saturated where a phase
// count could leave the range).
#include "ui/core/uianimbind.h"

#include <stdint.h>
#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiwidget.h"

namespace {

MInt32 Clamp32(MInt64 v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

}  // namespace

MRESULT UIAB_Create(const UIAnimBindParam *param, UIAnimBind **bind) {
  if (!param || !bind) return MERR_INVALID_PARAM;
  *bind = MNull;
  // The mapping divides by the range: an empty one, or one beyond 32 bits, is refused.
  const MInt64 range = (MInt64)param->lEnd - param->lBegin;
  if (range == 0 || range != (MInt32)range) return MERR_INVALID_PARAM;
  MHandle app = UIWT_GetApp(param->widget);
  UIAnimBind *b = (UIAnimBind *)UTIL_MMemAlloc(app, sizeof(UIAnimBind));
  if (!b) return MERR_NO_MEMORY;
  memset(b, 0, sizeof(*b));
  b->widget = param->widget;
  b->dwAnimID = param->dwAnimID;
  b->lBegin = param->lBegin;
  b->lEnd = param->lEnd;
  b->lReverse = param->lReverse;
  b->lPhaseCount = param->lPhaseCount > 0 ? param->lPhaseCount : 1;
  b->lRange = (MInt32)range;
  b->lPhaseLength = b->lRange / b->lPhaseCount;
  if (b->lPhaseLength <= 0) b->lPhaseLength = 1;
  b->lDirty = 1;
  const MRESULT r = UIAA_GetAnimationTime(UIAA_GetWidgetAgent(param->widget), param->dwAnimID,
                                          &b->lAnimStart, &b->lAnimEnd);
  if (r != 0) {
    UTIL_MMemFree(app, b);
    return r;
  }
  *bind = b;
  return 0;
}

MRESULT UIAB_SetValue(UIAnimBind *bind, MInt32 value) {
  if (!bind) return MERR_INVALID_PARAM;
  const MInt64 range = bind->lRange;
  MInt64 d = ((MInt64)value - bind->lBegin) % range;
  if (d < 0) d += range;
  if (bind->lReverse) d = range - d;
  const MInt64 t = d * ((MInt64)bind->lAnimEnd - bind->lAnimStart) / range;
  bind->lValue = value;
  const MInt32 time = Clamp32(t);
  if (time != bind->lCurTime) {
    bind->lCurTime = time;
    bind->lDirty = 1;
  }
  return 0;
}

MRESULT UIAB_DoStep(UIAnimBind *bind) {
  if (!bind) return MERR_INVALID_PARAM;
  if (!bind->lDirty) return 0;
  // The flag goes whatever the seek answers: the next different value tries again.
  bind->lDirty = 0;
  return UIAA_DoAnimation(UIAA_GetWidgetAgent(bind->widget), bind->dwAnimID, UIAA_OP_SEEK,
                          &bind->lCurTime);
}

MVoid UIAB_Destroy(UIAnimBind *bind) {
  if (!bind) return;
  UIAA_DoAnimation(UIAA_GetWidgetAgent(bind->widget), bind->dwAnimID, UIAA_OP_RESET, MNull);
  UTIL_MMemFree(UIWT_GetApp(bind->widget), bind);
}

MInt32 UIAB_GetValue(const UIAnimBind *bind) {
  return bind ? bind->lValue : 0;
}

MDWord UIAB_GetAnimID(const UIAnimBind *bind) {
  return bind ? bind->dwAnimID : 0;
}

MInt32 UIAB_GetPhaseCount(const UIAnimBind *bind) {
  return bind ? bind->lPhaseCount : 0;
}

MInt32 UIAB_GetAbsPhaseIndex(const UIAnimBind *bind) {
  if (!bind) return 0;
  const MInt64 v = bind->lValue, len = bind->lPhaseLength;
  MInt64 q = v / len;
  if (v < 0 && v % len != 0) q -= 1;
  return Clamp32(-q);
}

MInt32 UIAB_GetAbsPhaseIndexEx(const UIAnimBind *bind) {
  if (!bind) return 0;
  const MInt64 v = bind->lValue, len = bind->lPhaseLength, h = len / 2;
  if ((v < 0 ? -v : v) < h) return 0;
  if (v >= 0) return Clamp32(-((v + h - bind->lBegin) / len));
  return Clamp32(-((v - bind->lBegin - h) / len));
}

MInt32 UIAB_GetOffsetByIndex(const UIAnimBind *bind, MInt32 index) {
  if (!bind) return 0;
  return Clamp32((MInt64)index * bind->lPhaseLength - bind->lValue);
}
