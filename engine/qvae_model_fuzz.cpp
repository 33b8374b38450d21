// Fuzzes the model package reader: the input is read as one model and as a package. A model
// that reads must write out and read back to the same bytes, and every track it holds must play:
// the model is attached to an engine as a package, an animation is made from each track, bound
// to an object of the model and stepped through its whole duration.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/qvae_anim.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_model.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "qvui/qvstream.h"

namespace {

std::vector<uint8_t> Write(const MAnim3DModel *m) {
  std::vector<uint8_t> out;
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (!s) return out;
  const MInt32 n = MAnimWrite3DModel(s, m);
  if (n > 0 && n == MStreamGetSize(s)) {
    out.resize(static_cast<size_t>(n));
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
    MStreamRead(s, out.data(), n);
  }
  MStreamClose(s);
  return out;
}

MAnim3DModel *ReadModel(MAnimParser *p, const uint8_t *data, size_t size) {
  MAnimMemStream *ms = nullptr;
  if (OpenFromMemoryBlock(nullptr, data, static_cast<MInt32>(size), &ms) != 0) return nullptr;
  MAnim3DModel *m = nullptr;
  MAnimRead3DModel(p, ms, &m);
  MemoryStreamClose(ms);
  return m;
}

// A model that was read writes out, and what it writes reads back and writes out the same.
// Returns the written bytes.
std::vector<uint8_t> CheckRoundTrip(MAnimParser *p, const MAnim3DModel *m) {
  const std::vector<uint8_t> once = Write(m);
  if (once.empty()) __builtin_trap();
  MAnim3DModel *again = ReadModel(p, once.data(), once.size());
  if (!again) __builtin_trap();
  const std::vector<uint8_t> twice = Write(again);
  MAnimDestroy3DModel(nullptr, again);
  if (once != twice) __builtin_trap();
  return once;
}

// One engine for the whole run (made on first use, never destroyed).
const QVAE_Interface *g_vt = nullptr;
QVAE_Engine *g_engine = nullptr;

bool Engine() {
  if (g_engine) return true;
  MHandle cm = nullptr;
  MVoid *obj = nullptr;
  if (QVCM_Create(nullptr, &cm) != 0 || QVAE_CreateComponent(cm, &obj) != 0) return false;
  g_engine = static_cast<QVAE_Engine *>(obj);
  g_vt = g_engine->pVTable;
  QVAE_INIT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.viewport[2] = 64;
  p.viewport[3] = 64;
  p.fXRatio = p.fYRatio = 1.0f;
  p.lEGLEnable = 1;
  return g_vt->Init(g_engine, &p) == 0;
}

// Attaches the model as a package and plays an animation of every track on its first object
// that can be made: each track the reader accepted must give an animation.
void PlayTracks(const MAnim3DModel *m, const std::vector<uint8_t> &body) {
  if (!Engine() || m->lTrackCount <= 0) return;
  std::vector<uint8_t> pkg;
  MStream hs = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (!hs) return;
  const MAnimModelEntry entry = {1, static_cast<MDWord>(body.size())};
  MAnimWrite3DHead(hs, &entry, 8);
  pkg.resize(static_cast<size_t>(MStreamGetSize(hs)));
  MStreamSeek(hs, MSTREAM_SEEK_BEGIN, 0);
  MStreamRead(hs, pkg.data(), static_cast<MInt32>(pkg.size()));
  MStreamClose(hs);
  pkg.insert(pkg.end(), body.begin(), body.end());
  MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
  MInt32 res = 0;
  if (!s || g_vt->AttachRes(g_engine, s, &res) != 0) {
    if (s) MStreamClose(s);
    return;
  }
  QVAE_Object obj = nullptr;
  for (MInt32 i = 0; i < m->lObjectCount && !obj; ++i)
    if (g_vt->CreateObject(g_engine, res, 1, m->pObjects[i].lObjectID, &obj) != 0) obj = nullptr;
  for (MInt32 t = 0; t < m->lTrackCount; ++t) {
    const AnimGen3DAnimation &track = m->pTracks[t];
    QVAE_Animation a = nullptr;
    const MRESULT r = g_vt->CreateAnimation(g_engine, res, 1, track.lID, &a);
    if (r == MERR_NO_MEMORY) continue;
    if (r != 0 || !a) __builtin_trap();
    for (MInt32 l = 0; obj && l < track.lListCount; ++l)
      g_vt->AnimationBindObj(g_engine, a, obj, track.pLists[l].lListNo, 0, nullptr);
    g_vt->AnimationOperate(g_engine, a, QVAE_ANIMOP_PLAY, nullptr);
    const MDWord d = static_cast<MDWord>(a->lDuration);
    for (MDWord now : {1000u, 1001u, 1000u + d / 3, 1000u + d / 2, 1000u + d, 1001u + d})
      s_Anim_Step(g_engine, now);
    g_vt->DestroyAnimation(g_engine, a);
  }
  if (obj) g_vt->DestroyObject(g_engine, obj);
  g_vt->DetachRes(g_engine, res);
  MStreamClose(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  MAnimParser *p = nullptr;
  if (MAnimCreateParser(&p, nullptr) != 0) return 0;

  if (MAnim3DModel *m = ReadModel(p, data, size)) {
    PlayTracks(m, CheckRoundTrip(p, m));
    MAnimDestroy3DModel(nullptr, m);
  }

  // As a package: try the first directory entry's model ID.
  std::vector<uint8_t> copy(data, data + size);
  MStream s = MStreamOpenFromMemoryBlock(copy.empty() ? nullptr : copy.data(),
                                         static_cast<MInt32>(copy.size()));
  if (s) {
    MAnimSetParser(p, s, nullptr);
    MDWord id = 0;
    if (size >= 12) memcpy(&id, data + 8, 4);
    MAnim3DModel *m = nullptr;
    if (MAnimRead3DData(p, id, &m) == 0) {
      CheckRoundTrip(p, m);
      MAnimDestroy3DModel(nullptr, m);
    }
    MStreamClose(s);
  }
  MAnimReleaseParser(p);
  return 0;
}
