// The static text control.
#include "ui/controls/uistatictext.h"

#include <string.h>

#include "qvui/qverror.h"

namespace {

// The update flag that makes the element agent apply a request.
constexpr MDWord kUpdateApply = 0x1u;

// State kept per control beside the widget block: `font` is a copy that GET_FONT reads without
// asking the element, and `text` holds the current string until s_UIST_Destroy frees it.
struct TextFields {
  QVUI_FontInfo font;
  UICTRL_Text text;
};

TextFields *F(MHandle t) {
  return UICTRL_Fields<UIWidgetBlock, TextFields>(t);
}

MRESULT s_UIST_Init(MHandle t, const UIWidgetInitParam *param) {
  return VUIWT_Init(t, param);
}

MRESULT s_UIST_Destroy(MHandle t) {
  if (!t) return MERR_INVALID_PARAM;
  // The text goes first because both the application handle and the fields are reached through the
  // widget, which VUIWT_Destroy tears down.
  UICTRL_FreeText(UIWT_GetApp(t), &F(t)->text);
  return VUIWT_Destroy(t);
}

// Fills the fields from item 0 of the first element. The font is copied only after the text has
// loaded, so a failed load leaves the stored font as it was.
MRESULT UIST_OnTextInit(MHandle t, QVUI_MsgParam, QVUI_MsgParam) {
  if (!t) return MERR_INVALID_PARAM;
  MHandle e = UIWT_GetElementByIndex(t, 0);
  if (!e) return MERR_INVALID_PARAM;
  UIEA_TextureItem *item = MNull;
  MRESULT res = UIET_GetTextureItem(e, 0, 0, &item);
  if (res != 0) return res;
  // The kind must be checked before `u.text` is read, since other kinds of item don't fill that
  // member.
  if (!item || item->dwKind != UIEA_ITEM_TEXT) return MERR_INVALID_PARAM;
  QVUI_UID uid;
  memset(&uid, 0, sizeof(uid));
  UIET_GetUID(e, &uid);
  res = UICTRL_LoadText(UIWT_GetApp(t), &uid, item->u.text.dwStringID, &F(t)->text);
  if (res != 0) return res;
  F(t)->font = item->u.text.font;
  return 0;
}

constexpr UIEventMapEntry kTextMap[] = {
    {UIMSG_ID_INIT, UIST_OnTextInit},    {UIST_MSG_GET_TEXT, UIST_OnGetText},
    {UIST_MSG_SET_TEXT, UIST_OnSetText}, {UIST_MSG_GET_FONT, UIST_OnGetFont},
    {UIST_MSG_SET_FONT, UIST_OnSetFont}, {0, MNull},
};
// Leaves out the closing {0, MNull} entry: six rows give a count of 5.
constexpr MInt32 kTextMapCount = (MInt32)(sizeof(kTextMap) / sizeof(kTextMap[0])) - 1;
static_assert(kTextMapCount == 5, "the static text's map has 5 entries");

}  // namespace

MRESULT UIST_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIWidgetBlock, TextFields>(hQvcm, 0, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UIST_Init;
  vt.Destroy = s_UIST_Destroy;
  vt.OnEvent = UI_StaticTextOnEvent;
  return 0;
}

// Writes a pointer to the control's own string into *p1, not a copy, so the caller must not free
// it.
MRESULT UIST_OnGetText(MHandle t, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!t || !p1) return MERR_INVALID_PARAM;
  *(const MChar **)p1 = F(t)->text.pszText;
  return 0;
}

MRESULT UIST_OnSetText(MHandle t, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!t || !p1) return MERR_INVALID_PARAM;
  const MChar *text = (const MChar *)p1;
  // An equal text returns success before the element is looked up, so it succeeds even on a
  // control without elements.
  if (UICTRL_SameText(&F(t)->text, text)) return 0;
  MHandle e = UIWT_GetElementByIndex(t, 0);
  if (!e) return MERR_BAD_STATE;
  const MRESULT res = UICTRL_SetText(UIWT_GetApp(t), &F(t)->text, text);
  if (res != 0) return res;
  // The stored string is replaced before the element is updated; if this update fails, GET_TEXT
  // still reports the new text.
  return UICTRL_UpdateText(e, 0, F(t)->text.pszText);
}

MRESULT UIST_OnGetFont(MHandle t, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!t || !p1) return MERR_INVALID_PARAM;
  memcpy((MVoid *)p1, &F(t)->font, sizeof(QVUI_FontInfo));
  return 0;
}

MRESULT UIST_OnSetFont(MHandle t, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!t || !p1) return MERR_INVALID_PARAM;
  MHandle e = UIWT_GetElementByIndex(t, 0);
  if (!e) return MERR_BAD_STATE;
  const QVUI_FontInfo *font = (const QVUI_FontInfo *)p1;
  UIEA_TextureUpdate u;
  memset(&u, 0, sizeof(u));
  u.dwFlags = kUpdateApply | UIEA_UPDATE_FONT;
  u.lItemIndex = 0;
  u.font = *font;
  // The result is held back while the stored font is merged, so a failed update is reported but
  // GET_FONT can already show the new values.
  const MRESULT res = UIET_UpdateTexture(e, 0, &u);
  // A mask of 0 changes nothing (the merge refuses it).
  UIEA_SetFontInfo(&F(t)->font, font);
  return res;
}

const UIEventMapEntry *UI_StaticTextGetEventEntry(MInt32 index) {
  // Index 5 gives null rather than the closing entry.
  return index >= 0 && index < kTextMapCount ? &kTextMap[index] : MNull;
}

MInt32 UI_StaticTextGetEventEntryCount(void) {
  return kTextMapCount;
}

MRESULT UI_StaticTextOnEvent(MHandle t, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kTextMap, kTextMapCount, UI_WidgetOnEvent, t, msgId, p1, p2);
}
