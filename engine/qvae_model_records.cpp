// Readers of the record groups of a 3D model package: cameras, lights, meshes with their data
// blocks, objects, tracks with their key lists, materials, texture names and bends. Every chunk
// is checked against its group before anything is allocated or used.
#include "engine/qvae_model_chunk.h"

namespace qvae_model {

// ---- fields --------------------------------------------------------------------------------

MRESULT GetI32(const Chunk &c, MInt32 *out) {
  // The length must match exactly, and on failure the output keeps its earlier value.
  if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
  *out = LeI32(c.data);
  return MERR_NONE;
}

static MRESULT GetU32(const Chunk &c, MDWord *out) {
  if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
  *out = LeU32(c.data);
  return MERR_NONE;
}

// Checks the length only; no float value is refused here.
static MRESULT GetF32(const Chunk &c, MFloat *out) {
  if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
  *out = LeF32(c.data);
  return MERR_NONE;
}

// The length must be exactly n words: for n = 3 the chunk has to hold 12 bytes, and both 8 and 16
// are refused. Nothing is written on failure.
MRESULT GetWords(const Chunk &c, MDWord *out, MDWord n) {
  if (c.len != 4 * n) return QVAE_MODEL_ERR_FORMAT;
  for (MDWord i = 0; i < n; ++i) out[i] = LeU32(c.data + 4 * i);
  return MERR_NONE;
}

static MRESULT GetFloats(const Chunk &c, MFloat *out, MDWord n) {
  if (c.len != 4 * n) return QVAE_MODEL_ERR_FORMAT;
  for (MDWord i = 0; i < n; ++i) out[i] = LeF32(c.data + 4 * i);
  return MERR_NONE;
}

// Copies nine floats, 36 bytes, over the start of the structure, so its first nine members must
// stay floats in the order of the file. Going through a local array leaves the record unchanged
// when the length is wrong.
static MRESULT GetTransform(const Chunk &c, S3DMOTIONDATA *t) {
  MFloat v[9];
  QV_TRY(GetFloats(c, v, 9));
  memcpy(t, v, sizeof v);
  return MERR_NONE;
}

// A zero-terminated name that must fit its 512-byte field with its terminator.
static MRESULT GetName(const Chunk &c, MChar *field) {
  // The size counts the terminator, so a 512-byte chunk passes only if there is a zero somewhere
  // within it.
  if (c.len > QVAE_MODEL_NAME_SIZE) return QVAE_MODEL_ERR_FORMAT;
  // Without this test a full-length chunk could leave the field with no terminator. A chunk of
  // length 0 skips it and gives an empty name.
  if (c.len > 0 && !memchr(c.data, 0, c.len)) return QVAE_MODEL_ERR_FORMAT;
  // Clearing the whole field leaves no remains of a longer name when the chunk is repeated, and
  // makes the bytes after a short name defined.
  MMemSet(field, 0, QVAE_MODEL_NAME_SIZE);
  if (c.len) MMemCpy(field, c.data, c.len);
  return MERR_NONE;
}

// A heap array of i32 or f32 copied from the chunk (length a multiple of 4; 0 gives none).
static MRESULT GetWordArray(Reader &r, const Chunk &c, MVoid **out, MDWord *outLen) {
  if (*out) return QVAE_MODEL_ERR_FORMAT;  // the same array twice
  // The caller gets the byte length rather than comparing it here, because the count it belongs to
  // may come later in the group.
  if (c.len % 4) return QVAE_MODEL_ERR_FORMAT;
  *outLen = c.len;
  // The array stays null, so an empty chunk does not bar a later one with the same tag from
  // filling it.
  if (c.len == 0) return MERR_NONE;
  MDWord *a = static_cast<MDWord *>(r.Alloc(c.len));
  if (!a) return MERR_NO_MEMORY;
  // Floats pass through as 32-bit patterns; each word is converted from the file's little-endian
  // order.
  for (MDWord i = 0; i < c.len / 4; ++i) a[i] = LeU32(c.data + 4 * i);
  *out = a;
  return MERR_NONE;
}

// Checks that a group ends with its end chunk exactly at its declared length.
static MRESULT EndOfGroup(const ChunkWalker &w, const Chunk &end) {
  // The end chunk has no payload, and bytes after it inside the group are an error, unlike at the
  // end of the model.
  if (end.len != 0 || !w.AtEnd()) return QVAE_MODEL_ERR_FORMAT;
  return MERR_NONE;
}

// ---- records -------------------------------------------------------------------------------

MRESULT ReadCamera(Reader &r, const Chunk &g, MAnimCamera *cam) {
  // The record readers share this pattern. Chunks may come in any order unless a check says
  // otherwise, a missing one leaves its field as allocated, and the loop ends only at the end
  // chunk or on an error.
  ChunkWalker w = r.Inside(g);
  for (;;) {
    Chunk c;
    // Next moves past the chunk before the switch looks at it, which is why the default case has
    // nothing to do.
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

// Follows the same loop as ReadCamera, and repeated chunks overwrite the earlier value.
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
        // The type is a single byte, so the 4-byte field readers do not fit; its value is stored
        // as it comes.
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
static MDWord ComponentBytes(MUInt16 type) {
  // CheckDataBlock and CheckInterleavedField use this to work out how many bytes an element needs.
  // A type missing from the list gets the weakest check, one byte for each component.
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
static MRESULT ReadDataBlock(Reader &r, const Chunk &g, bool offsetMode, MAnimDataDesc *d,
                             MDWord *dataLen) {
  ChunkWalker w = r.Inside(g);
  // Remembers that a data chunk was seen, even an empty one, so a second is refused in both modes.
  bool haveData = false;
  *dataLen = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_BLK_TYPE:
        if (c.len != 2) return QVAE_MODEL_ERR_FORMAT;
        // The type is not judged here; it only sets the component size in the later checks.
        d->wComponentType = LeU16(c.data);
        break;
      case MANIM_TAG_BLK_COUNT:
        QV_TRY(GetI32(c, &d->lComponentCount));
        break;
      case MANIM_TAG_BLK_STRIDE:
        QV_TRY(GetI32(c, &d->lStride));
        break;
      case MANIM_TAG_BLK_DATA:
        // A second chunk would overwrite the pointer and leave the first buffer without an owner.
        if (haveData) return QVAE_MODEL_ERR_FORMAT;
        haveData = true;
        if (offsetMode) {
          if (c.len != 4) return QVAE_MODEL_ERR_FORMAT;
          // Only stored for now. ReadMesh tests the offset against the interleaved data when it
          // reaches the end of the mesh.
          d->uOffset = LeU32(c.data);
        } else if (c.len > 0) {
          // An empty data chunk never gets here, so pData stays null and CheckDataBlock takes the
          // block as carrying no data.
          MVoid *p = r.Alloc(c.len);
          if (!p) return MERR_NO_MEMORY;
          MMemCpy(p, c.data, c.len);
          // Stored in the descriptor at once, so destroying the model frees the buffer if a later
          // chunk fails.
          d->pData = p;
          *dataLen = c.len;
        }
        break;
      case MANIM_TAG_END_BLOCK:
        QV_TRY(EndOfGroup(w, c));
        // Tested at the end because the fields come in any order. The later checks cast both
        // values to unsigned, where a negative one would turn into a huge number.
        if (d->lComponentCount < 0 || d->lStride < 0) return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      default:
        break;
    }
  }
}

// A block that carries data: `elements` elements of `stride` bytes, each holding at least its
// components.
static MRESULT CheckDataBlock(const MAnimDataDesc &d, MDWord dataLen, MUInt64 elements) {
  // With no data the other fields are not compared with anything.
  if (!d.pData) return MERR_NONE;
  if (d.lComponentCount <= 0 || d.lStride <= 0) return QVAE_MODEL_ERR_FORMAT;
  const MUInt64 stride = static_cast<MUInt64>(d.lStride);
  // Three GL_FLOAT components need 12 bytes, so a stride of 20 passes and a stride of 8 is
  // refused.
  if (stride < static_cast<MUInt64>(d.lComponentCount) * ComponentBytes(d.wComponentType))
    return QVAE_MODEL_ERR_FORMAT;
  // The length must match exactly, with the last element padded to its full stride: 4 elements of
  // 20 bytes make 80. The product is taken in 64 bits so it cannot wrap to a matching value.
  if (elements * stride != dataLen) return QVAE_MODEL_ERR_FORMAT;
  return MERR_NONE;
}

// A field of an interleaved vertex: inside its stride and, for every vertex, inside the data.
static MRESULT CheckInterleavedField(const MAnimDataDesc &d, MUInt64 vertices, MUInt64 dataLen) {
  if (d.lComponentCount == 0 || d.lStride == 0) return MERR_NONE;  // not present
  const MUInt64 stride = static_cast<MUInt64>(d.lStride);
  // The end of the field measured from the start of a vertex: two floats at offset 12 end at 20.
  // The sum is 64-bit because the offset can be any 32-bit value.
  const MUInt64 fieldEnd =
      static_cast<MUInt64>(d.uOffset) +
      static_cast<MUInt64>(d.lComponentCount) * ComponentBytes(d.wComponentType);
  if (fieldEnd > stride) return QVAE_MODEL_ERR_FORMAT;
  // Checks the last vertex, whose field reaches furthest. With 4 vertices, a stride of 20 and a
  // field end of 20 this is 3 * 20 + 20 = 80 bytes. It is needed because a field may declare
  // another stride than the positions: 40 would reach 140. The test for vertices > 0 keeps
  // vertices - 1 from wrapping.
  if (vertices > 0 && (vertices - 1) * stride + fieldEnd > dataLen) return QVAE_MODEL_ERR_FORMAT;
  return MERR_NONE;
}

// Reads a mesh in one of two layouts. Without an interleaved chunk each attribute owns a buffer
// and is checked as it is read. With one, the attributes hold offsets into the shared data, and
// those are checked at the end chunk, when the layout is complete.
MRESULT ReadMesh(Reader &r, const Chunk &g, MAnimMesh *mesh) {
  ChunkWalker w = r.Inside(g);
  // blocksStarted locks the vertex and triangle counts. Blocks are checked against them as they
  // arrive, so a later change would make those checks worthless.
  bool haveV = false, haveT = false, haveSetCount = false, blocksStarted = false;
  // Slot 0 is the indices, 1 the positions, 2 the normals, 3 the extra block and 4 the interleaved
  // data.
  bool haveBlock[5] = {false, false, false, false, false};  // 5503, 5504, 5505, 5507, 5508
  MInt32 setsRead = 0;
  // Kept until the end chunk, because the length can only be compared once the position stride is
  // known.
  MDWord interleavedLen = 0;
  for (;;) {
    Chunk c;
    QV_TRY(w.Next(&c));
    switch (c.tag) {
      case MANIM_TAG_MESH_VERTICES:
      case MANIM_TAG_MESH_TRIANGLES: {
        // Counts come once and before the data they describe.
        bool &have = c.tag == MANIM_TAG_MESH_VERTICES ? haveV : haveT;
        // A count that never comes stays 0, and then a block that carries data fails its length
        // check.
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
        // Bounds the allocation by what the group can still hold: 5 sets need at least 5 * 16 = 80
        // bytes after this chunk.
        if (n < 0 || static_cast<MDWord>(n) > w.Remaining() / kMinGroupBytes)
          return QVAE_MODEL_ERR_FORMAT;
        if (n > 0) {
          mesh->pTexCoords = static_cast<MAnimDataDesc *>(
              r.Alloc(static_cast<MUInt64>(n) * sizeof(MAnimDataDesc)));
          if (!mesh->pTexCoords) return MERR_NO_MEMORY;
        }
        // Set only once the array exists, so the count never promises descriptors that were not
        // allocated.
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
        // An empty chunk is refused because a non-null pInterleaved is what switches the following
        // attribute blocks to offsets.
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
        // Indices are copied whatever the layout, so this block may stand before or after the
        // interleaved data.
        QV_TRY(ReadDataBlock(r, c, false, &mesh->indices, &len));
        // Widened before multiplying, since three times a large triangle count does not fit in 32
        // bits.
        const MUInt64 n = 3ull * static_cast<MUInt64>(mesh->lTriangleCount);
        // Without triangles the block may exist, but it must not carry data.
        if (n == 0) {
          if (mesh->indices.pData) return QVAE_MODEL_ERR_FORMAT;
          break;
        }
        // The draw reads 3T tightly packed u16 indices.
        if (!mesh->indices.pData || mesh->indices.lComponentCount <= 0 || mesh->indices.lStride < 2)
          return QVAE_MODEL_ERR_FORMAT;
        // Together with the stride of at least 2 this keeps the loop below inside the buffer. Two
        // triangles have 6 indices: a stride of 2 needs 12 bytes, and a stride of 4 needs 24, of
        // which the loop reads the first 12.
        if (n * static_cast<MUInt64>(mesh->indices.lStride) != len) return QVAE_MODEL_ERR_FORMAT;
        const MByte *idx = static_cast<const MByte *>(mesh->indices.pData);
        // Each index must name an existing vertex: with 4 vertices 3 is the highest allowed. The
        // vertex count must therefore come before this block, as a count of 0 refuses every index.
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
          // The same rule as in NextRecord: a set before its count chunk gives MERR_NO_MEMORY, and
          // a set after a count of 0 is a format error.
          if (!mesh->pTexCoords) return haveSetCount ? QVAE_MODEL_ERR_FORMAT : MERR_NO_MEMORY;
          if (setsRead >= mesh->lTexCoordSetCount) return QVAE_MODEL_ERR_FORMAT;
          // Sets fill the array in file order, and the counter moves on before the block is read.
          d = &mesh->pTexCoords[setsRead++];
        } else {
          const int slot = c.tag == MANIM_TAG_MESH_POSITIONS ? 1
                           : c.tag == MANIM_TAG_MESH_NORMALS ? 2
                                                             : 3;
          // A repeat would overwrite the descriptor, along with the buffer it may own.
          if (haveBlock[slot]) return QVAE_MODEL_ERR_FORMAT;
          haveBlock[slot] = true;
          d = slot == 1 ? &mesh->positions : slot == 2 ? &mesh->normals : &mesh->extra;
        }
        blocksStarted = true;
        MDWord len;
        // The mode cannot change between attribute blocks, because interleaved data is refused
        // once one of them has been read.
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
        // Too many sets were stopped above, so a difference here means some are missing.
        if (setsRead != mesh->lTexCoordSetCount) return QVAE_MODEL_ERR_FORMAT;
        // A mesh with triangles must bring its indices; whether the block had data was settled
        // when it was read.
        if (mesh->lTriangleCount > 0 && !haveBlock[0]) return QVAE_MODEL_ERR_FORMAT;
        if (mesh->pInterleaved) {
          // Interleaved data is never empty, so the length comparison below also refuses a vertex
          // count of 0. Four vertices with a position stride of 32 need exactly 128 bytes.
          const MUInt64 v = static_cast<MUInt64>(mesh->lVertexCount);
          // The vertex layout is the position's: it must be present to size the data.
          if (mesh->positions.lComponentCount <= 0 || mesh->positions.lStride <= 0 ||
              v * static_cast<MUInt64>(mesh->positions.lStride) != interleavedLen)
            return QVAE_MODEL_ERR_FORMAT;
          QV_TRY(CheckInterleavedField(mesh->positions, v, interleavedLen));
          // Normals, the extra block and the texture sets may point anywhere inside a vertex, and
          // a normal or extra field with a zero count or stride is passed over as absent.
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

// Fills one object. Its mesh, camera, material and light indices are only stored here;
// CheckReferences tests them once the whole model has been read.
MRESULT ReadObject(Reader &r, const Chunk &g, MAnimObject *obj) {
  ChunkWalker w = r.Inside(g);
  // Stays 0 when there is no light list, which then matches only a light count of 0.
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
        // Passing the current pointer in lets GetWordArray see that a list already exists. It is
        // stored back only on success, and a failed call has left no buffer behind.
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
        // Compared here because count and list may come in either order. A count of 3 needs a list
        // of 12 bytes.
        if (static_cast<MUInt64>(obj->lLightCount) * 4 != lightBytes) return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      default:
        break;
    }
  }
}

// Reads one key list: the targets it drives, the frame number of each key and the floats of each
// key. The three arrays are matched with their counts at the end chunk, so code that walks a list
// can rely on the counts alone.
static MRESULT ReadKeyList(Reader &r, const Chunk &g, AnimGenMatrixList *list) {
  ChunkWalker w = r.Inside(g);
  // Byte lengths of the three arrays; an absent array counts as 0.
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
        // Has to come before the casts to unsigned in the comparisons below.
        if (n < 0 || k < 0 || f < 0) return QVAE_MODEL_ERR_FORMAT;
        if (static_cast<MUInt64>(n) * 4 != targetBytes) return QVAE_MODEL_ERR_FORMAT;
        if (static_cast<MUInt64>(k) * 4 != frameBytes) return QVAE_MODEL_ERR_FORMAT;
        // The values hold every key's floats one after another: 10 keys of 3 floats take 120
        // bytes.
        if (static_cast<MUInt64>(k) * static_cast<MUInt64>(f) * 4 != valueBytes)
          return QVAE_MODEL_ERR_FORMAT;
        const MInt32 need = AnimGenFloatsPerKey(list->lKind);
        // A kind for which AnimGenFloatsPerKey gives 0 may use any number of floats, and a list
        // without keys is not held to the number either.
        if (k > 0 && need != 0 && f != need) return QVAE_MODEL_ERR_FORMAT;
        return MERR_NONE;
      }
      default:
        break;
    }
  }
}

// Reads a track and its key lists. The list count comes once and before the first list, as with
// the record tables of the model.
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
        // Counts groups that could still fit, so a huge count in a short file fails before it
        // leads to an allocation.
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
        // No array means either a list ahead of its count, giving MERR_NO_MEMORY, or a count of 0,
        // giving a format error.
        if (!track->pLists) return haveCount ? QVAE_MODEL_ERR_FORMAT : MERR_NO_MEMORY;
        if (listsRead >= track->lListCount) return QVAE_MODEL_ERR_FORMAT;
        // A list that fails halfway lies within lListCount already, so destroying the model frees
        // the arrays it had got.
        QV_TRY(ReadKeyList(r, c, &track->pLists[listsRead++]));
        break;
      case MANIM_TAG_END_TRACK: {
        QV_TRY(EndOfGroup(w, c));
        // The results are thrown away; only the answer counts. It waits for the end chunk because
        // the start, end and rate may come in any order.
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

// Holds plain values only and allocates nothing, so a failed read leaves nothing extra to free.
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
      // Four tags in a row fill four words, with the tag's distance from the first as the index:
      // MANIM_TAG_MAT_WORD1 + 2 goes to adwWords[2].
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

// A texture group supplies just a name; a group without a name chunk is accepted and leaves the
// field as allocated.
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

// Reads a bend and the IDs of its objects. Unlike the light list of an object, the ID array is
// allocated by the count chunk and filled by a later one, so the count has to come first.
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
      // Three tags in a row, indexed like the material words.
      case MANIM_TAG_BEND_PARAM1:
      case MANIM_TAG_BEND_PARAM1 + 1:
      case MANIM_TAG_BEND_PARAM1 + 2:
        QV_TRY(GetI32(c, &bend->alParams[c.tag - MANIM_TAG_BEND_PARAM1]));
        break;
      case MANIM_TAG_BEND_OBJECT_COUNT: {
        // A second count would replace the list and lose the first allocation.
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
        // Set after the allocation, so a count above 0 always has a list behind it.
        bend->lObjectCount = n;
        break;
      }
      case MANIM_TAG_BEND_OBJECTS:
        if (haveIDs) return QVAE_MODEL_ERR_FORMAT;
        haveIDs = true;
        // Reached before the length test so that IDs without a count get the same code as a group
        // without its table.
        if (!haveCount && c.len != 0) return MERR_NO_MEMORY;  // no list to fill
        // The list must fill exactly the array that was allocated: a count of 3 takes 12 bytes.
        // This keeps the copy below within bounds, and with a count of 0 the loop does not run and
        // the null pointer is not used.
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

}  // namespace qvae_model
