// The panel: the root of a widget tree (class 2). It lays its direct sub-widgets out with a
// layout component, keeps scroll limits for that layout and a position indicator that mirrors
// the layout's scroll position on a scroll view, and has its own message map. Its block starts
// with the widget's fields; four control classes derive from it.
#ifndef QVUI_UI_CORE_UIPANEL_H
#define QVUI_UI_CORE_UIPANEL_H

#include "ui/core/ui_calls.h"
#include "ui/core/uiwidget.h"

#define UIP_CLASS 2u
// Limits on a layout description: cells in all (nested layouts included), and layouts nested in
// cells.
#define UIP_MAX_CELLS 4096u
#define UIP_MAX_LAYOUT_DEPTH 16

// The UI library's layout description as the loader hands it over (its in-memory form): sixteen
// words (type at word 2, direction at 3, the parameters at 4 to 9, the grid words at 12 and 13,
// the cell count at 14), then the cells. A cell holds the widget ID at word 0, its parameters at
// 1 to 6, an unused word, the sub-layout flag and the sub-layout.
typedef struct _tag_UIP_XulLayout UIP_XulLayout;
typedef struct _tag_UIP_XulCell {
  MDWord word[8];
  MDWord hasSubLayout;
  const UIP_XulLayout *subLayout;
} UIP_XulCell;
struct _tag_UIP_XulLayout {
  MDWord word[16];
  const UIP_XulCell *cells;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIP_XulCell) == 40, "a layout cell of the UI library is ten words");
#endif

// The description of a panel: the widget's, then the panel's own words.
typedef struct _tag_UIPanelInitParam {
  UIWidgetInitParam widget;
  MHandle hPanelMgr;
  MInt32 lOpenGLMode;      // 0 from the loader
  MDWord dwPanelWords[3];  // not read
} UIPanelInitParam;

// The panel's fields after the widget's.
typedef struct _tag_UIPanelBlock {
  UIWidgetBlock widget;
  MRESULT (*SetActive)(MHandle panel);        // slot 20
  MInt32 (*CalcLayoutOffset)(MHandle panel);  // slot 21
  MHandle hPanelMgr;
  MInt32 lOpenGLMode;
  UILAYOUT_PARAM *pLayoutParam;  // until the layout exists
  MHandle hLayout;
  MInt32 lLayoutOffset;
  MInt32 lInnerMin, lInnerMax, lOuterMin, lOuterMax;
  MHandle hIndicator;
  MDWord dwScrollViewID;
  QVUI_MsgParam lScrollParam;
  MHandle hCapture;
  // Beyond the fields of the record: whether 0x1000 was handled, and a scroll view waiting for it.
  MInt32 lInitDone;
  MInt32 lScrollPending;
} UIPanelBlock;

typedef struct _tag_UIPanel {
  UIPanelBlock *pBlock;
  MHandle hQvcm;
  UIPanelBlock block;
} UIPanel;

static inline UIPanelBlock *UIP_Block(MHandle panel) {
  return panel ? *(UIPanelBlock **)panel : (UIPanelBlock *)0;
}

MRESULT UIP_CreateDefault(MHandle hQvcm, MVoid **object);
MRESULT VUIP_InitInterface(MHandle hQvcm, MHandle object);
MRESULT UIP_Create(MHandle hQvcm, const UIWidgetInitParam *param, MHandle *panel);
MRESULT VUIP_Init(MHandle panel, const UIWidgetInitParam *param);
MRESULT VUIP_Destroy(MHandle panel);
MRESULT UI_PanelOnEvent(MHandle panel, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
const UIEventMapEntry *UI_PanelGetEventEntry(MInt32 index);
MInt32 UI_PanelGetEventEntryCount(void);

MRESULT UIP_UpdateLimitOffset(MHandle panel);
MInt32 UIP_GetVariableSideLen(MHandle panel);
MInt32 UIP_IsOpenGLMode(MHandle panel);
MHandle UIP_GetWidget(MHandle panel, MDWord id);
MInt32 UIP_GetUISystemID(MHandle panel);
MHandle UIP_GetCapture(MHandle panel);
MRESULT UIP_SetCapture(MHandle panel, MHandle widget);
MRESULT UIP_ReleaseCapture(MHandle panel, MHandle widget);

// Handlers of the panel's map.
MRESULT UIP_OnInit(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnPreDestroy(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnDestroy(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnTouchDownRelease(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnKeyDown(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnKeyUp(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnActive(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnAnimationState(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnAttachScroll(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnDragBegin(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnTouchDrag(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnTouchFlick(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnDragEnd(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnLayoutOffset(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnLayoutUniform(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIP_OnLayoutStop(MHandle panel, QVUI_MsgParam wParam, QVUI_MsgParam lParam);

#endif
