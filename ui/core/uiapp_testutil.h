// Test helpers of the application tests: a recording host and an instance over a component
// manager whose engine class records its calls.
#ifndef QVUI_UI_CORE_UIAPP_TESTUTIL_H
#define QVUI_UI_CORE_UIAPP_TESTUTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "recording_engine.h"
#include "ui/core/uiapp.h"

namespace uiapptest {

// One host callback: which, and its arguments.
struct HostCall {
  std::string fn;
  MDWord id;
  QVUI_MsgParam p1, p2;
  const MVoid *a, *b, *c;
};

struct Host {
  std::vector<HostCall> calls;
  MInt32 result = 0;
  std::vector<MDWord> Messages() const {
    std::vector<MDWord> v;
    for (const HostCall &c : calls)
      if (c.fn == "msg") v.push_back(c.id);
    return v;
  }
};

inline MInt32 HostMsg(MHandle user, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Host *h = (Host *)user;
  h->calls.push_back({"msg", id, p1, p2, nullptr, nullptr, nullptr});
  return h->result;
}
inline MInt32 HostDraw(MHandle user, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                       MRECT *rect, MBITMAP *bmp) {
  Host *h = (Host *)user;
  h->calls.push_back({std::string("draw:") + text, 0, 0, 0, font, rect, bmp});
  return h->result;
}
inline MInt32 HostMeasure(MHandle user, const MChar *text, const struct _tag_QVUI_FontInfo *font,
                          MInt32 *w, MInt32 *hgt) {
  Host *h = (Host *)user;
  h->calls.push_back({std::string("measure:") + text, 0, 0, 0, font, w, hgt});
  *w = 12;
  *hgt = 34;
  return h->result;
}

inline QVUI_AppInitParam InitParam(Host *host, const QVUI_SyncProcs *sync = nullptr) {
  QVUI_AppInitParam p = {};
  p.hUserData = host;
  p.fnMsgProc = HostMsg;
  p.fnDrawText = HostDraw;
  p.fnMeasureText = HostMeasure;
  p.pSyncProcs = sync;
  return p;
}

// A component manager with the recording engine, an instance on it, and (on request) a display
// of that engine given through the test seam.
struct Instance {
  MHandle cm = nullptr;
  MHandle app = nullptr;
  Host host;
  qvtest::RecordingEngine *engine = nullptr;
  bool owned = true;
  explicit Instance(const QVUI_SyncProcs *sync = nullptr) {
    EXPECT_EQ(QVCM_Create(nullptr, &cm), 0u);
    qvtest::RegisterRecordingEngine(cm);
    const QVUI_AppInitParam p = InitParam(&host, sync);
    EXPECT_EQ(QVUI_Create(cm, &app, &p), 0u);
  }
  // An instance made by someone else (who destroys it).
  Instance(MHandle otherCm, MHandle otherApp) : cm(otherCm), app(otherApp), owned(false) {}
  ~Instance() {
    if (!owned) return;
    if (app) QVUI_Destroy(app);
    if (engine) engine->pVTable->Destroy(engine);
    QVCM_Destroy(cm);
  }
  UIAPP_Context *A() const { return (UIAPP_Context *)app; }
  // Gives the instance the recording engine (and the rest of the display in d).
  qvtest::RecordingEngine *WithEngine(UIAPP_TestDisplay d = {}) {
    MVoid *obj = nullptr;
    EXPECT_EQ(QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &obj), 0u);
    engine = (qvtest::RecordingEngine *)obj;
    d.engine = engine;
    EXPECT_EQ(UIAPP_TestSetDisplay(app, &d), 0u);
    return engine;
  }
};

}  // namespace uiapptest

#endif
