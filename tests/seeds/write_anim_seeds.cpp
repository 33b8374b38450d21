// Writes the seed corpus of the animation agent's fuzz target (tests/fuzz/uianimagent_fuzz): small
// widget trees with track and preset descriptions, compounds and operation sequences in the
// target's byte layout (ui/core/uianimagent_fuzz.cpp).
// Run: write_anim_seeds [source directory] (default: the source tree).
#include <stdint.h>
#include <stdio.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
  Bytes b;
  Seed &U8(std::initializer_list<int> v) {
    for (int x : v) b.push_back((uint8_t)x);
    return *this;
  }
  Seed &U16(int v) { return U8({v & 0xFF, (v >> 8) & 0xFF}); }
  // A widget {parent, elements {ID, object, use, wrap}, own object (selector, index)}.
  Seed &Widget(int parent, std::initializer_list<std::initializer_list<int>> elements, int own) {
    U8({parent, (int)elements.size()});
    for (auto e : elements) U8(e);
    return own ? U8({0, own}) : U8({1});
  }
  // A description without arrays: fourteen fields.
  Seed &Anim(std::initializer_list<int> fields) { return U8(fields); }
  // Bindings {track, object, kind, argument} and curve points, then the array flag.
  Seed &Arrays(std::initializer_list<std::initializer_list<int>> binds,
               std::initializer_list<std::pair<int, int>> curve, int flag = 0) {
    U8({(int)binds.size()});
    for (auto b : binds) U8(b);
    U8({(int)curve.size()});
    for (auto p : curve) U16(p.first).U16(p.second);
    return U8({flag});
  }
  // An operation {code, x, y, position} and its extra bytes.
  Seed &Op(int code, int x, int y, int pos, std::initializer_list<int> extra = {}) {
    U8({code, x, y}).U16(pos & 0xFFFF);
    return U8(extra);
  }
};

bool Save(const std::string &path, const Bytes &b) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "write_anim_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string root =
      (argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR)) + "/tests/fuzz/uianimagent_fuzz/";
  bool ok = true;

  // Two widgets with tracks bound by their descriptions, a curve, a rotate preset; a looping
  // compound over both; play, frames, a removal, more frames.
  Seed a;
  a.U8({1});  // two widgets
  a.Widget(0xFF, {{1, 10, 1, 1}, {2, 11, 0, 0}}, 12).U8({2});
  a.Anim({1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
      .Arrays({{1, 10, 1, 0}}, {{0, 0}, {300, 100}, {600, 900}, {1000, 1000}});
  a.Anim({2, 0, 1, 0, 6, 20, 25, 1, 0, 0, 0, 3, 4, 36}).Arrays({}, {});
  a.Widget(0, {{3, 13, 0, 0}}, 0).U8({1});
  a.Anim({1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Arrays({{1, 13, 1, 5}, {2, 9, 3, 0}}, {});
  a.U8({200, 0, 200, 0, 200, 0});  // no refusals
  a.U8({1, 0, 7, 2}).U16(1000).U8({2, 0, 1, 0, 0, 1, 1}).U16(300);
  a.Op(8, 0, 0, 0, {1, 0});  // play
  for (int i = 0; i < 4; i++) a.Op(9, 0, 0, 0, {}).U16(300);
  a.Op(0, 0, 1, 500, {7, 1});
  a.Op(12, 1, 0, 0, {});
  for (int i = 0; i < 3; i++) a.Op(9, 0, 0, 0, {}).U16(400);
  ok &= Save(root + "tree_compound", a.b);

  // Presets of every class, refused objects and tracks, bindings and texture operations.
  Seed b;
  b.U8({0}).Widget(0xFF, {{1, 10, 2, 2}, {2, 11, 0, 5}}, 0).U8({6});
  for (int cls = 0; cls < 6; cls++)
    b.Anim({cls + 1, cls, 1, cls & 1, cls + 1, 10, 24, 1, 3, 4, 5, 6, 7, 0x80}).Arrays({}, {});
  b.U8({11, 2, 70, 3, 15, 4});  // object 11 refused, track 6 refused, slot 15 answers 4
  b.U8({0});
  b.Op(2, 0, 1, 0, {1, 1, 0}).Op(6, 0, 1, 3, {1, 2, 1, 1}).Op(6, 0, 1, 3, {1, 2, 1, 0});
  b.Op(13, 0, 1, -40, {}).Op(5, 0, 0, 12, {0, 7, 1, 1}).Op(14, 0, 3, 250, {9, 1, 1});
  b.Op(0, 0, 2, 0, {1, 0}).Op(15, 0, 2, 100, {1});
  ok &= Save(root + "presets_refusals", b.b);

  // A binding driven over a phase range, and compound operations in every state.
  Seed c;
  c.U8({0}).Widget(0xFF, {{1, 10, 0, 0}}, 0).U8({1});
  c.Anim({3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Arrays({{1, 10, 1, 0}}, {});
  c.U8({200, 0, 200, 0, 200, 0});
  c.U8({1, 0, 1, 0}).U16(800).U8({1, 0, 3}).U16(0xFF38);  // a step at -200
  c.Op(10, 0, 3, 0, {0xE8, 0x03, 4, 1});
  for (int v : {250, -250, 1250}) c.Op(11, 0, 1, v, {}).Op(9, 0, 0, 0, {}).U16(40);
  for (int op : {1, 3, 5, 7, 4, 7, 6, 2}) c.Op(8, 0, 0, 600, {op, 1}).Op(9, 0, 0, 0, {}).U16(250);
  ok &= Save(root + "binding_states", c.b);
  return ok ? 0 : 1;
}
