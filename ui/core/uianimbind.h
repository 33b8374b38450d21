// The animation binding: ties a scalar value (a trackball's position) to the play position of
// one animation of a widget. Values repeat every range (end - begin), optionally backwards; the
// range divides into phases (pages) that the trackball's receivers snap to. A changed value is
// sent to the animation as a seek once per frame, from UIAB_DoStep.
#ifndef QVUI_UI_CORE_UIANIMBIND_H
#define QVUI_UI_CORE_UIANIMBIND_H

#include <stdint.h>

#include "qvui/qvtypes.h"

typedef struct _tag_UIAnimBind {
  MHandle widget;  // the widget whose animation agent holds the animation
  MDWord dwAnimID;
  MInt32 lValue;  // the last value given
  MInt32 lBegin;
  MInt32 lEnd;
  MInt32 lAnimStart;  // ms, always 0
  MInt32 lAnimEnd;    // ms, the animation's duration
  MInt32 lCurTime;    // ms, the play position the value maps to
  MInt32 lPhaseCount;
  MInt32 lRange;        // end - begin
  MInt32 lPhaseLength;  // at least 1
  MInt32 lDirty;        // 1 while the current time has not been sent to the animation
  MInt32 lReverse;
} UIAnimBind;

// The creation record.
typedef struct _tag_UIAnimBindParam {
  MHandle widget;
  MDWord dwAnimID;
  MInt32 lBegin;
  MInt32 lEnd;
  MInt32 lPhaseCount;  // 0 or less: 1
  MInt32 lReverse;
} UIAnimBindParam;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIAnimBindParam) == 24, "the creation record is six words");
static_assert(sizeof(UIAnimBind) == 52, "the binding is thirteen words");
#endif

// 2 for null arguments or an empty range (begin equal to end), 4 no memory; the animation's
// lookup error (5 for an ID the widget lacks), and then nothing is left.
MRESULT UIAB_Create(const UIAnimBindParam *param, UIAnimBind **bind);
// Maps the value onto the animation's time; 2 for null.
MRESULT UIAB_SetValue(UIAnimBind *bind, MInt32 value);
// Seeks the animation when the mapped time changed: the seek's result, else 0; 2 for null.
MRESULT UIAB_DoStep(UIAnimBind *bind);
// Resets the animation and frees the binding; nothing for null.
MVoid UIAB_Destroy(UIAnimBind *bind);
// The stored value, animation ID and phase count; 0 for null.
MInt32 UIAB_GetValue(const UIAnimBind *bind);
MDWord UIAB_GetAnimID(const UIAnimBind *bind);
MInt32 UIAB_GetPhaseCount(const UIAnimBind *bind);
// The phase the value lies in, counted negatively (minus the floor of value / phase length).
MInt32 UIAB_GetAbsPhaseIndex(const UIAnimBind *bind);
// The nearest phase, counted negatively.
MInt32 UIAB_GetAbsPhaseIndexEx(const UIAnimBind *bind);
// Phase index times phase length minus the value: how far the value is from that phase's start.
MInt32 UIAB_GetOffsetByIndex(const UIAnimBind *bind, MInt32 index);

#endif
