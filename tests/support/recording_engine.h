// A recording stand-in for the 3D engine component, for UI tests that do not need pixels. A test
// registers it under the engine's class ID before the UI does (the first registration wins); every
// engine the manager then creates records the calls it receives and answers with the results the
// test sets. Slots no test uses yet stay empty.
#ifndef QVUI_TESTS_SUPPORT_RECORDING_ENGINE_H
#define QVUI_TESTS_SUPPORT_RECORDING_ENGINE_H

#include <map>
#include <vector>

#include "qvui/qvae.h"

namespace qvtest {

// One call: the slot, the property ID (SetProp and GetProp), the bytes of the value and its size.
struct EngineCall {
  int slot;
  MDWord prop;
  std::vector<MByte> value;
  MInt32 size;
};

// The engine's RenderToBitmap request, field by field (its layout).
struct BitmapRequest {
  const MVoid *objects;
  MInt32 count;
  MInt32 rect[4];
  MByte clearColor[4];
  MInt32 mode;
};

struct RecordingEngine {
  const QVAE_Interface *pVTable;  // the component's two words
  MHandle hQvcm;
  QVAE_Interface vt;
  std::vector<EngineCall> calls;
  // Results: DoStep's in turn (the last one repeats; empty gives 0), and per property the
  // result of SetProp and GetProp with the bytes GetProp writes.
  std::vector<MRESULT> stepResults;
  size_t stepIndex = 0;
  std::map<MDWord, MRESULT> setResults;
  std::map<MDWord, MRESULT> getResults;
  std::map<MDWord, std::vector<MByte>> getValues;
  MRESULT renderToBitmapResult = 0;
  BitmapRequest lastBitmapRequest = {};
  MBITMAP *lastBitmap = nullptr;
  // The notification callback installed through SetCallback (index 0, kind 1).
  QVAE_NotifyProc notify = nullptr;
  MVoid *notifyUser = nullptr;

  // The calls of one slot, in order.
  std::vector<EngineCall> Calls(int slot) const;
  // The SetProp calls, in order.
  std::vector<EngineCall> SetProps() const { return Calls(21); }
  static RecordingEngine *Last();  // the engine created last (null after it was destroyed)
};

// The create function, and its registration under QVAE_CLASS_ENGINE.
MRESULT RecordingEngineCreate(MHandle hQvcm, MVoid **object);
MRESULT RegisterRecordingEngine(MHandle hQvcm);

}  // namespace qvtest

#endif
