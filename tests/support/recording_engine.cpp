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

MInt32 PixelBytes(MUInt32 colorId) {
  switch (colorId >> 24) {
    case 0x15:
    case 0x25:
    case 0x65:
      return 2;
    case 0x16:
    case 0x26:
      return 3;
    case 0x17:
    case 0x37:
      return 4;
    case 0x64:
      return 1;
    default:
      return 0;
  }
}

void Describe(TextureCall &c, const MBITMAP *b) {
  if (!b) return;
  c.colorId = b->colorId;
  c.width = b->width;
  c.height = b->height;
  if (!b->plane[0]) return;
  if (b->colorId == 0x70010000u) {
    if (b->pitch[0] > 0) c.pixels.assign(b->plane[0], b->plane[0] + b->pitch[0]);
    return;
  }
  const MInt32 bpp = PixelBytes(b->colorId);
  if (!bpp || b->width <= 0 || b->height <= 0) return;
  const size_t row = (size_t)b->width * bpp;
  for (MInt32 y = 0; y < b->height; y++) {
    const MByte *r = b->plane[0] + (intptr_t)y * b->pitch[0];
    c.pixels.insert(c.pixels.end(), r, r + row);
  }
}

TextureCall NewCall(int slot) {
  TextureCall c{};
  c.slot = slot;
  c.option = -1;
  c.bindSlot = -1;
  return c;
}

MRESULT s_LoadTexture(MHandle e, MBITMAP *bmp, QVAE_TextureKey *key, const MByte *option) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(16);
  Describe(c, bmp);
  if (option) c.option = *option;
  c.result = r->Result(16);
  if (!bmp || !key) c.result = 2;
  if (c.result == 0) {
    c.key = r->nextKey++;
    *key = c.key;
    r->textures[c.key] = TextureState{bmp->colorId, bmp->width, bmp->height, 0, 0};
  }
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_DeleteTexture(MHandle e, QVAE_TextureKey key) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(17);
  c.key = key;
  c.result = r->Result(17);
  auto it = r->textures.find(key);
  if (c.result == 0) {
    if (it == r->textures.end())
      c.result = 2;
    else if (it->second.useCount > 0)
      c.result = QVAE_ERR_TEXTURE_IN_USE;
    else
      r->textures.erase(it);
  }
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_UpdateTexture(MHandle e, QVAE_TextureKey key, MInt32 x, MInt32 y, MBITMAP *bmp) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(36);
  c.key = key;
  c.x = x;
  c.y = y;
  Describe(c, bmp);
  c.result = r->Result(36);
  if (c.result == 0 && (!bmp || !r->textures.count(key))) c.result = 2;
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_BindTexture(MHandle e, QVAE_Object obj, QVAE_TextureKey key, const MFloat *rect,
                      MInt32 slot) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(18);
  c.key = key;
  c.object = obj;
  c.bindSlot = slot;
  if (rect) {
    c.hasRect = true;
    memcpy(c.rect, rect, sizeof(c.rect));
  }
  c.result = r->Result(18);
  auto it = r->textures.find(key);
  if (c.result == 0 && it == r->textures.end()) c.result = QVAE_ERR_NO_TEXTURE;
  if (c.result == 0) it->second.useCount++;
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_UnbindTexture(MHandle e, QVAE_Object obj, MInt32 slot) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(19);
  c.object = obj;
  c.bindSlot = slot;
  c.result = r->Result(19);
  // The key the object held in that slot: the last binding of it not undone since.
  if (c.result == 0) {
    for (auto it = r->textureCalls.rbegin(); it != r->textureCalls.rend(); ++it) {
      if (it->object != obj || it->bindSlot != slot || it->result != 0) continue;
      if (it->slot == 19) break;
      if (it->slot == 18) {
        c.key = it->key;
        auto t = r->textures.find(it->key);
        if (t != r->textures.end() && t->second.useCount > 0) t->second.useCount--;
        break;
      }
    }
  }
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_RenderToTexture(MHandle e, const struct _tag_QVAE_RenderRequest *req,
                          QVAE_TextureKey *key) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(20);
  c.result = r->Result(20);
  if (!req || !key) c.result = 2;
  if (req) {
    const RenderRequest *q = (const RenderRequest *)req;
    r->lastRenderRequest = *q;
    r->lastRenderObjects.assign(q->objects, q->objects + (q->objects ? q->count : 0));
    r->lastRenderRect.assign(q->rect, q->rect + (q->rect ? 4 : 0));
    if (q->rect) {
      c.width = q->rect[2] - q->rect[0];
      c.height = q->rect[3] - q->rect[1];
    }
  }
  if (c.result == 0) {
    c.key = r->nextKey++;
    *key = c.key;
    r->textures[c.key] = TextureState{0x37001777u, c.width, c.height, 0, 1};
  }
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_GetTextureInfo(MHandle e, QVAE_TextureKey key, QVAE_TextureInfo *info) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(60);
  c.key = key;
  c.result = info ? 0 : 2;
  if (info) {
    memset(info, 0, sizeof(*info));
    auto it = r->textures.find(key);
    if (it != r->textures.end()) {
      info->lKey = (MInt32)key;
      info->lColorID = (MInt32)it->second.colorId;
      info->lUseCount = it->second.useCount;
      info->lWidth = it->second.width;
      info->lHeight = it->second.height;
      info->lFlipped = it->second.flipped;
    }
  }
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_CreateObject(MHandle e, MInt32 res, MInt32 model, MInt32 id, QVAE_Object *obj) {
  const MInt32 rec[3] = {res, model, id};
  Record(e, 9, 0, rec, sizeof(rec));
  const MRESULT result = R(e)->Result(9);
  if (result != 0 || !obj) return result ? result : 2;
  R(e)->objects.emplace_back(16);
  *obj = (QVAE_Object)R(e)->objects.back().data();
  return 0;
}

