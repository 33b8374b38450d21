/*
 * Builds 3D model packages as raw bytes or as trees of chunk nodes, runs them through the model
 * parser and writer, and compares the results. A node tree is serialized, wrapped in a package
 * with a directory of IDs and sizes, and read through either a package stream or a plain memory
 * stream into a holder that frees the model. Good input is compared field by field and then
 * written back for a byte comparison. Bad input comes from small changes to one rich model, from
 * cuts at chunk boundaries and from forced allocation failures, and must give an error result and
 * no model.
 */
#include "engine/qvae_model.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "model_package_writer.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvstream.h"

using qvtest::Bytes;
using qvtest::Node;

namespace {

// The other results appear below as plain numbers: 2 for bad arguments or an ID that the directory
// does not hold, 4 for groups whose array was not set up and for failed allocations, 5 for a wrong
// leading chunk.
constexpr MRESULT kFormat = QVAE_MODEL_ERR_FORMAT;

// The package with one of everything (RichModel) and its parts come from model_fixtures.h.
using qvtest::Block;
using qvtest::Camera;
using qvtest::InterleavedMesh;
using qvtest::KeyList;
using qvtest::Light;
using qvtest::Material;
using qvtest::Object;
using qvtest::RichModel;
using qvtest::SeparateMesh;
using qvtest::SmallModel;
using qvtest::TextureName;
using qvtest::Track;
using qvtest::Transform;
using qvtest::U16s;

// ---- reading helpers ------------------------------------------------------------------------

struct Parsed {
  // Starts as a failure value: an ASSERT inside a read helper leaves just that helper, so a read
  // that did not take place must not look like result 0.
  MRESULT result = 0xFFFFFFFF;
  MAnim3DModel *model = nullptr;
  // Frees the model even when an ASSERT ends the test early. It also runs with a null model after
  // a failed read, which MAnimDestroy3DModel accepts. A copy of this struct would free the same
  // model twice, so it is passed by pointer.
  ~Parsed() { MAnimDestroy3DModel(nullptr, model); }
};

// Reads one model out of a package held in a memory stream.
void ReadPackage(Bytes pkg, MDWord id, Parsed *out) {
  // The stream works on the caller's block and wants a writable pointer. Taking pkg by value gives
  // it a private copy that outlives the stream.
  MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
  ASSERT_NE(s, nullptr);
  MAnimParser *p = nullptr;
  ASSERT_EQ(MAnimCreateParser(&p, nullptr), 0u);
  // A nonzero start value, so that the zero expected below proves MAnimSetParser wrote to it.
  MDWord word = 7;
  EXPECT_EQ(MAnimSetParser(p, s, &word), 0u);
  EXPECT_EQ(word, 0u);
  out->result = MAnimRead3DData(p, id, &out->model);
  // A failed read must leave the output null, otherwise the destructor of Parsed would free a
  // half-built model.
  if (out->result != 0) {
    EXPECT_EQ(out->model, nullptr);
  }
  // The parser goes first, because it still refers to the stream that is closed next.
  EXPECT_EQ(MAnimReleaseParser(p), 0u);
  MStreamClose(s);
}

// Reads a model straight from its bytes.
void ReadModelBytes(const Bytes &model, Parsed *out) {
  // This parser gets no stream of its own: MAnimRead3DModel takes the memory stream as an
  // argument, so no directory is involved.
  MAnimParser *p = nullptr;
  ASSERT_EQ(MAnimCreateParser(&p, nullptr), 0u);
  MAnimMemStream *ms = nullptr;
  ASSERT_EQ(OpenFromMemoryBlock(nullptr, model.data(), static_cast<MInt32>(model.size()), &ms), 0u);
  out->result = MAnimRead3DModel(p, ms, &out->model);
  if (out->result != 0) {
    EXPECT_EQ(out->model, nullptr);
  }
  // Tests go on using the model after this close, and in several cases after the source bytes are
  // gone, so the model has to own copies of its arrays.
  MemoryStreamClose(ms);
  MAnimReleaseParser(p);
}

// Writes a model with the project's writer; returns the bytes and the writer's result.
Bytes WriteModel(const MAnim3DModel *m, MInt32 *result) {
  // A null block of size 0 opens a stream that grows with the writes, unlike the fixed blocks used
  // to provoke write failures.
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_NE(s, nullptr);
  *result = MAnimWrite3DModel(s, m);
  // The size comes from the stream and not from the writer's result, so callers can check one
  // against the other.
  Bytes out(static_cast<size_t>(MStreamGetSize(s)));
  // Writing leaves the position at the end, so without this seek the read below would find
  // nothing.
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  if (!out.empty()) MStreamRead(s, out.data(), static_cast<MInt32>(out.size()));
  MStreamClose(s);
  return out;
}

// Reads nine floats in a row starting at fScaleX, so it depends on S3DMOTIONDATA holding them side
// by side in the order that Transform lists them.
void ExpectTransform(const S3DMOTIONDATA &t, float s, float r, float tr) {
  const std::vector<float> want = Transform(s, r, tr);
  const float *got = &t.fScaleX;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[static_cast<size_t>(i)]) << i;
}

// ---- reading an independently written package ----------------------------------------------

