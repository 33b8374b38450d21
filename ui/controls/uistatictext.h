// The static text (class 0x7FFFE004): a text with a font on its first element, read and replaced
// by the application.
#ifndef QVUI_UI_CONTROLS_UISTATICTEXT_H
#define QVUI_UI_CONTROLS_UISTATICTEXT_H

#include "ui/controls/uictrl_frame.h"

#define UIST_MSG_GET_TEXT 0x20D0u
#define UIST_MSG_SET_TEXT 0x20D1u
#define UIST_MSG_GET_FONT 0x20D2u
#define UIST_MSG_SET_FONT 0x20D3u

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UIST_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_StaticTextGetEventEntry(MInt32 index);
MInt32 UI_StaticTextGetEventEntryCount(void);
MRESULT UI_StaticTextOnEvent(MHandle text, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
// Handlers the host binding calls directly.
MRESULT UIST_OnSetText(MHandle text, QVUI_MsgParam utf8, QVUI_MsgParam unused);
MRESULT UIST_OnGetText(MHandle text, QVUI_MsgParam outText, QVUI_MsgParam unused);
MRESULT UIST_OnGetFont(MHandle text, QVUI_MsgParam outFont, QVUI_MsgParam unused);
MRESULT UIST_OnSetFont(MHandle text, QVUI_MsgParam font, QVUI_MsgParam unused);

#ifdef __cplusplus
}
#endif

#endif
