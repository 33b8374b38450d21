/*
 * Turns a tree of chunk nodes into the bytes of a package. Small helpers build leaves by appending
 * little-endian values to a byte vector, and Group nests them. Serialize and SerializeAll call
 * each other down the tree, so a parent's length comes from bytes already written for its
 * children. Package then puts a directory in front of finished models.
 */
#include "model_package_writer.h"

#include <string.h>

namespace qvtest {

void PutU16(Bytes &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern through memcpy, so the float is written exactly and not converted to an
// integer.
void PutF32(Bytes &b, float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  PutU32(b, u);
}

// The counter drops only when the tag matches, so n = 1 skips one match and returns the second.
// The pointer leads into kids and is invalid once that vector grows or loses an element before it.
Node *Node::Find(uint32_t t, int n) {
  for (Node &k : kids)
    if (k.tag == t && n-- == 0) return &k;
  return nullptr;
}

bool Node::Remove(uint32_t t, int n) {
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i].tag == t && n-- == 0) {
      kids.erase(kids.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

Node Leaf(uint32_t tag, Bytes data) {
  Node n;
  n.tag = tag;
  n.data = std::move(data);
  return n;
}

Node I32(uint32_t tag, int32_t v) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(v));
  return Leaf(tag, b);
}

Node U16(uint32_t tag, uint16_t v) {
  Bytes b;
  PutU16(b, v);
  return Leaf(tag, b);
}

Node U8(uint32_t tag, uint8_t v) {
  return Leaf(tag, Bytes{v});
}

Node F32(uint32_t tag, float v) {
  Bytes b;
  PutF32(b, v);
  return Leaf(tag, b);
}

Node Floats(uint32_t tag, const std::vector<float> &v) {
  Bytes b;
  for (float f : v) PutF32(b, f);
  return Leaf(tag, b);
}

Node Floats(uint32_t tag, std::initializer_list<float> v) {
  return Floats(tag, std::vector<float>(v));
}

Node Ints(uint32_t tag, const std::vector<int32_t> &v) {
  Bytes b;
  for (int32_t i : v) PutU32(b, static_cast<uint32_t>(i));
  return Leaf(tag, b);
}

Node Text(uint32_t tag, const std::string &s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return Leaf(tag, b);
}

Node Group(uint32_t tag, uint32_t end, std::vector<Node> kids) {
  Node n;
  n.tag = tag;
  n.group = true;
  n.end = end;
  n.kids = std::move(kids);
  return n;
}

// A group's length includes its end chunk of eight bytes: one I32 child gives 12 + 8 = 20.
// lengthDelta changes only the number in the header, never the body.
Bytes Serialize(const Node &n) {
  Bytes out;
  Bytes body;
  if (n.group) {
    body = SerializeAll(n.kids);
    PutU32(body, n.end);
    PutU32(body, 0);
  } else {
    body = n.data;
  }
  PutU32(out, n.tag);
  PutU32(out, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + n.lengthDelta));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes SerializeAll(const std::vector<Node> &nodes) {
  Bytes out;
  for (const Node &k : nodes) {
    const Bytes b = Serialize(k);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Sizes come from the model bytes themselves, so the directory is right even for models broken on
// purpose. Two models give a directory length of 16.
Bytes Package(const std::vector<std::pair<uint32_t, Bytes>> &models) {
  Bytes out;
  PutU32(out, 100);
  PutU32(out, static_cast<uint32_t>(8 * models.size()));
  for (const auto &m : models) {
    PutU32(out, m.first);
    PutU32(out, static_cast<uint32_t>(m.second.size()));
  }
  for (const auto &m : models) out.insert(out.end(), m.second.begin(), m.second.end());
  return out;
}

}  // namespace qvtest
