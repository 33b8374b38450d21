// Reader of 3D model packages.
//
// A model is parsed from one block in memory. Every chunk must lie inside its parent group, a
// group ends with its end chunk exactly at its declared length, fixed-size fields must have
// their exact size, and all counts, lengths, indices and offsets are checked against the bytes
// present and the records they refer to before anything is allocated or used. Any violation
// fails the read with QVAE_MODEL_ERR_FORMAT and frees everything read so far.
#include <string.h>

#include "engine/qvae_model.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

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

// ---- fields --------------------------------------------------------------------------------

MRESULT GetI32(const Chunk &c, MInt32 *out) {
  if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
  *out = LeI32(c.data);
  return MERR_NONE;
}

MRESULT GetU32(const Chunk &c, MDWord *out) {
  if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
  *out = LeU32(c.data);
  return MERR_NONE;
}

MRESULT GetF32(const Chunk &c, MFloat *out) {
  if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
  *out = LeF32(c.data);
  return MERR_NONE;
}

MRESULT GetWords(const Chunk &c, MDWord *out, MDWord n) {
  if (c.len != 4 * n) return QVAE_MODEL_ERR_FORMAT;
  for (MDWord i = 0; i < n; ++i) out[i] = LeU32(c.data + 4 * i);
  return MERR_NONE;
}

MRESULT GetFloats(const Chunk &c, MFloat *out, MDWord n) {
  if (c.len != 4 * n) return QVAE_MODEL_ERR_FORMAT;
  for (MDWord i = 0; i < n; ++i) out[i] = LeF32(c.data + 4 * i);
  return MERR_NONE;
}

MRESULT GetTransform(const Chunk &c, S3DMOTIONDATA *t) {
  MFloat v[9];
  QV_TRY(GetFloats(c, v, 9));
  memcpy(t, v, sizeof v);
  return MERR_NONE;
}

// A zero-terminated name that must fit its 512-byte field with its terminator.
MRESULT GetName(const Chunk &c, MChar *field) {
  if (c.len > QVAE_MODEL_NAME_SIZE) return QVAE_MODEL_ERR_FORMAT;
  if (c.len > 0 && !memchr(c.data, 0, c.len)) return QVAE_MODEL_ERR_FORMAT;
  MMemSet(field, 0, QVAE_MODEL_NAME_SIZE);
  if (c.len) MMemCpy(field, c.data, c.len);
  return MERR_NONE;
}

// A heap array of i32 or f32 copied from the chunk (length a multiple of 4; 0 gives none).
MRESULT GetWordArray(Reader &r, const Chunk &c, MVoid **out, MDWord *outLen) {
  if (*out) return QVAE_MODEL_ERR_FORMAT;  // the same array twice
  if (c.len % 4) return QVAE_MODEL_ERR_FORMAT;
  *outLen = c.len;
  if (c.len == 0) return MERR_NONE;
  MDWord *a = static_cast<MDWord *>(r.Alloc(c.len));
  if (!a) return MERR_NO_MEMORY;
  for (MDWord i = 0; i < c.len / 4; ++i) a[i] = LeU32(c.data + 4 * i);
  *out = a;
  return MERR_NONE;
}

// Checks that a group ends with its end chunk exactly at its declared length.
MRESULT EndOfGroup(const ChunkWalker &w, const Chunk &end) {
  if (end.len != 0 || !w.AtEnd()) return QVAE_MODEL_ERR_FORMAT;
  return MERR_NONE;
}

// ---- records -------------------------------------------------------------------------------

MRESULT ReadCamera(Reader &r, const Chunk &g, MAnimCamera *cam) {
  ChunkWalker w = r.Inside(g);
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_CAM_ID:
        QV_TRY(GetI32(c, &cam->lCameraID));
        break;
      case MANIM_TAG_CAM_NAME:
        QV_TRY(GetName(c, cam->szName));
        break;
      case MANIM_TAG_CAM_PROJECTION:
        QV_TRY(GetI32(c, &cam->lProjectionType));
        break;
      case MANIM_TAG_CAM_FOV:
        QV_TRY(GetF32(c, &cam->fFieldOfView));
        break;
      case MANIM_TAG_CAM_FAR:
        QV_TRY(GetF32(c, &cam->fFar));
        break;
      case MANIM_TAG_CAM_NEAR:
        QV_TRY(GetF32(c, &cam->fNear));
        break;
      case MANIM_TAG_CAM_TRANSFORM:
        QV_TRY(GetTransform(c, &cam->transform));
        break;
      case MANIM_TAG_END_CAMERA:
        return EndOfGroup(w, c);
      default:
        break;  // unknown chunks are skipped
    }
  }
}

MRESULT ReadLight(Reader &r, const Chunk &g, MAnimLight *light) {
  ChunkWalker w = r.Inside(g);
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_LIGHT_ID:
        QV_TRY(GetI32(c, &light->lLightID));
        break;
      case MANIM_TAG_LIGHT_NAME:
        QV_TRY(GetName(c, light->szName));
        break;
      case MANIM_TAG_LIGHT_COLOR:
        QV_TRY(GetFloats(c, light->afColor, 3));
        break;
      case MANIM_TAG_LIGHT_TYPE:
        if (c.len != 1) return QVAE_MODEL_ERR_FORMAT;
        light->byLightType = c.data[0];
        break;
      case MANIM_TAG_LIGHT_TRANSFORM:
        QV_TRY(GetTransform(c, &light->transform));
        break;
      case MANIM_TAG_END_LIGHT:
        return EndOfGroup(w, c);
      default:
        break;
    }
  }
}

// Byte size of one component of a GL type; 1 for a type GL would refuse anyway.
MDWord ComponentBytes(MUInt16 type) {
  switch (type) {
    case 0x1402:  // GL_SHORT
    case 0x1403:  // GL_UNSIGNED_SHORT
      return 2;
    case 0x1404:  // GL_INT
    case 0x1405:  // GL_UNSIGNED_INT
    case 0x1406:  // GL_FLOAT
    case 0x140C:  // GL_FIXED
      return 4;
    default:
      return 1;
  }
}

