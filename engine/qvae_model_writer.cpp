// Writer of 3D model packages.
//
// Chunks are written field by field in little-endian order. A group is first written with
// length 0; once its chunks are out, the writer seeks back, rewrites the group header with the
// byte count of its nested chunks (end chunk included) and seeks forward again. Data chunks
// whose pointer is null are left out. Any failed write or seek makes the function return 0.
#include <string.h>

#include "engine/qvae_model.h"

namespace {

// Shifting the value out byte by byte gives the same order on any host: 0x01020304 is stored as 04
// 03 02 01.
inline void PutU32(MByte *p, MDWord v) {
  p[0] = static_cast<MByte>(v);
  p[1] = static_cast<MByte>(v >> 8);
  p[2] = static_cast<MByte>(v >> 16);
  p[3] = static_cast<MByte>(v >> 24);
}

// memcpy takes over the bit pattern without the aliasing trouble of a pointer cast; 1.0f becomes
// 0x3F800000.
inline MDWord FloatBits(MFloat f) {
  MDWord u;
  memcpy(&u, &f, sizeof u);
  return u;
}

// The error flag is sticky: after the first failure Raw does nothing more, so callers can write a
// whole model without checking each step and ask ok() at the end. The stream belongs to the caller
// and is not closed here.
class Writer {
 public:
  explicit Writer(MStream s) : s_(s) {}
  bool ok() const { return ok_; }
  // Lets code outside the class, such as a size check, stop the output just as a failed write
  // does.
  void Fail() { ok_ = false; }
  // Counts what Raw has appended. The header patch in End goes straight to the stream, so those 8
  // bytes are not counted twice.
  MDWord written() const { return written_; }

  void Raw(const MVoid *data, MDWord n) {
    // An empty run returns before data is used, so a null pointer with n == 0 does no harm.
    if (!ok_ || n == 0) return;
    // The stream call takes and returns a signed 32-bit count, so a larger n would turn negative
    // in the cast. A short write is a failure too.
    if (n > 0x7FFFFFFFu ||
        MStreamWrite(s_, data, static_cast<MInt32>(n)) != static_cast<MInt32>(n)) {
      ok_ = false;
      return;
    }
    written_ += n;
  }
  // The length covers the payload only, not these 8 bytes. The caller must follow with exactly len
  // bytes, or a reader that steps by lengths loses its place.
  void Header(MDWord tag, MDWord len) {
    MByte h[8];
    PutU32(h, tag);
    PutU32(h + 4, len);
    Raw(h, 8);
  }
  void U32(MDWord tag, MDWord v) {
    MByte b[4];
    PutU32(b, v);
    Header(tag, 4);
    Raw(b, 4);
  }
  // The cast keeps the two's complement bits, so -1 goes out as FF FF FF FF.
  void I32(MDWord tag, MInt32 v) { U32(tag, static_cast<MDWord>(v)); }
  void F32(MDWord tag, MFloat v) { U32(tag, FloatBits(v)); }
  // The 2-byte payload is not padded, so the next header starts 10 bytes after this one, at an
  // offset that need not be a multiple of 4.
  void U16(MDWord tag, MUInt16 v) {
    const MByte b[2] = {static_cast<MByte>(v), static_cast<MByte>(v >> 8)};
    Header(tag, 2);
    Raw(b, 2);
  }
  void U8(MDWord tag, MUInt8 v) {
    Header(tag, 1);
    Raw(&v, 1);
  }
  // n 32-bit words (i32, u32 or f32 bit patterns) from memory.
  void Words(MDWord tag, const MVoid *words, MDWord n) {
    // With n == 0 the header still goes out, so an empty list shows up as a chunk of length 0.
    Header(tag, 4 * n);
    const MByte *src = static_cast<const MByte *>(words);
    MByte buf[256];
    MDWord i = 0;
    // Converts in batches of up to 64 words (256 / 4): 100 words take two writes, of 256 and 144
    // bytes. The ok_ test ends the loop once a write has failed.
    while (i < n && ok_) {
      MDWord k = 0;
      for (; k < sizeof buf / 4 && i < n; ++k, ++i) {
        MDWord v;
        // memcpy lets the source be unaligned and reads integers and floats alike.
        memcpy(&v, src + 4 * i, 4);
        PutU32(buf + 4 * k, v);
      }
      Raw(buf, 4 * k);
    }
  }
  // Reads the structure as a plain run of nine 32-bit words, so its first 36 bytes must stay nine
  // such fields without gaps.
  void Transform(MDWord tag, const S3DMOTIONDATA &t) { Words(tag, &t, 9); }
  // A name with its terminating zero (cut to fit its 512-byte field).
  void Name(MDWord tag, const MChar *name) {
    // Stops at the limit even when no zero has turned up, so an unterminated field is not read
    // past its end. "abc" gives a chunk of 4 bytes, an empty name one of 1.
    MDWord n = 0;
    while (n < QVAE_MODEL_NAME_SIZE - 1 && name[n]) ++n;
    Header(tag, n + 1);
    Raw(name, n);
    const MByte zero = 0;
    Raw(&zero, 1);
  }
  void Text(MDWord tag, const MChar *text) {
    // The added 1 takes in the terminating zero, which is copied from the text itself. Unlike
    // Name, this sets no length limit.
    const MDWord n = static_cast<MDWord>(strlen(text)) + 1;
    Header(tag, n);
    Raw(text, n);
  }

