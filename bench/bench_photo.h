// A synthetic photo for the decoding benchmarks: a JPEG at quality 85 of horizontal and vertical
// ramps with a little noise and a checkerboard, made by libjpeg.
#ifndef QVUI_BENCH_BENCH_PHOTO_H
#define QVUI_BENCH_BENCH_PHOTO_H

// jpeglib.h wants FILE declared first.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// The photo of w x h pixels, as a JPEG file.
inline std::vector<unsigned char> BenchPhotoJpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w) * 3);
  unsigned s = 1;
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      row[3 * x] = (unsigned char)((x * 255 / w + (s >> 28)) & 0xFF);
      row[3 * x + 1] = (unsigned char)(y * 255 / h);
      row[3 * x + 2] = (unsigned char)((((x / 40) ^ (y / 30)) & 1) * 180 + 30);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<unsigned char> file(buf, buf + size);
  free(buf);
  return file;
}

#endif