// Reads one data block. In offset mode the data chunk must be the 4-byte field offset;
// otherwise it is copied to the heap and its length reported.
MRESULT ReadDataBlock(Reader &r, const Chunk &g, bool offsetMode, MAnimDataDesc *d,
                      MDWord *dataLen) {
  ChunkWalker w = r.Inside(g);
  bool haveData = false;
  *dataLen = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_BLK_TYPE:
        if (c.len != 2) return QVAE_MODEL_ERR_FORMAT;
        d->wComponentType = LeU16(c.data);
        break;
      case MANIM_TAG_BLK_COUNT:
        QV_TRY(GetI32(c, &d->lComponentCount));
        break;
      case MANIM_TAG_BLK_STRIDE:
        QV_TRY(GetI32(c, &d->lStride));
        break;
      case MANIM_TAG_BLK_DATA:
        if (haveData) return QVAE_MODEL_ERR_FORMAT;
        haveData = true;
        if (offsetMode) {
          if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
          d->uOffset = LeU32(c.data);
        } else if (c.len > 0) {
          MVoid *p = r.Alloc(c.len);
          if (!p) return MERR_NO_MEMORY;
          MMemCpy(p, c.data, c.len);
          d->pData = p;
          *dataLen = c.len;
        }
        break;
      case MANIM_TAG_END_BLOCK:
        QV_TRY(EndOfGroup(w, c));
        if (d->lComponentCount < 0 || d->lStride < 0) return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      default:
        break;
    }
  }
}

// A block that carries data: `elements` elements of `stride` bytes, each holding at least its
// components.
MRESULT CheckDataBlock(const MAnimDataDesc &d, MDWord dataLen, MUInt64 elements) {
  if (!d.pData) return MERR_NONE;
  if (d.lComponentCount <= 0 || d.lStride <= 0) return QVAE_MODEL_ERR_FORMAT;
  const MUInt64 stride = static_cast<MUInt64>(d.lStride);
  if (stride < static_cast<MUInt64>(d.lComponentCount) * ComponentBytes(d.wComponentType))
    return QVAE_MODEL_ERR_FORMAT;
  if (elements * stride != dataLen) return QVAE_MODEL_ERR_FORMAT;
  return MERR_NONE;
}

// A field of an interleaved vertex: inside its stride and, for every vertex, inside the data.
MRESULT CheckInterleavedField(const MAnimDataDesc &d, MUInt64 vertices, MUInt64 dataLen) {
  if (d.lComponentCount == 0 || d.lStride == 0) return MERR_NONE;  // not present
  const MUInt64 stride = static_cast<MUInt64>(d.lStride);
  const MUInt64 fieldEnd =
      static_cast<MUInt64>(d.uOffset) +
      static_cast<MUInt64>(d.lComponentCount) * ComponentBytes(d.wComponentType);
  if (fieldEnd > stride) return QVAE_MODEL_ERR_FORMAT;
  if (vertices > 0 && (vertices - 1) * stride + fieldEnd > dataLen) return QVAE_MODEL_ERR_FORMAT;
  return MERR_NONE;
}

