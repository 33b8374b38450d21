// Image files made in code for the imaging tests: JPEGs and PNGs through the reference
// libraries (libjpeg-turbo, libpng; test-only), and small BMP, GIF, TIFF, ICO and WBMP files
// written byte by byte. Header only: the test programs that include it link the reference
// libraries.
#ifndef QVUI_TESTS_SUPPORT_IMAGE_FIXTURES_H
#define QVUI_TESTS_SUPPORT_IMAGE_FIXTURES_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <png.h>

#include "jpeg_reference.h"

#include <string>
#include <vector>

#include "qvui/qvstream.h"

namespace qvtest {

typedef std::vector<uint8_t> Bytes;

inline void Le16(Bytes &b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Le32(Bytes &b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
inline void Be16(Bytes &b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void Be32(Bytes &b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

// A memory stream over a copy of the bytes, closed with the object.
struct MemStream {
  Bytes data;
  MStream s = nullptr;
  explicit MemStream(const Bytes &b) : data(b) {
    if (data.empty()) data.push_back(0);
    s = MStreamOpenFromMemoryBlock(data.data(), MInt32(b.size()));
  }
  ~MemStream() {
    if (s != nullptr) MStreamClose(s);
  }
  MemStream(const MemStream &) = delete;
  MemStream &operator=(const MemStream &) = delete;
};

inline Bytes ReadFile(const std::string &path) {
  Bytes b;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

// A picture with gradients and edges, `comps` bytes per pixel.
inline Bytes Pattern(int w, int h, int comps, int seed = 1) {
  Bytes px(size_t(w) * h * comps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c)
        px[(size_t(y) * w + x) * comps + c] =
            uint8_t((x * 255 / (w > 1 ? w - 1 : 1)) * (c % 3 == 0) +
                    (y * 200 / (h > 1 ? h - 1 : 1)) * (c % 3 == 1) +
                    ((((x / 5) ^ (y / 3)) + seed) & 1) * 90 * (c % 3 == 2 || c == 3));
  return px;
}

struct JpegOpts {
  int width = 32, height = 24;
  J_COLOR_SPACE space = JCS_RGB;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK input
  bool progressive = false;
  int quality = 90;
  int hSamp = 2, vSamp = 2;  // luma sampling of colour images
  Bytes app1;                // an APP1 segment's payload to write after APP0 (Exif, ...)
  bool restart = false;
};

// A JPEG through the reference encoder (jpeg_reference.h).
inline Bytes EncodeJpeg(const JpegOpts &o, const Bytes *pixels = nullptr) {
  const int comps = o.space == JCS_GRAYSCALE ? 1 : o.space == JCS_CMYK ? 4 : 3;
  const Bytes px = pixels != nullptr ? *pixels : Pattern(o.width, o.height, comps);
  Bytes out = RefEncodeJpeg(px, o.width, o.height, comps, [&](jpeg_compress_struct &c) {
    if (o.space == JCS_CMYK) {
      c.in_color_space = JCS_CMYK;
      jpeg_set_colorspace(&c, JCS_CMYK);
    }
    jpeg_set_quality(&c, o.quality, TRUE);
    if (comps == 3) {
      c.comp_info[0].h_samp_factor = o.hSamp;
      c.comp_info[0].v_samp_factor = o.vSamp;
    }
    if (o.restart) c.restart_in_rows = 1;
    if (o.progressive) jpeg_simple_progression(&c);
  });
  if (!o.app1.empty() && out.size() > 4) {
    // The APP1 segment goes after SOI and the APP0 segment.
    size_t at = 2;
    if (out[2] == 0xFF && out[3] == 0xE0) at = 4 + ((size_t(out[4]) << 8) | out[5]);
    Bytes seg = {0xFF, 0xE1};
    Be16(seg, uint32_t(o.app1.size() + 2));
    seg.insert(seg.end(), o.app1.begin(), o.app1.end());
    out.insert(out.begin() + long(at), seg.begin(), seg.end());
  }
  return out;
}

struct JpegHeader {
  bool ok = false;
  int width = 0, height = 0, comps = 0;
  bool progressive = false;
};

// The reference decoder's reading of a JPEG's header.
inline JpegHeader ReadJpegHeader(const uint8_t *data, size_t size) {
  JpegHeader h;
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  err.error_exit = [](j_common_ptr) { throw 1; };
  try {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, (unsigned long)size);
    jpeg_read_header(&d, TRUE);
    h.ok = true;
    h.width = int(d.image_width);
    h.height = int(d.image_height);
    h.comps = d.num_components;
    h.progressive = d.progressive_mode != 0;
  } catch (int) {
  }
  jpeg_destroy_decompress(&d);
  return h;
}

// A PNG through libpng: rows of raw samples for the colour type and bit depth.
inline Bytes EncodePng(int w, int h, int colorType, int bitDepth, const Bytes &rows,
                       bool interlace = false, const Bytes &palette = Bytes(),
                       const Bytes &trns = Bytes()) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return Bytes();
  }
  png_set_write_fn(
      p, &out,
      [](png_structp pp, png_bytep data, png_size_t n) {
        Bytes *o = static_cast<Bytes *>(png_get_io_ptr(pp));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), bitDepth, colorType,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) {
    std::vector<png_color> pal(palette.size() / 3);
    for (size_t i = 0; i < pal.size(); ++i)
      pal[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(p, info, pal.data(), int(pal.size()));
  }
  if (!trns.empty())
    png_set_tRNS(p, info, const_cast<uint8_t *>(trns.data()), int(trns.size()), nullptr);
  png_write_info(p, info);
  const int channels = colorType == 0 || colorType == 3 ? 1
                       : colorType == 4                 ? 2
                       : colorType == 2                 ? 3
                                                        : 4;
  const size_t rowBytes = (size_t(w) * channels * bitDepth + 7) / 8;
  const int passes = interlace ? png_set_interlace_handling(p) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) png_write_row(p, rows.data() + size_t(y) * rowBytes);
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

// A BMP: the 14-byte file header, an information header of `infoSize` bytes (12: the OS/2 core
// header), a colour table and the rows as given.
inline Bytes MakeBmp(int w, int h, int bpp, int infoSize, const Bytes &pixels,
                     const Bytes &table = Bytes(), uint32_t compression = 0) {
  Bytes b = {'B', 'M'};
  const uint32_t offset = 14 + infoSize + uint32_t(table.size());
  Le32(b, offset + uint32_t(pixels.size()));
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, uint32_t(infoSize));
  if (infoSize == 12) {
    Le16(b, uint32_t(w));
    Le16(b, uint32_t(h));
    Le16(b, 1);
    Le16(b, uint32_t(bpp));
  } else {
    Le32(b, uint32_t(w));
    Le32(b, uint32_t(h));
    Le16(b, 1);
    Le16(b, uint32_t(bpp));
    Le32(b, compression);
    Le32(b, uint32_t(pixels.size()));
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, 0);
    Le32(b, 0);
    while (b.size() < size_t(14 + infoSize)) b.push_back(0);
  }
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A GIF with `images` frames of w x h (LZW data made of filler sub-blocks: the structure is
// right, the pixels are not meant to decode), a global colour table of 4 entries and a graphic
// control extension before each frame.
inline Bytes MakeGifSkeleton(int w, int h, int images) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, uint32_t(w));
  Le16(b, uint32_t(h));
  b.push_back(0x81);  // global colour table of 2^(1+1) entries
  b.push_back(0);
  b.push_back(0);
  for (int i = 0; i < 12; ++i) b.push_back(uint8_t(i * 20));
  for (int i = 0; i < images; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
    b.push_back(0x2C);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, uint32_t(w));
    Le16(b, uint32_t(h));
    b.push_back(0);
    b.push_back(2);  // LZW code size
    b.insert(b.end(), {3, 0x44, 0x01, 0x05, 0});
  }
  b.push_back(0x3B);
  return b;
}

// A TIFF with one directory: width, length, bits per sample (with `bitsCount` values stored
// beyond the entry when there are more than two), samples per pixel.
inline Bytes MakeTiff(bool bigEndian, uint32_t w, uint32_t h, int samples, int bitsCount,
                      int bits) {
  Bytes b;
  auto u16 = [&](uint32_t v) { bigEndian ? Be16(b, v) : Le16(b, v); };
  auto u32 = [&](uint32_t v) { bigEndian ? Be32(b, v) : Le32(b, v); };
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(4);
  const uint32_t extra = 8 + 2 + 4 * 12 + 4;
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 4, 1, w);
  entry(257, 3, 1, h);
  entry(258, 3, uint32_t(bitsCount), bitsCount == 1 ? uint32_t(bits) : extra);
  entry(277, 3, 1, uint32_t(samples));
  u32(0);
  for (int i = 0; i < bitsCount && bitsCount > 1; ++i) u16(uint32_t(bits));
  return b;
}

