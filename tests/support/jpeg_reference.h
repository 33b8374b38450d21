// The reference JPEG encoder (libjpeg, a test-only dependency) behind one call: tests and
// benchmarks make their input files with it. The caller hands over interleaved 8-bit rows (1 or
// 3 components; 3 are RGB) and may adjust the compressor between its defaults and the start of
// compression (quality, sampling, restarts, scan scripts, ...).
#ifndef QVUI_TESTS_SUPPORT_JPEG_REFERENCE_H
#define QVUI_TESTS_SUPPORT_JPEG_REFERENCE_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <functional>
#include <vector>

namespace qvtest {

// Encodes w x h pixels of comps components (rows of w * comps bytes, top first). Without a
// configure function the quality is 85 with baseline tables.
inline std::vector<uint8_t> RefEncodeJpeg(
    const std::vector<uint8_t> &pixels, int w, int h, int comps,
    const std::function<void(jpeg_compress_struct &)> &configure = nullptr) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = (JDIMENSION)w;
  c.image_height = (JDIMENSION)h;
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  if (configure)
    configure(c);
  else
    jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t *>(pixels.data()) + (size_t)c.next_scanline * w * comps;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  free(mem);
  return out;
}

}  // namespace qvtest

#endif
