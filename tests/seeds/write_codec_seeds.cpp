// Writes the seed corpora of the codec fuzz targets made by this generator: PNG files of every
// colour type and bit depth (tests/fuzz/png_decoder_fuzz), small JPEG files behind the four
// control bytes of the JPEG target (tests/fuzz/jpg_decoder_fuzz: bands, regions, scales, the
// three index uses and a further abbreviated frame) and camera-like EXIF files
// (tests/fuzz/exif_reader_fuzz). Run it after a change of a target's input format:
// write_codec_seeds [source directory] (default: the source tree).
#include <stdio.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "jpeg_reference.h"
#include "qvui/qvjpeg.h"

using namespace qvtest;

namespace {

bool Save(const std::string &path, const Bytes &b) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "write_codec_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Samples of rows of a w x h PNG of the colour type and depth.
Bytes PngRows(int w, int h, int color, int depth) {
  const int channels = color == 0 || color == 3 ? 1 : color == 4 ? 2 : color == 2 ? 3 : 4;
  const size_t rowBytes = (size_t(w) * channels * depth + 7) / 8;
  Bytes rows(rowBytes * h);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + 11);
  return rows;
}

bool PngSeeds(const std::string &dir) {
  struct Kind {
    int color;
    std::vector<int> depths;
  } kinds[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  bool ok = true;
  const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  for (const Kind &k : kinds)
    for (int depth : k.depths) {
      const std::string name =
          dir + "/type" + std::to_string(k.color) + "_depth" + std::to_string(depth) + ".png";
      Bytes pal;
      for (int i = 0; k.color == 3 && i < (1 << depth); ++i)
        pal.insert(pal.end(), {uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 3)});
      const Bytes trns = k.color == 3 ? Bytes{0, 128} : Bytes();
      ok = Save(name,
                EncodePng(5, 3, k.color, depth, PngRows(5, 3, k.color, depth), false, pal, trns)) &&
           ok;
    }
  ok =
      Save(dir + "/type6_depth8_adam7.png", EncodePng(9, 9, 6, 8, PngRows(9, 9, 6, 8), true)) && ok;
  ok = Save(dir + "/type3_depth2_adam7.png",
            EncodePng(9, 5, 3, 2, PngRows(9, 5, 3, 2), true, palette)) &&
       ok;
  return ok;
}

Bytes Jpeg(int w, int h, int comps, int hs, int vs, int restart, bool progressive, bool multiscan) {
  std::vector<uint8_t> px(size_t(w) * h * comps);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 7) ^ (i / 13));
  return RefEncodeJpeg(px, w, h, comps, [&](jpeg_compress_struct &c) {
    jpeg_set_quality(&c, 75, TRUE);
    if (comps == 3) {
      c.comp_info[0].h_samp_factor = hs;
      c.comp_info[0].v_samp_factor = vs;
    }
    c.restart_interval = unsigned(restart);
    if (progressive) jpeg_simple_progression(&c);
    if (multiscan) {
      static jpeg_scan_info scans[3];
      for (int k = 0; k < 3; ++k) scans[k] = {1, {k, 0, 0, 0}, 0, 63, 0, 0};
      c.scan_info = scans;
      c.num_scans = 3;
    }
  });
}

// The four control bytes of the JPEG target: control, regions, length of the first part.
Bytes Head(uint8_t ctl, uint8_t regions, size_t first) {
  return Bytes{ctl, regions, uint8_t(first >> 8), uint8_t(first)};
}

// The frame of a JPEG without its tables: SOF, SOS, the entropy-coded data and EOI.
Bytes FrameOnly(const Bytes &jpeg) {
  Bytes out;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t m = jpeg[at + 1];
    const size_t len = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (m == 0xC0 || m == 0xDA)
      out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + len);
    if (m == 0xDA) {
      out.insert(out.end(), jpeg.begin() + at + 2 + len, jpeg.end());
      break;
    }
    at += 2 + len;
  }
  return out;
}

struct Mem {
  const Bytes *b;
  int pos;
};
MInt32 MemCb(MInt32 op, MVoid *stream, MVoid *args) {
  Mem *m = static_cast<Mem *>(stream);
  const int size = int(m->b->size());
  if (op == 0) {
    JpgStreamArgs *a = static_cast<JpgStreamArgs *>(args);
    const int n = a->count < size - m->pos ? a->count : size - m->pos;
    if (n > 0) memcpy(a->data, m->b->data() + m->pos, size_t(n));
    m->pos += n > 0 ? n : 0;
    return n > 0 ? n : 0;
  }
  if (op == 3) {
    JpgSeekArgs *a = static_cast<JpgSeekArgs *>(args);
    const int p = (a->origin == 0 ? 0 : a->origin == 1 ? size : m->pos) + a->offset;
    if (p < 0 || p > size) return 1;
    m->pos = p;
    return 0;
  }
  return op == 4 ? m->pos : 0;
}

// The MCU index the decoder builds for a JPEG, or nothing.
Bytes Index(const Bytes &jpeg, int interval) {
  Mem m = {&jpeg, 0};
  JpgDecoderParams p = {};
  p.stream = &m;
  p.streamCallback = MemCb;
  p.indexInterval = interval;
  JpgDecoder *d = nullptr;
  Bytes out;
  if (xqpJpgDecoderCreate(&d, &p) != 0) return out;
  MByte dummy = 0;
  JpgIndexBlock ib = {};
  if (xqpJpgDecoderGetProp(d, JPGDEC_PROP_BUILD_INDEX, &dummy, 1) == 0 &&
      xqpJpgDecoderGetProp(d, JPGDEC_PROP_INDEX, &ib, sizeof(ib)) == 0)
    out.assign(static_cast<uint8_t *>(ib.block), static_cast<uint8_t *>(ib.block) + ib.size);
  xqpJpgDecoderDestroy(d);
  return out;
}

