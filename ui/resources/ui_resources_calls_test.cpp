// The UI core's subsystem-4 call table is filled by default: every entry, with the real
// functions, in any program that links the resources; and an instance made by QVUI_Create uses
// the real bitmap cache through it.
#include <gtest/gtest.h>

#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/resources/uirl.h"
#include "ui/resources/uirlmgr.h"
#include "ui/resources/uisl.h"
#include "ui/resources/uiul.h"
#include "ui/resources/xul_loader.h"

namespace {

// The loop over the raw table catches an entry that was added to the struct but never installed;
// the comparisons by name catch one that was given the wrong function.
TEST(ResourceCallsTest, EveryEntryIsInstalled) {
  typedef void (*Entry)(void);
  // Reading the struct as an array of function pointers needs a size that divides evenly,
  // otherwise the loop would miss its tail.
  static_assert(sizeof(UIResourceCalls) % sizeof(Entry) == 0, "the table holds only entries");
  const Entry *entries = reinterpret_cast<const Entry *>(&g_UIResourceCalls);
  // The count comes from the struct's size, so new entries are covered without a change here.
  for (size_t i = 0; i < sizeof(UIResourceCalls) / sizeof(Entry); ++i)
    EXPECT_NE(entries[i], nullptr) << "entry " << i;
  const UIResourceCalls &c = g_UIResourceCalls;
  EXPECT_EQ(c.UIRLMGR_Create, UIRLMGR_Create);
  EXPECT_EQ(c.UIRLMGR_Destroy, UIRLMGR_Destroy);
  EXPECT_EQ(c.UIRLMGR_SetCacheLimit, UIRLMGR_SetCacheLimit);
  EXPECT_EQ(c.UIRLMGR_GetCacheLimit, UIRLMGR_GetCacheLimit);
  EXPECT_EQ(c.UIRLMGR_ClearUnusedCache, UIRLMGR_ClearUnusedCache);
  EXPECT_EQ(c.UIRL_Create, UIRL_Create);
  EXPECT_EQ(c.UIRL_Destroy, UIRL_Destroy);
  EXPECT_EQ(c.UIRL_SetRCFile, UIRL_SetRCFile);
  EXPECT_EQ(c.UIRL_GetCompressInfo, UIRL_GetCompressInfo);
  EXPECT_EQ(c.UIRL_LockBitmap, UIRL_LockBitmap);
  EXPECT_EQ(c.UIRL_LockBitmap32, UIRL_LockBitmap32);
  EXPECT_EQ(c.UIRL_UnlockBitmap, UIRL_UnlockBitmap);
  EXPECT_EQ(c.UISL_Create, UISL_Create);
  EXPECT_EQ(c.UISL_Destroy, UISL_Destroy);
  EXPECT_EQ(c.UISL_SetTextPacakge, UISL_SetTextPacakge);
  EXPECT_EQ(c.UISL_LoadString, UISL_LoadString);
  EXPECT_EQ(c.UIUL_Create, UIUL_Create);
  EXPECT_EQ(c.UIUL_Destroy, UIUL_Destroy);
  EXPECT_EQ(c.UIUL_LoadP, UIUL_LoadP);
  EXPECT_EQ(c.UIUL_LoadL, UIUL_LoadL);
  EXPECT_EQ(c.QVUI_XulLDCreate, QVUI_XulLDCreate);
  EXPECT_EQ(c.QVUI_XulLDDestroy, QVUI_XulLDDestroy);
  EXPECT_EQ(c.QVUI_XulLDSetBinID, QVUI_XulLDSetBinID);
  EXPECT_EQ(c.QVUI_XulLDGetResource, QVUI_XulLDGetResource);
  EXPECT_EQ(c.QVUI_XulLDLockDisplay, QVUI_XulLDLockDisplay);
  EXPECT_EQ(c.QVUI_XulLDUnlockDisplay, QVUI_XulLDUnlockDisplay);
  EXPECT_EQ(c.QVUI_XulLDLoadPanel, QVUI_XulLDLoadPanel);
  EXPECT_EQ(c.QVUI_XulLDLoadWidget, QVUI_XulLDLoadWidget);
  EXPECT_EQ(c.QVUI_XulLDLoadElement, QVUI_XulLDLoadElement);
}

TEST(ResourceCallsTest, TheInstanceUsesTheRealCache) {
  MHandle cm = nullptr, app = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  QVUI_AppInitParam p = {};
  ASSERT_EQ(QVUI_Create(cm, &app, &p), 0u);
  // Stops the test here if there is no cache, because the limit is later read from this handle.
  ASSERT_NE(UIAPP_GetResMgr(app), nullptr);
  EXPECT_EQ(UIAPP_GetResCacheSize(app), UIRLMGR_DEFAULT_LIMIT);
  // A limit of 0 is refused with 2, so the size can be changed but not set to nothing.
  EXPECT_EQ(UIAPP_SetResCacheSize(app, 0), 2u);
  EXPECT_EQ(UIAPP_SetResCacheSize(app, 5000), 0u);
  EXPECT_EQ(UIAPP_GetResCacheSize(app), 5000);
  // Asks the cache itself, which shows that the instance passed the new limit on and did not
  // merely remember it.
  EXPECT_EQ(UIRLMGR_GetCacheLimit(UIAPP_GetResMgr(app)), 5000);
  EXPECT_EQ(UIAPP_CleanResourceCache(app), 0u);
  EXPECT_EQ(UIAPP_SetResCacheSize(nullptr, 5000), 2u);
  EXPECT_EQ(UIAPP_CleanResourceCache(nullptr), 2u);
  // With no instance the getter answers 0, while the calls that return a result answer 2.
  EXPECT_EQ(UIAPP_GetResCacheSize(nullptr), 0);
  EXPECT_EQ(QVUI_Destroy(app), 0u);
  // The component manager was handed to the instance, so it is destroyed after it.
  QVCM_Destroy(cm);
}

}  // namespace
