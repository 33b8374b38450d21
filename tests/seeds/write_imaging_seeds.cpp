// Writes the seed corpora of the imaging framework's fuzz targets: small files of every format
// the sniffer reads (tests/fuzz/image_info_fuzz) and, behind eight parameter bytes, small images
// for plain, zoom and viewport decoding (tests/fuzz/codec_factory_fuzz), and files with the
// parameters of every bitmap loader (tests/fuzz/bitmap_load_fuzz).
// Run: write_imaging_seeds [source directory] (default: the source tree).
#include <stdio.h>

#include <string>

#include "image_fixtures.h"

using namespace qvtest;

namespace {

// Writes `params` and then `b` as one file. The folder must already exist, since fopen creates
// only the file; a failure returns false, which main turns into exit code 1.
bool Save(const std::string &path, const Bytes &params, const Bytes &b) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "write_imaging_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  // Empty `params` skip the first write, so such a seed is the bare image file.
  const bool ok = (params.empty() || fwrite(params.data(), 1, params.size(), f) == params.size()) &&
                  fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose runs first so the file is closed even after a short write, and its result counts
  // because buffered bytes may fail to reach the disk only here.
  return fclose(f) == 0 && ok;
}

// Builds an APP1 payload, without marker or length, that holds an 8 x 8 grey JPEG thumbnail.
// Offsets in it count from the "II" byte order mark, not from "Exif", so inserting a field means
// recomputing 14 and 44.
Bytes ExifThumbnailApp1() {
  JpegOpts t;
  t.width = 8;
  t.height = 8;
  t.space = JCS_GRAYSCALE;
  const Bytes thumb = EncodeJpeg(t);
  Bytes app = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  Le32(app, 8);
  // IFD0 is empty: its entry count takes bytes 8 and 9 and the link to the next directory bytes 10
  // to 13, which puts IFD1 at 14.
  Le16(app, 0);
  Le32(app, 14);
  Le16(app, 2);
  Le16(app, 0x201);
  Le16(app, 4);
  Le32(app, 1);
  // The thumbnail follows IFD1 directly: 14 + 2 for the count + 2 * 12 for the entries + 4 for the
  // closing link = 44.
  Le32(app, 44);
  Le16(app, 0x202);
  Le16(app, 4);
  Le32(app, 1);
  Le32(app, uint32_t(thumb.size()));
  Le32(app, 0);
  app.insert(app.end(), thumb.begin(), thumb.end());
  return app;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string root = (argc > 1 ? argv[1] : std::string(QVUI_SOURCE_DIR)) + "/tests/fuzz/";
  const std::string info = root + "image_info_fuzz/", codec = root + "codec_factory_fuzz/";
  // `ok &=` evaluates each Save even after a failure, so one unwritable file does not keep the
  // later seeds from being written.
  bool ok = true;
  const Bytes none;
  // A negative height marks a top-down bitmap. Rows are padded to four bytes: 3 pixels * 3 bytes =
  // 9, padded to 12, times 2 rows gives the 24 bytes.
  ok &= Save(info + "bmp40.bmp", none, MakeBmp(3, -2, 24, 40, Bytes(24, 7)));
  // With the 12-byte header, palette entries have three bytes, so 256 colours take 768; the
  // 40-byte header used further down needs 1024.
  ok &= Save(info + "bmp12.bmp", none, MakeBmp(4, 2, 8, 12, Bytes(8, 1), Bytes(768, 2)));
  JpegOpts k;
  k.width = 16;
  k.height = 16;
  k.quality = 50;
  k.app1 = ExifThumbnailApp1();
  ok &= Save(info + "exif_thumb.jpg", none, EncodeJpeg(k));
  JpegOpts p;
  p.width = 8;
  p.height = 8;
  p.progressive = true;
  p.quality = 30;
  ok &= Save(info + "progressive.jpg", none, EncodeJpeg(p));
  ok &= Save(info + "palette.png", none, EncodePng(4, 2, 3, 4, Bytes(4), false, Bytes(48, 3)));
  ok &= Save(info + "anim.gif", none, MakeGifSkeleton(3, 3, 2));
  ok &= Save(info + "be.tif", none, MakeTiff(true, 5, 6, 3, 3, 8));
  ok &= Save(info + "le.tif", none, MakeTiff(false, 5, 6, 1, 1, 8));
  ok &= Save(info + "icon.ico", none, MakeIco(16, 16, 8));
  // WBMP stores sizes in groups of seven bits, so a width above 127 needs a second byte.
  ok &= Save(info + "w.wbmp", none, MakeWbmp(130, 3));
  ok &=
      Save(info + "s.svg", none,
           Bytes({'<', '?', 'x', 'm', 'l', '?', '>', '<', 's', 'v', 'g', '/', '>', ' ', ' ', ' '}));

  JpegOpts j;
  j.width = 40;
  j.height = 24;
  j.quality = 40;
  const Bytes jpg = EncodeJpeg(j);
  ok &= Save(codec + "plain_jpeg", {0, 1, 0, 9, 0, 9, 1, 0}, jpg);
  ok &= Save(codec + "zoom_jpeg", {1, 0, 20, 0, 13, 1, 3, 5}, jpg);
  ok &= Save(codec + "view_jpeg", {2, 1, 0, 30, 0, 20, 1, 2}, jpg);
  // `jpg` is already encoded, so these changes to `j` reach only the grey progressive seed.
  j.space = JCS_GRAYSCALE;
  j.progressive = true;
  ok &= Save(codec + "zoom_grey", {1, 0, 7, 0, 9, 0, 1, 1}, EncodeJpeg(j));
  ok &= Save(codec + "plain_bmp", {0, 3, 1, 0, 5, 0, 3, 0},
             MakeBmp(7, 5, 8, 40, Bytes(40, 3), Bytes(1024, 9)));
  ok &= Save(codec + "view_bmp", {2, 0, 0, 4, 0, 3, 2, 1}, MakeBmp(6, 4, 24, 40, Bytes(72, 200)));
  // Five 4-bit pixels fill 3 bytes a row, 9 for three rows. The transparency list covers just the
  // first two of 16 palette entries; PNG treats the rest as opaque.
  ok &= Save(codec + "plain_png", {0, 2, 0, 3, 0, 3, 0, 0},
             EncodePng(5, 3, 3, 4, Bytes(9, 0x12), false, Bytes(48, 7), Bytes({0, 100})));
  ok &= Save(codec + "plain_png_interlaced", {0, 0, 1, 0, 2, 0, 2, 0},
             EncodePng(9, 9, 6, 8, Bytes(9 * 9 * 4, 77), true));
  // bitmap_load_fuzz: 16 parameter bytes (loader, format, width, height, allocate, virtual
  // width and height, rectangle, fit mode, ...), then the file.
  const std::string load = root + "bitmap_load_fuzz/";
  JpegOpts e;
  e.width = 48;
  e.height = 32;
  e.quality = 40;
  e.app1 = ExifThumbnailApp1();
  const Bytes exif = EncodeJpeg(e);
  // The request for 24 x 16 is exactly half of the 48 x 32 source.
  ok &= Save(load + "load_jpeg_half", {0, 0, 24, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, exif);
  ok &= Save(load + "load_png_alloc", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
             EncodePng(6, 5, 6, 8, Bytes(6 * 5 * 4, 0x40)));
  ok &= Save(load + "trans_png", {1, 2, 6, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
             EncodePng(6, 5, 6, 8, Bytes(6 * 5 * 4, 0x80), true));
  ok &= Save(load + "crop_bmp", {2, 0, 0, 0, 0, 19, 9, 3, 2, 5, 4, 0, 0, 0, 0, 0},
             MakeBmp(7, 5, 24, 40, Bytes(7 * 5 * 3 + 5, 9)));
  ok &= Save(load + "fast_thumb", {3, 3, 8, 8, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, exif);
  // A portrait box of 20 x 30 against a landscape source makes the two aspect ratios differ; byte
  // 11 sets the fit mode to 1.
  ok &= Save(load + "fit_jpeg", {4, 0, 20, 30, 1, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0}, exif);
  ok &= Save(load + "thumb_box", {6, 0, 6, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, exif);
  ok &= Save(load + "crop_file", {8, 0, 0, 0, 0, 40, 30, 1, 1, 16, 18, 0, 0, 0, 0, 0}, exif);
  ok &= Save(load + "steps_565", {10, 2, 24, 20, 1, 0, 0, 0, 0, 0, 0, 0, 3, 2, 1, 0}, exif);
  ok &= Save(load + "lines_yuv", {11, 4, 16, 8, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, exif);
  return ok ? 0 : 1;
}
