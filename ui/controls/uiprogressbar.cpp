// The progress bar: the bar image's alpha is 255 - coverage, where the coverage is the mask up
// to the completed fraction and 255 beyond it.
#include <stdint.h>
#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/controls/uibars.h"
#include "ui/core/uiutils.h"

namespace {

// Shows completion by rewriting the alpha of a private copy of the bar image and handing that copy
// to the bar element. Init loads the image and its mask, or makes an all-zero mask, and draws once
// at 0 percent; a completion message then stores the new percentage and runs Redraw. Redraw builds
// the coverage in a separate bitmap and leaves the mask as loaded, so a falling percentage draws
// as correctly as a rising one. The three bitmaps belong to the widget until its Destroy frees
// them.
struct ProgressFields {
  MHandle bar;
  MHandle background;
  MBITMAP *mask;   // grey: the base coverage
  MBITMAP *image;  // 32-bit copy of the bar image
  MBITMAP *work;   // grey: the coverage of the current completion
  MRECT rect;      // {0, 0, w, h} of the bar element
  MDWord completion;
};

ProgressFields *F(MHandle p) {
  return UICTRL_Fields<UIWidgetBlock, ProgressFields>(p);
}

// With w 250 and completion 33 the limit is 33 * 250 / 100 = 82, so columns 82 to 249 get coverage
// 255 and alpha 0. The product is taken in 64 bits so that a wide bar cannot overflow it.
MRESULT Redraw(MHandle p) {
  ProgressFields *f = F(p);
  const MInt32 w = f->rect.right, h = f->rect.bottom;
  if (!f->work) {
    f->work = UICTRL_GrayBitmap(w, h, 0);
    if (!f->work) return MERR_NO_MEMORY;
  }
  if (!f->mask || !f->image) return MERR_BAD_STATE;
  // The mask's coverage up to the completed columns, none beyond; 255 - coverage as the alpha. A
  // bar whose image and mask differ in size or format keeps its texture.
  const MRECT rest = {(MInt32)((uint64_t)f->completion * (uint64_t)w / 100u), 0, w, h};
  // At 100 percent rest.left equals w and the rectangle would be empty, so null is passed and the
  // mask alone decides the coverage.
  const MRESULT res = UICTRL_CoverAlpha(f->work, f->mask, MNull, 0,
                                        rest.left < rest.right ? &rest : MNull, 255, f->image);
  if (res != 0) return res;
  return UICTRL_UpdateBitmap(f->bar, f->image, MNull);
}

MRESULT s_UIPS_Init(MHandle p, const UIWidgetInitParam *param) {
  MRESULT res = VUIWT_Init(p, param);
  if (res != 0) return res;
  ProgressFields *f = F(p);
  f->bar = UICTRL_ElementByProp(p, UIPS_PROP_BAR, 1);
  f->background = UICTRL_ElementByProp(p, UIPS_PROP_BACKGROUND, 0);
  if (!f->bar || !f->background) return MERR_BAD_STATE;
  MRECT r = {0, 0, 0, 0};
  res = UIET_GetInitRect(f->bar, &r);
  if (res != 0) return res;
  // Only the size is kept, with the origin at 0, because Redraw uses the rectangle in bitmap
  // coordinates.
  f->rect.left = f->rect.top = 0;
  f->rect.right = r.right - r.left;
  f->rect.bottom = r.bottom - r.top;
  const MHandle app = UIWT_GetApp(p);
  MUInt32 color = QVCOLOR_ARGB8888;
  res = UICTRL_DisplayColor(app, &color);
  if (res != 0) return res;
  UIEA_TextureItem *item = MNull;
  if (UIET_GetTextureItem(f->bar, 0, 0, &item) != 0 || !item || item->dwKind != UIEA_ITEM_IMAGE ||
      !item->u.image.dwImageID)
    return MERR_BAD_STATE;
  QVUI_UID uid;
  memset(&uid, 0, sizeof(uid));
  UIET_GetUID(f->bar, &uid);
  res = UICTRL_CopyImage32(app, &uid, item->u.image.dwImageID, color, &f->image);
  if (res != 0) return res;
  if (item->u.image.dwMaskID) {
    res = UICTRL_CopyImageGray(app, &uid, item->u.image.dwMaskID, &f->mask);
    if (res != 0) return res;
  } else {
    // Coverage 0 everywhere means alpha 255, so a bar without a mask image is fully opaque up to
    // the completed column.
    f->mask = UICTRL_GrayBitmap(f->rect.right, f->rect.bottom, 0);
    if (!f->mask) return MERR_NO_MEMORY;
  }
  f->work = UICTRL_GrayBitmap(f->rect.right, f->rect.bottom, 0);
  if (!f->work) return MERR_NO_MEMORY;
  f->completion = 0;
  // The result is dropped: a first draw that fails does not fail Init.
  Redraw(p);
  return 0;
}

MRESULT s_UIPS_Destroy(MHandle p) {
  if (!p) return MERR_INVALID_PARAM;
  ProgressFields *f = F(p);
  UTIL_MBitmapFree(f->mask);
  UTIL_MBitmapFree(f->image);
  UTIL_MBitmapFree(f->work);
  f->mask = f->image = f->work = MNull;
  return VUIWT_Destroy(p);
}

constexpr UIEventMapEntry kProgressMap[] = {
    {UIPS_MSG_SET_COMPLETION, UIPS_OnSetCompletion},
    {0, MNull},
};
// The closing {0, MNull} entry is not counted, so an index below the count never reaches it.
constexpr MInt32 kProgressMapCount = (MInt32)(sizeof(kProgressMap) / sizeof(kProgressMap[0])) - 1;
static_assert(kProgressMapCount == 1, "the progress bar's map has 1 entry");

}  // namespace

MRESULT UIPS_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIWidgetBlock, ProgressFields>(hQvcm, 0, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UIPS_Init;
  vt.Destroy = s_UIPS_Destroy;
  vt.OnEvent = UI_ProgressbarOnEvent;
  return 0;
}

MRESULT UIPS_OnSetCompletion(MHandle p, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!p) return MERR_INVALID_PARAM;
  const MDWord percent = (MDWord)p2;
  // The unsigned comparison also turns away negative values: -1 becomes 4294967295.
  if (percent > 100u) return MERR_INVALID_PARAM;
  ProgressFields *f = F(p);
  if (percent == f->completion) return 0;
  f->completion = percent;
  UI_Trace("OBJPTR()->m_lCurCompletion = %d\n", (MInt32)percent);
  return Redraw(p);
}

const UIEventMapEntry *UI_ProgressbarGetEventEntry(MInt32 index) {
  return index >= 0 && index < kProgressMapCount ? &kProgressMap[index] : MNull;
}

MInt32 UI_ProgressbarGetEventEntryCount(void) {
  return kProgressMapCount;
}

MRESULT UI_ProgressbarOnEvent(MHandle p, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kProgressMap, kProgressMapCount, UI_WidgetOnEvent, p, msgId, p1, p2);
}
