#include "recording_engine.h"

#include <string.h>

#include <utility>

#include "qvui/qvcm.h"
#include "qvui/qverror.h"

namespace qvtest {

namespace {

// The engine created last, handed out by Last(). It is not owned here and is cleared when that
// engine is destroyed.
RecordingEngine *s_last = nullptr;

RecordingEngine *R(MHandle e) {
  return static_cast<RecordingEngine *>(e);
}

// Copies the value bytes, because the caller's memory may be gone when the test looks. A null
// value still keeps the size, which is how the getters log the size asked for. The returned
// reference lets a create call add its new handle afterwards, and it holds only until the next
// Record, since the log may move as it grows.
EngineCall &Record(MHandle e, int slot, MDWord prop = 0, const MVoid *value = nullptr,
                   MInt32 size = 0, std::vector<MHandle> handles = {}) {
  EngineCall c{slot, prop, {}, size, std::move(handles)};
  if (value && size > 0) c.value.assign((const MByte *)value, (const MByte *)value + size);
  R(e)->calls.push_back(c);
  return R(e)->calls.back();
}

MRESULT s_Init(MHandle e, const QVAE_INIT_PARAM *p) {
  Record(e, 0, 0, p, p ? (MInt32)sizeof(*p) : 0);
  RecordingEngine *r = R(e);
  // The parameter block is copied together with the attribute words and sync procedures it points
  // to. The two pointers in the copy are then cleared, so that nothing reads the caller's memory
  // after the call. lAttribBytes is in bytes, so 16 gives four words.
  if (p) {
    r->initParam = *p;
    r->initAttribs.clear();
    if (p->pAttribList && p->lAttribBytes > 0)
      r->initAttribs.assign(p->pAttribList, p->pAttribList + p->lAttribBytes / 4);
    r->initHadSync = p->pSyncProcs != nullptr;
    if (p->pSyncProcs) r->initSync = *p->pSyncProcs;
    r->initParam.pAttribList = nullptr;
    r->initParam.pSyncProcs = nullptr;
  }
  return r->Result(0);
}

MRESULT s_AttachRes(MHandle e, MStream stream, MInt32 *id) {
  Record(e, 4, 0, nullptr, 0, {stream});
  RecordingEngine *r = R(e);
  const MRESULT res = r->Result(4);
  // A scripted error wins over the check for null arguments. The resource number is taken only on
  // success, so failed calls leave no gaps in the ids.
  if (res != 0 || !stream || !id) return res != 0 ? res : MERR_INVALID_PARAM;
  *id = r->nextResource++;
  r->resources[*id] = stream;
  return 0;
}

// The resource is dropped before the scripted result is read, so an error returned here does not
// keep it attached.
MRESULT s_DetachRes(MHandle e, MInt32 id) {
  Record(e, 5, 0, &id, sizeof(id));
  RecordingEngine *r = R(e);
  r->resources.erase(id);
  return r->Result(5);
}

MRESULT s_ScreenRotate(MHandle e, const struct _tag_QVAE_ScreenInfo *info) {
  // The UI's record is seven words: the rectangle, two ratios and a reserved word.
  Record(e, 56, 0, info, info ? 28 : 0);
  return R(e)->Result(56);
}

// Frees the engine along with its logs, so a test has to read them before this call. The call
// itself is not recorded.
MRESULT s_Destroy(MHandle e) {
  if (s_last == e) s_last = nullptr;
  delete R(e);
  return 0;
}

MRESULT s_DoStep(MHandle e) {
  RecordingEngine *r = R(e);
  Record(e, 6);
  // Steps through the scripted results and then stays on the last one: {0, 5} gives 0, 5, 5 and so
  // on. With no script, each step succeeds.
  if (r->stepResults.empty()) return 0;
  const MRESULT res = r->stepResults[r->stepIndex];
  if (r->stepIndex + 1 < r->stepResults.size()) r->stepIndex++;
  return res;
}

MRESULT s_SetCallback(MHandle e, MInt32 index, MInt32 kind, QVAE_CallbackProc fn, MVoid *user) {
  const MInt32 rec[2] = {index, kind};
  Record(e, 8, 0, rec, sizeof(rec));
  // A later call with the same index and kind replaces the earlier callback. The notify callback
  // of index 0 is also kept in its own typed field, so that a test can call it directly.
  R(e)->callbacks[{index, kind}] = {fn, user};
  if (index == 0 && kind == QVAE_CALLBACK_NOTIFY) {
    R(e)->notify = (QVAE_NotifyProc)fn;
    R(e)->notifyUser = user;
  }
  return 0;
}

// Results here are chosen by property, not by slot, so one property can fail while the others
// succeed.
MRESULT s_SetProp(MHandle e, MDWord prop, MVoid *value, MInt32 size) {
  Record(e, 21, prop, value, size);
  auto it = R(e)->setResults.find(prop);
  return it == R(e)->setResults.end() ? 0 : it->second;
}

// Value and result are scripted separately, so a test can have a value written and an error
// returned in the same call. The copy is cut to the smaller of the stored size and the caller's
// size. A property with no scripted value leaves the buffer untouched.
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

// The request is copied, but the bitmap is kept as the caller's pointer, so lastBitmap is valid
// only as long as the caller's bitmap.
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

// Goes by the top byte of the colour id alone: 0x37001777 has 0x37 there and gives 4. Zero means
// an unknown format, for which Describe stores no pixels.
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

// Copies the bitmap's size and pixels into the call record, so that a test can compare them after
// the caller has reused the memory. A null bitmap or plane leaves the rest of the record as it
// was.
void Describe(TextureCall &c, const MBITMAP *b) {
  if (!b) return;
  c.colorId = b->colorId;
  c.width = b->width;
  c.height = b->height;
  if (!b->plane[0]) return;
  // For this colour id, pitch[0] is taken as the number of bytes in the plane, which is copied as
  // one run and not row by row.
  if (b->colorId == 0x70010000u) {
    if (b->pitch[0] > 0) c.pixels.assign(b->plane[0], b->plane[0] + b->pitch[0]);
    return;
  }
  const MInt32 bpp = PixelBytes(b->colorId);
  if (!bpp || b->width <= 0 || b->height <= 0) return;
  const size_t row = (size_t)b->width * bpp;
  // Rows are stored without their padding: width 3 at 2 bytes with a pitch of 8 keeps 6 bytes of
  // each row. The signed offset also lets a negative pitch walk backwards through memory.
  for (MInt32 y = 0; y < b->height; y++) {
    const MByte *r = b->plane[0] + (intptr_t)y * b->pitch[0];
    c.pixels.insert(c.pixels.end(), r, r + row);
  }
}

// Option and bind slot start at -1, so a record shows that none was given, as distinct from a real
// 0.
TextureCall NewCall(int slot) {
  TextureCall c{};
  c.slot = slot;
  c.option = -1;
  c.bindSlot = -1;
  return c;
}

// The scripted result is taken even when an argument is null, so a queued result is used up by
// this call; the null argument then decides what is returned. A key is handed out only on success,
// and the texture starts with a use count of 0.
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

// A texture still bound to an object is refused and stays in the table. Bind and unbind keep the
// use count that decides this, so each binding has to be undone before the delete succeeds.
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

// Checks the key and bitmap, and records the position and pixels. The texture's stored size and
// format do not change.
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

// Binding needs a known key and a free slot on the object. A slot that is taken is refused even
// for the same key, so a caller has to unbind first.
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
  // From here on, a result of 0 also means that the iterator is valid, which the use count update
  // below relies on.
  if (c.result == 0 && it == r->textures.end()) c.result = QVAE_ERR_NO_TEXTURE;
  // A slot holds the texture of its last binding not undone since.
  for (auto k = r->textureCalls.rbegin(); c.result == 0 && k != r->textureCalls.rend(); ++k) {
    // Walks back from the newest texture call and skips failed ones and those for another object
    // or slot. The first bind found means the slot is taken, and the first unbind means it is
    // free. This call is not in the log yet, so it cannot match itself.
    if (k->object != obj || k->bindSlot != slot || k->result != 0) continue;
    if (k->slot == 18) c.result = QVAE_ERR_SLOT_TAKEN;
    if (k->slot == 18 || k->slot == 19) break;
  }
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
    // An unbind record has no key of its own, so it is looked up in the log. Meeting an earlier
    // unbind first means the slot is already empty; the call then still succeeds and no use count
    // changes.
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
  // The object list and rectangle are copied out of the request, because the saved request keeps
  // only the caller's pointers. Null pointers give empty lists. The new texture's size comes from
  // the rectangle: {10, 20, 110, 70} gives 100 by 50.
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
    // Rendered textures are marked as flipped, while loaded ones are not; GetTextureInfo reports
    // the difference.
    r->textures[c.key] = TextureState{0x37001777u, c.width, c.height, 0, 1};
  }
  r->textureCalls.push_back(c);
  return c.result;
}