MRESULT s_DestroyObject(MHandle e, QVAE_Object obj) {
  Record(e, 10, 0, &obj, sizeof(obj));
  return R(e)->Result(10);
}

MRESULT s_SetObjectProp(MHandle e, QVAE_Object obj, MDWord prop, MVoid *value, MInt32 size) {
  (void)obj;
  Record(e, 23, prop, value, size);
  return R(e)->Result(23);
}

MRESULT s_GetObjectProp(MHandle e, QVAE_Object obj, MDWord prop, MVoid *value, MInt32 size) {
  (void)obj;
  Record(e, 24, prop, nullptr, size);
  RecordingEngine *r = R(e);
  auto v = r->getValues.find(prop);
  if (v != r->getValues.end() && value)
    memcpy(value, v->second.data(), v->second.size() < (size_t)size ? v->second.size() : size);
  return r->Result(24);
}

MRESULT s_BuildGLSL(MHandle e, const struct _tag_QVAE_ProgramSources *src, MInt32 *program,
                    MChar *log) {
  RecordingEngine *r = R(e);
  Record(e, 50);
  if (src) {
    const ProgramSources *s = (const ProgramSources *)src;
    r->lastVertex = s->vertex ? s->vertex : "";
    r->lastFragment = s->fragment ? s->fragment : "";
  }
  if (log && !r->buildLog.empty()) {
    strncpy(log, r->buildLog.c_str(), 1023);
    log[1023] = 0;
  }
  const MRESULT result = r->Result(50);
  if (result == 0 && program) *program = r->nextProgram++;
  return result;
}

MRESULT s_SendGLSLVariable(MHandle e, QVAE_Object obj, MInt32 type, const MChar *name,
                           const struct _tag_QVAE_GLSLValue *value) {
  RecordingEngine *r = R(e);
  Record(e, 40);
  VariableCall c{};
  c.object = obj;
  c.type = type;
  c.name = name ? name : "";
  if (value && type == 0) c.uniform = *(const UniformValue *)value;
  if (value && type == 1) c.matrix = *(const MatrixValue *)value;
  if (value && type == 2) c.attrib = *(const AttribValue *)value;
  r->variableCalls.push_back(c);
  return r->Result(40);
}

}  // namespace

MRESULT RecordingEngine::Result(int slot) {
  auto q = queuedResults.find(slot);
  if (q != queuedResults.end() && !q->second.empty()) {
    const MRESULT res = q->second.front();
    q->second.pop_front();
    return res;
  }
  auto it = slotResults.find(slot);
  return it == slotResults.end() ? 0 : it->second;
}

std::vector<TextureCall> RecordingEngine::TextureCalls(int slot) const {
  std::vector<TextureCall> out;
  for (const TextureCall &c : textureCalls)
    if (c.slot == slot) out.push_back(c);
  return out;
}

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
  r->vt.LoadTexture = s_LoadTexture;
  r->vt.DeleteTexture = s_DeleteTexture;
  r->vt.UpdateTexture = s_UpdateTexture;
  r->vt.ObjectBindTexture = s_BindTexture;
  r->vt.ObjectUnbindTexture = s_UnbindTexture;
  r->vt.RenderToTexture = s_RenderToTexture;
  r->vt.GetTextureInfo = s_GetTextureInfo;
  r->vt.CreateObject = s_CreateObject;
  r->vt.DestroyObject = s_DestroyObject;
  r->vt.SetObjectProp = s_SetObjectProp;
  r->vt.GetObjectProp = s_GetObjectProp;
  r->vt.BuildGLSL = s_BuildGLSL;
  r->vt.SendGLSLVariable = s_SendGLSLVariable;
  s_last = r;
  *object = r;
  return 0;
}

MRESULT RegisterRecordingEngine(MHandle hQvcm) {
  return QVCM_RegisterEx(hQvcm, QVAE_CLASS_ENGINE, 0, 0, 0, RecordingEngineCreate);
}

}  // namespace qvtest