TEST(ModelPackage, ReadsIndependentPackageFieldForField) {
  const Bytes model = qvtest::Serialize(RichModel());
  Parsed r;
  // Model 7 is the second entry, so the reader has to add the size of model 3 to find where it
  // begins.
  ReadPackage(qvtest::Package({{3, qvtest::Serialize(SmallModel())}, {7, model}}), 7, &r);
  ASSERT_EQ(r.result, 0u);
  const MAnim3DModel *m = r.model;
  EXPECT_EQ(m->lHead, 0x0102);
  EXPECT_EQ(m->adwValues1[2], 3u);
  EXPECT_EQ(m->adwValues2[0], 4u);
  EXPECT_EQ(m->lModelWord, 0xBEEF);

  ASSERT_EQ(m->lCameraCount, 2);
  EXPECT_EQ(m->pCameras[0].lCameraID, 11);
  EXPECT_STREQ(m->pCameras[0].szName, "cam");
  EXPECT_EQ(m->pCameras[0].lProjectionType, 0);
  EXPECT_EQ(m->pCameras[1].lProjectionType, 1);
  EXPECT_EQ(m->pCameras[0].fFieldOfView, 0.75f);
  EXPECT_EQ(m->pCameras[0].fFar, 2000.0f);
  EXPECT_EQ(m->pCameras[0].fNear, 1.5f);
  ExpectTransform(m->pCameras[1].transform, 1, 0, 900);

  ASSERT_EQ(m->lLightCount, 2);
  EXPECT_EQ(m->pLights[0].lLightID, 21);
  EXPECT_STREQ(m->pLights[1].szName, "lamp");
  EXPECT_EQ(m->pLights[0].afColor[1], 0.5f);
  EXPECT_EQ(m->pLights[0].byLightType, 1);
  EXPECT_EQ(m->pLights[1].byLightType, 0);
  ExpectTransform(m->pLights[0].transform, 1, 10, 5);

  ASSERT_EQ(m->lMeshCount, 2);
  const MAnimMesh &a = m->pMeshes[0];
  EXPECT_EQ(a.lVertexCount, 4);
  EXPECT_EQ(a.lTriangleCount, 2);
  // Without an interleaved block, the descriptors of this mesh point to separate arrays. The
  // second mesh has one shared block, and its descriptors give byte offsets into a vertex instead.
  EXPECT_EQ(a.pInterleaved, nullptr);
  EXPECT_EQ(a.indices.wComponentType, 0x1403);
  ASSERT_NE(a.indices.pData, nullptr);
  // Two triangles need 6 indices, so element 5 is the last one. Checking last elements here and
  // below shows that the arrays were read to their end.
  EXPECT_EQ(static_cast<const MUInt16 *>(a.indices.pData)[5], 3);
  EXPECT_EQ(a.positions.lComponentCount, 3);
  EXPECT_EQ(a.positions.lStride, 12);
  // With 3 floats per vertex and a stride of 12, element 4 is the second component of the second
  // vertex.
  EXPECT_EQ(static_cast<const float *>(a.positions.pData)[4], 2.0f);
  EXPECT_EQ(a.normals.lStride, 12);
  ASSERT_EQ(a.lTexCoordSetCount, 2);
  // Four vertices with 2 floats each give 8 values, and element 7 is the last.
  EXPECT_EQ(static_cast<const float *>(a.pTexCoords[1].pData)[7], 0.75f);
  EXPECT_EQ(a.extra.wComponentType, 0x1401);
  EXPECT_EQ(static_cast<const MByte *>(a.extra.pData)[15], 0x7F);
  const MAnimMesh &b = m->pMeshes[1];
  ASSERT_NE(b.pInterleaved, nullptr);
  EXPECT_EQ(b.positions.uOffset, 0u);
  EXPECT_EQ(b.normals.uOffset, 12u);
  EXPECT_EQ(b.pTexCoords[0].uOffset, 24u);
  // The stride covers 12 bytes of position, 12 of normal and 8 of texture coordinates, which
  // matches the offsets 0, 12 and 24.
  EXPECT_EQ(b.positions.lStride, 32);
  // A stride of 32 bytes is 8 floats, so 8 + 7 is the last float of the second vertex, its second
  // texture coordinate.
  EXPECT_EQ(static_cast<const float *>(b.pInterleaved)[8 + 7], 0.5f);
  // A component count of 0 marks an attribute that the mesh does not have.
  EXPECT_EQ(b.extra.lComponentCount, 0);

  ASSERT_EQ(m->lObjectCount, 3);
  const MAnimObject &o = m->pObjects[0];
  EXPECT_EQ(o.lObjectID, 31);
  EXPECT_STREQ(o.szName, "card");
  EXPECT_EQ(o.lProjectionMode, 0);
  EXPECT_EQ(m->pObjects[1].lProjectionMode, 1);
  EXPECT_EQ(m->pObjects[2].lProjectionMode, 5);
  EXPECT_EQ(o.lMeshIndex, 0);
  EXPECT_EQ(m->pObjects[1].lCameraIndex, 1);
  ASSERT_EQ(o.lLightCount, 2);
  EXPECT_EQ(o.plLightIndices[1], 1);
  // An object without lights keeps a null list and not an empty allocation.
  EXPECT_EQ(m->pObjects[1].plLightIndices, nullptr);
  EXPECT_EQ(m->pObjects[1].lMaterialIndex, 1);
  ExpectTransform(o.transform, 2, 30, 7);
  EXPECT_EQ(o.lDesignWidth, 320);
  EXPECT_EQ(o.lDesignHeight, 240);
  EXPECT_EQ(o.alWords[0], -1);
  EXPECT_EQ(o.alWords[1], 0x12345678);

  ASSERT_EQ(m->lTrackCount, 1);
  const AnimGen3DAnimation &t = m->pTracks[0];
  EXPECT_EQ(t.lID, 41);
  EXPECT_EQ(t.lStartFrame, 0);
  EXPECT_EQ(t.lEndFrame, 30);
  EXPECT_EQ(t.lFramesPerSecond, 25);
  ASSERT_EQ(t.lListCount, 7);
  const AnimGenMatrixList &l1 = t.pLists[1];
  EXPECT_EQ(l1.lListNo, 2);
  EXPECT_EQ(l1.lKind, 1);
  EXPECT_EQ(l1.lKeyCount, 3);
  EXPECT_EQ(l1.plKeyFrames[1], 15);
  EXPECT_EQ(l1.lFloatsPerKey, 9);
  // Three keys of 9 floats make 27 values, so index 26 is the last: 0.125 * 26 - 1 = 2.25.
  EXPECT_EQ(l1.pfKeyValues[26], 0.125f * 26 - 1.0f);
  // Targets are bound by kind to the transform of the first target.
  EXPECT_EQ(t.pLists[0].pExtra, &m->pObjects[0].transform);
  // The bound pointers lead into the model's own arrays, so they hold only as long as the model
  // lives and those arrays stay where they are.
  EXPECT_EQ(l1.pExtra, &m->pCameras[1].transform);  // the second camera
  EXPECT_EQ(t.pLists[2].pExtra, nullptr);           // opacity: no binding
  EXPECT_EQ(t.pLists[3].pExtra, nullptr);
  EXPECT_EQ(t.pLists[4].lTargetCount, 2);
  EXPECT_EQ(t.pLists[4].pExtra, nullptr);
  EXPECT_EQ(t.pLists[5].pExtra, &m->pBends[0].transform);
  EXPECT_EQ(t.pLists[6].pExtra, nullptr);  // unknown object ID

  ASSERT_EQ(m->lMaterialCount, 2);
  const MAnimMaterial &mat = m->pMaterials[1];
  EXPECT_EQ(mat.lMaterialID, 62);
  EXPECT_STREQ(mat.szName, "glass");
  EXPECT_EQ(mat.lWord, 77);
  EXPECT_EQ(mat.fOpacity, 0.5f);
  EXPECT_EQ(mat.afAmbient[0], 0.1f);
  EXPECT_EQ(mat.afDiffuse[2], 0.6f);
  EXPECT_EQ(mat.afSpecular[1], 0.8f);
  EXPECT_EQ(mat.adwWords[3], 4u);
  EXPECT_EQ(mat.adwValues[2], 7u);
  EXPECT_EQ(mat.fShininess, 32.0f);

  ASSERT_EQ(m->lTextureCount, 2);
  EXPECT_STREQ(m->pTextures[1].szName, "back.png");

  ASSERT_EQ(m->lBendCount, 1);
  const MAnimBend &bend = m->pBends[0];
  EXPECT_EQ(bend.lBendID, 51);
  EXPECT_STREQ(bend.szName, "curl");
  EXPECT_EQ(bend.alParams[2], 3);
  ASSERT_EQ(bend.lObjectCount, 2);
  EXPECT_EQ(bend.plObjectIDs[1], 32);
  EXPECT_EQ(bend.fAmount, 0.5f);
  ExpectTransform(bend.transform, 1, 45, 3);

  // The first model of the directory is found as well.
  Parsed first;
  ReadPackage(qvtest::Package({{3, qvtest::Serialize(SmallModel())}, {7, model}}), 3, &first);
  ASSERT_EQ(first.result, 0u);
  ASSERT_EQ(first.model->lCameraCount, 1);
  EXPECT_EQ(first.model->pCameras[0].lCameraID, 5);
}

