// Reader of 3D model packages.
//
// A model is parsed from one block in memory. Every chunk must lie inside its parent group, a
// group ends with its end chunk exactly at its declared length, fixed-size fields must have
// their exact size, and all counts, lengths, indices and offsets are checked against the bytes
// present and the records they refer to before anything is allocated or used. Any violation
// fails the read with QVAE_MODEL_ERR_FORMAT and frees everything read so far.
#include <string.h>

#include "engine/qvae_gone.h"
#include "engine/qvae_model.h"
#include "engine/qvae_model_chunk.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae_model;

namespace {

// ---- the model -----------------------------------------------------------------------------

// One kind of group: its record array, count and how many groups were read.
struct Table {
  // Tells a kind whose count chunk was read, even with the value 0, from one that had no count
  // chunk. NextRecord picks its error code by it.
  bool counted = false;
  // Index of the next free record. It must equal the declared count once the model's chunks are
  // through.
  MInt32 read = 0;
};

// Sizes one record table from its count chunk. The count and the array reach the caller only on
// success. The record readers do not clear a record first, so the duplicate checks and the cleanup
// rely on Alloc handing back zeroed memory.
MRESULT ReadCount(Reader &r, const Chunk &c, const ChunkWalker &w, Table &t, MInt32 *count,
                  MVoid **array, MDWord recordSize) {
  // A second count would replace the array and lose the records already read into the first one.
  if (t.counted) return QVAE_MODEL_ERR_FORMAT;
  t.counted = true;
  MInt32 n;
  QV_TRY(GetI32(c, &n));
  // Each record needs a group of at least 16 bytes after this chunk.
  if (n < 0 || static_cast<MDWord>(n) > w.Remaining() / kMinGroupBytes)
    return QVAE_MODEL_ERR_FORMAT;
  // A count of 0 leaves the array null with the table marked as counted, so a later group of that
  // kind is a format error.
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
  // A null array has two causes: a declared count of 0, which is a format error, or a group that
  // came before its count chunk, which returns MERR_NO_MEMORY because there is no array to fill.
  if (!array) return t.counted ? QVAE_MODEL_ERR_FORMAT : MERR_NO_MEMORY;
  // With a count of 2 the groups at read 0 and 1 are taken and a third is refused before the array
  // is indexed.
  if (t.read >= count) return QVAE_MODEL_ERR_FORMAT;
  *out = &array[t.read++];
  return MERR_NONE;
}

// A table with no records refuses every index, and a negative index fails for any table.
bool InTable(MInt32 index, MInt32 count) {
  return index >= 0 && index < count;
}

// Indices of instantiable objects must name records that exist.
MRESULT CheckReferences(const MAnim3DModel *m) {
  // Needs complete tables: an object may be read before the mesh, camera, material or lights it
  // names, so this cannot be done while the object is being read.
  for (MInt32 i = 0; i < m->lObjectCount; ++i) {
    const MAnimObject &o = m->pObjects[i];
    // Objects of this mode keep whatever indices the input held, so the mode must be tested before
    // their indices are used.
    if (o.lProjectionMode == MANIM_PROJECTION_NOT_INSTANTIABLE) continue;
    if (!InTable(o.lMeshIndex, m->lMeshCount) || !InTable(o.lCameraIndex, m->lCameraCount) ||
        !InTable(o.lMaterialIndex, m->lMaterialCount))
      return QVAE_MODEL_ERR_FORMAT;
    // ReadObject has matched the length of the index list to lLightCount, so the loop stays inside
    // it. With a count of 0 the list pointer is null and is not touched.
    for (MInt32 k = 0; k < o.lLightCount; ++k)
      if (!InTable(o.plLightIndices[k], m->lLightCount)) return QVAE_MODEL_ERR_FORMAT;
  }
  return MERR_NONE;
}

// Points each list's extra block at the transform of its first target.
void BindTargets(MAnim3DModel *m) {
  // pExtra borrows an address inside the model's own record arrays. Those arrays must not be moved
  // or freed while a list is in use, and pExtra itself is never freed.
  for (MInt32 t = 0; t < m->lTrackCount; ++t) {
    AnimGen3DAnimation &track = m->pTracks[t];
    for (MInt32 l = 0; l < track.lListCount; ++l) {
      AnimGenMatrixList &list = track.pLists[l];
      // Null both marks the list as unbound and keeps the searches below running. An ID that
      // matches no record leaves it null, which does not fail the read.
      list.pExtra = nullptr;
      if (list.lTargetCount <= 0 || !list.plTargets) continue;
      const MInt32 id = list.plTargets[0];
      switch (list.lKind) {
        case ANIMGEN_KIND_OBJECT:
          // The search stops at the first match, so when two records share an ID the earlier one
          // is bound.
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
        // Both bend kinds look their target up in the same bend table.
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

// Handles the model's chunks in one pass. Kinds may come in any order, but a kind's count must
// precede its groups. On failure the records read so far stay attached to the model, and
// MAnimRead3DModel destroys it.
MRESULT ReadModelChunks(Reader &r, ChunkWalker &w, MAnim3DModel *m) {
  Table cams, lights, meshes, tracks, objects, materials, textures, bends;
  // Running out of chunks is accepted here, unlike in the record groups, whose loops end only at
  // their end chunk or on an error.
  while (!w.AtEnd()) {
    Chunk c;
    QV_TRY(w.Next(&c));
    // Whatever follows the end chunk inside the model chunk is not looked at.
    if (c.tag == MANIM_TAG_END_MODEL) break;
    switch (c.tag) {
      case MANIM_TAG_VERSION:
        break;  // any text is accepted
      case MANIM_TAG_HEAD:
        // A repeated single-value chunk overwrites the earlier value; only the count chunks are
        // refused when they come twice.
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
// ReadCount is not typed, so the array passes through a local void pointer and is stored in the
// model with its type once the call has succeeded.
#define QV_COUNT(TAG, TABLE, COUNT, ARRAY, TYPE)                    \
  case TAG: {                                                       \
    MVoid *a = nullptr;                                             \
    QV_TRY(ReadCount(r, c, w, TABLE, &m->COUNT, &a, sizeof(TYPE))); \
    m->ARRAY = static_cast<TYPE *>(a);                              \
    break;                                                          \
  }
        // The table named here is the one used by the matching group line below. Pairing a count
        // with the wrong table would break both the duplicate check and the final comparison.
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
        // Next has already moved past the chunk, so an unknown tag is skipped whole.
        break;
    }
  }
  // Every declared record must have been read, with or without the end chunk.
  if (cams.read != m->lCameraCount || lights.read != m->lLightCount ||
      meshes.read != m->lMeshCount || tracks.read != m->lTrackCount ||
      objects.read != m->lObjectCount || materials.read != m->lMaterialCount ||
      textures.read != m->lTextureCount || bends.read != m->lBendCount)
    return QVAE_MODEL_ERR_FORMAT;
  // Runs after the comparison above, so an index below a count names a record that was really
  // filled.
  QV_TRY(CheckReferences(m));
  BindTargets(m);
  return MERR_NONE;
}

// Leaves the pointer in place, so it suits only a descriptor that is itself about to be freed. It
// must not be used on a descriptor that holds an offset.
void FreeDataOf(MMemContext ctx, MAnimDataDesc *d) {
  if (d->pData) MMemFree(ctx, d->pData);
}

}  // namespace

// Gives a track's length in frames and in milliseconds. Frames 0 to 45 at 30 frames per second
// give 45 * 1000 / 30 = 1500 ms, with fractions cut off. On false neither output is written.
// ReadTrack calls it as a test, so a track that was accepted can be timed later with the same
// fields.
bool QVAE_TrackTiming(const AnimGen3DAnimation *track, MInt32 *frames, MInt32 *duration) {
  // The subtraction is done in 64 bits because two 32-bit frame numbers can lie further apart than
  // 32 bits can hold.
  const MInt64 span = static_cast<MInt64>(track->lEndFrame) - track->lStartFrame;
  if (span < 0 || span > INT32_MAX) return false;
  // Used for a rate of 0, whatever the span; it also avoids a division by zero.
  MUInt64 ms = 1440;
  if (track->lFramesPerSecond != 0)
    ms = static_cast<MUInt64>(span) * 1000u / static_cast<MDWord>(track->lFramesPerSecond);
  // A span of 3000000 frames at 1 frame per second would be 3000000000 ms, above the 32-bit limit
  // of 2147483647, and is refused.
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
  // A null block is allowed with size 0 and gives an empty stream.
  if ((!block && size != 0) || size < 0) return MERR_INVALID_PARAM;
  MAnimMemStream *s = static_cast<MAnimMemStream *>(MMemAlloc(ctx, sizeof(MAnimMemStream)));
  if (!s) return MERR_NO_MEMORY;
  // The block is borrowed, not copied: it must stay alive until the stream is closed.
  s->pBase = static_cast<const MByte *>(block);
  s->lSize = size;
  // pCur and lPos describe the same position, pCur = pBase + lPos. Code that moves one must move
  // the other.
  s->pCur = s->pBase;
  s->lPos = 0;
  s->ctx = ctx;
  *out = s;
  return MERR_NONE;
}

// Reads all of n or nothing: with 10 bytes left a request for 12 returns 0, copies nothing and
// does not move the position.
MInt32 MemoryStreamRead(MAnimMemStream *s, MVoid *buffer, MInt32 n) {
  // Comparing with the bytes left avoids the sum lPos + n, which could overflow for a large n.
  if (!s || !buffer || n <= 0 || n > s->lSize - s->lPos) return 0;
  MMemCpy(buffer, s->pCur, static_cast<MDWord>(n));
  s->pCur += n;
  s->lPos += n;
  return n;
}

// The origin codes are 0 for the start, 1 for the end and 2 for the current position, which is not
// the usual fseek order. A refused seek leaves the position as it was.
MInt32 MemoryStreamSeek(MAnimMemStream *s, MInt32 origin, MInt32 offset) {
  if (!s) return -1;
  MInt64 target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      // From the end, a useful offset is zero or negative: with a size of 100, -4 gives 96.
      target = static_cast<MInt64>(s->lSize) + offset;
      break;
    case 2:
      target = static_cast<MInt64>(s->lPos) + offset;
      break;
    default:
      return -1;
  }
  // The position just past the last byte is valid; a read from there returns 0.
  if (target < 0 || target > s->lSize) return -1;
  s->lPos = static_cast<MInt32>(target);
  s->pCur = s->pBase + s->lPos;
  return 0;
}

// Frees the stream record only. The block stays with the caller, as MAnimRead3DData shows by
// freeing it itself.
MVoid MemoryStreamClose(MAnimMemStream *s) {
  if (s) MMemFree(s->ctx, s);
}

// ---- parser --------------------------------------------------------------------------------

MRESULT MAnimCreateParser(MAnimParser **out, MMemContext ctx) {
  if (!out) return MERR_INVALID_PARAM;
  *out = nullptr;
  MAnimParser *p = static_cast<MAnimParser *>(MMemAlloc(ctx, sizeof(MAnimParser)));
  if (!p) return MERR_NO_MEMORY;
  // Models are allocated from this context, so MAnimDestroy3DModel must be given the same one.
  p->ctx = ctx;
  p->dwState = 0;
  // Until MAnimSetParser supplies a stream, MAnimRead3DData returns MERR_INVALID_PARAM.
  // MAnimRead3DModel takes its own stream and works without one.
  p->stream = nullptr;
  *out = p;
  return MERR_NONE;
}

// The stream is borrowed. The caller keeps it open while packages are read and closes it
// afterwards.
MRESULT MAnimSetParser(MAnimParser *parser, MStream stream, MDWord *outWord) {
  if (!parser) return MERR_INVALID_PARAM;
  parser->stream = stream;
  parser->dwState = 0;
  if (outWord) *outWord = 0;
  return MERR_NONE;
}

// Neither the stream nor the models already read are touched, and a null parser counts as success.
MRESULT MAnimReleaseParser(MAnimParser *parser) {
  if (parser) MMemFree(parser->ctx, parser);
  return MERR_NONE;
}

// Reads one model chunk at the stream's current position. The model owns copies of all its data,
// so the block behind the stream may go once this returns.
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
  // A wrong leading tag gets its own code, MERR_BAD_STATE. Input too short for a header skips this
  // comparison and is left to Next to judge.
  if (top.Remaining() >= kHeaderBytes && LeU32(stream->pBase + stream->lPos) != MANIM_TAG_MODEL)
    res = MERR_BAD_STATE;
  else
    res = top.Next(&head);
  if (res == MERR_NONE) {
    // The model chunk's length covers the model's chunks.
    ChunkWalker body = r.Inside(head);
    res = ReadModelChunks(r, body, m);
    // Moves the stream past the whole model chunk, even when its contents failed to parse.
    stream->lPos = static_cast<MInt32>(top.Pos());
    stream->pCur = stream->pBase + stream->lPos;
  }
  if (res != MERR_NONE) {
    // The destroy call copes with a partly filled model, and the caller's pointer is still null at
    // this point.
    MAnimDestroy3DModel(parser->ctx, m);
    return res;
  }
  *out = m;
  return MERR_NONE;
}

// Finds a model through the package directory, a run of ID and size pairs. The models follow the
// directory in the same order, so a model's offset is the sum of the sizes before it. With the
// entries (5, 100) and (9, 60), model 9 starts at kHeaderBytes + 16 + 100 and is 60 bytes long.
MRESULT MAnimRead3DData(MAnimParser *parser, MDWord modelID, MAnim3DModel **out) {
  if (!out) return MERR_INVALID_PARAM;
  *out = nullptr;
  if (!parser || !parser->stream) return MERR_INVALID_PARAM;
  MStream s = parser->stream;
  const MInt32 total = MStreamGetSize(s);
  // The signed comparison also catches a negative size, and it keeps the subtraction from total
  // below from wrapping.
  if (total < static_cast<MInt32>(kHeaderBytes)) return QVAE_MODEL_ERR_FORMAT;
  // Starts from the beginning on each call, so one parser can read several models in any order.
  if (MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0) != 0) return QVAE_MODEL_ERR_FORMAT;
  MByte hdr[kHeaderBytes];
  if (MStreamRead(s, hdr, kHeaderBytes) != static_cast<MInt32>(kHeaderBytes))
    return QVAE_MODEL_ERR_FORMAT;
  if (LeU32(hdr) != MANIM_TAG_DIRECTORY) return MERR_BAD_STATE;
  const MDWord dirLen = LeU32(hdr + 4);
  // Too short for a single entry, so no ID could match; the code is the same as for an ID that is
  // not listed.
  if (dirLen < 8) return MERR_INVALID_PARAM;
  if (dirLen > static_cast<MDWord>(total) - kHeaderBytes) return QVAE_MODEL_ERR_FORMAT;

  MByte *dir = static_cast<MByte *>(MMemAlloc(parser->ctx, dirLen));
  if (!dir) return MERR_NO_MEMORY;
  if (MStreamRead(s, dir, static_cast<MInt32>(dirLen)) != static_cast<MInt32>(dirLen)) {
    MMemFree(parser->ctx, dir);
    return QVAE_MODEL_ERR_FORMAT;
  }
  // Kept in 64 bits so that adding many 32-bit sizes cannot wrap back to a small offset.
  MUInt64 offset = kHeaderBytes + static_cast<MUInt64>(dirLen);
  MDWord size = 0;
  bool found = false;
  // An incomplete entry at the end is ignored: with a length of 20 the entries at 0 and 8 are read
  // and the last 4 bytes are not. The first entry with the ID wins.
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
  // The casts hold because offset + size was found to be no larger than total, itself a signed
  // 32-bit value.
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
  // Freed on success too, since the model keeps no pointer into the block.
  MMemFree(parser->ctx, block);
  return res;
}

// Also used on models whose reading stopped halfway, so every array is tested for null before its
// records are walked. The order matters: what a record owns is freed first, then the array that
// holds the record.
MRESULT MAnimDestroy3DModel(MMemContext ctx, MAnim3DModel *m) {
  if (!m) return MERR_NONE;
  // The observer hears of the records others may name by address before they are freed.
  QVAE_ReportGoneArray(m->pCameras, m->lCameraCount, sizeof(*m->pCameras));
  QVAE_ReportGoneArray(m->pMeshes, m->lMeshCount, sizeof(*m->pMeshes));
  QVAE_ReportGoneArray(m->pMaterials, m->lMaterialCount, sizeof(*m->pMaterials));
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
    // Indices have their own buffer even in an interleaved mesh, so they are freed before the two
    // layouts part.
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
    // The descriptor array is a separate allocation in both layouts and must outlast the loop over
    // its entries.
    if (mesh.pTexCoords) MMemFree(ctx, mesh.pTexCoords);
  }
  if (m->pMeshes) MMemFree(ctx, m->pMeshes);
  if (m->pMaterials) MMemFree(ctx, m->pMaterials);
  if (m->pTextures) MMemFree(ctx, m->pTextures);
  for (MInt32 t = 0; t < m->lTrackCount && m->pTracks; ++t) {
    AnimGen3DAnimation &track = m->pTracks[t];
    for (MInt32 l = 0; l < track.lListCount && track.pLists; ++l) {
      AnimGenMatrixList &list = track.pLists[l];
      // pExtra is left out on purpose: it points into record arrays that were released above.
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
