// Position indicator: keeps a scroll view's thumb in step with a position inside a range. The
// thumb's length is the visible part of the range, its start the position, both scaled onto the
// scroll view's length and kept inside it.
#ifndef QVUI_UI_CONTROLS_UILINDI_H
#define QVUI_UI_CONTROLS_UILINDI_H

#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

#define UILINDI_SCROLL_VIEW_CLASS 0x7FFFE008u
// The scroll view's messages: its length (the result), and the thumb's start and end.
#define UILINDI_MSG_GET_LENGTH 0x2010u
#define UILINDI_MSG_SET_THUMB 0x2012u

typedef struct _tag_UILINDI_INDICATOR {
  MHandle hScrollView;
  MDWord dwClassID;
  MInt32 lMinimum, lMaximum;
  MInt32 lPosition;
  MInt32 lVisible;
} UILINDI_INDICATOR;

QV_BEGIN_DECLS

// 2 for a null argument; 4 when memory is short; otherwise the indicator is handed out with the
// thumb update's result: 5 without a scroll view or with an empty range (nothing is sent), else
// the scroll view's answer.
MRESULT UILINDI_Create(const UILINDI_PARAM *param, MHandle *indicator);
MRESULT UILINDI_SetPos(MHandle indicator, MInt32 position);
MRESULT UILINDI_SetLimit(MHandle indicator, MInt32 minimum, MInt32 maximum);
MRESULT UILINDI_SetComp(MHandle indicator, MHandle scrollView, MDWord classID);
MVoid UILINDI_Destroy(MHandle indicator);

QV_END_DECLS

#endif