// ---- writing --------------------------------------------------------------------------------

TEST(ModelPackage, WriterReproducesIndependentBytes) {
  const Bytes model = qvtest::Serialize(RichModel());
  Parsed r;
  ReadModelBytes(model, &r);
  ASSERT_EQ(r.result, 0u);
  MInt32 written = 0;
  const Bytes out = WriteModel(r.model, &written);
  // The writer returns the full size, including the 8 header bytes of the outer group.
  EXPECT_EQ(written, static_cast<MInt32>(model.size()));
  EXPECT_EQ(out, model);

  // Writing what was read back again gives the same bytes (round trip).
  Parsed again;
  ReadModelBytes(out, &again);
  ASSERT_EQ(again.result, 0u);
  MInt32 written2 = 0;
  // Comparing with the first bytes, and not just with out, also rules out a change that two passes
  // would share.
  EXPECT_EQ(WriteModel(again.model, &written2), model);
}

// Group lengths as the format defines them, checked on the bytes the writer produced.
TEST(ModelPackage, GroupLengthsFollowTheFormat) {
  Parsed r;
  ReadModelBytes(qvtest::Serialize(RichModel()), &r);
  ASSERT_EQ(r.result, 0u);
  MInt32 written = 0;
  const Bytes out = WriteModel(r.model, &written);
  // Little-endian read. The top byte is widened to unsigned before the shift, since a byte of 0x80
  // or more shifted by 24 as an int would reach the sign bit.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(out[at] | out[at + 1] << 8 | out[at + 2] << 16 |
                                 static_cast<uint32_t>(out[at + 3]) << 24);
  };
  ASSERT_EQ(u32(0), 500u);
  // A group length counts what follows its 8-byte header, so the outer one is the file size less
  // 8.
  EXPECT_EQ(u32(4), out.size() - 8);
  std::vector<std::pair<uint32_t, uint32_t>> groups;  // top-level (tag, length)
  // Starts behind the outer header and steps over whole chunks without entering groups. A chunk at
  // 8 with length 4, for example, is followed by one at 8 + 8 + 4 = 20.
  for (size_t at = 8; at + 8 <= out.size(); at += 8 + u32(at + 4))
    groups.push_back({u32(at), u32(at + 4)});
  // Keeps file order, so the comparisons below check the order of equal groups as well as their
  // lengths.
  auto lengths = [&](uint32_t tag) {
    std::vector<uint32_t> v;
    for (auto &g : groups)
      if (g.first == tag) v.push_back(g.second);
    return v;
  };
  EXPECT_EQ(lengths(2010), (std::vector<uint32_t>{120 + 4, 120 + 6}));  // "cam" is 124
  // The added part is the name with its terminator: "lamp" takes 5 bytes.
  EXPECT_EQ(lengths(2011), (std::vector<uint32_t>{101 + 4, 101 + 5}));
  // The first object adds 5 bytes for "card" and a light list with an 8-byte header and two 4-byte
  // indices. The other two have no lights, and then the list chunk is absent altogether, header
  // included.
  EXPECT_EQ(lengths(2013), (std::vector<uint32_t>{164 + 5 + 8 + 4 * 2, 164 + 6, 164 + 6}));
  EXPECT_EQ(lengths(2015), (std::vector<uint32_t>{192 + 6, 192 + 6}));
  EXPECT_EQ(lengths(2014), (std::vector<uint32_t>{16 + 10, 16 + 9}));
  // "curl" takes 5 bytes and the two object IDs 8, so the group is 153 bytes long.
  EXPECT_EQ(lengths(2018), (std::vector<uint32_t>{140 + 5 + 4 * 2}));
  // Mesh: 44 + blocks of 58 + data, 62 for an offset, and 8 + V * stride for 5508.
  const uint32_t sep = 44 + (58 + 12) + (58 + 48) + (58 + 48) + 2 * (58 + 32) + (58 + 16);
  // Three vertices of 32 bytes give the 96 bytes of shared data behind an 8-byte header, and one
  // triangle of 16-bit indices gives the 6. Each of the three attributes then needs just an offset
  // block. The total is 398.
  const uint32_t inter = 44 + (8 + 96) + (58 + 6) + 3 * 62;
  EXPECT_EQ(lengths(2012), (std::vector<uint32_t>{sep, inter}));
  // Track: 68 + lists of 8 + 92 + 4 (N + K + K F).
  uint32_t track = 68;
  // One row per list: targets N, keys K and floats per key F.
  const int nkf[7][3] = {{1, 2, 9}, {1, 3, 9}, {1, 2, 1}, {1, 3, 3},
                         {2, 2, 3}, {1, 2, 9}, {1, 1, 9}};
  // The first row gives 8 + 92 + 4 * (1 + 2 + 18) = 184. The seven lists add up to 1148, and with
  // the fixed 68 bytes the track is 1216 long.
  for (const auto &l : nkf) track += 8 + 92 + 4 * (l[0] + l[1] + l[1] * l[2]);
  EXPECT_EQ(lengths(2017), (std::vector<uint32_t>{track}));
  EXPECT_EQ(groups.back(), (std::pair<uint32_t, uint32_t>{8000, 0}));
}

