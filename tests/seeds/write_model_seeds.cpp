// Writes the seed corpus of the model package reader's fuzz target (tests/fuzz/qvae_model_fuzz):
// a model with one of everything, packages of one and two models, a package of both mesh
// layouts, a model whose track drives every kind of list, and that model with tracks at the
// edges of the 32-bit frame span and duration (the first plays, the second does not read). Run it
// after a change of the package format: write_model_seeds [directory] (default: the seed folder of
// the source tree).
#include <stdio.h>

#include <string>

#include "model_fixtures.h"

using namespace qvtest;

namespace {

bool Save(const std::string &dir, const char *name, const Bytes &b) {
  const std::string path = dir + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "write_model_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir =
      argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR) + "/tests/fuzz/qvae_model_fuzz";
  const Bytes rich = Serialize(RichModel());
  const Bytes small = Serialize(SmallModel());
  const Node mesh = Group(500, 8000, {I32(2004, 2), SeparateMesh(), InterleavedMesh()});
  const Node track = Group(500, 8000,
                           {I32(2002, 2), I32(2004, 1), I32(2005, 1), I32(2006, 1), I32(2008, 1),
                            Camera(11, "a", 0, 1), Camera(12, "b", 1, 2), SeparateMesh(),
                            Object(31, "o", 0, 0, 0, {}, 0), Track(), Material(1, "m", 1.0f)});
  bool ok = Save(dir, "rich_model.bin", rich);
  ok = Save(dir, "small_package.bin", Package({{5, small}})) && ok;
  ok = Save(dir, "two_models.bin", Package({{7, rich}, {5, small}})) && ok;
  ok = Save(dir, "meshes.bin", Package({{1, Serialize(mesh)}})) && ok;
  ok = Save(dir, "track.bin", Serialize(track)) && ok;
  Node longTrack = track;
  *longTrack.Find(2017)->Find(5002) = I32(5002, 0x7FFFFFFF);
  *longTrack.Find(2017)->Find(5003) = I32(5003, 1000);
  ok = Save(dir, "track_long.bin", Serialize(longTrack)) && ok;
  Node wideTrack = track;
  *wideTrack.Find(2017)->Find(5001) = I32(5001, -0x7FFFFFFF - 1);
  *wideTrack.Find(2017)->Find(5002) = I32(5002, 1);
  ok = Save(dir, "track_span_overflow.bin", Serialize(wideTrack)) && ok;
  return ok ? 0 : 1;
}