MRESULT s_GetTextureInfo(MHandle e, QVAE_TextureKey key, QVAE_TextureInfo *info) {
  RecordingEngine *r = R(e);
  TextureCall c = NewCall(60);
  c.key = key;
  // A refusal the test asked for writes nothing.
  c.result = info ? r->Result(60) : 2;
  // An unknown key is no error here: the call returns 0 with a zeroed record, so callers can tell
  // by lKey being 0.
  if (info && c.result == 0) {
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

// ---------------------------------------------------------------------------------------------
// The scene: objects and animations.

QVAE_Object Handle(RecordedObject *o) {
  return (QVAE_Object)o;
}

// The scene object of a handle; a destroyed one counts as a stale call. Handles the engine never
// made (tests pass addresses of their own) find nothing and are answered without a scene effect.
RecordedObject *Obj(MHandle e, QVAE_Object o) {
  // Find compares addresses without reading through the handle, so a destroyed or foreign handle
  // can be passed in.
  RecordedObject *r = R(e)->Find(o);
  if (!r && o && R(e)->gone.count((MHandle)o)) R(e)->staleObjectCalls++;
  return r;
}

RecordedAnim *Anim(MHandle e, QVAE_Animation a) {
  RecordedAnim *r = R(e)->FindAnim(a);
  if (!r && a && R(e)->gone.count((MHandle)a)) R(e)->staleAnimCalls++;
  return r;
}

// Follows the drawing order from its end, so the object last in the list is hit first. Invisible
// objects are passed over. A miss is a success with a null object.
MRESULT s_HitTest(MHandle e, const MPOINT *p, QVAE_Object *out) {
  Record(e, 7, 0, p, p ? (MInt32)sizeof(*p) : 0);
  if (!p || !out) return 2;
  *out = nullptr;
  const MRESULT res = R(e)->Result(7);
  if (res != 0) return res;
  // An object set by the test is returned as it is, without looking at the scene or the point.
  if (R(e)->hitObject) {
    *out = R(e)->hitObject;
    return 0;
  }
  const auto &order = R(e)->order;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const RecordedObject *o = *it;
    // Left and top edges belong to the object, right and bottom do not: with x from 0 to 100, 99
    // hits and 100 misses. Two objects that touch therefore never both claim a point.
    if (o->visible && p->x >= o->rect[0] && p->x < o->rect[2] && p->y >= o->rect[1] &&
        p->y < o->rect[3]) {
      *out = Handle(*it);
      break;
    }
  }
  return 0;
}

MRESULT s_CreateObject(MHandle e, MInt32 res, MInt32 model, MInt32 id, QVAE_Object *obj) {
  const MInt32 rec[3] = {res, model, id};
  EngineCall &c = Record(e, 9, 0, rec, sizeof(rec));
  if (!obj) return 2;
  *obj = nullptr;
  // A failure scripted for this id returns before Result is called, so it does not use up a queued
  // result of slot 9.
  auto f = R(e)->createObjectResults.find(id);
  if (f != R(e)->createObjectResults.end() && f->second != 0) return f->second;
  const MRESULT result = R(e)->Result(9);
  if (result != 0) return result;
  RecordedObject *o = new RecordedObject();
  o->model = id;
  auto it = R(e)->modelRects.find(id);
  if (it != R(e)->modelRects.end())
    for (int i = 0; i < 4 && i < (int)it->second.size(); i++) o->rect[i] = it->second[i];
  // New objects go to the end of the order, in front of the others for HitTest.
  R(e)->order.push_back(o);
  // The allocator may hand out the address of an object destroyed earlier. Without this erase, the
  // new handle would later count as stale once it is no longer found in the scene.
  R(e)->gone.erase((MHandle)o);
  *obj = Handle(o);
  // Adds the new handle to the call's record, so a test can match the creation with later calls.
  // Failed creations have no handle there.
  c.handles.push_back(*obj);
  return 0;
}

MRESULT s_DestroyObject(MHandle e, QVAE_Object obj) {
  Record(e, 10, 0, &obj, sizeof(obj), {obj});
  const MRESULT result = R(e)->Result(10);
  RecordedObject *o = Obj(e, obj);
  // A live object with a scripted error returns that error and stays in the scene. A handle
  // destroyed before returns 2, and one the engine never made returns the scripted result,
  // normally 0.
  if (!o || result != 0) return o || !R(e)->gone.count((MHandle)obj) ? result : 2;
  auto &order = R(e)->order;
  order.erase(order.begin() + R(e)->IndexOf(obj));
  // Removes the object from the bindings of the animations, so none of them keeps a dangling
  // handle. The loop runs backwards because erasing shifts the later entries down.
  for (RecordedAnim *a : R(e)->animations)
    for (size_t i = a->binds.size(); i-- > 0;)
      if (a->binds[i].object == obj) a->binds.erase(a->binds.begin() + i);
  // The address is remembered after the delete, so that further calls with this handle are counted
  // as stale.
  R(e)->gone.insert((MHandle)obj);
  delete o;
  return 0;
}

MRESULT s_SetObjectProp(MHandle e, QVAE_Object obj, MDWord prop, MVoid *value, MInt32 size) {
  Record(e, 23, prop, value, size, {obj});
  // The slot's result comes first, then the one scripted for the property. With either error,
  // nothing is stored and the scene does not change.
  const MRESULT result = R(e)->Result(23);
  if (result != 0) return result;
  auto pr = R(e)->objectPropResults.find(prop);
  if (pr != R(e)->objectPropResults.end() && pr->second != 0) return pr->second;
  RecordedObject *o = Obj(e, obj);
  // A foreign handle succeeds without any effect, while a destroyed one is refused.
  if (!o) return R(e)->gone.count((MHandle)obj) ? 2 : 0;
  // The raw bytes are kept for GetObjectProp to return, also for the properties that change the
  // rectangle below.
  if (value && size > 0) o->props[prop].assign((MByte *)value, (MByte *)value + size);
  const MFloat *f = (const MFloat *)value;
  switch (prop) {
    case 0x1009u:  // visible
      if (value && size >= 4) o->visible = *(const MInt32 *)value != 0;
      break;
    case 0x102Bu:  // move by pixels
    case 0x102Fu:
      if (value && size >= 8) {
        o->rect[0] += f[0];
        o->rect[2] += f[0];
        o->rect[1] += f[1];
        o->rect[3] += f[1];
      }
      break;
    // The value is nine floats, of which 0 and 1 scale and 6 and 7 translate. With x from 0 to
    // 100, a scale of 2 and a shift of 10, the centre is 50 and the half width 100, giving -40 to
    // 160. The change applies to the current rectangle, so repeated writes add up.
    case 0x102Eu:  // offset transform: scales about the centre, then translations
      if (value && size >= 36) {
        const MFloat cx = (o->rect[0] + o->rect[2]) * 0.5f, cy = (o->rect[1] + o->rect[3]) * 0.5f;
        const MFloat hw = (o->rect[2] - o->rect[0]) * 0.5f * f[0];
        const MFloat hh = (o->rect[3] - o->rect[1]) * 0.5f * f[1];
        o->rect[0] = cx - hw + f[6];
        o->rect[2] = cx + hw + f[6];
        o->rect[1] = cy - hh + f[7];
        o->rect[3] = cy + hh + f[7];
      }
      break;
    default:
      break;
  }
  return 0;
}

// Looks in a fixed order: computed properties, bytes set earlier on this object, values scripted
// for the property, then zeros. A foreign handle with no scripted value returns 0 and leaves the
// buffer as it was.
MRESULT s_GetObjectProp(MHandle e, QVAE_Object obj, MDWord prop, MVoid *value, MInt32 size) {
  // The pixel-offset conversion reads its input from the value: record it.
  Record(e, 24, prop, prop == 0x2007u ? value : nullptr, size, {obj});
  RecordingEngine *r = R(e);
  const MRESULT result = r->Result(24);
  if (result != 0 || !value) return result ? result : 2;
  RecordedObject *o = Obj(e, obj);
  // The rectangle comes from the scene, so it reflects moves and scaling and is never taken from
  // bytes stored under these properties.
  if (o && (prop == 0x1007u || prop == 0x100Cu)) {
    if (size < 16) return 2;
    memcpy(value, o->rect, 16);
    return 0;
  }
  // The buffer is used both ways: two integers in at offset 0 and three floats out at offset 8, 20
  // bytes in all. The y axis is turned round: with pixelTo3D at 0.5, {10, 4} gives {5, -2, 0}.
  if (o && prop == 0x2007u) {
    if (size != 20) return 2;
    MInt32 in[2];
    memcpy(in, value, sizeof(in));
    const MFloat out[3] = {in[0] * r->pixelTo3D, -in[1] * r->pixelTo3D, 0.0f};
    memcpy((MByte *)value + 8, out, sizeof(out));
    return 0;
  }
  if (o) {
    auto it = o->props.find(prop);
    if (it != o->props.end()) {
      memcpy(value, it->second.data(),
             it->second.size() < (size_t)size ? it->second.size() : (size_t)size);
      return 0;
    }
  } else if (r->gone.count((MHandle)obj)) {
    return 2;
  }
  auto v = r->getValues.find(prop);
  if (v != r->getValues.end()) {
    memcpy(value, v->second.data(), v->second.size() < (size_t)size ? v->second.size() : size);
  } else if (o) {
    memset(value, 0, size > 0 ? (size_t)size : 0);
  }
  return 0;
}

// Changes the object's place in the order, whose end is the front for HitTest. From {A, B, C},
// moving B with op 0 gives {B, A, C} and with op 1 {A, C, B}; ops 2 and 3 go to the start and the
// end. The move is done before the scripted result is read, so it holds even when an error is
// returned.
MRESULT s_MoveObject(MHandle e, QVAE_Object h, MInt32 op) {
  const MInt32 rec[1] = {op};
  Record(e, 33, 0, rec, sizeof(rec), {h});
  RecordedObject *o = Obj(e, h);
  if (!o || op < 0 || op > 3) return 2;
  auto &order = R(e)->order;
  const int i = R(e)->IndexOf(h);
  // After the erase, index i names the following object, so op 1 inserts at i + 1 to pass it. An
  // object already at an end stays there.
  order.erase(order.begin() + i);
  switch (op) {
    case 0:
      order.insert(order.begin() + (i > 0 ? i - 1 : 0), o);
      break;
    case 1:
      order.insert(order.begin() + ((size_t)i < order.size() ? i + 1 : i), o);
      break;
    case 2:
      order.insert(order.begin(), o);
      break;
    default:
      order.push_back(o);
      break;
  }
  return R(e)->Result(33);
}

MRESULT s_MoveObjectTo(MHandle e, QVAE_Object h, QVAE_Object ref, MInt32 where) {
  const MInt32 rec[1] = {where};
  Record(e, 39, 0, rec, sizeof(rec), {h, ref});
  RecordedObject *o = Obj(e, h);
  RecordedObject *r = Obj(e, ref);
  if (!o || !r || o == r) return 2;
  if (where != 0 && where != 1) return 3;
  // The reference is looked up after the object has been taken out, because the erase may shift it
  // by one. In {A, B, C}, placing A after C finds C at 1 and inserts at 2, giving {B, C, A}.
  auto &order = R(e)->order;
  order.erase(order.begin() + R(e)->IndexOf(h));
  const int at = R(e)->IndexOf(ref);
  order.insert(order.begin() + at + (where == 1 ? 1 : 0), o);
  return R(e)->Result(39);
}

// Adds the animation to the engine's list, which owns it, and clears its address from the
// destroyed ones in case the allocator reused it.
RecordedAnim *NewAnim(MHandle e, MDWord cls, MInt32 track, MInt32 duration) {
  RecordedAnim *a = new RecordedAnim();
  a->cls = cls;
  a->track = track;
  a->duration = duration;
  R(e)->animations.push_back(a);
  R(e)->gone.erase((MHandle)a);
  return a;
}

MRESULT s_CreateAnimation(MHandle e, MInt32 res, MInt32 model, MInt32 track, QVAE_Animation *out) {
  const MInt32 rec[3] = {res, model, track};
  EngineCall &c = Record(e, 11, 0, rec, sizeof(rec));
  if (!out) return 2;
  *out = nullptr;
  // An error scripted for the track comes before the slot's result and leaves any queued result
  // for the next call. Tracks without a scripted duration get 1000.
  auto f = R(e)->createAnimResults.find(track);
  if (f != R(e)->createAnimResults.end() && f->second != 0) return f->second;
  const MRESULT r = R(e)->Result(11);
  if (r != 0) return r;
  auto d = R(e)->trackDurations.find(track);
  *out = (QVAE_Animation)NewAnim(e, 0xFE0000u, track,
                                 d == R(e)->trackDurations.end() ? 1000 : d->second);
  c.handles.push_back(*out);
  return 0;
}

MRESULT s_DestroyAnimation(MHandle e, QVAE_Animation a) {
  Record(e, 12, 0, nullptr, 0, {a});
  auto &v = R(e)->animations;
  // The search compares addresses, so a stale handle is never read through. The scripted result is
  // used up only for a live animation, and an error leaves that animation in place.
  for (size_t i = 0; i < v.size(); i++)
    if ((QVAE_Animation)v[i] == a) {
      const MRESULT res = R(e)->Result(12);
      if (res != 0) return res;
      delete v[i];
      v.erase(v.begin() + i);
      R(e)->gone.insert((MHandle)a);
      return 0;
    }
  // Called only for its side effect of counting a destroyed handle.
  Anim(e, a);
  return 2;
}

MRESULT s_AnimationBindObj(MHandle e, QVAE_Animation a, QVAE_Object o, MInt32 list, MInt32 offset,
                           const struct _tag_QVAE_BlendPoses *poses) {
  // The poses record: {mode, start pose, end pose, relative}.
  struct Poses {
    MDWord mode;
    const MVoid *start;
    const MVoid *end;
    MInt32 relative;
  };
  // The local struct has to match the layout that callers pass. Without poses, the record shows
  // mode -1 and null handles, so the four handles keep their places in either case.
  const Poses *p = (const Poses *)poses;
  const MInt32 rec[4] = {list, offset, p ? (MInt32)p->mode : -1, p ? p->relative : 0};
  Record(e, 13, 0, rec, sizeof(rec),
         {a, o, p ? (MHandle)p->start : nullptr, p ? (MHandle)p->end : nullptr});
  RecordedAnim *r = Anim(e, a);
  if (!r || !Obj(e, o)) return 2;
  const MRESULT res = R(e)->Result(13);
  // The binding is stored only on success. Both handles must be live, so a foreign object, which
  // SetObjectProp accepts, is refused here.
  if (res == 0) r->binds.push_back({o, list});
  return res;
}

MRESULT s_AnimationUnbindObj(MHandle e, QVAE_Animation a, QVAE_Object o, MInt32 list) {
  Record(e, 14, 0, &list, sizeof(list), {a, o});
  RecordedAnim *r = Anim(e, a);
  if (!r) return 2;
  // A destroyed object is counted as stale but does not stop the call, because its bindings were
  // already removed with it.
  if (o) Obj(e, o);
  const MRESULT res = R(e)->Result(14);
  if (res != 0) return res;
  // A null object matches any object, and a list of 0 or less matches any list. Passing null and 0
  // therefore clears all bindings of the animation.
  for (size_t i = r->binds.size(); i-- > 0;)
    if ((!o || r->binds[i].object == o) && (list <= 0 || r->binds[i].list == list))
      r->binds.erase(r->binds.begin() + i);
  return 0;
}

// The engine's operation rules, without time.
MRESULT Operate(RecordedAnim *a, MInt32 op, const MVoid *param) {
  // An operation that does not fit the current state returns an error and changes nothing. Ops 1
  // and 2 restart from any state, 3 and 5 switch between states 1 and 2, 4 jumps to the end in
  // state 3, and 6 goes back to state 0. The position moves only through these operations.
  switch (op) {
    case 1:
    case 2:
      a->state = 1;
      a->position = 0;
      return 0;
    case 3:
      if (a->state != 1) return 0x1002;
      a->state = 2;
      return 0;
    case 4:
      if (a->state == 0) return 0x1001;
      a->state = 3;
      a->position = a->duration;
      return 0;
    case 5:
      if (a->state != 2) return 0x1003;
      a->state = 1;
      return 0;
    case 6:
      a->state = 0;
      a->position = 0;
      return 0;
    case 7:
      if (!param) return 2;
      // The position is stored as given, without a check against the duration. From state 0 or 3
      // the animation goes to state 2, while in state 1 or 2 it keeps its state.
      a->position = *(const MInt32 *)param;
      if (a->state == 0 || a->state == 3) a->state = 2;
      return 0;
    case 8:
      if (a->state != 1) return 0x1002;
      a->reverse ^= 1;
      return 0;
    case 9:
      return a->state == 0 ? 0x1001 : 0;
    default:
      return 0x1005;
  }
}

MRESULT s_AnimationOperate(MHandle e, QVAE_Animation a, MInt32 op, MVoid *param) {
  std::vector<MInt32> rec = {op};
  // The parameter is read only for operations known to carry one: one integer for op 7 and two for
  // op 1. The op 1 range is read only if the test has asked for it, and then the parameter must
  // hold two integers.
  if (param && op == 7) rec.push_back(*(const MInt32 *)param);
  if (param && op == 1 && R(e)->keepPlayRanges)
    R(e)->playRanges.push_back({((const MInt32 *)param)[0], ((const MInt32 *)param)[1]});
  Record(e, 15, 0, rec.data(), (MInt32)(rec.size() * sizeof(MInt32)), {a, param});
  // Logged before the handle is checked, so operations on destroyed animations and refused ones
  // appear here too.
  R(e)->animOps.push_back({(MHandle)a, op});
  RecordedAnim *r = Anim(e, a);
  if (!r) return 2;
  const MRESULT forced = R(e)->Result(15);
  // A scripted error returns before Operate, so the animation's state and position stay as they
  // were.
  if (forced != 0) return forced;
  return Operate(r, op, param);
}

// The bend deformer: bindings {bend, transform list, amount list} with {animation, object}, and
// property writes.
MRESULT s_BendDeformerBindObj(MHandle e, QVAE_Animation a, MInt32 bend, QVAE_Object o,
                              MInt32 transformList, MInt32 amountList) {
  // Bend calls are only recorded: the handles are not checked and no binding is kept, so a test
  // has to look at the log.
  const MInt32 rec[3] = {bend, transformList, amountList};
  Record(e, 44, 0, rec, sizeof(rec), {a, o});
  return R(e)->Result(44);
}

MRESULT s_BendDeformerUnbindObj(MHandle e, QVAE_Animation a, MInt32 bend, QVAE_Object o) {
  Record(e, 45, 0, &bend, sizeof(bend), {a, o});
  return R(e)->Result(45);
}

MRESULT s_SetBendDeformerProp(MHandle e, MInt32 bend, MDWord prop, MVoid *value, MInt32 size) {
  Record(e, 46, prop, value, size);
  (void)bend;
  return R(e)->Result(46);
}

MRESULT s_SetAnimationProp(MHandle e, QVAE_Animation a, MDWord prop, MVoid *value, MInt32 size) {
  // 0x1039 passes the handle itself.
  const bool byValue = prop == 0x1039u;
  // When the value is itself a handle, it is logged among the handles, since reading bytes through
  // it would record whatever it points to.
  Record(e, 25, prop, byValue ? nullptr : value, size, {a, byValue ? value : nullptr});
  RecordedAnim *r = Anim(e, a);
  if (!r) return 2;
  auto pr = R(e)->animPropResults.find(prop);
  if (pr != R(e)->animPropResults.end() && pr->second != 0) return pr->second;
  // The property is stored before the slot's result is read, so an error for slot 25 still leaves
  // the new value in place. An error scripted for the property returns earlier and stores nothing.
  if (byValue)
    r->props[prop] = BytesOf(value);
  else if (value && size > 0)
    r->props[prop].assign((MByte *)value, (MByte *)value + size);
  return R(e)->Result(25);
}

MRESULT s_GetAnimationProp(MHandle e, QVAE_Animation a, MDWord prop, MVoid *value, MInt32 size) {
  Record(e, 26, prop, nullptr, size, {a});
  RecordedAnim *r = Anim(e, a);
  if (!r || !value) return 2;
  const MRESULT forced = R(e)->Result(26);
  if (forced != 0) return forced;
  // State, reverse, duration and position come from the animation itself and need the exact size,
  // one byte or four. Other properties come from the engine-wide animProps table, not from what
  // SetAnimationProp stored, and unlisted ones read as 0.
  switch (prop) {
    case 0x1004u:  // state
    case 0x1005u:  // reverse
      if (size != 1) return 2;
      *(MUInt8 *)value = prop == 0x1004u ? r->state : r->reverse;
      return 0;
    case 0x1003u:  // duration
    case 0x1043u:  // position
      if (size != 4) return 2;
      memcpy(value, prop == 0x1003u ? &r->duration : &r->position, 4);
      return 0;
    default:
      break;
  }
  if (size < 4) return 2;
  auto it = R(e)->animProps.find(prop);
  *(MInt32 *)value = it == R(e)->animProps.end() ? 0 : it->second;
  return 0;
}

MRESULT s_SetEvent(MHandle e, QVAE_Animation a, MInt32 value, MInt32 id, MInt32 kind) {
  const MInt32 rec[3] = {value, id, kind};
  Record(e, 27, 0, rec, sizeof(rec), {a});
  if (!Anim(e, a)) return 2;
  return R(e)->Result(27);
}

MRESULT s_CreatePreSetAnimation(MHandle e, MDWord cls, QVAE_Animation *out, MDWord framesAndRate,
                                const struct _tag_QVAE_PresetParam *param) {
  // The class, the frames and rate, and the parameter's first ten words.
  std::vector<MInt32> rec = {(MInt32)cls, (MInt32)framesAndRate};
  // Copies ten words without a size check, so the parameter block must have at least 40 bytes.
  if (param) rec.insert(rec.end(), (const MInt32 *)param, (const MInt32 *)param + 10);
  EngineCall &c = Record(e, 35, 0, rec.data(), (MInt32)(rec.size() * sizeof(MInt32)));
  if (!out || !param) return 2;
  *out = nullptr;
  const MRESULT res = R(e)->Result(35);
  if (res != 0) return res;
  // Frames are in the upper half and the rate in the lower: 0x001E000F is 30 frames at 15, a
  // duration of 2000. A rate of 0 counts as 24, which also avoids a division by zero. The division
  // rounds down, so 10 frames at 24 give 416.
  const MDWord frames = framesAndRate >> 16, rate = framesAndRate & 0xFFFFu;
  *out = (QVAE_Animation)NewAnim(e, cls, 0, (MInt32)(frames * 1000u / (rate ? rate : 24u)));
  c.handles.push_back(*out);
  return 0;
}

MRESULT s_AnimationPredict(MHandle e, const struct _tag_QVAE_PredictRequest *req, MFloat *pose,
                           MFloat *rect) {
  // The request: {animation, object, time}.
  struct Req {
    QVAE_Animation anim;
    QVAE_Object object;
    MInt32 time;
  };
  const Req *r = (const Req *)req;
  Record(e, 41, 0, r ? &r->time : nullptr, r ? 4 : 0,
         {r ? (MHandle)r->anim : nullptr, r ? (MHandle)r->object : nullptr, pose, rect});
  // At least one of the two outputs is needed, and both the animation and the object must be live.
  // The pose is the one the test has set and does not depend on the requested time.
  if (!r || (!pose && !rect) || !Anim(e, r->anim) || !Obj(e, r->object)) return 2;
  const MRESULT res = R(e)->Result(41);
  if (res != 0) return res;
  if (pose) memcpy(pose, R(e)->predictPose, sizeof(R(e)->predictPose));
  return 0;
}

MRESULT s_AnimationBindCamera(MHandle e, QVAE_Animation a, const MInt32 *camera, MInt32 list,
                              MInt32 offset, const struct _tag_QVAE_BlendPoses *poses) {
  // A null camera is logged as -1 before the call is refused, so the attempt is still visible to
  // the test.
  const MInt32 rec[3] = {camera ? *camera : -1, list, offset};
  Record(e, 42, 0, rec, sizeof(rec), {a, (MHandle)poses});
  if (!camera || !Anim(e, a)) return 2;
  return R(e)->Result(42);
}

MRESULT s_CreateTransitionTemplate(MHandle e, const struct _tag_QVAE_TemplateDesc *desc,
                                   QVAE_TransitionTemplate *out) {
  // The description: {type, frame count, key count, keys}.
  struct Desc {
    MInt32 type;
    MInt32 frames;
    MInt32 keys;
    const MVoid *pKeys;
  };
  const Desc *d = (const Desc *)desc;
  const MInt32 rec[3] = {d ? d->type : 0, d ? d->frames : 0, d ? d->keys : 0};
  EngineCall &c = Record(e, 51, 0, rec, sizeof(rec), {d ? (MHandle)d->pKeys : nullptr});
  if (!d || !out) return 2;
  *out = nullptr;
  const MRESULT res = R(e)->Result(51);
  if (res != 0) return res;
  // The template is just an allocated integer that holds the type; its address serves as a unique
  // handle. The engine owns it until it is destroyed here or with the engine.
  R(e)->templates.push_back(new int(rec[0]));
  *out = (QVAE_TransitionTemplate)R(e)->templates.back();
  c.handles.push_back(*out);
  return 0;
}

MRESULT s_DestroyTransitionTemplate(MHandle e, QVAE_TransitionTemplate t) {
  Record(e, 52, 0, nullptr, 0, {t});
  if (!t) return 2;
  const MRESULT res = R(e)->Result(52);
  if (res != 0) return res;
  auto &v = R(e)->templates;
  // Only an address found in the list is deleted. An unknown one, such as a template destroyed
  // before, returns 0 and nothing is freed.
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] == (MHandle)t) {
      delete (int *)v[i];
      v.erase(v.begin() + i);
      break;
    }
  return 0;
}

