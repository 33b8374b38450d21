// What the model reader's two files share: the chunk walker over a package held in memory, the
// reader's allocator, and the readers of the record groups (cameras, lights, meshes, objects,
// tracks, materials, texture names, bends).
#ifndef QVUI_ENGINE_QVAE_MODEL_CHUNK_H
#define QVUI_ENGINE_QVAE_MODEL_CHUNK_H

#include <string.h>

#include "engine/qvae_model.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace qvae_model {

constexpr MDWord kHeaderBytes = 8;
// The smallest group: its header and its end chunk.
constexpr MDWord kMinGroupBytes = 16;

#define QV_TRY(expr)                      \
  do {                                    \
    const MRESULT qv_r_ = (expr);         \
    if (qv_r_ != MERR_NONE) return qv_r_; \
  } while (0)

inline MDWord LeU32(const MByte *p) {
  return static_cast<MDWord>(p[0]) | static_cast<MDWord>(p[1]) << 8 |
         static_cast<MDWord>(p[2]) << 16 | static_cast<MDWord>(p[3]) << 24;
}
inline MInt32 LeI32(const MByte *p) {
  return static_cast<MInt32>(LeU32(p));
}
inline MUInt16 LeU16(const MByte *p) {
  return static_cast<MUInt16>(p[0] | static_cast<MUInt16>(p[1]) << 8);
}
inline MFloat LeF32(const MByte *p) {
  const MDWord u = LeU32(p);
  MFloat f;
  memcpy(&f, &u, sizeof f);
  return f;
}

// A chunk located inside its parent: its tag, payload and payload length.
struct Chunk {
  MDWord tag;
  const MByte *data;
  MDWord len;
};

// Walks the chunks of one group (or of the model) between pos and end.
class ChunkWalker {
 public:
  ChunkWalker(const MByte *base, MDWord pos, MDWord end) : base_(base), pos_(pos), end_(end) {}
  bool AtEnd() const { return pos_ == end_; }
  MDWord Remaining() const { return end_ - pos_; }
  MDWord Pos() const { return pos_; }
  // Reads the next chunk; it must lie wholly inside the walker's range.
  MRESULT Next(Chunk *c) {
    if (end_ - pos_ < kHeaderBytes) return QVAE_MODEL_ERR_FORMAT;
    const MByte *h = base_ + pos_;
    c->tag = LeU32(h);
    c->len = LeU32(h + 4);
    if (c->len > end_ - pos_ - kHeaderBytes) return QVAE_MODEL_ERR_FORMAT;
    c->data = h + kHeaderBytes;
    pos_ += kHeaderBytes + c->len;
    return MERR_NONE;
  }

 private:
  const MByte *base_;
  MDWord pos_;
  MDWord end_;
};

struct Reader {
  MMemContext ctx;
  const MByte *base;

  MVoid *Alloc(MUInt64 bytes) {
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
    MVoid *p = MMemAlloc(ctx, static_cast<MDWord>(bytes));
    if (p) MMemSet(p, 0, static_cast<MDWord>(bytes));
    return p;
  }
  // A walker over the payload of a group chunk.
  ChunkWalker Inside(const Chunk &c) const {
    return ChunkWalker(base, static_cast<MDWord>(c.data - base),
                       static_cast<MDWord>(c.data - base) + c.len);
  }
};

// Fields of an exact size: one 32-bit integer, or n 32-bit words.
MRESULT GetI32(const Chunk &c, MInt32 *out);
MRESULT GetWords(const Chunk &c, MDWord *out, MDWord n);

// The record groups; each checks its chunks and ends at its end chunk.
MRESULT ReadCamera(Reader &r, const Chunk &g, MAnimCamera *cam);
MRESULT ReadLight(Reader &r, const Chunk &g, MAnimLight *light);
MRESULT ReadMesh(Reader &r, const Chunk &g, MAnimMesh *mesh);
MRESULT ReadObject(Reader &r, const Chunk &g, MAnimObject *obj);
MRESULT ReadTrack(Reader &r, const Chunk &g, AnimGen3DAnimation *track);
MRESULT ReadMaterial(Reader &r, const Chunk &g, MAnimMaterial *mat);
MRESULT ReadTextureName(Reader &r, const Chunk &g, MAnimTextureName *tex);
MRESULT ReadBend(Reader &r, const Chunk &g, MAnimBend *bend);

}  // namespace qvae_model

#endif