MRESULT ReadMesh(Reader &r, const Chunk &g, MAnimMesh *mesh) {
  ChunkWalker w = r.Inside(g);
  bool haveV = false, haveT = false, haveSetCount = false, blocksStarted = false;
  bool haveBlock[5] = {false, false, false, false, false};  // 5503, 5504, 5505, 5507, 5508
  MInt32 setsRead = 0;
  MDWord interleavedLen = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_MESH_VERTICES:
      case MANIM_TAG_MESH_TRIANGLES: {
        // Counts come once and before the data they describe.
        bool &have = c.tag == MANIM_TAG_MESH_VERTICES ? haveV : haveT;
        if (have || blocksStarted) return QVAE_MODEL_ERR_FORMAT;
        have = true;
        MInt32 &v = c.tag == MANIM_TAG_MESH_VERTICES ? mesh->lVertexCount : mesh->lTriangleCount;
        QV_TRY(GetI32(c, &v));
        if (v < 0) return QVAE_MODEL_ERR_FORMAT;
        break;
      }
      case MANIM_TAG_MESH_TEXSET_COUNT: {
        if (haveSetCount) return QVAE_MODEL_ERR_FORMAT;
        haveSetCount = true;
        MInt32 n;
        QV_TRY(GetI32(c, &n));
        if (n < 0 || static_cast<MDWord>(n) > w.Remaining() / kMinGroupBytes)
          return QVAE_MODEL_ERR_FORMAT;
        if (n > 0) {
          mesh->pTexCoords = static_cast<MAnimDataDesc *>(
              r.Alloc(static_cast<MUInt64>(n) * sizeof(MAnimDataDesc)));
          if (!mesh->pTexCoords) return MERR_NO_MEMORY;
        }
        mesh->lTexCoordSetCount = n;
        break;
      }
      case MANIM_TAG_MESH_INTERLEAVED: {
        // The attribute blocks that follow carry offsets into this data; it cannot come after
        // any of them, nor twice.
        if (haveBlock[4] || haveBlock[1] || haveBlock[2] || haveBlock[3] || setsRead > 0)
          return QVAE_MODEL_ERR_FORMAT;
        haveBlock[4] = true;
        blocksStarted = true;
        if (c.len == 0) return QVAE_MODEL_ERR_FORMAT;
        mesh->pInterleaved = r.Alloc(c.len);
        if (!mesh->pInterleaved) return MERR_NO_MEMORY;
        MMemCpy(mesh->pInterleaved, c.data, c.len);
        interleavedLen = c.len;
        break;
      }
      case MANIM_TAG_MESH_INDICES: {
        if (haveBlock[0]) return QVAE_MODEL_ERR_FORMAT;
        haveBlock[0] = true;
        blocksStarted = true;
        MDWord len;
        QV_TRY(ReadDataBlock(r, c, false, &mesh->indices, &len));
        const MUInt64 n = 3ull * static_cast<MUInt64>(mesh->lTriangleCount);
        if (n == 0) {
          if (mesh->indices.pData) return QVAE_MODEL_ERR_FORMAT;
          break;
        }
        // The draw reads 3T tightly packed u16 indices.
        if (!mesh->indices.pData || mesh->indices.lComponentCount <= 0 || mesh->indices.lStride < 2)
          return QVAE_MODEL_ERR_FORMAT;
        if (n * static_cast<MUInt64>(mesh->indices.lStride) != len) return QVAE_MODEL_ERR_FORMAT;
        const MByte *idx = static_cast<const MByte *>(mesh->indices.pData);
        for (MUInt64 i = 0; i < n; ++i)
          if (LeU16(idx + 2 * i) >= static_cast<MDWord>(mesh->lVertexCount))
            return QVAE_MODEL_ERR_FORMAT;
        break;
      }
      case MANIM_TAG_MESH_POSITIONS:
      case MANIM_TAG_MESH_NORMALS:
      case MANIM_TAG_MESH_EXTRA:
      case MANIM_TAG_MESH_TEXCOORDS: {
        MAnimDataDesc *d;
        if (c.tag == MANIM_TAG_MESH_TEXCOORDS) {
          if (!mesh->pTexCoords) return haveSetCount ? QVAE_MODEL_ERR_FORMAT : MERR_NO_MEMORY;
          if (setsRead >= mesh->lTexCoordSetCount) return QVAE_MODEL_ERR_FORMAT;
          d = &mesh->pTexCoords[setsRead++];
        } else {
          const int slot = c.tag == MANIM_TAG_MESH_POSITIONS ? 1
                           : c.tag == MANIM_TAG_MESH_NORMALS ? 2
                                                             : 3;
          if (haveBlock[slot]) return QVAE_MODEL_ERR_FORMAT;
          haveBlock[slot] = true;
          d = slot == 1 ? &mesh->positions : slot == 2 ? &mesh->normals : &mesh->extra;
        }
        blocksStarted = true;
        MDWord len;
        const bool offsets = mesh->pInterleaved != nullptr;
        QV_TRY(ReadDataBlock(r, c, offsets, d, &len));
        if (!offsets) QV_TRY(CheckDataBlock(*d, len, static_cast<MUInt64>(mesh->lVertexCount)));
        // A texture-coordinate set is counted by 5502: an empty one could not be written back.
        if (c.tag == MANIM_TAG_MESH_TEXCOORDS && (d->lComponentCount == 0 || d->lStride == 0))
          return QVAE_MODEL_ERR_FORMAT;
        break;
      }
      case MANIM_TAG_END_MESH: {
        QV_TRY(EndOfGroup(w, c));
        if (setsRead != mesh->lTexCoordSetCount) return QVAE_MODEL_ERR_FORMAT;
        if (mesh->lTriangleCount > 0 && !haveBlock[0]) return QVAE_MODEL_ERR_FORMAT;
        if (mesh->pInterleaved) {
          const MUInt64 v = static_cast<MUInt64>(mesh->lVertexCount);
          // The vertex layout is the position's: it must be present to size the data.
          if (mesh->positions.lComponentCount <= 0 || mesh->positions.lStride <= 0 ||
              v * static_cast<MUInt64>(mesh->positions.lStride) != interleavedLen)
            return QVAE_MODEL_ERR_FORMAT;
          QV_TRY(CheckInterleavedField(mesh->positions, v, interleavedLen));
          QV_TRY(CheckInterleavedField(mesh->normals, v, interleavedLen));
          QV_TRY(CheckInterleavedField(mesh->extra, v, interleavedLen));
          for (MInt32 i = 0; i < mesh->lTexCoordSetCount; ++i)
            QV_TRY(CheckInterleavedField(mesh->pTexCoords[i], v, interleavedLen));
        }
        return MERR_NONE;
      }
      default:
        break;
    }
  }
}

MRESULT ReadObject(Reader &r, const Chunk &g, MAnimObject *obj) {
  ChunkWalker w = r.Inside(g);
  MDWord lightBytes = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_OBJ_ID:
        QV_TRY(GetI32(c, &obj->lObjectID));
        break;
      case MANIM_TAG_OBJ_NAME:
        QV_TRY(GetName(c, obj->szName));
        break;
      case MANIM_TAG_OBJ_PROJECTION:
        QV_TRY(GetI32(c, &obj->lProjectionMode));
        break;
      case MANIM_TAG_OBJ_MESH:
        QV_TRY(GetI32(c, &obj->lMeshIndex));
        break;
      case MANIM_TAG_OBJ_CAMERA:
        QV_TRY(GetI32(c, &obj->lCameraIndex));
        break;
      case MANIM_TAG_OBJ_LIGHT_COUNT:
        QV_TRY(GetI32(c, &obj->lLightCount));
        break;
      case MANIM_TAG_OBJ_LIGHTS: {
        MVoid *p = obj->plLightIndices;
        QV_TRY(GetWordArray(r, c, &p, &lightBytes));
        obj->plLightIndices = static_cast<MInt32 *>(p);
        break;
      }
      case MANIM_TAG_OBJ_MATERIAL:
        QV_TRY(GetI32(c, &obj->lMaterialIndex));
        break;
      case MANIM_TAG_OBJ_TRANSFORM:
        QV_TRY(GetTransform(c, &obj->transform));
        break;
      case MANIM_TAG_OBJ_DESIGN_SIZE: {
        MDWord v[2];
        QV_TRY(GetWords(c, v, 2));
        obj->lDesignWidth = static_cast<MInt32>(v[0]);
        obj->lDesignHeight = static_cast<MInt32>(v[1]);
        break;
      }
      case MANIM_TAG_OBJ_WORDS: {
        MDWord v[2];
        QV_TRY(GetWords(c, v, 2));
        obj->alWords[0] = static_cast<MInt32>(v[0]);
        obj->alWords[1] = static_cast<MInt32>(v[1]);
        break;
      }
      case MANIM_TAG_END_OBJECT:
        QV_TRY(EndOfGroup(w, c));
        // The light list holds exactly the light count of indices.
        if (obj->lLightCount < 0) return QVAE_MODEL_ERR_FORMAT;
        if (static_cast<MUInt64>(obj->lLightCount) * 4 != lightBytes) return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      default:
        break;
    }
  }
}