MRESULT s_CreateUserAnimation(MHandle e, struct _tag_QVAE_UserAnimDesc *desc, QVAE_Animation *out) {
  // The description: {class, frame count, part count, parts}; a part is {template, start frame,
  // end frame, out list number}.
  struct Part {
    MHandle tmpl;
    MInt32 start;
    MInt32 end;
    MInt32 listNo;
  };
  struct Desc {
    MInt32 cls;
    MInt32 frames;
    MInt32 parts;
    Part *pParts;
  };
  Desc *d = (Desc *)desc;
  const MInt32 rec[3] = {d ? d->cls : 0, d ? d->frames : 0, d ? d->parts : 0};
  EngineCall &c = Record(e, 53, 0, rec, sizeof(rec), {d ? (MHandle)d->pParts : nullptr});
  if (!d || !out) return 2;
  *out = nullptr;
  const MRESULT res = R(e)->Result(53);
  if (res != 0) return res;
  // The list numbers are written into the caller's own parts, counting from 1, so the caller can
  // read them after the call.
  for (MInt32 i = 0; d->pParts && i < d->parts; i++) d->pParts[i].listNo = i + 1;
  // On request, the description is pointed at parts owned by the engine, numbered from 100, so a
  // test can tell which array the caller reads. The buffers stay in ownParts until the engine is
  // gone, and moving a vector keeps its data address, so earlier pointers hold while the list
  // grows.
  if (R(e)->replaceUserParts && d->parts > 0) {
    std::vector<MByte> own(sizeof(Part) * (size_t)d->parts, 0);
    Part *p = (Part *)own.data();
    for (MInt32 i = 0; i < d->parts; i++) p[i].listNo = 100 + i;
    R(e)->ownParts.push_back(std::move(own));
    d->pParts = (Part *)R(e)->ownParts.back().data();
  }
  *out = (QVAE_Animation)NewAnim(e, (MDWord)d->cls, 0, d->frames);
  c.handles.push_back(*out);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Shaders.

MRESULT s_BuildGLSL(MHandle e, const struct _tag_QVAE_ProgramSources *src, MInt32 *program,
                    MChar *log) {
  RecordingEngine *r = R(e);
  Record(e, 50);
  // The sources are copied as strings, with a null one becoming empty, so a test can compare them
  // after the caller has freed its text.
  if (src) {
    const ProgramSources *s = (const ProgramSources *)src;
    r->lastVertex = s->vertex ? s->vertex : "";
    r->lastFragment = s->fragment ? s->fragment : "";
  }
  // The log is written on success as well as on failure. strncpy fills up to 1023 bytes with zeros
  // even for a short text, so the buffer needs 1024 bytes.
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
  // The type selects which struct is read from the value and which field of the record is filled.
  // For other types only object, type and name are kept.
  if (value && type == 0) c.uniform = *(const UniformValue *)value;
  if (value && type == 1) c.matrix = *(const MatrixValue *)value;
  if (value && type == 2) c.attrib = *(const AttribValue *)value;
  r->variableCalls.push_back(c);
  return r->Result(40);
}

}  // namespace

