// Writes the seed corpora of the resource fuzz targets: string files for string_file_fuzz (a few
// texts of several lengths, forty texts that fill the loader's cache, IDs on both sides of the
// sign). Run it after a change of a file format: write_resource_seeds [directory of the seed
// folders] (default: tests/fuzz of the source tree).
#include <stdio.h>

#include <string>
#include <vector>

#include "string_file_writer.h"

using namespace qvtest;

namespace {

bool Save(const std::string &dir, const char *name, const Bytes &b) {
  const std::string path = dir + "/" + name;
  if (WriteFile(path, b)) return true;
  fprintf(stderr, "write_resource_seeds: cannot write %s\n", path.c_str());
  return false;
}

std::u16string Units(size_t n, char16_t first) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char16_t(first + i % 26));
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string root = argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR) + "/tests/fuzz";
  const std::string strings = root + "/string_file_fuzz";
  std::vector<TextEntry> few = {
      {1, u""}, {2, Units(2, u'a')}, {5, Units(10, u'A')}, {9, Units(400, u'0')}};
  std::vector<TextEntry> many;
  for (uint32_t id = 1; id <= 40; ++id) many.push_back({id * 3, Units(id % 9, u'k')});
  std::vector<TextEntry> signs = {
      {0x80000000u, u"min"}, {0xFFFFFFFFu, u"-1"}, {0, u"0"}, {0x7FFFFFFFu, u"max"}};
  bool ok = Save(strings, "few.dat", WriteStringFile(few).bytes);
  ok = Save(strings, "many.dat", WriteStringFile(many).bytes) && ok;
  ok = Save(strings, "signs.dat", WriteStringFile(signs).bytes) && ok;
  return ok ? 0 : 1;
}