TEST(ModelPackage, WriterLeavesOutNullDataAndEmptyDescriptors) {
  MAnimMesh mesh{};
  mesh.lVertexCount = 2;
  mesh.positions.lComponentCount = 3;
  mesh.positions.lStride = 12;       // no data: block without its data chunk
  mesh.normals.lComponentCount = 0;  // not written at all
  MAnim3DModel m{};
  // The model and its mesh live on the stack and are only handed to the writer. They must not
  // reach MAnimDestroy3DModel, which frees what it is given.
  m.lMeshCount = 1;
  m.pMeshes = &mesh;
  MInt32 written = 0;
  const Bytes out = WriteModel(&m, &written);
  ASSERT_GT(written, 0);
  EXPECT_EQ(static_cast<size_t>(written), out.size());
  Parsed r;
  ReadModelBytes(out, &r);
  ASSERT_EQ(r.result, 0u);
  // The descriptor comes back with its stride and a null pointer, so callers have to test pData
  // and not just the stride.
  EXPECT_EQ(r.model->pMeshes[0].positions.lStride, 12);
  EXPECT_EQ(r.model->pMeshes[0].positions.pData, nullptr);
  // The attribute was not in the file, so its descriptor stays zeroed.
  EXPECT_EQ(r.model->pMeshes[0].normals.lStride, 0);
}

// Sets that cannot be written are not counted either, so the output reads back.
TEST(ModelPackage, WriterCountsOnlyTheSetsItWrites) {
  // Two vertices with 2 floats each, which fits the stride of 8.
  std::vector<float> uv(4, 0.5f);
  MAnimDataDesc sets[3] = {};
  sets[0] = MAnimDataDesc{0x1406, 2, 8, {nullptr}};
  sets[1] = MAnimDataDesc{0x1406, 2, 0, {nullptr}};  // no stride: left out
  sets[2] = MAnimDataDesc{0x1406, 2, 8, {uv.data()}};
  MAnimMesh mesh{};
  mesh.lVertexCount = 2;
  // Declares three sets although the middle one is left out. If the writer stored 3 here, its own
  // output would fail to read for having fewer sets than declared.
  mesh.lTexCoordSetCount = 3;
  mesh.pTexCoords = sets;
  MAnim3DModel m{};
  m.lMeshCount = 1;
  m.pMeshes = &mesh;
  MInt32 written = 0;
  const Bytes out = WriteModel(&m, &written);
  ASSERT_GT(written, 0);
  Parsed r;
  ReadModelBytes(out, &r);
  ASSERT_EQ(r.result, 0u);
  // The third set moves up into the second place, so set numbers can shift when a model is written
  // and read back.
  ASSERT_EQ(r.model->pMeshes[0].lTexCoordSetCount, 2);
  EXPECT_EQ(static_cast<const float *>(r.model->pMeshes[0].pTexCoords[1].pData)[3], 0.5f);
}

TEST(ModelPackage, DirectoryHead) {
  const MAnimModelEntry e[2] = {{3, 100}, {7, 2000}};
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(s, nullptr);
  // The last argument is the size of the entries in bytes, two of 8 each. With the 8-byte header
  // the head comes to 24 bytes.
  EXPECT_EQ(MAnimWrite3DHead(s, e, 16), 24);
  Bytes out(24);
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  EXPECT_EQ(MStreamRead(s, out.data(), 24), 24);
  MStreamClose(s);
  Bytes want = qvtest::Package({{3, Bytes(100)}, {7, Bytes(2000)}});
  // Drops the two model bodies. They served only to make Package put the sizes 100 and 2000 into
  // its directory.
  want.resize(24);
  EXPECT_EQ(out, want);
}

TEST(ModelPackage, WriteFailuresReturnZero) {
  Parsed r;
  ReadModelBytes(qvtest::Serialize(RichModel()), &r);
  ASSERT_EQ(r.result, 0u);
  // A fixed block too small for the model, and one too small for the directory.
  Bytes small(300);
  MStream s = MStreamOpenFromMemoryBlock(small.data(), static_cast<MInt32>(small.size()));
  // 300 bytes hold the first chunks but not the whole model, so the writer fails partway and must
  // still return 0 and not the bytes written so far.
  EXPECT_EQ(MAnimWrite3DModel(s, r.model), 0);
  MStreamClose(s);
  Bytes tiny(10);
  const MAnimModelEntry e[2] = {{3, 100}, {7, 2000}};
  s = MStreamOpenFromMemoryBlock(tiny.data(), static_cast<MInt32>(tiny.size()));
  // 10 bytes have room for the 8-byte header but not for a full entry.
  EXPECT_EQ(MAnimWrite3DHead(s, e, 16), 0);
  MStreamClose(s);
  EXPECT_EQ(MAnimWrite3DModel(nullptr, r.model), 0);
}

// ---- the reader's results for bad packages ---------------------------------------------------