  // Starts a group; returns where its header is.
  MInt32 Begin(MDWord tag) {
    // The position has to be read before the header is written, because End comes back to it. It
    // is -1 when the writer has already failed.
    const MInt32 at = ok_ ? MStreamTell(s_) : -1;
    if (at < 0) ok_ = false;
    Header(tag, 0);
    return at;
  }
  // Ends a group with its end chunk and patches its length.
  void End(MInt32 at, MDWord groupTag, MDWord endTag) {
    // The end chunk goes out before the position is read, which is how its 8 bytes come to be part
    // of the group's length.
    Header(endTag, 0);
    if (!ok_) return;
    const MInt32 here = MStreamTell(s_);
    // Also catches a negative result from the position call. Without this test the subtraction
    // below could go negative and be stored as a huge length.
    if (here < at + 8) {
      ok_ = false;
      return;
    }
    MByte h[8];
    PutU32(h, groupTag);
    // For a header at 100 with one 4-byte field inside, the position is 100 + 8 + 12 + 8 = 128 and
    // the length 128 - 100 - 8 = 20.
    PutU32(h + 4, static_cast<MDWord>(here - at - 8));
    // The second seek must return to the end of the output, or the next chunk would overwrite the
    // contents of this group.
    if (MStreamSeek(s_, MSTREAM_SEEK_BEGIN, at) != 0 || MStreamWrite(s_, h, 8) != 8 ||
        MStreamSeek(s_, MSTREAM_SEEK_BEGIN, here) != 0) {
      ok_ = false;
    }
  }