MRESULT ReadKeyList(Reader &r, const Chunk &g, AnimGenMatrixList *list) {
  ChunkWalker w = r.Inside(g);
  MDWord targetBytes = 0, frameBytes = 0, valueBytes = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_KL_NUMBER:
        QV_TRY(GetI32(c, &list->lListNo));
        break;
      case MANIM_TAG_KL_KIND:
        QV_TRY(GetI32(c, &list->lKind));
        break;
      case MANIM_TAG_KL_TARGET_COUNT:
        QV_TRY(GetI32(c, &list->lTargetCount));
        break;
      case MANIM_TAG_KL_KEY_COUNT:
        QV_TRY(GetI32(c, &list->lKeyCount));
        break;
      case MANIM_TAG_KL_FLOATS:
        QV_TRY(GetI32(c, &list->lFloatsPerKey));
        break;
      case MANIM_TAG_KL_TARGETS: {
        MVoid *p = list->plTargets;
        QV_TRY(GetWordArray(r, c, &p, &targetBytes));
        list->plTargets = static_cast<MInt32 *>(p);
        break;
      }
      case MANIM_TAG_KL_FRAMES: {
        MVoid *p = list->plKeyFrames;
        QV_TRY(GetWordArray(r, c, &p, &frameBytes));
        list->plKeyFrames = static_cast<MInt32 *>(p);
        break;
      }
      case MANIM_TAG_KL_VALUES: {
        MVoid *p = list->pfKeyValues;
        QV_TRY(GetWordArray(r, c, &p, &valueBytes));
        list->pfKeyValues = static_cast<MFloat *>(p);
        break;
      }
      case MANIM_TAG_END_KEYLIST: {
        QV_TRY(EndOfGroup(w, c));
        const MInt32 n = list->lTargetCount, k = list->lKeyCount, f = list->lFloatsPerKey;
        if (n < 0 || k < 0 || f < 0) return QVAE_MODEL_ERR_FORMAT;
        if (static_cast<MUInt64>(n) * 4 != targetBytes) return QVAE_MODEL_ERR_FORMAT;
        if (static_cast<MUInt64>(k) * 4 != frameBytes) return QVAE_MODEL_ERR_FORMAT;
        if (static_cast<MUInt64>(k) * static_cast<MUInt64>(f) * 4 != valueBytes)
          return QVAE_MODEL_ERR_FORMAT;
        const MInt32 need = AnimGenFloatsPerKey(list->lKind);
        if (k > 0 && need != 0 && f != need) return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      }
      default:
        break;
    }
  }
}

MRESULT ReadTrack(Reader &r, const Chunk &g, AnimGen3DAnimation *track) {
  ChunkWalker w = r.Inside(g);
  bool haveCount = false;
  MInt32 listsRead = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_TRK_ID:
        QV_TRY(GetI32(c, &track->lID));
        break;
      case MANIM_TAG_TRK_START:
        QV_TRY(GetI32(c, &track->lStartFrame));
        break;
      case MANIM_TAG_TRK_END:
        QV_TRY(GetI32(c, &track->lEndFrame));
        break;
      case MANIM_TAG_TRK_FPS:
        QV_TRY(GetI32(c, &track->lFramesPerSecond));
        break;
      case MANIM_TAG_TRK_LIST_COUNT: {
        if (haveCount) return QVAE_MODEL_ERR_FORMAT;
        haveCount = true;
        MInt32 n;
        QV_TRY(GetI32(c, &n));
        if (n < 0 || static_cast<MDWord>(n) > w.Remaining() / kMinGroupBytes)
          return QVAE_MODEL_ERR_FORMAT;
        if (n > 0) {
          track->pLists = static_cast<AnimGenMatrixList *>(
              r.Alloc(static_cast<MUInt64>(n) * sizeof(AnimGenMatrixList)));
          if (!track->pLists) return MERR_NO_MEMORY;
        }
        track->lListCount = n;
        break;
      }
      case MANIM_TAG_KEYLIST:
        if (!track->pLists) return haveCount ? QVAE_MODEL_ERR_FORMAT : MERR_NO_MEMORY;
        if (listsRead >= track->lListCount) return QVAE_MODEL_ERR_FORMAT;
        QV_TRY(ReadKeyList(r, c, &track->pLists[listsRead++]));
        break;
      case MANIM_TAG_END_TRACK: {
        QV_TRY(EndOfGroup(w, c));
        MInt32 frames, duration;
        if (listsRead != track->lListCount || !QVAE_TrackTiming(track, &frames, &duration))
          return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      }
      default:
        break;
    }
  }
}