TEST(ModelPackage, PackageLevelResults) {
  const Bytes model = qvtest::Serialize(RichModel());
  struct Case {
    const char *name;
    Bytes pkg;
    MDWord id;
    MRESULT want;
  };
  Bytes notDir = qvtest::Package({{7, model}});
  // Changes the low byte of the first tag, which turns 100 into 101.
  notDir[0] = 101;
  Bytes shortDir;
  qvtest::PutU32(shortDir, 100);
  // An entry takes 8 bytes, an ID and a size. With 4 there is no complete entry, so ID 7 counts as
  // not found although its number is present.
  qvtest::PutU32(shortDir, 4);
  qvtest::PutU32(shortDir, 7);
  Bytes notModel = qvtest::Package({{7, model}});
  // Byte 16 is where the model begins: 8 bytes of directory header and 8 for the single entry. 500
  // is 0x1F4, so just its low byte has to change.
  notModel[16] = 0xF5;  // 500 -> 501
  Bytes cut = qvtest::Package({{7, model}});
  // The directory still states the full size, which is now one byte more than the file holds.
  cut.resize(cut.size() - 1);
  Bytes hugeDir;
  qvtest::PutU32(hugeDir, 100);
  qvtest::PutU32(hugeDir, 0x7FFFFFF0);
  Bytes oversize = qvtest::Package({{3, Bytes(8)}, {7, model}});
  oversize[12] = 0xFF;  // model 3 claims 255 bytes: model 7 then lies past the end
  Bytes wrap = qvtest::Package({{3, Bytes(8)}, {7, model}});
  // The models start at 24, and 24 + 0xFFFFFFFF wraps to 23 in 32 bits. A reader adding without an
  // overflow check would take model 7 to lie inside the file.
  for (int i = 12; i < 16; ++i) wrap[static_cast<size_t>(i)] = 0xFF;  // 4 GiB - 1
  const Case cases[] = {
      {"first chunk is not the directory", notDir, 7, 5},
      {"model ID not in the directory", qvtest::Package({{7, model}}), 8, 2},
      {"directory shorter than 8 bytes", shortDir, 7, 2},
      {"model does not start with 500", notModel, 7, 5},
      {"model cut short in the file", cut, 7, kFormat},
      {"directory longer than the file", hugeDir, 7, kFormat},
      {"offset past the end", oversize, 7, kFormat},
      {"sizes that overflow 32 bits", wrap, 7, kFormat},
      {"empty file", Bytes(), 7, kFormat},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Parsed r;
    ReadPackage(c.pkg, c.id, &r);
    EXPECT_EQ(r.result, c.want);
  }
}

