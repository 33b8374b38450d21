// Test-side writer of 3D model packages, independent of the engine's writer: a package is
// described as a tree of chunk nodes and serialised bottom-up, so tests can build valid
// packages and then break exactly one thing in them.
#ifndef QVUI_TESTS_SUPPORT_MODEL_PACKAGE_WRITER_H
#define QVUI_TESTS_SUPPORT_MODEL_PACKAGE_WRITER_H

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes &b, uint16_t v);
void PutU32(Bytes &b, uint32_t v);
void PutF32(Bytes &b, float v);

// One chunk: a leaf with its payload, or a group of nested chunks closed by an end chunk.
struct Node {
  uint32_t tag = 0;
  Bytes data;              // leaf payload
  std::vector<Node> kids;  // group children
  bool group = false;
  uint32_t end = 0;         // end chunk tag of a group
  int64_t lengthDelta = 0;  // added to the length written in the header (to break it)

  // The n-th direct child with the tag (0-based), or null.
  Node *Find(uint32_t tag, int n = 0);
  // Removes the n-th direct child with the tag; false if there is none.
  bool Remove(uint32_t tag, int n = 0);
};

Node Leaf(uint32_t tag, Bytes data);
Node I32(uint32_t tag, int32_t v);
Node U16(uint32_t tag, uint16_t v);
Node U8(uint32_t tag, uint8_t v);
Node F32(uint32_t tag, float v);
Node Floats(uint32_t tag, std::initializer_list<float> v);
Node Floats(uint32_t tag, const std::vector<float> &v);
Node Ints(uint32_t tag, const std::vector<int32_t> &v);
// Text with its terminating zero.
Node Text(uint32_t tag, const std::string &s);
Node Group(uint32_t tag, uint32_t end, std::vector<Node> kids);

// Serialises a node (group lengths computed from the children).
Bytes Serialize(const Node &n);
// Serialises children one after the other.
Bytes SerializeAll(const std::vector<Node> &nodes);

// A package: directory chunk 100 of {id, size} entries, then the models.
Bytes Package(const std::vector<std::pair<uint32_t, Bytes>> &models);

}  // namespace qvtest

#endif