MRESULT ReadMaterial(Reader &r, const Chunk &g, MAnimMaterial *mat) {
  ChunkWalker w = r.Inside(g);
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_MAT_ID:
        QV_TRY(GetI32(c, &mat->lMaterialID));
        break;
      case MANIM_TAG_MAT_NAME:
        QV_TRY(GetName(c, mat->szName));
        break;
      case MANIM_TAG_MAT_WORD:
        QV_TRY(GetI32(c, &mat->lWord));
        break;
      case MANIM_TAG_MAT_OPACITY:
        QV_TRY(GetF32(c, &mat->fOpacity));
        break;
      case MANIM_TAG_MAT_AMBIENT:
        QV_TRY(GetFloats(c, mat->afAmbient, 3));
        break;
      case MANIM_TAG_MAT_DIFFUSE:
        QV_TRY(GetFloats(c, mat->afDiffuse, 3));
        break;
      case MANIM_TAG_MAT_SPECULAR:
        QV_TRY(GetFloats(c, mat->afSpecular, 3));
        break;
      case MANIM_TAG_MAT_WORD1:
      case MANIM_TAG_MAT_WORD1 + 1:
      case MANIM_TAG_MAT_WORD1 + 2:
      case MANIM_TAG_MAT_WORD1 + 3:
        QV_TRY(GetU32(c, &mat->adwWords[c.tag - MANIM_TAG_MAT_WORD1]));
        break;
      case MANIM_TAG_MAT_VALUES:
        QV_TRY(GetWords(c, mat->adwValues, 3));
        break;
      case MANIM_TAG_MAT_SHININESS:
        QV_TRY(GetF32(c, &mat->fShininess));
        break;
      case MANIM_TAG_END_MATERIAL:
        return EndOfGroup(w, c);
      default:
        break;
    }
  }
}

MRESULT ReadTextureName(Reader &r, const Chunk &g, MAnimTextureName *tex) {
  ChunkWalker w = r.Inside(g);
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_TEX_NAME:
        QV_TRY(GetName(c, tex->szName));
        break;
      case MANIM_TAG_END_TEXTURE:
        return EndOfGroup(w, c);
      default:
        break;
    }
  }
}

MRESULT ReadBend(Reader &r, const Chunk &g, MAnimBend *bend) {
  ChunkWalker w = r.Inside(g);
  bool haveCount = false, haveIDs = false;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_BEND_ID:
        QV_TRY(GetI32(c, &bend->lBendID));
        break;
      case MANIM_TAG_BEND_NAME:
        QV_TRY(GetName(c, bend->szName));
        break;
      case MANIM_TAG_BEND_PARAM1:
      case MANIM_TAG_BEND_PARAM1 + 1:
      case MANIM_TAG_BEND_PARAM1 + 2:
        QV_TRY(GetI32(c, &bend->alParams[c.tag - MANIM_TAG_BEND_PARAM1]));
        break;
      case MANIM_TAG_BEND_OBJECT_COUNT: {
        if (haveCount) return QVAE_MODEL_ERR_FORMAT;
        haveCount = true;
        MInt32 n;
        QV_TRY(GetI32(c, &n));
        // The IDs must still fit in the group.
        if (n < 0 || static_cast<MDWord>(n) > w.Remaining() / 4) return QVAE_MODEL_ERR_FORMAT;
        if (n > 0) {
          bend->plObjectIDs = static_cast<MInt32 *>(r.Alloc(static_cast<MUInt64>(n) * 4));
          if (!bend->plObjectIDs) return MERR_NO_MEMORY;
        }
        bend->lObjectCount = n;
        break;
      }
      case MANIM_TAG_BEND_OBJECTS:
        if (haveIDs) return QVAE_MODEL_ERR_FORMAT;
        haveIDs = true;
        if (!haveCount && c.len != 0) return MERR_NO_MEMORY;  // no list to fill
        if (c.len != static_cast<MUInt64>(bend->lObjectCount) * 4) return QVAE_MODEL_ERR_FORMAT;
        for (MDWord i = 0; i < c.len / 4; ++i) bend->plObjectIDs[i] = LeI32(c.data + 4 * i);
        break;
      case MANIM_TAG_BEND_AMOUNT:
        QV_TRY(GetF32(c, &bend->fAmount));
        break;
      case MANIM_TAG_BEND_TRANSFORM:
        QV_TRY(GetTransform(c, &bend->transform));
        break;
      case MANIM_TAG_END_BEND:
        return EndOfGroup(w, c);
      default:
        break;
    }
  }
}

// ---- the model -----------------------------------------------------------------------------

// One kind of group: its record array, count and how many groups were read.
struct Table {
  bool counted = false;
  MInt32 read = 0;
};

MRESULT ReadCount(Reader &r, const Chunk &c, const ChunkWalker &w, Table &t, MInt32 *count,
                  MVoid **array, MDWord recordSize) {
  if (t.counted) return QVAE_MODEL_ERR_FORMAT;
  t.counted = true;
  MInt32 n;
  QV_TRY(GetI32(c, &n));
  // Each record needs a group of at least 16 bytes after this chunk.
  if (n < 0 || static_cast<MDWord>(n) > w.Remaining() / kMinGroupBytes)
    return QVAE_MODEL_ERR_FORMAT;
  if (n > 0) {
    *array = r.Alloc(static_cast<MUInt64>(n) * recordSize);
    if (!*array) return MERR_NO_MEMORY;
  }
  *count = n;
  return MERR_NONE;
}

// The next record of a table, or the failure for a group beyond the count.
template <typename T>
MRESULT NextRecord(Table &t, MInt32 count, T *array, T **out) {
  if (!array) return t.counted ? QVAE_MODEL_ERR_FORMAT : MERR_NO_MEMORY;
  if (t.read >= count) return QVAE_MODEL_ERR_FORMAT;
  *out = &array[t.read++];
  return MERR_NONE;
}

bool InTable(MInt32 index, MInt32 count) {
  return index >= 0 && index < count;
}