// One mutation of the rich model per check; each must fail cleanly with the format result.
TEST(ModelPackage, MalformedModelsFailCleanly) {
  using namespace qvtest;
  struct Case {
    const char *name;
    std::function<void(Node &)> mutate;
    MRESULT want;
  };
  auto mesh = [](Node &m, int i) { return m.Find(2012, i); };
  // Replaces the child with this tag, the first one unless n says otherwise.
  auto set = [](Node *parent, uint32_t tag, Node repl, int n = 0) {
    Node *k = parent->Find(tag, n);
    // A tag that is not there fails the test, so a case cannot run on an unchanged model
    // unnoticed. The ASSERT leaves only this lambda, and the case itself goes on.
    ASSERT_NE(k, nullptr) << tag;
    *k = std::move(repl);
  };
  const Case cases[] = {
      // group counts against the declared counts
      {"two cameras declared, one present", [](Node &m) { m.Remove(2010, 1); }, kFormat},
      {"camera beyond the count", [&](Node &m) { set(&m, 2002, I32(2002, 1)); }, kFormat},
      {"a material group missing, no 8000",
       [&](Node &m) {
         m.Remove(2015, 1);
         // A missing end chunk alone is accepted, as AcceptedVariations shows. Here the count has
         // to be checked when the data simply runs out.
         m.Remove(8000);
       },
       kFormat},
      {"more texture names declared than present", [&](Node &m) { set(&m, 2009, I32(2009, 3)); },
       kFormat},
      {"group before its count chunk gives no array", [&](Node &m) { m.Remove(2019); }, 4},
      {"zero count then a group", [&](Node &m) { set(&m, 2019, I32(2019, 0)); }, kFormat},
      {"negative count", [&](Node &m) { set(&m, 2004, I32(2004, -1)); }, kFormat},
      {"count larger than the file could hold",
       [&](Node &m) { set(&m, 2006, I32(2006, 0x7FFFFFFF)); }, kFormat},
      {"count chunk twice", [&](Node &m) { m.kids.insert(m.kids.begin() + 5, I32(2002, 2)); },
       kFormat},
      // chunk and group bounds
      {"group length too long", [](Node &m) { m.Find(2010)->lengthDelta = 4; }, kFormat},
      {"group length too short", [](Node &m) { m.Find(2011)->lengthDelta = -4; }, kFormat},
      {"model length beyond the data", [](Node &m) { m.lengthDelta = 1; }, kFormat},
      {"fixed field of the wrong size",
       [&](Node &m) { set(m.Find(2010), 6500, Leaf(6500, Bytes(2))); }, kFormat},
      {"light type of 4 bytes", [&](Node &m) { set(m.Find(2011), 6003, I32(6003, 1)); }, kFormat},
      {"transform of 8 floats",
       [&](Node &m) {
         set(m.Find(2013), 4507, Floats(4507, {1, 1, 1, 0, 0, 0, 0, 0}));
       },
       kFormat},
      // names against their fields
      {"name of 513 bytes",
       [&](Node &m) { set(m.Find(2010), 6501, Text(6501, std::string(512, 'a'))); }, kFormat},
      {"name without terminator",
       [&](Node &m) {
         set(m.Find(2014), 4000, Leaf(4000, Bytes{'a', 'b'}));
       },
       kFormat},
      // mesh arrays against V and T
      {"index data shorter than 3T", [&](Node &m) { set(mesh(m, 0), 5501, I32(5501, 3)); },
       kFormat},
      {"index beyond the vertex count",
       [&](Node &m) {
         set(mesh(m, 0), 5503, Block(5503, 0x1403, 1, 2, Leaf(7003, U16s({0, 1, 2, 2, 1, 4}))));
       },
       kFormat},
      {"index block without components",
       [&](Node &m) {
         set(mesh(m, 0), 5503, Block(5503, 0x1403, 0, 2, Leaf(7003, U16s({0, 1, 2, 2, 1, 3}))));
       },
       kFormat},
      {"triangles without index data", [&](Node &m) { mesh(m, 0)->Remove(5503); }, kFormat},
      {"positions shorter than V", [&](Node &m) { set(mesh(m, 0), 5500, I32(5500, 5)); }, kFormat},
      {"stride smaller than the components",
       [&](Node &m) { set(mesh(m, 0), 5505, Block(5505, 0x1406, 3, 8, Leaf(7003, Bytes(32)))); },
       kFormat},
      {"negative vertex count", [&](Node &m) { set(mesh(m, 0), 5500, I32(5500, -4)); }, kFormat},
      {"vertex count after the data", [&](Node &m) { mesh(m, 0)->kids.push_back(I32(5500, 4)); },
       kFormat},
      {"fewer texture sets than declared", [&](Node &m) { mesh(m, 0)->Remove(5506, 1); }, kFormat},
      {"more texture sets than declared", [&](Node &m) { set(mesh(m, 0), 5502, I32(5502, 1)); },
       kFormat},
      {"texture sets without their count", [&](Node &m) { mesh(m, 0)->Remove(5502); }, 4},
      {"block twice", [&](Node &m) { mesh(m, 0)->kids.push_back(mesh(m, 0)->kids[4]); }, kFormat},
      {"data chunk twice in a block",
       [&](Node &m) {
         Node *b = mesh(m, 0)->Find(5504);
         // Passing an element of the same vector works, as push_back has to cope with a reference
         // into its own storage.
         b->kids.push_back(b->kids.back());
       },
       kFormat},
      // interleaved offsets against the stride
      {"offset past the stride",
       [&](Node &m) { set(mesh(m, 1), 5506, Block(5506, 0x1406, 2, 32, I32(7003, 28))); }, kFormat},
      {"huge offset",
       [&](Node &m) { set(mesh(m, 1), 5505, Block(5505, 0x1406, 3, 32, I32(7003, -4))); }, kFormat},
      {"field stride reads past the data",
       [&](Node &m) { set(mesh(m, 1), 5505, Block(5505, 0x1406, 3, 64, I32(7003, 12))); }, kFormat},
      {"offset chunk not 4 bytes",
       [&](Node &m) { set(mesh(m, 1), 5504, Block(5504, 0x1406, 3, 32, Leaf(7003, Bytes(8)))); },
       kFormat},
      {"interleaved data not V x stride",
       [&](Node &m) { set(mesh(m, 1), 5508, Leaf(5508, Bytes(95))); }, kFormat},
      {"interleaved data after attribute blocks",
       [&](Node &m) {
         Node *me = mesh(m, 1);
         // Copied before the removal, because the pointer from Find leads into the vector that
         // Remove changes.
         Node inter = *me->Find(5508);
         me->Remove(5508);
         me->kids.insert(me->kids.end() - 1, inter);
       },
       kFormat},
      {"interleaved mesh without a position count",
       [&](Node &m) { set(mesh(m, 1), 5504, Block(5504, 0x1406, 0, 32, I32(7003, 0))); }, kFormat},
      {"empty texture-coordinate set",
       [&](Node &m) { set(mesh(m, 1), 5506, Block(5506, 0x1406, 2, 0, I32(7003, 24))); }, kFormat},
      {"empty interleaved data", [&](Node &m) { set(mesh(m, 1), 5508, Leaf(5508, Bytes())); },
       kFormat},
      // object indices against their tables
      {"mesh index out of range", [&](Node &m) { set(m.Find(2013), 4502, I32(4502, 2)); }, kFormat},
      {"camera index negative", [&](Node &m) { set(m.Find(2013, 1), 4503, I32(4503, -1)); },
       kFormat},
      {"material index out of range", [&](Node &m) { set(m.Find(2013), 4506, I32(4506, 2)); },
       kFormat},
      {"light index out of range",
       [&](Node &m) {
         set(m.Find(2013), 4505, Ints(4505, {0, 2}));
       },
       kFormat},
      {"light count above the list", [&](Node &m) { set(m.Find(2013), 4504, I32(4504, 3)); },
       kFormat},
      {"light count without a list", [&](Node &m) { set(m.Find(2013, 1), 4504, I32(4504, 1)); },
       kFormat},
      {"light list not whole words",
       [&](Node &m) { set(m.Find(2013), 4505, Leaf(4505, Bytes(7))); }, kFormat},
      // keyframe lists against N, K and F
      {"targets shorter than N",
       [&](Node &m) { set(m.Find(2017)->Find(2016), 7502, I32(7502, 2)); }, kFormat},
      {"frames shorter than K",
       [&](Node &m) { set(m.Find(2017)->Find(2016, 1), 7504, I32(7504, 4)); }, kFormat},
      {"values shorter than K x F",
       [&](Node &m) {
         // The fourth list has 3 keys of 3 floats and needs 9 values, so 8 is one too few.
         Node *l = m.Find(2017)->Find(2016, 3);
         set(l, 7506, Floats(7506, std::vector<float>(8, 0.0f)));
       },
       kFormat},
      {"floats per key wrong for the kind",
       [&](Node &m) {
         // The replacement keeps one target and two keys and lowers the floats per key from 9 to
         // 3, which makes the rule for this kind the one under test.
         m.Find(2017)->Find(2016)->kids.clear();
         *m.Find(2017)->Find(2016) = KeyList(1, 0, {31}, {0, 30}, 3);
       },
       kFormat},
      {"opacity list with 9 floats",
       [&](Node &m) {
         *m.Find(2017)->Find(2016, 2) = KeyList(3, 3, {31}, {0, 30}, 9);
       },
       kFormat},
      {"negative key count", [&](Node &m) { set(m.Find(2017)->Find(2016), 7504, I32(7504, -2)); },
       kFormat},
      {"fewer lists than declared", [&](Node &m) { m.Find(2017)->Remove(2016, 6); }, kFormat},
      {"more lists than declared", [&](Node &m) { set(m.Find(2017), 5004, I32(5004, 6)); },
       kFormat},
      {"list count larger than the track",
       [&](Node &m) { set(m.Find(2017), 5004, I32(5004, 100000)); }, kFormat},
      {"lists without their count", [&](Node &m) { m.Find(2017)->Remove(5004); }, 4},
      {"array chunk twice",
       [&](Node &m) {
         Node *l = m.Find(2017)->Find(2016);
         // The copy lands further down in the same list, giving two chunks with one tag. Accepting
         // both would mean filling an array that has already been read.
         l->kids.insert(l->kids.begin() + 3, *l->Find(7503));
       },
       kFormat},
      // track timing the engine cannot play
      {"track ends before it starts", [&](Node &m) { set(m.Find(2017), 5002, I32(5002, -1)); },
       kFormat},
      {"track span above 2^31 - 1 frames",
       [&](Node &m) {
         set(m.Find(2017), 5001, I32(5001, INT32_MIN));
         set(m.Find(2017), 5002, I32(5002, 1));
       },
       kFormat},
      {"track duration above 2^31 - 1 ms",
       [&](Node &m) {
         set(m.Find(2017), 5002, I32(5002, 3000000));
         set(m.Find(2017), 5003, I32(5003, 1));
       },
       kFormat},
      // bend record
      {"bend IDs shorter than the count", [&](Node &m) { set(m.Find(2018), 8505, I32(8505, 3)); },
       kFormat},
      {"bend count larger than the group",
       [&](Node &m) { set(m.Find(2018), 8505, I32(8505, 1000)); }, kFormat},
      {"bend IDs without their count", [&](Node &m) { m.Find(2018)->Remove(8505); }, 4},
  };
  // In the timing cases above, a start of -2^31 and an end of 1 span 2^31 + 1 frames, and 3000000
  // frames at 1 per second last 3000000000 ms. Both exceed 2147483647.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since mutate changes the tree in place.
    Node model = RichModel();
    c.mutate(model);
    Parsed r;
    ReadModelBytes(Serialize(model), &r);
    EXPECT_EQ(r.result, c.want);
    // The same bytes inside a package give the same result.
    Parsed p;
    ReadPackage(Package({{9, Serialize(model)}}), 9, &p);
    EXPECT_EQ(p.result, c.want);
  }
}

