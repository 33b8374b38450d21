// Writes the seed corpus of the image package fuzz target (tests/fuzz/uiutils_file_fuzz): two
// bytes that pick the image and the colour format, then a package of small JPEGs from the
// test-side package writer, sound or with one field broken.
// Run: write_uiutils_seeds [source directory] (default: the source tree).
#include <stdio.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "image_package_writer.h"

using namespace qvtest;

namespace {

bool Save(const std::string &path, uint8_t pick, uint8_t format, const Bytes &b) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "write_uiutils_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  const uint8_t head[2] = {pick, format};
  const bool ok = fwrite(head, 1, 2, f) == 2 && fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir =
      (argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR)) + "/tests/fuzz/uiutils_file_fuzz/";
  JpegOpts colour, grey, progressive;
  colour.width = 16, colour.height = 8;
  grey.width = 8, grey.height = 8, grey.space = JCS_GRAYSCALE;
  progressive.width = 12, progressive.height = 10, progressive.progressive = true;
  const Bytes pack =
      ImagePackage::Write(0x300, {EncodeJpeg(colour), EncodeJpeg(grey), EncodeJpeg(progressive)});
  Bytes badSize = pack, badOffset = pack;
  ImagePackage::Put(badSize, ImagePackage::SizeAt(1), uint32_t(pack.size()));
  ImagePackage::Put(badOffset, ImagePackage::OffsetAt(2), 0xFFFFFF00u);
  bool ok = true;
  ok &= Save(dir + "first_rgb", 0, 0, pack);
  ok &= Save(dir + "grey_argb", 1, 2, pack);
  ok &= Save(dir + "progressive_yuv", 2, 5, pack);
  ok &= Save(dir + "below_first", 255, 0, pack);
  ok &= Save(dir + "past_directory", 3, 0, pack);
  ok &= Save(dir + "size_past_file", 1, 3, badSize);
  ok &= Save(dir + "offset_wraps", 2, 4, badOffset);
  ok &= Save(dir + "short", 0, 0, Bytes(pack.begin(), pack.begin() + 30));
  return ok ? 0 : 1;
}