bool JpegSeeds(const std::string &dir) {
  const Bytes grey = Jpeg(16, 16, 1, 1, 1, 0, false, false);
  const Bytes yuv420 = Jpeg(40, 24, 3, 2, 2, 2, false, false);
  const Bytes yuv444 = Jpeg(24, 16, 3, 1, 1, 0, false, false);
  const Bytes yuv422 = Jpeg(33, 17, 3, 2, 1, 3, false, false);
  const Bytes prog = Jpeg(24, 24, 3, 2, 2, 0, true, false);
  const Bytes multi = Jpeg(24, 16, 3, 2, 2, 0, false, true);
  const Bytes index = Index(yuv444, 2);
  bool ok = !index.empty();
  ok = Save(dir + "/grey_bands.bin", Cat({Head(0x00, 0, 0), grey})) && ok;
  ok = Save(dir + "/yuv420_restart_regions_half.bin", Cat({Head(0x45, 0x47, 0), yuv420})) && ok;
  ok = Save(dir + "/yuv422_odd_bands_regions.bin", Cat({Head(0x80, 0x23, 0), yuv422})) && ok;
  ok = Save(dir + "/progressive_quarter.bin", Cat({Head(0x82, 0x05, 0), prog})) && ok;
  ok = Save(dir + "/multiscan_eighth_small_buffer.bin", Cat({Head(0xB3, 0x16, 0), multi})) && ok;
  ok = Save(dir + "/yuv444_index_built.bin", Cat({Head(0x88, 0x15, 0), yuv444})) && ok;
  ok = Save(dir + "/yuv444_index_from_input.bin",
            Cat({Head(0x4C, 0x37, yuv444.size()), yuv444, index})) &&
       ok;
  ok = Save(dir + "/yuv444_further_frame.bin",
            Cat({Head(0xC0, 0, yuv444.size()), yuv444, FrameOnly(yuv444)})) &&
       ok;
  ok = Save(dir + "/grey_further_frame_index.bin",
            Cat({Head(0xC4, 0x40, grey.size()), grey, FrameOnly(grey)})) &&
       ok;
  return ok;
}

// A little-endian APP1 Exif segment as cameras write it: IFD0 {XResolution, ExifIFD of the given
// type}, the EXIF IFD {PixelX, PixelY, MakerNote}, IFD1 {thumbnail start, length}, thumbnail.
Bytes CameraApp1(uint16_t exifType, uint32_t thumbStart, const Bytes &thumb) {
  Bytes t = {'I', 'I', 42, 0};
  Le32(t, 8);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Le16(t, tag), Le16(t, type), Le32(t, count), Le32(t, value);
  };
  Le16(t, 2);
  entry(282, 5, 1, 38);
  entry(34665, exifType, exifType == 2 ? 8 : 1, 46);
  Le32(t, 104);
  Le32(t, 72), Le32(t, 1);
  Le16(t, 3);
  entry(40962, 4, 1, 100);
  entry(40963, 3, 1, 50);
  entry(37500, 7, 16, 88);
  Le32(t, 0);
  for (int i = 0; i < 16; ++i) t.push_back(uint8_t(0xA0 + i));
  Le16(t, 2);
  entry(513, 4, 1, thumbStart);
  entry(514, 4, 1, uint32_t(thumb.size()));
  Le32(t, 0);
  t.insert(t.end(), thumb.begin(), thumb.end());
  Bytes seg = {0xFF, 0xE1};
  Be16(seg, uint32_t(t.size() + 8));
  seg.insert(seg.end(), {'E', 'x', 'i', 'f', 0, 0});
  seg.insert(seg.end(), t.begin(), t.end());
  return seg;
}

// The JPEG with the segments right after its SOI.
Bytes WithSegments(const Bytes &jpeg, const Bytes &segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

bool ExifSeeds(const std::string &dir) {
  const Bytes image = Jpeg(16, 8, 1, 1, 1, 0, false, false);
  const Bytes thumb = Jpeg(8, 8, 1, 1, 1, 0, false, false);
  Bytes xmp = {0xFF, 0xE1, 0, 31};
  for (char c : std::string("http://ns.adobe.com/xap/1.0/")) xmp.push_back(uint8_t(c));
  xmp.push_back(0);
  // The private trailer after EOI: data, value, version, "QV", total length, FF EA.
  Bytes trailer = {'d', 'a', 't', 'a', 1, 0, 0, 1, 'Q', 'V'};
  Be32(trailer, 14);
  trailer.insert(trailer.end(), {0xFF, 0xEA});
  bool ok = Save(dir + "/camera_le.jpg", WithSegments(image, CameraApp1(4, 134, thumb)));
  ok = Save(dir + "/camera_xmp_first.jpg",
            WithSegments(image, Cat({xmp, CameraApp1(4, 134, thumb)}))) &&
       ok;
  ok =
      Save(dir + "/camera_thumbnail_at_ifd0.jpg", WithSegments(image, CameraApp1(4, 8, Bytes()))) &&
      ok;
  ok = Save(dir + "/camera_exif_pointer_ascii.jpg",
            WithSegments(image, CameraApp1(2, 134, thumb))) &&
       ok;
  ok = Save(dir + "/camera_trailer.jpg",
            Cat({WithSegments(image, CameraApp1(13, 134, thumb)), trailer})) &&
       ok;
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string root = argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR);
  bool ok = PngSeeds(root + "/tests/fuzz/png_decoder_fuzz");
  ok = JpegSeeds(root + "/tests/fuzz/jpg_decoder_fuzz") && ok;
  ok = ExifSeeds(root + "/tests/fuzz/exif_reader_fuzz") && ok;
  return ok ? 0 : 1;
}
