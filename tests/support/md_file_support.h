// Helpers of the bitmap file API tests: a component manager with the library's decoders and the
// test-only decoders, encoders and transformer; bitmaps that own their pixels; bitmaps read back
// as blue, green, red bytes by an independent conversion; and comparisons with a tolerance.
// Header only.
#ifndef QVUI_TESTS_SUPPORT_MD_FILE_SUPPORT_H
#define QVUI_TESTS_SUPPORT_MD_FILE_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "codec_test_support.h"
#include "image_fixtures.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmdfile.h"
#include "test_decoders.h"
#include "test_encoders.h"

namespace qvtest {

// The library's decoders, the GIF and ICO test decoders and (optionally) the test encoders.
struct FileApi {
  CodecManager m;
  explicit FileApi(bool encoders = true, bool transformer = true) {
    RegisterTestDecoders(m.cm);
    if (encoders) RegisterTestEncoders(m.cm, transformer);
  }
  MHandle cm() const { return m.cm; }
};

// A bitmap record that frees its pixel memory.
struct Bitmap {
  MBITMAP b{};
  Bitmap(MUInt32 colorId = 0, int w = 0, int h = 0, bool alloc = false) {
    b.colorId = colorId;
    b.width = w;
    b.height = h;
    if (alloc) {
      EXPECT_EQ(MdBitmapAlloc(&b), 0u);
    }
  }
  ~Bitmap() { MdBitmapFree(&b); }
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;
  MBITMAP *operator&() { return &b; }
  MVoid Fill(MByte v) {
    MUInt32 vs = 1;
    MdUtilsFormatColorID(b.colorId, nullptr, &vs, nullptr, nullptr);
    for (int k = 0; k < 3; ++k)
      if (b.plane[k] != nullptr)
        memset(b.plane[k], v, size_t(b.pitch[k]) * (k == 0 ? b.height : b.height / int(vs)));
  }
};

// Blue, green, red gradients without edges: what lossy coding and resampling keep well.
inline Bytes SmoothPattern(int w, int h, int seed = 1) {
  Bytes px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &px[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(40 + (x * 170) / (w > 1 ? w - 1 : 1));
      p[1] = uint8_t(30 + (y * 180) / (h > 1 ? h - 1 : 1));
      p[2] = uint8_t((seed * 60 + ((x + y) * 120) / (w + h)) & 0xFF);
    }
  return px;
}

inline int Clamp8(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Full-range YCbCr (the JPEG file's) to blue, green, red.
inline void YccToBgr(int y, int cb, int cr, uint8_t *bgr) {
  bgr[2] = uint8_t(Clamp8(int(y + 1.402 * (cr - 128) + 0.5)));
  bgr[1] = uint8_t(Clamp8(int(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128) + 0.5)));
  bgr[0] = uint8_t(Clamp8(int(y + 1.772 * (cb - 128) + 0.5)));
}

// A bitmap as w x h blue, green, red bytes (and alpha when `alpha` is given), converted here
// without the library: 24 and 32 bits, 5-6-5 (bits widened by replication), grey, planar 4:2:0.
inline Bytes ToBgr(const MBITMAP &b, Bytes *alpha = nullptr) {
  Bytes out(size_t(b.width) * b.height * 3);
  if (alpha != nullptr) alpha->assign(size_t(b.width) * b.height, 255);
  for (int y = 0; y < b.height; ++y) {
    const uint8_t *row = b.plane[0] + size_t(y) * b.pitch[0];
    for (int x = 0; x < b.width; ++x) {
      uint8_t *o = &out[(size_t(y) * b.width + x) * 3];
      switch (b.colorId) {
        case QVCOLOR_RGB888:
          memcpy(o, row + x * 3, 3);
          break;
        case QVCOLOR_ARGB8888:
        case QVCOLOR_XRGB8888:
          memcpy(o, row + x * 4, 3);
          if (alpha != nullptr) (*alpha)[size_t(y) * b.width + x] = row[x * 4 + 3];
          break;
        case QVCOLOR_ABGR8888_EX:
          o[0] = row[x * 4 + 2];
          o[1] = row[x * 4 + 1];
          o[2] = row[x * 4];
          if (alpha != nullptr) (*alpha)[size_t(y) * b.width + x] = row[x * 4 + 3];
          break;
        case QVCOLOR_RGB565:
        case QVCOLOR_BGR565: {
          const int v = row[x * 2] | row[x * 2 + 1] << 8;
          const int hi = (v >> 11) & 31, g = (v >> 5) & 63, lo = v & 31;
          const int r = b.colorId == QVCOLOR_RGB565 ? hi : lo,
                    bl = b.colorId == QVCOLOR_RGB565 ? lo : hi;
          o[0] = uint8_t(bl << 3 | bl >> 2);
          o[1] = uint8_t(g << 2 | g >> 4);
          o[2] = uint8_t(r << 3 | r >> 2);
          break;
        }
        case QVCOLOR_GRAY8:
          o[0] = o[1] = o[2] = row[x];
          break;
        default: {  // planar 4:2:0
          const int cb = b.plane[1][size_t(y / 2) * b.pitch[1] + x / 2];
          const int cr = b.plane[2][size_t(y / 2) * b.pitch[2] + x / 2];
          YccToBgr(row[x], cb, cr, o);
          break;
        }
      }
    }
  }
  return out;
}

struct Diff {
  int max = 0;
  double mean = 0;
};
// Per-byte difference of two images of the same size.
inline Diff Compare(const Bytes &a, const Bytes &b) {
  Diff d;
  if (a.size() != b.size() || a.empty()) return Diff{999, 999};
  long sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int e = abs(int(a[i]) - int(b[i]));
    sum += e;
    if (e > d.max) d.max = e;
  }
  d.mean = double(sum) / double(a.size());
  return d;
}

// Blue, green, red bytes resampled to w x h by area-weighted means (an independent model of a
// smooth resize; the loaders' bilinear and scaled decodes agree with it within a tolerance).
inline Bytes ResizeBgr(const Bytes &src, int sw, int sh, int w, int h) {
  Bytes out(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double x0 = double(x) * sw / w, x1 = double(x + 1) * sw / w;
      const double y0 = double(y) * sh / h, y1 = double(y + 1) * sh / h;
      double acc[3] = {0, 0, 0}, area = 0;
      for (int sy = int(y0); sy < sh && sy < y1; ++sy)
        for (int sx = int(x0); sx < sw && sx < x1; ++sx) {
          const double wx = (sx + 1 < x1 ? sx + 1 : x1) - (sx > x0 ? sx : x0);
          const double wy = (sy + 1 < y1 ? sy + 1 : y1) - (sy > y0 ? sy : y0);
          const double a = wx * wy;
          for (int c = 0; c < 3; ++c) acc[c] += a * src[(size_t(sy) * sw + sx) * 3 + c];
          area += a;
        }
      for (int c = 0; c < 3; ++c) out[(size_t(y) * w + x) * 3 + c] = uint8_t(acc[c] / area + 0.5);
    }
  return out;
}

// A rectangle of blue, green, red bytes.
inline Bytes CropBgr(const Bytes &src, int sw, int l, int t, int r, int b) {
  Bytes out;
  for (int y = t; y < b; ++y)
    out.insert(out.end(), src.begin() + (size_t(y) * sw + l) * 3,
               src.begin() + (size_t(y) * sw + r) * 3);
  return out;
}

// An Exif APP1 payload whose IFD1 names a thumbnail (or a zero length).
inline Bytes ExifWithThumbnail(const Bytes &thumb, bool zeroLength) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  Le32(b, 8);
  Le16(b, 0);   // IFD0: no entries
  Le32(b, 14);  // IFD1 right after
  Le16(b, 2);
  const uint32_t data = 14 + 2 + 2 * 12 + 4;
  Le16(b, 0x201);
  Le16(b, 4);
  Le32(b, 1);
  Le32(b, data);
  Le16(b, 0x202);
  Le16(b, 4);
  Le32(b, 1);
  Le32(b, zeroLength ? 0 : uint32_t(thumb.size()));
  Le32(b, 0);
  b.insert(b.end(), thumb.begin(), thumb.end());
  return b;
}