 private:
  MStream s_;
  bool ok_ = true;
  MDWord written_ = 0;
};

void WriteCamera(Writer &w, const MAnimCamera &c) {
  const MInt32 g = w.Begin(MANIM_TAG_CAMERA);
  w.I32(MANIM_TAG_CAM_ID, c.lCameraID);
  w.Name(MANIM_TAG_CAM_NAME, c.szName);
  w.I32(MANIM_TAG_CAM_PROJECTION, c.lProjectionType);
  w.F32(MANIM_TAG_CAM_FOV, c.fFieldOfView);
  w.F32(MANIM_TAG_CAM_FAR, c.fFar);
  w.F32(MANIM_TAG_CAM_NEAR, c.fNear);
  w.Transform(MANIM_TAG_CAM_TRANSFORM, c.transform);
  // The group tag is passed a second time because End rewrites the whole 8-byte header, not just
  // the length.
  w.End(g, MANIM_TAG_CAMERA, MANIM_TAG_END_CAMERA);
}

void WriteLight(Writer &w, const MAnimLight &l) {
  const MInt32 g = w.Begin(MANIM_TAG_LIGHT);
  w.I32(MANIM_TAG_LIGHT_ID, l.lLightID);
  w.Name(MANIM_TAG_LIGHT_NAME, l.szName);
  w.Words(MANIM_TAG_LIGHT_COLOR, l.afColor, 3);
  w.U8(MANIM_TAG_LIGHT_TYPE, l.byLightType);
  w.Transform(MANIM_TAG_LIGHT_TRANSFORM, l.transform);
  w.End(g, MANIM_TAG_LIGHT, MANIM_TAG_END_LIGHT);
}

// A data block: its data (elements x stride bytes) or, in an interleaved mesh, its offset.
void WriteBlock(Writer &w, MDWord tag, const MAnimDataDesc &d, MUInt64 elements, bool offset) {
  // Such a block is left out entirely. WriteMesh counts the texture coordinate sets with the same
  // test, so the two must change together.
  if (d.lComponentCount == 0 || d.lStride == 0) return;
  const MInt32 g = w.Begin(tag);
  w.U16(MANIM_TAG_BLK_TYPE, d.wComponentType);
  w.I32(MANIM_TAG_BLK_COUNT, d.lComponentCount);
  w.I32(MANIM_TAG_BLK_STRIDE, d.lStride);
  // In this case the vertex bytes have already gone out once in the interleaved chunk, and the
  // block only says where its part begins.
  if (offset) {
    w.U32(MANIM_TAG_BLK_DATA, static_cast<MDWord>(d.uOffset));
  } else if (d.pData) {
    // The product is formed in 64 bits so it cannot wrap before the size check. 1000 elements of
    // stride 12 make 12000 bytes; a negative stride counts as 0 and gives an empty data chunk.
    const MUInt64 n = elements * static_cast<MUInt64>(d.lStride > 0 ? d.lStride : 0);
    if (n > 0x7FFFFFFFu) {
      w.Fail();  // too large for a chunk
    } else {
      w.Header(MANIM_TAG_BLK_DATA, static_cast<MDWord>(n));
      // The bytes are copied as they lie in memory, so pData must already have the layout the
      // package uses.
      w.Raw(d.pData, static_cast<MDWord>(n));
    }
  }
  w.End(g, tag, MANIM_TAG_END_BLOCK);
}

void WriteMesh(Writer &w, const MAnimMesh &m) {
  const MInt32 g = w.Begin(MANIM_TAG_MESH);
  const bool inter = m.pInterleaved != nullptr;
  // Negative counts are treated as 0 for the sizes only; the count fields below are written as
  // they stand.
  const MUInt64 v = m.lVertexCount > 0 ? static_cast<MUInt64>(m.lVertexCount) : 0;
  // An index block counts single indices, three to a triangle: 10 triangles with stride 2 give 30
  // elements and 60 bytes.
  const MUInt64 t3 = m.lTriangleCount > 0 ? 3ull * static_cast<MUInt64>(m.lTriangleCount) : 0;
  w.I32(MANIM_TAG_MESH_VERTICES, m.lVertexCount);
  w.I32(MANIM_TAG_MESH_TRIANGLES, m.lTriangleCount);
  // Only the sets that are written are counted, so the count matches the 5506 blocks.
  MInt32 sets = 0;
  // A null array ends the loop at once, so the count written is then 0.
  for (MInt32 i = 0; i < m.lTexCoordSetCount && m.pTexCoords; ++i)
    if (m.pTexCoords[i].lComponentCount != 0 && m.pTexCoords[i].lStride != 0) ++sets;
  w.I32(MANIM_TAG_MESH_TEXSET_COUNT, sets);
  if (inter) {
    // The stride of the positions serves as the size of one whole interleaved vertex: 100 vertices
    // of stride 32 make 3200 bytes, which the buffer must hold.
    const MUInt64 n = v * static_cast<MUInt64>(m.positions.lStride > 0 ? m.positions.lStride : 0);
    if (n > 0x7FFFFFFFu) {
      w.Fail();
    } else {
      w.Header(MANIM_TAG_MESH_INTERLEAVED, static_cast<MDWord>(n));
      w.Raw(m.pInterleaved, static_cast<MDWord>(n));
    }
  }
  // Indices are not part of the interleaved buffer, so their block carries data in either layout.
  WriteBlock(w, MANIM_TAG_MESH_INDICES, m.indices, t3, false);
  WriteBlock(w, MANIM_TAG_MESH_POSITIONS, m.positions, v, inter);
  WriteBlock(w, MANIM_TAG_MESH_NORMALS, m.normals, v, inter);
  for (MInt32 i = 0; i < m.lTexCoordSetCount && m.pTexCoords; ++i)
    WriteBlock(w, MANIM_TAG_MESH_TEXCOORDS, m.pTexCoords[i], v, inter);
  WriteBlock(w, MANIM_TAG_MESH_EXTRA, m.extra, v, inter);
  w.End(g, MANIM_TAG_MESH, MANIM_TAG_END_MESH);
}

void WriteObject(Writer &w, const MAnimObject &o) {
  const MInt32 g = w.Begin(MANIM_TAG_OBJECT);
  w.I32(MANIM_TAG_OBJ_ID, o.lObjectID);
  w.Name(MANIM_TAG_OBJ_NAME, o.szName);
  w.I32(MANIM_TAG_OBJ_MESH, o.lMeshIndex);
  w.I32(MANIM_TAG_OBJ_CAMERA, o.lCameraIndex);
  w.I32(MANIM_TAG_OBJ_LIGHT_COUNT, o.lLightCount);
  // The count has been written already, so it can stand without a list when the pointer is null.
  if (o.lLightCount > 0 && o.plLightIndices)
    w.Words(MANIM_TAG_OBJ_LIGHTS, o.plLightIndices, static_cast<MDWord>(o.lLightCount));
  w.I32(MANIM_TAG_OBJ_MATERIAL, o.lMaterialIndex);
  w.Transform(MANIM_TAG_OBJ_TRANSFORM, o.transform);
  w.I32(MANIM_TAG_OBJ_PROJECTION, o.lProjectionMode);
  // Gathers two separate fields so that they go out as one 8-byte chunk.
  const MInt32 size[2] = {o.lDesignWidth, o.lDesignHeight};
  w.Words(MANIM_TAG_OBJ_DESIGN_SIZE, size, 2);
  w.Words(MANIM_TAG_OBJ_WORDS, o.alWords, 2);
  w.End(g, MANIM_TAG_OBJECT, MANIM_TAG_END_OBJECT);
}

void WriteKeyList(Writer &w, const AnimGenMatrixList &l) {
  const MInt32 g = w.Begin(MANIM_TAG_KEYLIST);
  w.I32(MANIM_TAG_KL_NUMBER, l.lListNo);
  w.I32(MANIM_TAG_KL_KIND, l.lKind);
  w.I32(MANIM_TAG_KL_TARGET_COUNT, l.lTargetCount);
  // The sign test keeps a negative count from becoming a huge unsigned one. A count of 0 with a
  // pointer set still writes an empty chunk.
  if (l.plTargets && l.lTargetCount >= 0)
    w.Words(MANIM_TAG_KL_TARGETS, l.plTargets, static_cast<MDWord>(l.lTargetCount));
  w.I32(MANIM_TAG_KL_KEY_COUNT, l.lKeyCount);
  if (l.plKeyFrames && l.lKeyCount >= 0)
    w.Words(MANIM_TAG_KL_FRAMES, l.plKeyFrames, static_cast<MDWord>(l.lKeyCount));
  if (l.pfKeyValues && l.lKeyCount >= 0 && l.lFloatsPerKey >= 0) {
    // 10 keys of 9 floats give 90 values, or 360 bytes.
    const MUInt64 n = static_cast<MUInt64>(l.lKeyCount) * static_cast<MUInt64>(l.lFloatsPerKey);
    // 0x1FFFFFFF words are 0x7FFFFFFC bytes, the most whole words that fit a signed 32-bit length.
    if (n > 0x1FFFFFFFu)
      w.Fail();
    else
      w.Words(MANIM_TAG_KL_VALUES, l.pfKeyValues, static_cast<MDWord>(n));
  }
  w.I32(MANIM_TAG_KL_FLOATS, l.lFloatsPerKey);
  w.End(g, MANIM_TAG_KEYLIST, MANIM_TAG_END_KEYLIST);
}

void WriteTrack(Writer &w, const AnimGen3DAnimation &t) {
  const MInt32 g = w.Begin(MANIM_TAG_TRACK);
  w.I32(MANIM_TAG_TRK_ID, t.lID);
  w.I32(MANIM_TAG_TRK_START, t.lStartFrame);
  w.I32(MANIM_TAG_TRK_END, t.lEndFrame);
  w.I32(MANIM_TAG_TRK_FPS, t.lFramesPerSecond);
  w.I32(MANIM_TAG_TRK_LIST_COUNT, t.lListCount);
  for (MInt32 i = 0; i < t.lListCount && t.pLists; ++i) WriteKeyList(w, t.pLists[i]);
  w.End(g, MANIM_TAG_TRACK, MANIM_TAG_END_TRACK);
}

void WriteMaterial(Writer &w, const MAnimMaterial &m) {
  const MInt32 g = w.Begin(MANIM_TAG_MATERIAL);
  w.I32(MANIM_TAG_MAT_ID, m.lMaterialID);
  w.Name(MANIM_TAG_MAT_NAME, m.szName);
  w.I32(MANIM_TAG_MAT_WORD, m.lWord);
  w.F32(MANIM_TAG_MAT_OPACITY, m.fOpacity);
  w.Words(MANIM_TAG_MAT_AMBIENT, m.afAmbient, 3);
  w.Words(MANIM_TAG_MAT_DIFFUSE, m.afDiffuse, 3);
  w.Words(MANIM_TAG_MAT_SPECULAR, m.afSpecular, 3);
  // Uses four tags counting up from the first, so their values must stay consecutive.
  for (MDWord i = 0; i < 4; ++i) w.U32(MANIM_TAG_MAT_WORD1 + i, m.adwWords[i]);
  w.Words(MANIM_TAG_MAT_VALUES, m.adwValues, 3);
  w.F32(MANIM_TAG_MAT_SHININESS, m.fShininess);
  w.End(g, MANIM_TAG_MATERIAL, MANIM_TAG_END_MATERIAL);
}

void WriteTextureName(Writer &w, const MAnimTextureName &t) {
  const MInt32 g = w.Begin(MANIM_TAG_TEXTURE);
  w.Name(MANIM_TAG_TEX_NAME, t.szName);
  w.End(g, MANIM_TAG_TEXTURE, MANIM_TAG_END_TEXTURE);
}

void WriteBend(Writer &w, const MAnimBend &b) {
  const MInt32 g = w.Begin(MANIM_TAG_BEND);
  w.I32(MANIM_TAG_BEND_ID, b.lBendID);
  w.Name(MANIM_TAG_BEND_NAME, b.szName);
  // The three parameter tags must be consecutive as well, since each is found by adding i.
  for (MDWord i = 0; i < 3; ++i) w.I32(MANIM_TAG_BEND_PARAM1 + i, b.alParams[i]);
  w.I32(MANIM_TAG_BEND_OBJECT_COUNT, b.lObjectCount);
  if (b.plObjectIDs && b.lObjectCount >= 0)
    w.Words(MANIM_TAG_BEND_OBJECTS, b.plObjectIDs, static_cast<MDWord>(b.lObjectCount));
  w.F32(MANIM_TAG_BEND_AMOUNT, b.fAmount);
  w.Transform(MANIM_TAG_BEND_TRANSFORM, b.transform);
  w.End(g, MANIM_TAG_BEND, MANIM_TAG_END_BEND);
}

}  // namespace

