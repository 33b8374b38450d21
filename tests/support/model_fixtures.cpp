// Model packages with one of everything, and their parts, described with the test-side writer
// (model_package_writer.h): the reader's tests and the fuzz seed generator build on them.
#include "model_fixtures.h"

#include <utility>

namespace qvtest {

// Nine floats that differ enough to show a mixed-up field: Transform(1, 10, 5) gives {1, 1, 1, 10,
// 0, 5, 5, -5, 10}.
std::vector<float> Transform(float s, float r, float t) {
  return {s, s, s, r, 0, r / 2, t, -t, 2 * t};
}

// The data chunk is moved in as the last child. Callers pass either a leaf of packed elements or
// an I32 that holds a byte offset into a shared vertex chunk, both under tag 7003.
Node Block(uint32_t tag, uint16_t type, int32_t count, int32_t stride, Node data) {
  return Group(tag, 8007, {U16(7000, type), I32(7001, count), I32(7002, stride), std::move(data)});
}

// Packs the values with no padding, two bytes each, so {0, 2, 1} becomes six bytes.
Bytes U16s(const std::vector<uint16_t> &v) {
  Bytes b;
  for (uint16_t x : v) PutU16(b, x);
  return b;
}

Bytes F32s(const std::vector<float> &v) {
  Bytes b;
  for (float x : v) PutF32(b, x);
  return b;
}

Node Camera(int32_t id, const std::string &name, int32_t proj, float t) {
  return Group(2010, 8001,
               {I32(6500, id), Text(6501, name), I32(6506, proj), F32(6502, 0.75f),
                F32(6503, 2000.0f), F32(6504, 1.5f), Floats(6505, Transform(1, 0, t))});
}

Node Light(int32_t id, const std::string &name, uint8_t type) {
  return Group(2011, 8002,
               {I32(6000, id), Text(6001, name), Floats(6002, {1.0f, 0.5f, 0.25f}), U8(6003, type),
                Floats(6004, Transform(1, 10, 5))});
}

// Four vertices whose attributes follow from the index, so a test can work out the expected value.
// Vertex 3 has position {3, 6, -3}, first texture coordinate {1, 1} and second {0.5, 0.75}.
Node SeparateMesh() {
  std::vector<float> pos, nrm, uv0, uv1;
  for (int i = 0; i < 4; ++i) {
    pos.insert(pos.end(), {float(i), float(i * 2), float(-i)});
    nrm.insert(nrm.end(), {0.0f, 0.0f, 1.0f});
    uv0.insert(uv0.end(), {float(i & 1), float(i >> 1)});
    uv1.insert(uv1.end(), {0.5f, 0.25f * i});
  }
  // The leading 4, 2 and 2 agree with what follows: four vertices, two index triples and two 5506
  // blocks. The strides are the packed element sizes, such as 12 for three floats, and the last
  // block has 4 x 4 = 16 bytes. Change counts and data together.
  return Group(2012, 8003,
               {I32(5500, 4), I32(5501, 2), I32(5502, 2),
                Block(5503, 0x1403, 1, 2, Leaf(7003, U16s({0, 1, 2, 2, 1, 3}))),
                Block(5504, 0x1406, 3, 12, Leaf(7003, F32s(pos))),
                Block(5505, 0x1406, 3, 12, Leaf(7003, F32s(nrm))),
                Block(5506, 0x1406, 2, 8, Leaf(7003, F32s(uv0))),
                Block(5506, 0x1406, 2, 8, Leaf(7003, F32s(uv1))),
                Block(5507, 0x1401, 4, 4, Leaf(7003, Bytes(16, 0x7F)))});
}

Node InterleavedMesh() {
  std::vector<float> v;  // position, normal, uv: 32 bytes per vertex
  for (int i = 0; i < 3; ++i)
    v.insert(v.end(), {float(i), 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.5f, float(i) / 2});
  // Here 7003 holds a byte offset into the 5508 chunk instead of data: position at 0, normal at 12
  // and texture coordinate at 24, each with the full vertex stride of 32. Only the indices keep
  // their own data.
  return Group(2012, 8003,
               {I32(5500, 3), I32(5501, 1), I32(5502, 1), Leaf(5508, F32s(v)),
                Block(5503, 0x1403, 1, 2, Leaf(7003, U16s({0, 2, 1}))),
                Block(5504, 0x1406, 3, 32, I32(7003, 0)), Block(5505, 0x1406, 3, 32, I32(7003, 12)),
                Block(5506, 0x1406, 2, 32, I32(7003, 24))});
}

Node Object(int32_t id, const std::string &name, int32_t mode, int32_t mesh, int32_t cam,
            std::vector<int32_t> lights, int32_t mat) {
  // The light count is written even when it is zero, while the list chunk 4505 is left out in that
  // case, so a reader has to go by the count.
  std::vector<Node> k = {I32(4500, id), Text(4501, name), I32(4502, mesh), I32(4503, cam),
                         I32(4504, static_cast<int32_t>(lights.size()))};
  if (!lights.empty()) k.push_back(Ints(4505, lights));
  k.push_back(I32(4506, mat));
  k.push_back(Floats(4507, Transform(2, 30, 7)));
  k.push_back(I32(4508, mode));
  k.push_back(Ints(4509, {320, 240}));
  k.push_back(Ints(4510, {-1, 0x12345678}));
  return Group(2013, 8004, std::move(k));
}

// Writes frames.size() x floats values, rising by 0.125 from -1. Two frames of nine floats give 18
// values, the last being 0.125 x 17 - 1 = 1.125. Empty targets, frames or values leave out their
// chunk but keep the counts. With frames present, floats must not be negative, because the cast to
// size_t would make the loop bound huge.
Node KeyList(int32_t number, int32_t kind, std::vector<int32_t> targets,
             std::vector<int32_t> frames, int32_t floats) {
  std::vector<float> values;
  for (size_t i = 0; i < frames.size() * static_cast<size_t>(floats); ++i)
    values.push_back(0.125f * static_cast<float>(i) - 1.0f);
  std::vector<Node> k = {I32(7500, number), I32(7501, kind),
                         I32(7502, static_cast<int32_t>(targets.size()))};
  if (!targets.empty()) k.push_back(Ints(7503, targets));
  k.push_back(I32(7504, static_cast<int32_t>(frames.size())));
  if (!frames.empty()) k.push_back(Ints(7505, frames));
  if (!values.empty()) k.push_back(Floats(7506, values));
  k.push_back(I32(7507, floats));
  return Group(2016, 8008, std::move(k));
}

// The 7 in chunk 5004 is the number of key lists below and must change with them. Targets are ids
// from RichModel, such as object 31, camera 12 and bend 51. The last list names 999, an id that
// nothing in that model has.
Node Track() {
  return Group(2017, 8009,
               {I32(5000, 41), I32(5001, 0), I32(5002, 30), I32(5003, 25), I32(5004, 7),
                KeyList(1, 0, {31}, {0, 30}, 9), KeyList(2, 1, {12}, {0, 15, 30}, 9),
                KeyList(3, 3, {31}, {0, 30}, 1), KeyList(4, 5, {32}, {0, 10, 30}, 3),
                KeyList(5, 8, {31, 32}, {0, 30}, 3), KeyList(6, 6, {51}, {0, 30}, 9),
                KeyList(7, 0, {999}, {5}, 9)});
}

Node Material(int32_t id, const std::string &name, float opacity) {
  return Group(2015, 8006,
               {I32(3000, id), Text(3001, name), I32(3002, 77), F32(3003, opacity),
                Floats(3004, {0.1f, 0.2f, 0.3f}), Floats(3005, {0.4f, 0.5f, 0.6f}),
                Floats(3006, {0.7f, 0.8f, 0.9f}), I32(3007, 1), I32(3008, 2), I32(3009, 3),
                I32(3010, 4), Ints(3011, {5, 6, 7}), F32(3012, 32.0f)});
}

Node TextureName(const std::string &name) {
  return Group(2014, 8005, {Text(4000, name)});
}

// Id 51 is the target of the sixth key list in Track, and the two ids in 8506 are objects of
// RichModel, matching the count of 2 before them.
Node Bend() {
  return Group(
      2018, 8010,
      {I32(8500, 51), Text(8501, "curl"), I32(8502, 1), I32(8503, 2), I32(8504, 3), I32(8505, 2),
       Ints(8506, {31, 32}), F32(8507, 0.5f), Floats(8508, Transform(1, 45, 3))});
}

// The whole model in the project writer's chunk order.
Node RichModel() {
  // The count chunks must agree with the parts listed after them, as the 3 in 2006 does with the
  // three objects. Objects refer to meshes, cameras, lights and materials by position, not by id:
  // "card" uses camera 0, whose id is 11. "dummy" has -1 for mesh and material and camera 99,
  // which match no entry.
  return Group(500, 8000,
               {Text(1000, "1.20.0_100325_QV3D"),
                I32(1500, 0x0102),
                Ints(2000, {1, 2, 3}),
                Ints(2001, {4, 5, 6}),
                I32(2002, 2),
                I32(2003, 2),
                I32(2004, 2),
                I32(2005, 1),
                I32(2006, 3),
                I32(2007, 0xBEEF),
                I32(2008, 2),
                I32(2009, 2),
                I32(2019, 1),
                Camera(11, "cam", 0, 500),
                Camera(12, "ortho", 1, 900),
                Light(21, "sun", 1),
                Light(22, "lamp", 0),
                SeparateMesh(),
                InterleavedMesh(),
                Object(31, "card", 0, 0, 0, {0, 1}, 0),
                Object(32, "label", 1, 1, 1, {}, 1),
                Object(33, "dummy", 5, -1, 99, {}, -1),
                Track(),
                Material(61, "paper", 1.0f),
                Material(62, "glass", 0.5f),
                TextureName("front.png"),
                TextureName("back.png"),
                Bend()});
}

// A small second model: one camera only.
Node SmallModel() {
  // Only the camera count is written; the other count chunks of RichModel are absent here.
  return Group(500, 8000, {Text(1000, "any version text"), I32(2002, 1), Camera(5, "c", 0, 1)});
}

}  // namespace qvtest