// Indices of instantiable objects must name records that exist.
MRESULT CheckReferences(const MAnim3DModel *m) {
  for (MInt32 i = 0; i < m->lObjectCount; ++i) {
    const MAnimObject &o = m->pObjects[i];
    if (o.lProjectionMode == MANIM_PROJECTION_NOT_INSTANTIABLE) continue;
    if (!InTable(o.lMeshIndex, m->lMeshCount) || !InTable(o.lCameraIndex, m->lCameraCount) ||
        !InTable(o.lMaterialIndex, m->lMaterialCount))
      return QVAE_MODEL_ERR_FORMAT;
    for (MInt32 k = 0; k < o.lLightCount; ++k)
      if (!InTable(o.plLightIndices[k], m->lLightCount)) return QVAE_MODEL_ERR_FORMAT;
  }
  return MERR_NONE;
}

// Points each list's extra block at the transform of its first target.
void BindTargets(MAnim3DModel *m) {
  for (MInt32 t = 0; t < m->lTrackCount; ++t) {
    AnimGen3DAnimation &track = m->pTracks[t];
    for (MInt32 l = 0; l < track.lListCount; ++l) {
      AnimGenMatrixList &list = track.pLists[l];
      list.pExtra = nullptr;
      if (list.lTargetCount <= 0 || !list.plTargets) continue;
      const MInt32 id = list.plTargets[0];
      switch (list.lKind) {
        case ANIMGEN_KIND_OBJECT:
          for (MInt32 i = 0; i < m->lObjectCount && !list.pExtra; ++i)
            if (m->pObjects[i].lObjectID == id) list.pExtra = &m->pObjects[i].transform;
          break;
        case ANIMGEN_KIND_CAMERA:
          for (MInt32 i = 0; i < m->lCameraCount && !list.pExtra; ++i)
            if (m->pCameras[i].lCameraID == id) list.pExtra = &m->pCameras[i].transform;
          break;
        case ANIMGEN_KIND_LIGHT:
          for (MInt32 i = 0; i < m->lLightCount && !list.pExtra; ++i)
            if (m->pLights[i].lLightID == id) list.pExtra = &m->pLights[i].transform;
          break;
        case ANIMGEN_KIND_BEND:
        case ANIMGEN_KIND_BEND_AMOUNT:
          for (MInt32 i = 0; i < m->lBendCount && !list.pExtra; ++i)
            if (m->pBends[i].lBendID == id) list.pExtra = &m->pBends[i].transform;
          break;
        default:
          break;
      }
    }
  }
}

MRESULT ReadModelChunks(Reader &r, ChunkWalker &w, MAnim3DModel *m) {
  Table cams, lights, meshes, tracks, objects, materials, textures, bends;
  while (!w.AtEnd()) {
    Chunk c;
    QV_TRY(w.Next(&c));
    if (c.tag == MANIM_TAG_END_MODEL) break;
    switch (c.tag) {
      case MANIM_TAG_VERSION:
        break;  // any text is accepted
      case MANIM_TAG_HEAD:
        QV_TRY(GetI32(c, &m->lHead));
        break;
      case MANIM_TAG_VALUES1:
        QV_TRY(GetWords(c, m->adwValues1, 3));
        break;
      case MANIM_TAG_VALUES2:
        QV_TRY(GetWords(c, m->adwValues2, 3));
        break;
      case MANIM_TAG_MODEL_WORD:
        QV_TRY(GetI32(c, &m->lModelWord));
        break;
#define QV_COUNT(TAG, TABLE, COUNT, ARRAY, TYPE)                    \
  case TAG: {                                                       \
    MVoid *a = nullptr;                                             \
    QV_TRY(ReadCount(r, c, w, TABLE, &m->COUNT, &a, sizeof(TYPE))); \
    m->ARRAY = static_cast<TYPE *>(a);                              \
    break;                                                          \
  }
        QV_COUNT(MANIM_TAG_CAMERA_COUNT, cams, lCameraCount, pCameras, MAnimCamera)
        QV_COUNT(MANIM_TAG_LIGHT_COUNT, lights, lLightCount, pLights, MAnimLight)
        QV_COUNT(MANIM_TAG_MESH_COUNT, meshes, lMeshCount, pMeshes, MAnimMesh)
        QV_COUNT(MANIM_TAG_TRACK_COUNT, tracks, lTrackCount, pTracks, AnimGen3DAnimation)
        QV_COUNT(MANIM_TAG_OBJECT_COUNT, objects, lObjectCount, pObjects, MAnimObject)
        QV_COUNT(MANIM_TAG_MATERIAL_COUNT, materials, lMaterialCount, pMaterials, MAnimMaterial)
        QV_COUNT(MANIM_TAG_TEXTURE_COUNT, textures, lTextureCount, pTextures, MAnimTextureName)
        QV_COUNT(MANIM_TAG_BEND_COUNT, bends, lBendCount, pBends, MAnimBend)
#undef QV_COUNT
#define QV_GROUP(TAG, TABLE, COUNT, ARRAY, TYPE, READ)   \
  case TAG: {                                            \
    TYPE *rec;                                           \
    QV_TRY(NextRecord(TABLE, m->COUNT, m->ARRAY, &rec)); \
    QV_TRY(READ(r, c, rec));                             \
    break;                                               \
  }
        QV_GROUP(MANIM_TAG_CAMERA, cams, lCameraCount, pCameras, MAnimCamera, ReadCamera)
        QV_GROUP(MANIM_TAG_LIGHT, lights, lLightCount, pLights, MAnimLight, ReadLight)
        QV_GROUP(MANIM_TAG_MESH, meshes, lMeshCount, pMeshes, MAnimMesh, ReadMesh)
        QV_GROUP(MANIM_TAG_OBJECT, objects, lObjectCount, pObjects, MAnimObject, ReadObject)
        QV_GROUP(MANIM_TAG_TRACK, tracks, lTrackCount, pTracks, AnimGen3DAnimation, ReadTrack)
        QV_GROUP(MANIM_TAG_MATERIAL, materials, lMaterialCount, pMaterials, MAnimMaterial,
                 ReadMaterial)
        QV_GROUP(MANIM_TAG_TEXTURE, textures, lTextureCount, pTextures, MAnimTextureName,
                 ReadTextureName)
        QV_GROUP(MANIM_TAG_BEND, bends, lBendCount, pBends, MAnimBend, ReadBend)
#undef QV_GROUP
      default:
        break;
    }
  }
  // Every declared record must have been read, with or without the end chunk.
  if (cams.read != m->lCameraCount || lights.read != m->lLightCount ||
      meshes.read != m->lMeshCount || tracks.read != m->lTrackCount ||
      objects.read != m->lObjectCount || materials.read != m->lMaterialCount ||
      textures.read != m->lTextureCount || bends.read != m->lBendCount)
    return QVAE_MODEL_ERR_FORMAT;
  QV_TRY(CheckReferences(m));
  BindTargets(m);
  return MERR_NONE;
}

