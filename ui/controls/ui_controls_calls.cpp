// Installs the kinetics into the UI core's subsystem-5 call table: the message manager's gesture
// recogniser, the trackball operations of the widgets' trackball commands, the widgets'
// conjoins, the layout class and the control classes, and the panels' layouts and indicators. The
// table is filled before main runs, in every program that links this library (the library's link
// interface keeps this file in: UICTL_CoreCallsLinked).
#include "ui/controls/uibars.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilindi.h"
#include "ui/controls/uilistview.h"
#include "ui/controls/uiscrollview.h"
#include "ui/controls/uislider.h"
#include "ui/controls/uistatictext.h"
#include "ui/controls/uiturnpage.h"
#include "ui/controls/uitb_trackball.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/controls/uitg_gesture.h"
#include "ui/core/ui_calls.h"

extern "C" {
// Named by the library's link options, so that a static link keeps this file.
extern const int UICTL_CoreCallsLinked;
const int UICTL_CoreCallsLinked = 1;
}

namespace {

// A sub-widget about to go: a list or grid view drops it from its cache.
MVoid SubLeaving(MHandle parent, MHandle sub) {
  if (!parent) return;
  const auto onEvent = UIWT_Block(parent)->vt.OnEvent;
  if (onEvent == UI_ListViewOnEvent)
    UILV_ForgetItem(parent, sub);
  else if (onEvent == UI_GridViewOnEvent)
    UIGV_ForgetItem(parent, sub);
}

struct Installer {
  Installer() {
    UIControlCalls &c = g_UIControlCalls;
    c.UITG_Create = UITG_Create;
    c.UITG_Destroy = UITG_Destroy;
    c.UITG_SetGestureinfo = UITG_SetGestureinfo;
    c.UITG_TranslateMouseMsg = UITG_TranslateMouseMsg;
    c.UITG_NeedCheckLongPress = UITG_NeedCheckLongPress;
    c.UITG_NothingPending = UITG_NothingPending;
    c.UITB_GetPos = UITB_GetPos;
    c.UITB_IsStatic = UITB_IsStatic;
    c.UITB_GetStep = UITB_GetStep;
    c.UITB_SetPos = UITB_SetPos;
    c.UITB_SetLimit = UITB_SetLimit;
    c.UITB_SetMode = UITB_SetMode;
    c.UITB_SetLocus = UITB_SetLocus;
    c.UITB_Stop = UITB_Stop;
    c.UITB_SlowStop = UITB_SlowStop;
    c.UITB_UniformOffset = UITB_UniformOffset;
    c.UITB_Auto = UITB_Auto;
    // The layout class, the widgets' conjoins and the panels' layouts and indicators.
    c.UILayout_CreateComponent = UILayout_CreateComponent;
    // The control classes.
    c.UIBT_CreateComponent = UIBT_CreateComponent;
    c.UICB_CreateComponent = UICB_CreateComponent;
    c.UIRB_CreateComponent = UIRB_CreateComponent;
    c.UIST_CreateComponent = UIST_CreateComponent;
    c.UISB_CreateComponent = UISB_CreateComponent;
    c.UISLB_CreateComponent = UISLB_CreateComponent;
    c.UISV_CreateComponent = UISV_CreateComponent;
    c.UILV_CreateComponent = UILV_CreateComponent;
    c.UIGridView_CreateComponent = UIGridView_CreateComponent;
    c.UITP_CreateComponent = UITP_CreateComponent;
    c.UIPS_CreateComponent = UIPS_CreateComponent;
    c.UITBC_Create = UITBC_Create;
    c.UITBC_Destroy = UITBC_Destroy;
    c.UITBC_CreateBind = UITBC_CreateBind;
    c.UITBC_DestroyBind = UITBC_DestroyBind;
    c.UITBC_GetBindHandle = UITBC_GetBindHandle;
    c.UITBC_GetTrack = UITBC_GetTrack;
    c.UITBC_GetCount = UITBC_GetCount;
    c.UITBC_Block = UITBC_Block;
    c.UITBC_SetLimit = UITBC_SetLimit;
    c.UITBC_DragBegin = UITBC_DragBegin;
    c.UITBC_Drag = UITBC_Drag;
    c.UITBC_DragEnd = UITBC_DragEnd;
    c.UITBC_TouchDrop = UITBC_TouchDrop;
    c.UITBC_Flick = UITBC_Flick;
    c.UITBC_DoStep = UITBC_DoStep;
    c.UILayout_Create = UILayout_Create;
    c.UILayout_GetDirection = UILayout_GetDirection;
    c.UILayout_GetSideLength = UILayout_GetSideLength;
    c.UICTRL_SubLeaving = SubLeaving;
    c.UILINDI_Create = UILINDI_Create;
    c.UILINDI_Destroy = UILINDI_Destroy;
  }
};

const Installer s_installer;

}  // namespace
