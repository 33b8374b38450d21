// Model packages with one of everything, and their parts, described with the test-side writer:
// chunk trees that tests serialise, break in one place and hand to the engine's reader, and that
// the fuzz seed generator (tests/seeds) writes out.
#ifndef QVUI_TESTS_SUPPORT_MODEL_FIXTURES_H
#define QVUI_TESTS_SUPPORT_MODEL_FIXTURES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "model_package_writer.h"

namespace qvtest {

// A transform {s, s, s, r, 0, r / 2, t, -t, 2t}.
std::vector<float> Transform(float s, float r, float t);
// A data block chunk: component type, count, stride and the data chunk.
Node Block(uint32_t tag, uint16_t type, int32_t count, int32_t stride, Node data);
Bytes U16s(const std::vector<uint16_t> &v);
Bytes F32s(const std::vector<float> &v);
Node Camera(int32_t id, const std::string &name, int32_t proj, float t);
Node Light(int32_t id, const std::string &name, uint8_t type);
// A mesh of four vertices with separate blocks (two texture coordinate sets, extra data), and
// one of three vertices in one interleaved block.
Node SeparateMesh();
Node InterleavedMesh();
Node Object(int32_t id, const std::string &name, int32_t mode, int32_t mesh, int32_t cam,
            std::vector<int32_t> lights, int32_t mat);
Node KeyList(int32_t number, int32_t kind, std::vector<int32_t> targets,
             std::vector<int32_t> frames, int32_t floats);
Node Track();
Node Material(int32_t id, const std::string &name, float opacity);
Node TextureName(const std::string &name);
Node Bend();
// The whole model in the project writer's chunk order, and a small model of one camera.
Node RichModel();
Node SmallModel();

}  // namespace qvtest

#endif
