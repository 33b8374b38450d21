// The internal call tables, empty until the parts that provide them install their functions;
// the widget layer's is filled here.
#include "ui/core/ui_calls.h"

#include "qvui/qverror.h"
#include "ui/core/uiwidget.h"

UIResourceCalls g_UIResourceCalls = {};
UIControlCalls g_UIControlCalls = {};
// The core's own widget layer, installed from the start.
UIWidgetCalls g_UIWidgetCalls = {UIWT_SendMessage, UIWT_PostMessage};

MRESULT UI_SendWidgetMessage(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!g_UIWidgetCalls.SendMessage) return MERR_BAD_STATE;
  return g_UIWidgetCalls.SendMessage(widget, msgId, p1, p2);
}

MRESULT UI_PostWidgetMessage(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!g_UIWidgetCalls.PostMessage) return MERR_BAD_STATE;
  return g_UIWidgetCalls.PostMessage(widget, msgId, p1, p2);
}
