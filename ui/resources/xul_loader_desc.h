// The descriptions the UI library loader builds from the reader's records (see
// xul_loader_desc.cpp): each with its arrays in one block that XULLD_FreeDescription releases.
// Element references of a widget description point into the record, which outlives the
// widget's Init.
//
// Internal to ui/resources.
#ifndef QVUI_UI_RESOURCES_XUL_LOADER_DESC_H
#define QVUI_UI_RESOURCES_XUL_LOADER_DESC_H

#include "ui/core/uianimagent.h"
#include "ui/core/uielement.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget.h"
#include "ui/resources/xul_loader.h"
#include "ui/resources/xul_records.h"

// An element of width or height 0 in the file is made this large.
#define XULLD_ELEMENT_MIN_SIZE 4

// A widget's description (a panel record gives the panel marker and its compound animations and
// layout). 0, or 4 when memory runs out (nothing is built then).
MRESULT XULLD_BuildWidget(const XulLoader *loader, const XulWidgetRecord *record, MHandle parent,
                          const XulPath *path, MDWord sceneId, UIWidgetInitParam *desc,
                          MVoid **block);
MRESULT XULLD_BuildPanel(const XulLoader *loader, const XulPanelRecord *record, MHandle parent,
                         MHandle panelMgr, const XulPath *path, MDWord sceneId,
                         UIPanelInitParam *desc, MVoid **block);
MRESULT XULLD_BuildElement(const XulLoader *loader, MHandle owner, const XulElementRecord *record,
                           UIElementInitParam *desc, MVoid **block);
MVoid XULLD_FreeDescription(const XulLoader *loader, MVoid *block);

#endif