MInt32 MAnimWrite3DHead(MStream stream, const MAnimModelEntry *entries, MInt32 entryBytes) {
  // A length of 0 is accepted even without entries and gives a bare header.
  if (!stream || entryBytes < 0 || (entryBytes > 0 && !entries)) return 0;
  Writer w(stream);
  w.Header(MANIM_TAG_DIRECTORY, static_cast<MDWord>(entryBytes));
  // Each entry takes 8 bytes in the stream. An entryBytes of 20 gives 2 entries and 4 bytes of
  // padding, and the function returns 28.
  const MDWord n = static_cast<MDWord>(entryBytes) / 8;
  for (MDWord i = 0; i < n && w.ok(); ++i) {
    MByte e[8];
    PutU32(e, entries[i].dwModelID);
    PutU32(e + 4, entries[i].dwSize);
    w.Raw(e, 8);
  }
  // A length that is not a whole number of entries is padded with zeros.
  for (MDWord i = n * 8; i < static_cast<MDWord>(entryBytes) && w.ok(); ++i) {
    const MByte zero = 0;
    w.Raw(&zero, 1);
  }
  return w.ok() ? entryBytes + 8 : 0;
}

MInt32 MAnimWrite3DModel(MStream stream, const MAnim3DModel *m) {
  if (!stream || !m) return 0;
  Writer w(stream);
  const MInt32 g = w.Begin(MANIM_TAG_MODEL);
  w.Text(MANIM_TAG_VERSION, QVAE_MODEL_VERSION);
  w.I32(MANIM_TAG_HEAD, m->lHead);
  w.Words(MANIM_TAG_VALUES1, m->adwValues1, 3);
  w.Words(MANIM_TAG_VALUES2, m->adwValues2, 3);
  // The counts are written as the model states them, ahead of the groups. The loops below skip a
  // null array without lowering its count.
  w.I32(MANIM_TAG_CAMERA_COUNT, m->lCameraCount);
  w.I32(MANIM_TAG_LIGHT_COUNT, m->lLightCount);
  w.I32(MANIM_TAG_MESH_COUNT, m->lMeshCount);
  w.I32(MANIM_TAG_TRACK_COUNT, m->lTrackCount);
  w.I32(MANIM_TAG_OBJECT_COUNT, m->lObjectCount);
  w.I32(MANIM_TAG_MODEL_WORD, m->lModelWord);
  w.I32(MANIM_TAG_MATERIAL_COUNT, m->lMaterialCount);
  w.I32(MANIM_TAG_TEXTURE_COUNT, m->lTextureCount);
  w.I32(MANIM_TAG_BEND_COUNT, m->lBendCount);
  for (MInt32 i = 0; i < m->lCameraCount && m->pCameras; ++i) WriteCamera(w, m->pCameras[i]);
  for (MInt32 i = 0; i < m->lLightCount && m->pLights; ++i) WriteLight(w, m->pLights[i]);
  for (MInt32 i = 0; i < m->lMeshCount && m->pMeshes; ++i) WriteMesh(w, m->pMeshes[i]);
  for (MInt32 i = 0; i < m->lObjectCount && m->pObjects; ++i) WriteObject(w, m->pObjects[i]);
  for (MInt32 i = 0; i < m->lTrackCount && m->pTracks; ++i) WriteTrack(w, m->pTracks[i]);
  for (MInt32 i = 0; i < m->lMaterialCount && m->pMaterials; ++i)
    WriteMaterial(w, m->pMaterials[i]);
  for (MInt32 i = 0; i < m->lTextureCount && m->pTextures; ++i)
    WriteTextureName(w, m->pTextures[i]);
  for (MInt32 i = 0; i < m->lBendCount && m->pBends; ++i) WriteBend(w, m->pBends[i]);
  w.End(g, MANIM_TAG_MODEL, MANIM_TAG_END_MODEL);
  // On failure the bytes already written stay in the stream; only the return value tells the
  // caller.
  if (!w.ok()) return 0;
  // The size takes in the model group's own 8-byte header.
  return static_cast<MInt32>(w.written());
}