// Builds the byte form that recorded values have, so a test can compare a logged call with
// Words({index, kind}).
std::vector<MByte> Words(std::initializer_list<MInt32> words) {
  std::vector<MByte> out;
  for (MInt32 w : words) {
    const std::vector<MByte> b = BytesOf(w);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Frees whatever the test left undestroyed. Items destroyed through the table were already taken
// out of these lists, so nothing is deleted twice.
RecordingEngine::~RecordingEngine() {
  for (RecordedObject *o : order) delete o;
  for (RecordedAnim *a : animations) delete a;
  for (MHandle t : templates) delete (int *)t;
}

RecordedObject *RecordingEngine::Find(QVAE_Object o) const {
  for (RecordedObject *r : order)
    if ((QVAE_Object)r == o) return r;
  return nullptr;
}

RecordedAnim *RecordingEngine::FindAnim(QVAE_Animation a) const {
  for (RecordedAnim *r : animations)
    if ((QVAE_Animation)r == a) return r;
  return nullptr;
}

// Returns -1 if the object is not in the scene. Callers that use the index as a position first
// make sure that the object was found.
int RecordingEngine::IndexOf(QVAE_Object o) const {
  for (size_t i = 0; i < order.size(); i++)
    if ((QVAE_Object)order[i] == o) return (int)i;
  return -1;
}

// Queued results are used up one per call, and then the slot's standing result applies. With 5
// queued and 7 standing, the calls return 5, 7, 7. A slot without either returns 0. Because
// reading removes a queued entry, a table function should ask only once per call.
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

// Returns copies in call order, so the list stays valid while the engine records more or is
// destroyed.
std::vector<EngineCall> RecordingEngine::Calls(int slot) const {
  std::vector<EngineCall> out;
  for (const EngineCall &c : calls)
    if (c.slot == slot) out.push_back(c);
  return out;
}

// Null before the first engine exists and after the newest one is destroyed; it does not fall back
// to an older engine that is still alive.
RecordingEngine *RecordingEngine::Last() {
  return s_last;
}

MRESULT RecordingEngineCreate(MHandle hQvcm, MVoid **object) {
  if (!object) return 2;
  RecordingEngine *r = new RecordingEngine();
  memset(&r->vt, 0, sizeof(r->vt));
  // The table lies inside the object and pVTable points to it, so each engine has its own and a
  // test can replace single entries. A copied engine would still point to the first one's table.
  // Functions not assigned below stay null after the memset and must not be called.
  r->pVTable = &r->vt;
  r->hQvcm = hQvcm;
  r->vt.Init = s_Init;
  r->vt.AttachRes = s_AttachRes;
  r->vt.DetachRes = s_DetachRes;
  r->vt.ScreenRotate = s_ScreenRotate;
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
  r->vt.HitTest = s_HitTest;
  r->vt.CreateAnimation = s_CreateAnimation;
  r->vt.DestroyAnimation = s_DestroyAnimation;
  r->vt.AnimationBindObj = s_AnimationBindObj;
  r->vt.AnimationUnbindObj = s_AnimationUnbindObj;
  r->vt.AnimationOperate = s_AnimationOperate;
  r->vt.SetAnimationProp = s_SetAnimationProp;
  r->vt.BendDeformerBindObj = s_BendDeformerBindObj;
  r->vt.BendDeformerUnbindObj = s_BendDeformerUnbindObj;
  r->vt.SetBendDeformerProp = s_SetBendDeformerProp;
  r->vt.GetAnimationProp = s_GetAnimationProp;
  r->vt.SetEvent = s_SetEvent;
  r->vt.MoveObject = s_MoveObject;
  r->vt.CreatePreSetAnimation = s_CreatePreSetAnimation;
  r->vt.MoveObjectTo = s_MoveObjectTo;
  r->vt.AnimationPredict = s_AnimationPredict;
  r->vt.AnimationBindCamera = s_AnimationBindCamera;
  r->vt.CreateTransitionTemplate = s_CreateTransitionTemplate;
  r->vt.DestroyTransitionTemplate = s_DestroyTransitionTemplate;
  r->vt.CreateUserAnimation = s_CreateUserAnimation;
  s_last = r;
  *object = r;
  return 0;
}

// Code that asks for the engine class through this manager then gets a RecordingEngine, which the
// test can reach with Last().
MRESULT RegisterRecordingEngine(MHandle hQvcm) {
  return QVCM_RegisterEx(hQvcm, QVAE_CLASS_ENGINE, 0, 0, 0, RecordingEngineCreate);
}

}  // namespace qvtest
