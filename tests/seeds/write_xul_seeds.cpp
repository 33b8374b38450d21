// Writes the seed corpus of the UI library reader's fuzz target (tests/fuzz/xul_reader_fuzz): the
// library with every record kind, the same with its records before its tables in reverse order,
// template and array instances that lead back to themselves, and panels and layouts nested to
// their bounds. Run it after a change of the file format: write_xul_seeds [directory] (default:
// the seed folder of the source tree).
#include <stdio.h>

#include <string>

#include "xul_fixtures.h"
#include "xul_writer.h"

using namespace qvtest::xul;

namespace {

bool Save(const std::string &dir, const char *name, const Bytes &b) {
  const std::string path = dir + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "write_xul_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

// A template whose source is an array instance whose source is the template, and a template of a
// panel.
Library Loops() {
  Library lib;
  Widget p = MakePanel(1);
  Widget t = MakeWidget(2), a = MakeWidget(3), q = MakePanel(4);
  t.instanceKind = 1;
  t.resourceId = 7;
  a.instanceKind = 2;
  a.resourceId = 8;
  q.children = {MakeWidget(41)};
  p.children = {t, a, q};
  lib.panels = {p};
  lib.templates = {{7, {0, {1, 3}, {{0, 4, 9, {8}}}}}, {9, {0, {1, 4}, {{0, 400, 1, {0}}}}}};
  lib.arrays = {{8, {0, 2, {1, 2}, {{1, 4, 9, {7}}}}}};
  return lib;
}

// Nineteen panels, each with a layout (grids and linear ones in turn), around one widget.
Library Deep() {
  Widget chain = MakeWidget(20);
  for (uint32_t id = 19; id >= 1; --id) {
    Widget up = MakePanel(id);
    up.hasLayout = 1;
    up.layout.w[2] = id % 2 ? 3 : 1;
    Cell c;
    c.w[0] = id + 1;
    up.layout.cells = {c};
    up.children = {chain};
    chain = up;
  }
  Library lib;
  lib.panels = {chain};
  return lib;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir =
      argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR) + "/tests/fuzz/xul_reader_fuzz";
  const Library rich = RichLibrary();
  File reordered = LibraryFile(rich);
  reordered.recordsFirst = true;
  reordered.reverse = true;
  reordered.gap = 3;
  bool ok = Save(dir, "rich.xbl", Build(LibraryFile(rich)));
  ok = Save(dir, "rich_records_first.xbl", Build(reordered)) && ok;
  ok = Save(dir, "instances.xbl", Build(LibraryFile(Loops()))) && ok;
  ok = Save(dir, "deep.xbl", Build(LibraryFile(Deep()))) && ok;
  return ok ? 0 : 1;
}