void FreeDataOf(MMemContext ctx, MAnimDataDesc *d) {
  if (d->pData) MMemFree(ctx, d->pData);
}

}  // namespace

bool QVAE_TrackTiming(const AnimGen3DAnimation *track, MInt32 *frames, MInt32 *duration) {
  const MInt64 span = static_cast<MInt64>(track->lEndFrame) - track->lStartFrame;
  if (span < 0 || span > INT32_MAX) return false;
  MUInt64 ms = 1440;
  if (track->lFramesPerSecond != 0)
    ms = static_cast<MUInt64>(span) * 1000u / static_cast<MDWord>(track->lFramesPerSecond);
  if (ms > INT32_MAX) return false;
  *frames = static_cast<MInt32>(span);
  *duration = static_cast<MInt32>(ms);
  return true;
}

// ---- memory stream -------------------------------------------------------------------------

MRESULT OpenFromMemoryBlock(MMemContext ctx, const MVoid *block, MInt32 size,
                            MAnimMemStream **out) {
  if (!out) return MERR_INVALID_PARAM;
  *out = nullptr;
  if ((!block && size != 0) || size < 0) return MERR_INVALID_PARAM;
  MAnimMemStream *s = static_cast<MAnimMemStream *>(MMemAlloc(ctx, sizeof(MAnimMemStream)));
  if (!s) return MERR_NO_MEMORY;
  s->pBase = static_cast<const MByte *>(block);
  s->lSize = size;
  s->pCur = s->pBase;
  s->lPos = 0;
  s->ctx = ctx;
  *out = s;
  return MERR_NONE;
}

MInt32 MemoryStreamRead(MAnimMemStream *s, MVoid *buffer, MInt32 n) {
  if (!s || !buffer || n <= 0 || n > s->lSize - s->lPos) return 0;
  MMemCpy(buffer, s->pCur, static_cast<MDWord>(n));
  s->pCur += n;
  s->lPos += n;
  return n;
}

MInt32 MemoryStreamSeek(MAnimMemStream *s, MInt32 origin, MInt32 offset) {
  if (!s) return -1;
  MInt64 target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = static_cast<MInt64>(s->lSize) + offset;
      break;
    case 2:
      target = static_cast<MInt64>(s->lPos) + offset;
      break;
    default:
      return -1;
  }
  if (target < 0 || target > s->lSize) return -1;
  s->lPos = static_cast<MInt32>(target);
  s->pCur = s->pBase + s->lPos;
  return 0;
}

MVoid MemoryStreamClose(MAnimMemStream *s) {
  if (s) MMemFree(s->ctx, s);
}

// ---- parser --------------------------------------------------------------------------------

MRESULT MAnimCreateParser(MAnimParser **out, MMemContext ctx) {
  if (!out) return MERR_INVALID_PARAM;
  *out = nullptr;
  MAnimParser *p = static_cast<MAnimParser *>(MMemAlloc(ctx, sizeof(MAnimParser)));
  if (!p) return MERR_NO_MEMORY;
  p->ctx = ctx;
  p->dwState = 0;
  p->stream = nullptr;
  *out = p;
  return MERR_NONE;
}

MRESULT MAnimSetParser(MAnimParser *parser, MStream stream, MDWord *outWord) {
  if (!parser) return MERR_INVALID_PARAM;
  parser->stream = stream;
  parser->dwState = 0;
  if (outWord) *outWord = 0;
  return MERR_NONE;
}

MRESULT MAnimReleaseParser(MAnimParser *parser) {
  if (parser) MMemFree(parser->ctx, parser);
  return MERR_NONE;
}

MRESULT MAnimRead3DModel(MAnimParser *parser, MAnimMemStream *stream, MAnim3DModel **out) {
  if (!out) return MERR_INVALID_PARAM;
  *out = nullptr;
  if (!parser || !stream || stream->lPos < 0 || stream->lPos > stream->lSize)
    return MERR_INVALID_PARAM;
  Reader r{parser->ctx, stream->pBase};
  MAnim3DModel *m = static_cast<MAnim3DModel *>(r.Alloc(sizeof(MAnim3DModel)));
  if (!m) return MERR_NO_MEMORY;
  ChunkWalker top(stream->pBase, static_cast<MDWord>(stream->lPos),
                  static_cast<MDWord>(stream->lSize));
  Chunk head;
  MRESULT res = MERR_NONE;
  if (top.Remaining() >= kHeaderBytes && LeU32(stream->pBase + stream->lPos) != MANIM_TAG_MODEL)
    res = MERR_BAD_STATE;
  else
    res = top.Next(&head);
  if (res == MERR_NONE) {
    // The model chunk's length covers the model's chunks.
    ChunkWalker body = r.Inside(head);
    res = ReadModelChunks(r, body, m);
    stream->lPos = static_cast<MInt32>(top.Pos());
    stream->pCur = stream->pBase + stream->lPos;
  }
  if (res != MERR_NONE) {
    MAnimDestroy3DModel(parser->ctx, m);
    return res;
  }
  *out = m;
  return MERR_NONE;
}

