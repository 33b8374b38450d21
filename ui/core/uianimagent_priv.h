// What the animation agent's files share: the engine table, item lookups and the walks over a
// widget tree's agents.
#ifndef QVUI_UI_CORE_UIANIMAGENT_PRIV_H
#define QVUI_UI_CORE_UIANIMAGENT_PRIV_H

#include "qvui/qvae.h"
#include "ui/core/uianimagent.h"

// The engine's table; the agent must have an engine.
inline const QVAE_Interface *UIAA_Vt(const UIAnimAgent *agent) {
  return *(const QVAE_Interface *const *)agent->engine;
}

// The first animation item with the animation ID / resource ID, or null.
UIAA_AnimItem *UIAA_FindAnimItem(const UIAnimAgent *agent, MDWord animId);
UIAA_AnimItem *UIAA_FindAnimItemByResID(const UIAnimAgent *agent, MDWord resId);
// The first object item with the element ID / object index, or null.
UIAA_ObjItem *UIAA_FindObjItem(const UIAnimAgent *agent, MDWord elementId);
UIAA_ObjItem *UIAA_FindObjItemByIndex(const UIAnimAgent *agent, MDWord objIndex);
// The object of the first item matching the key in the sub-widgets of the agent's widget, each
// sub-widget's own items before its sub-widgets; null when none.
QVAE_Object UIAA_FindObjInSubWidgets(const UIAnimAgent *agent, MDWord key, MInt32 byElementId);
// Forgets every bind item that names the object, in this agent and the agents of the widget's
// ancestors (whose animations bind objects of their sub-widgets): the object is about to go.
MVoid UIAA_ForgetObject(UIAnimAgent *agent, QVAE_Object object);
// Fills the animation agent's entries of the elements' call table; done by every creation of an
// agent, since an element reaches an agent only once one exists.
MVoid UIAA_InstallElementCalls();
// The application's screen-to-UI ratio; an axis of 0 or not finite counts as 1 (no display yet).
MRESULT UIAA_Ratio(const UIAnimAgent *agent, MFloat *x, MFloat *y);

#endif