// An ICO of one image whose BMP header says w x 2h (image and mask).
inline Bytes MakeIco(int w, int h, int bpp) {
  Bytes b;
  Le16(b, 0);
  Le16(b, 1);
  Le16(b, 1);
  b.push_back(uint8_t(w));
  b.push_back(uint8_t(h));
  b.push_back(0);
  b.push_back(0);
  Le16(b, 1);
  Le16(b, uint32_t(bpp));
  Le32(b, 40);
  Le32(b, 22);
  Le32(b, 40);
  Le32(b, uint32_t(w));
  Le32(b, uint32_t(2 * h));
  Le16(b, 1);
  Le16(b, uint32_t(bpp));
  for (int i = 0; i < 24; ++i) b.push_back(0);
  return b;
}

// A WBMP (type 0) of w x h with multi-byte sizes.
inline Bytes MakeWbmp(uint32_t w, uint32_t h) {
  Bytes b = {0, 0};
  auto mb = [&](uint32_t v) {
    if (v >= 128) b.push_back(uint8_t(0x80 | (v >> 7)));
    b.push_back(uint8_t(v & 0x7F));
  };
  mb(w);
  mb(h);
  for (uint32_t i = 0; i < (w + 7) / 8 * h; ++i) b.push_back(0xFF);
  return b;
}

// libpng's simplified read of a PNG as 8-bit blue, green, red, alpha.
inline bool ReadPngBgra(const Bytes &file, int *w, int *h, Bytes *pixels) {
  png_image img;
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return false;
  img.format = PNG_FORMAT_BGRA;
  pixels->resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  *w = int(img.width);
  *h = int(img.height);
  return true;
}

// libjpeg-turbo's decode of a JPEG as blue, green, red at 1/scale.
inline bool DecodeJpegBgr(const Bytes &file, int scale, int *w, int *h, Bytes *pixels) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  err.error_exit = [](j_common_ptr) { throw 1; };
  bool ok = false;
  try {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = (unsigned)scale;
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    *w = int(d.output_width);
    *h = int(d.output_height);
    pixels->resize(size_t(*w) * *h * 3);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = pixels->data() + size_t(d.output_scanline) * *w * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    ok = true;
  } catch (int) {
  }
  jpeg_destroy_decompress(&d);
  return ok;
}

}  // namespace qvtest

#endif
