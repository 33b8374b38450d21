#include "recording_engine.h"

#include <string.h>

#include "qvui/qvcm.h"

namespace qvtest {

namespace {

RecordingEngine *s_last = nullptr;

RecordingEngine *R(MHandle e) {
  return static_cast<RecordingEngine *>(e);
}

void Record(MHandle e, int slot, MDWord prop = 0, const MVoid *value = nullptr, MInt32 size = 0) {
  EngineCall c{slot, prop, {}, size};
  if (value && size > 0) c.value.assign((const MByte *)value, (const MByte *)value + size);
  R(e)->calls.push_back(c);
}

MRESULT s_Init(MHandle e, const QVAE_INIT_PARAM *p) {
  Record(e, 0, 0, p, p ? (MInt32)sizeof(*p) : 0);
  return 0;
}

MRESULT s_Destroy(MHandle e) {
  if (s_last == e) s_last = nullptr;
  delete R(e);
  return 0;
}

MRESULT s_DoStep(MHandle e) {
  RecordingEngine *r = R(e);
  Record(e, 6);
  if (r->stepResults.empty()) return 0;
  const MRESULT res = r->stepResults[r->stepIndex];
  if (r->stepIndex + 1 < r->stepResults.size()) r->stepIndex++;
  return res;
}

MRESULT s_SetCallback(MHandle e, MInt32 index, MInt32 kind, QVAE_CallbackProc fn, MVoid *user) {
  const MInt32 rec[2] = {index, kind};
  Record(e, 8, 0, rec, sizeof(rec));
  if (index == 0 && kind == QVAE_CALLBACK_NOTIFY) {
    R(e)->notify = (QVAE_NotifyProc)fn;
    R(e)->notifyUser = user;
  }
  return 0;
}

MRESULT s_SetProp(MHandle e, MDWord prop, MVoid *value, MInt32 size) {
  Record(e, 21, prop, value, size);
  auto it = R(e)->setResults.find(prop);
  return it == R(e)->setResults.end() ? 0 : it->second;
}

MRESULT s_GetProp(MHandle e, MDWord prop, MVoid *value, MInt32 size) {
  Record(e, 22, prop, nullptr, size);
  RecordingEngine *r = R(e);
  auto v = r->getValues.find(prop);
  if (v != r->getValues.end() && value)
    memcpy(value, v->second.data(), v->second.size() < (size_t)size ? v->second.size() : size);
  auto it = r->getResults.find(prop);
  return it == r->getResults.end() ? 0 : it->second;
}

MRESULT s_DoStepC(MHandle e) {
  Record(e, 54);
  return 0;
}

MRESULT s_RenderToBitmap(MHandle e, const struct _tag_QVAE_BitmapRequest *req, MBITMAP *bmp) {
  Record(e, 62);
  if (req) R(e)->lastBitmapRequest = *(const BitmapRequest *)req;
  R(e)->lastBitmap = bmp;
  return R(e)->renderToBitmapResult;
}

MRESULT s_ClearScreen(MHandle e, MInt32 count, const MByte *color) {
  Record(e, 63, 0, &count, sizeof(count));
  (void)color;
  return 0;
}

}  // namespace

std::vector<EngineCall> RecordingEngine::Calls(int slot) const {
  std::vector<EngineCall> out;
  for (const EngineCall &c : calls)
    if (c.slot == slot) out.push_back(c);
  return out;
}

RecordingEngine *RecordingEngine::Last() {
  return s_last;
}

MRESULT RecordingEngineCreate(MHandle hQvcm, MVoid **object) {
  if (!object) return 2;
  RecordingEngine *r = new RecordingEngine();
  memset(&r->vt, 0, sizeof(r->vt));
  r->pVTable = &r->vt;
  r->hQvcm = hQvcm;
  r->vt.Init = s_Init;
  r->vt.Destroy = s_Destroy;
  r->vt.DoStep = s_DoStep;
  r->vt.SetCallback = s_SetCallback;
  r->vt.SetProp = s_SetProp;
  r->vt.GetProp = s_GetProp;
  r->vt.DoStep_C = s_DoStepC;
  r->vt.RenderToBitmap = s_RenderToBitmap;
  r->vt.ClearScreen = s_ClearScreen;
  s_last = r;
  *object = r;
  return 0;
}

MRESULT RegisterRecordingEngine(MHandle hQvcm) {
  return QVCM_RegisterEx(hQvcm, QVAE_CLASS_ENGINE, 0, 0, 0, RecordingEngineCreate);
}

}  // namespace qvtest