TEST(ModelPackage, AcceptedVariations) {
  using namespace qvtest;
  struct Case {
    const char *name;
    std::function<void(Node &)> mutate;
  };
  const Case cases[] = {
      {"no end chunk", [](Node &m) { m.Remove(8000); }},
      {"any version text", [](Node &m) { *m.Find(1000) = Text(1000, std::string(300, 'v')); }},
      {"no version chunk", [](Node &m) { m.Remove(1000); }},
      {"unknown chunks at every level",
       [](Node &m) {
         // An odd length of 13 shows that chunks need no alignment. The inserts reach the model, a
         // camera, a mesh block and a keyframe list, and each level has to skip a strange tag by
         // its length.
         m.kids.insert(m.kids.begin() + 2, Leaf(4242, Bytes(13, 1)));
         m.Find(2010)->kids.insert(m.Find(2010)->kids.begin(), Leaf(9999, Bytes(3)));
         // Looked up after the insert above, which may move the model's children and leave older
         // pointers dangling.
         Node *b = m.Find(2012)->Find(5504);
         b->kids.insert(b->kids.begin(), I32(7777, 5));
         // The chunk is empty, so skipping it must still advance past its 8-byte header.
         m.Find(2017)->Find(2016)->kids.insert(m.Find(2017)->Find(2016)->kids.begin(),
                                               Leaf(1, Bytes()));
       }},
      {"trailing bytes after the end", [](Node &m) { m.kids.push_back(Leaf(1234, Bytes(5))); }},
      {"empty name", [](Node &m) { *m.Find(2010)->Find(6501) = Leaf(6501, Bytes()); }},
      {"name of exactly 512 bytes",
       [](Node &m) { *m.Find(2010)->Find(6501) = Text(6501, std::string(511, 'n')); }},
      {"track of 2^31 - 1 frames at rate 0",
       [](Node &m) {
         *m.Find(2017)->Find(5001) = I32(5001, -1);
         *m.Find(2017)->Find(5002) = I32(5002, INT32_MAX - 1);
         *m.Find(2017)->Find(5003) = I32(5003, 0);
       }},
      {"track of 2^31 - 1 ms",
       [](Node &m) {
         *m.Find(2017)->Find(5002) = I32(5002, INT32_MAX);
         *m.Find(2017)->Find(5003) = I32(5003, 1000);
       }},
      {"track of no frames", [](Node &m) { *m.Find(2017)->Find(5002) = I32(5002, 0); }},
  };
  // The two largest tracks sit exactly on the limits: frames -1 to 2^31 - 2 span 2^31 - 1, and
  // 2^31 - 1 frames at 1000 per second last 2^31 - 1 ms.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Node model = RichModel();
    c.mutate(model);
    Parsed r;
    ReadModelBytes(Serialize(model), &r);
    EXPECT_EQ(r.result, 0u);
  }
}

TEST(ModelPackage, TwoCamerasDeclaredOnePresent) {
  using namespace qvtest;
  // The smallest form of the count mismatch: chunk 2002 says 2, one camera follows, and no other
  // group can cause the failure.
  Node m = Group(500, 8000, {I32(2002, 2), Camera(1, "a", 0, 1)});
  Parsed r;
  ReadModelBytes(Serialize(m), &r);
  EXPECT_EQ(r.result, kFormat);
}

// Cutting the model at any chunk boundary (and inside headers) fails without a crash.
TEST(ModelPackage, TruncationAtEveryChunkBoundary) {
  const Node model = RichModel();
  const Bytes bytes = qvtest::Serialize(model);
  std::vector<size_t> cuts;
  // Records the offset of every node's header, depth first. It is a std::function because a lambda
  // cannot call itself by name.
  std::function<void(const Node &, size_t)> walk = [&](const Node &n, size_t at) {
    cuts.push_back(at);
    size_t pos = at + 8;
    for (const Node &k : n.kids) {
      walk(k, pos);
      // Moves on by the full serialized size of the child, its header included, to where the next
      // one begins.
      pos += qvtest::Serialize(k).size();
    }
    if (n.group) cuts.push_back(pos);  // before the end chunk
  };
  walk(model, 0);
  // Guards against a walk that finds too few places, which would let the loop pass with little
  // tested.
  ASSERT_GT(cuts.size(), 100u);
  for (size_t cut : cuts) {
    // Three lengths per place: at the boundary, 3 bytes into the tag, and right after an 8-byte
    // header whose content is then gone.
    for (size_t len : {cut, cut + 3, cut + 8}) {
      // Cutting 8 bytes after the last boundary gives the complete model, which reads without
      // error.
      if (len >= bytes.size()) continue;
      SCOPED_TRACE(len);
      Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(len));
      Parsed r;
      ReadModelBytes(part, &r);
      // Only a failure is asked for, since the result may differ with the place of the cut. Within
      // a package it is the same for every cut, as checked below.
      EXPECT_NE(r.result, 0u);
      Parsed p;  // directory names the full size, the file ends early
      Bytes pkg = qvtest::Package({{1, bytes}});
      // 16 is the directory header plus its one entry, so len bytes of the model remain.
      pkg.resize(16 + len);
      ReadPackage(pkg, 1, &p);
      EXPECT_EQ(p.result, kFormat);
    }
  }
}