// Blue, green, red bytes as red, green, blue (and back).
inline Bytes SwapRedBlue(Bytes px) {
  for (size_t i = 0; i + 2 < px.size(); i += 3) std::swap(px[i], px[i + 2]);
  return px;
}

// A JPEG of w x h carrying an EXIF thumbnail of tw x th (none when tw is 0); the pixels are
// SmoothPattern(w, h, seed) and SmoothPattern(tw, th, seed + 1).
inline Bytes JpegWithThumb(int w, int h, int tw, int th, int seed = 1) {
  JpegOpts j;
  j.width = w;
  j.height = h;
  if (tw > 0) {
    JpegOpts t;
    t.width = tw;
    t.height = th;
    const Bytes tp = SwapRedBlue(SmoothPattern(tw, th, seed + 1));
    j.app1 = ExifWithThumbnail(EncodeJpeg(t, &tp), false);
  }
  const Bytes px = SwapRedBlue(SmoothPattern(w, h, seed));
  return EncodeJpeg(j, &px);
}

// The bytes a memory stream holds.
inline Bytes StreamBytes(MStream s) {
  Bytes b(size_t(MStreamGetSize(s)));
  const MInt32 pos = MStreamTell(s);
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  if (!b.empty()) MStreamRead(s, b.data(), MInt32(b.size()));
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, pos);
  return b;
}

// A growable memory stream.
struct OutStream {
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  ~OutStream() {
    if (s != nullptr) MStreamClose(s);
  }
  OutStream() = default;
  OutStream(const OutStream &) = delete;
  OutStream &operator=(const OutStream &) = delete;
  Bytes bytes() const { return StreamBytes(s); }
};

// A fresh folder under the temporary directory, removed with what it holds.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/qvui_mdfile_XXXXXX";
    const char *p = mkdtemp(tmpl);
    path = p != nullptr ? p : "";
  }
  ~TempDir() {
    if (!path.empty()) {
      const std::string cmd = "rm -rf '" + path + "'";
      (void)system(cmd.c_str());
    }
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// Runs `attempt` with the n-th allocation failing, n = 1, 2, ... until it succeeds without a
// failure injected; each failing run must clean up after itself (leaks show under the
// sanitizer). Returns the number of runs.
template <class F>
int FailEachAllocation(F attempt) {
  int n = 1;
  for (; n < 2000; ++n) {
    QvTestFailAllocation(n);
    const bool ok = attempt();
    const MInt32 count = QvTestAllocationCount();
    QvTestFailAllocation(0);
    if (ok && count < n) break;
  }
  return n;
}

}  // namespace qvtest

#endif
