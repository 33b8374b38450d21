// Writes the seed corpora of the resource fuzz targets: string files for string_file_fuzz (a few
// texts of several lengths, forty texts that fill the loader's cache, IDs on both sides of the
// sign) and image resource files for image_resource_fuzz (every kind and encoded format, small
// raw bitmaps only) and byte strings for xul_loader_fuzz (which builds a UI library from them:
// creation modes 0 and 2, with and without a UID and a host peer, small and large trees). Run it
// after a change of a file format: write_resource_seeds [directory of the seed folders] (default:
// tests/fuzz of the source tree).
#include <stdio.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "image_resource_writer.h"
#include "qvui/qvcolor.h"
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

  const std::string images = root + "/image_resource_fuzz";
  const Bytes payload(8 * 8 / 2, 0x5C);
  JpegOpts jpeg;
  jpeg.width = 16;
  jpeg.height = 8;
  const std::vector<ImageEntry> kinds = {
      {1, 1, PayloadData(8, 8, payload)},
      {2, 2, RawData(QVCOLOR_BGR888, 5, 3, 16, Pattern(16, 3, 1))},
      {3, 2, RawData(QVCOLOR_GRAY8, 5, 3, 5, Pattern(5, 3, 1))},
      {4, 8, EncodePng(6, 4, PNG_COLOR_TYPE_RGBA, 8, Pattern(6, 4, 4))},
      {5, 8, EncodePng(6, 4, PNG_COLOR_TYPE_GRAY, 8, Pattern(6, 4, 1))},
      {6, 9, EncodeJpeg(jpeg)},
      {7, 0, EncodePng(3, 3, PNG_COLOR_TYPE_RGB, 8, Pattern(3, 3, 3))},
  };
  const std::vector<ImageEntry> raws = {
      {0x80000000u, 2, RawData(QVCOLOR_ARGB8888, 2, 2, 8, Pattern(8, 2, 1))},
      {9, 2, RawData(QVCOLOR_RGB565, 3, 2, 6, Pattern(6, 2, 1))},
      {0x7FFFFFFFu, 1, PayloadData(4, 4, Bytes(8, 0x11))},
  };
  ok = Save(images, "kinds.res", WriteImageResourceFile(kinds).bytes) && ok;
  ok = Save(images, "raws.res", WriteImageResourceFile(raws).bytes) && ok;

  // The loader's target reads its first byte as the mode and the rest as choices.
  const std::string loader = root + "/xul_loader_fuzz";
  const struct {
    const char *name;
    uint8_t mode;
    size_t size;
  } programs[] = {{"mode0_small.bin", 0, 256},
                  {"peer_uid.bin", 3, 1024},
                  {"mode2.bin", 1, 2048},
                  {"no_peer_large.bin", 6, 4096}};
  uint32_t state = 0x2545F491u;
  for (const auto &p : programs) {
    Bytes b(p.size);
    b[0] = p.mode;
    for (size_t i = 1; i < b.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      b[i] = uint8_t(state >> 24);
    }
    ok = Save(loader, p.name, b) && ok;
  }
  return ok ? 0 : 1;
}