TEST(ModelPackage, FailedAllocationsFreeEverything) {
  const Bytes pkg = qvtest::Package({{7, qvtest::Serialize(RichModel())}});
  MStream s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(pkg.data()),
                                         static_cast<MInt32>(pkg.size()));
  ASSERT_NE(s, nullptr);
  MAnimParser *p = nullptr;
  ASSERT_EQ(MAnimCreateParser(&p, nullptr), 0u);
  MAnimSetParser(p, s, nullptr);
  int failures = 0;
  // Lets the first allocation fail, then the second, and so on, until a read needs fewer than n
  // allocations and succeeds. The same parser serves all rounds, so a failed read must leave it
  // usable.
  for (MInt32 n = 1; n < 1000; ++n) {
    QvTestFailAllocation(n);
    MAnim3DModel *m = nullptr;
    const MRESULT r = MAnimRead3DData(p, 7, &m);
    // Switches the hook off before the checks and the destroy call, so a failure still pending
    // cannot hit a later step.
    QvTestFailAllocation(0);
    if (r == 0) {
      ASSERT_NE(m, nullptr);
      MAnimDestroy3DModel(nullptr, m);
      break;
    }
    EXPECT_EQ(r, 4u) << n;
    EXPECT_EQ(m, nullptr);
    ++failures;
  }
  // Shows that the hook really took effect: reading this model makes more than 30 allocations that
  // can fail.
  EXPECT_GT(failures, 30);
  MAnimReleaseParser(p);
  MStreamClose(s);

  QvTestFailAllocation(1);
  // A non-null start value, so that the null expected below proves the failed call reset the
  // output.
  MAnimParser *none = reinterpret_cast<MAnimParser *>(1);
  EXPECT_EQ(MAnimCreateParser(&none, nullptr), 4u);
  EXPECT_EQ(none, nullptr);
  QvTestFailAllocation(0);
}

TEST(ModelPackage, NullArguments) {
  MAnim3DModel *m = nullptr;
  EXPECT_EQ(MAnimRead3DData(nullptr, 1, &m), 2u);
  EXPECT_EQ(MAnimCreateParser(nullptr, nullptr), 2u);
  EXPECT_EQ(MAnimSetParser(nullptr, nullptr, nullptr), 2u);
  // Releasing or destroying null counts as success, which lets cleanup code run without checks.
  // The destructor of Parsed depends on it.
  EXPECT_EQ(MAnimReleaseParser(nullptr), 0u);
  EXPECT_EQ(MAnimDestroy3DModel(nullptr, nullptr), 0u);
  MAnimParser *p = nullptr;
  ASSERT_EQ(MAnimCreateParser(&p, nullptr), 0u);
  EXPECT_EQ(MAnimRead3DData(p, 1, &m), 2u);  // no stream set
  EXPECT_EQ(MAnimRead3DData(p, 1, nullptr), 2u);
  EXPECT_EQ(MAnimRead3DModel(p, nullptr, &m), 2u);
  MAnimReleaseParser(p);
  EXPECT_EQ(MAnimWrite3DModel(nullptr, nullptr), 0);
  EXPECT_EQ(MAnimWrite3DHead(nullptr, nullptr, 8), 0);
}

TEST(ModelMemoryStream, ReadAndSeekStayInside) {
  const MByte data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MAnimMemStream *s = nullptr;
  ASSERT_EQ(OpenFromMemoryBlock(nullptr, data, 10, &s), 0u);
  MByte buf[16] = {0};
  EXPECT_EQ(MemoryStreamRead(s, buf, 4), 4);
  EXPECT_EQ(buf[3], 3);
  // Six bytes are left and seven are asked for. A read is all or nothing, so it copies no part and
  // the position stays at 4.
  EXPECT_EQ(MemoryStreamRead(s, buf, 7), 0);  // beyond the end: nothing
  EXPECT_EQ(s->lPos, 4);
  EXPECT_EQ(MemoryStreamRead(s, buf, 0), 0);
  EXPECT_EQ(MemoryStreamRead(s, buf, -1), 0);
  // Reading exactly up to the end is allowed.
  EXPECT_EQ(MemoryStreamRead(s, buf, 6), 6);
  EXPECT_EQ(buf[5], 9);
  EXPECT_EQ(MemoryStreamSeek(s, 0, 2), 0);
  // Origin 2 counts from the current position: 2 + 3 = 5.
  EXPECT_EQ(MemoryStreamSeek(s, 2, 3), 0);
  EXPECT_EQ(s->lPos, 5);
  // Origin 1 counts from the end: 10 - 1 = 9. The numbering differs from that of fseek, where 1 is
  // the current position and 2 the end.
  EXPECT_EQ(MemoryStreamSeek(s, 1, -1), 0);
  EXPECT_EQ(s->lPos, 9);
  EXPECT_EQ(MemoryStreamSeek(s, 1, 1), -1);
  EXPECT_EQ(MemoryStreamSeek(s, 0, -1), -1);
  // 9 + 0x7FFFFFFF does not fit in a signed 32-bit integer, so the range check must hold without
  // relying on a wrapped sum.
  EXPECT_EQ(MemoryStreamSeek(s, 2, 0x7FFFFFFF), -1);
  EXPECT_EQ(MemoryStreamSeek(s, 3, 0), -1);
  // The four refused seeks, the last with an unknown origin, have left the position alone.
  EXPECT_EQ(s->lPos, 9);
  MemoryStreamClose(s);
  EXPECT_EQ(OpenFromMemoryBlock(nullptr, nullptr, 5, &s), 2u);
  EXPECT_EQ(OpenFromMemoryBlock(nullptr, data, 5, nullptr), 2u);
}

}  // namespace
