// Position indicator. The thumb is formed in 64 bits and kept inside [0, L], L being the scroll
// view's length, so long content or a wide range cannot overflow it.
#include "ui/controls/uilindi.h"

#include <stdint.h>

#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "ui/core/uiwidget.h"

namespace {

UILINDI_INDICATOR *N(MHandle h) {
  return (UILINDI_INDICATOR *)h;
}

uint64_t Magnitude(int64_t v) {
  return v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
}

// a × b / c truncated toward zero and clamped into [0, hi], for |a|, |b| below 2^32 and c ≠ 0:
// the product's magnitude fits 64 unsigned bits exactly.
int64_t ScaleClamped(int64_t a, int64_t b, int64_t c, int64_t hi) {
  const bool negative = ((a < 0) != (b < 0)) != (c < 0);
  const uint64_t q = Magnitude(a) * Magnitude(b) / Magnitude(c);
  if (negative || q == 0) return 0;
  return q > (uint64_t)hi ? hi : (int64_t)q;
}

MRESULT UpdateThumb(UILINDI_INDICATOR *n) {
  if (!n->hScrollView) return MERR_BAD_STATE;
  const int64_t range = (int64_t)n->lMaximum - n->lMinimum;
  if (range == 0) return MERR_BAD_STATE;
  const int64_t length = (MDWord)UIWT_SendMessage(n->hScrollView, UILINDI_MSG_GET_LENGTH, 0, 0);
  const int64_t size = ScaleClamped(length, n->lVisible, range, length);
  int64_t start = ScaleClamped((int64_t)n->lPosition - n->lMinimum, length, range, length);
  if (start + size > length) start = length - size;
  return UIWT_SendMessage(n->hScrollView, UILINDI_MSG_SET_THUMB, (QVUI_MsgParam)start,
                          (QVUI_MsgParam)(start + size));
}

}  // namespace

MRESULT UILINDI_Create(const UILINDI_PARAM *param, MHandle *indicator) {
  if (!param || !indicator) return MERR_INVALID_PARAM;
  UILINDI_INDICATOR *n = (UILINDI_INDICATOR *)MMemAlloc(MNull, sizeof(UILINDI_INDICATOR));
  if (!n) return MERR_NO_MEMORY;
  n->hScrollView = param->scrollView;
  n->dwClassID = UILINDI_SCROLL_VIEW_CLASS;
  n->lMinimum = param->minimum;
  n->lMaximum = param->maximum;
  n->lPosition = param->position;
  n->lVisible = param->visibleLength;
  *indicator = n;
  return UpdateThumb(n);
}

MRESULT UILINDI_SetPos(MHandle indicator, MInt32 position) {
  if (!indicator) return MERR_INVALID_PARAM;
  N(indicator)->lPosition = position;
  return UpdateThumb(N(indicator));
}

MRESULT UILINDI_SetLimit(MHandle indicator, MInt32 minimum, MInt32 maximum) {
  if (!indicator) return MERR_INVALID_PARAM;
  N(indicator)->lMinimum = minimum;
  N(indicator)->lMaximum = maximum;
  return 0;
}

MRESULT UILINDI_SetComp(MHandle indicator, MHandle scrollView, MDWord classID) {
  if (!indicator) return MERR_INVALID_PARAM;
  N(indicator)->hScrollView = scrollView;
  N(indicator)->dwClassID = classID;
  return 0;
}

MVoid UILINDI_Destroy(MHandle indicator) {
  if (indicator) MMemFree(MNull, indicator);
}