MRESULT MAnimRead3DData(MAnimParser *parser, MDWord modelID, MAnim3DModel **out) {
  if (!out) return MERR_INVALID_PARAM;
  *out = nullptr;
  if (!parser || !parser->stream) return MERR_INVALID_PARAM;
  MStream s = parser->stream;
  const MInt32 total = MStreamGetSize(s);
  if (total < static_cast<MInt32>(kHeaderBytes)) return QVAE_MODEL_ERR_FORMAT;
  if (MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0) != 0) return QVAE_MODEL_ERR_FORMAT;
  MByte hdr[kHeaderBytes];
  if (MStreamRead(s, hdr, kHeaderBytes) != static_cast<MInt32>(kHeaderBytes))
    return QVAE_MODEL_ERR_FORMAT;
  if (LeU32(hdr) != MANIM_TAG_DIRECTORY) return MERR_BAD_STATE;
  const MDWord dirLen = LeU32(hdr + 4);
  if (dirLen < 8) return MERR_INVALID_PARAM;
  if (dirLen > static_cast<MDWord>(total) - kHeaderBytes) return QVAE_MODEL_ERR_FORMAT;

  MByte *dir = static_cast<MByte *>(MMemAlloc(parser->ctx, dirLen));
  if (!dir) return MERR_NO_MEMORY;
  if (MStreamRead(s, dir, static_cast<MInt32>(dirLen)) != static_cast<MInt32>(dirLen)) {
    MMemFree(parser->ctx, dir);
    return QVAE_MODEL_ERR_FORMAT;
  }
  MUInt64 offset = kHeaderBytes + static_cast<MUInt64>(dirLen);
  MDWord size = 0;
  bool found = false;
  for (MDWord i = 0; i + 8 <= dirLen; i += 8) {
    if (LeU32(dir + i) == modelID) {
      size = LeU32(dir + i + 4);
      found = true;
      break;
    }
    offset += LeU32(dir + i + 4);
  }
  MMemFree(parser->ctx, dir);
  if (!found) return MERR_INVALID_PARAM;
  // The model must lie inside the package.
  if (offset + size > static_cast<MUInt64>(total)) return QVAE_MODEL_ERR_FORMAT;
  if (size < kHeaderBytes) return QVAE_MODEL_ERR_FORMAT;
  if (MStreamSeek(s, MSTREAM_SEEK_BEGIN, static_cast<MInt32>(offset)) != 0 ||
      MStreamTell(s) != static_cast<MInt32>(offset))
    return QVAE_MODEL_ERR_FORMAT;

  MByte *block = static_cast<MByte *>(MMemAlloc(parser->ctx, size));
  if (!block) return MERR_NO_MEMORY;
  MRESULT res = MERR_NONE;
  if (MStreamRead(s, block, static_cast<MInt32>(size)) != static_cast<MInt32>(size)) {
    res = QVAE_MODEL_ERR_FORMAT;
  } else {
    MAnimMemStream *ms = nullptr;
    res = OpenFromMemoryBlock(parser->ctx, block, static_cast<MInt32>(size), &ms);
    if (res == MERR_NONE) {
      res = MAnimRead3DModel(parser, ms, out);
      MemoryStreamClose(ms);
    }
  }
  MMemFree(parser->ctx, block);
  return res;
}

MRESULT MAnimDestroy3DModel(MMemContext ctx, MAnim3DModel *m) {
  if (!m) return MERR_NONE;
  for (MInt32 i = 0; i < m->lObjectCount && m->pObjects; ++i)
    if (m->pObjects[i].plLightIndices) MMemFree(ctx, m->pObjects[i].plLightIndices);
  // The object records themselves belong to the model as well.
  if (m->pObjects) MMemFree(ctx, m->pObjects);
  if (m->pCameras) MMemFree(ctx, m->pCameras);
  if (m->pLights) MMemFree(ctx, m->pLights);
  for (MInt32 i = 0; i < m->lBendCount && m->pBends; ++i)
    if (m->pBends[i].plObjectIDs) MMemFree(ctx, m->pBends[i].plObjectIDs);
  if (m->pBends) MMemFree(ctx, m->pBends);
  for (MInt32 i = 0; i < m->lMeshCount && m->pMeshes; ++i) {
    MAnimMesh &mesh = m->pMeshes[i];
    FreeDataOf(ctx, &mesh.indices);
    if (mesh.pInterleaved) {
      // The attribute descriptors hold offsets into the interleaved data.
      MMemFree(ctx, mesh.pInterleaved);
    } else {
      FreeDataOf(ctx, &mesh.positions);
      FreeDataOf(ctx, &mesh.normals);
      FreeDataOf(ctx, &mesh.extra);
      for (MInt32 k = 0; k < mesh.lTexCoordSetCount && mesh.pTexCoords; ++k)
        FreeDataOf(ctx, &mesh.pTexCoords[k]);
    }
    if (mesh.pTexCoords) MMemFree(ctx, mesh.pTexCoords);
  }
  if (m->pMeshes) MMemFree(ctx, m->pMeshes);
  if (m->pMaterials) MMemFree(ctx, m->pMaterials);
  if (m->pTextures) MMemFree(ctx, m->pTextures);
  for (MInt32 t = 0; t < m->lTrackCount && m->pTracks; ++t) {
    AnimGen3DAnimation &track = m->pTracks[t];
    for (MInt32 l = 0; l < track.lListCount && track.pLists; ++l) {
      AnimGenMatrixList &list = track.pLists[l];
      if (list.plTargets) MMemFree(ctx, list.plTargets);
      if (list.plKeyFrames) MMemFree(ctx, list.plKeyFrames);
      if (list.pfKeyValues) MMemFree(ctx, list.pfKeyValues);
    }
    if (track.pLists) MMemFree(ctx, track.pLists);
  }
  if (m->pTracks) MMemFree(ctx, m->pTracks);
  MMemFree(ctx, m);
  return MERR_NONE;
}
