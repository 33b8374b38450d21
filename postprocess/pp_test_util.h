// Test helpers: images of any supported layout, made in code, with per-pixel accessors written
// independently of the post-processor.
#ifndef QVUI_POSTPROCESS_PP_TEST_UTIL_H
#define QVUI_POSTPROCESS_PP_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qvui/qvcolor.h"
#include "qvui/qvpostprocess.h"

namespace pptest {

// Builds test images in memory and hands out pointers to their single samples, so that a test can
// check results pixel by pixel. FmtOf turns a format id into a Fmt, which fixes the size and
// planes of an Img as well as the addresses that Y, C, Px and Word compute, so layout and access
// rest on the same fields. Info and Param fill the structures that describe an image and a run,
// and MapBack names the source pixel that a destination pixel shows.
enum class Kind { kRgb, kPlanar, kSemi, kPacked422, kPacked444, kGrey };

struct Fmt {
  MUInt32 id;
  Kind kind;
  int hs = 1, vs = 1;                    // chroma subsampling
  bool vFirst = false;                   // planar: V plane first; semi: V byte first
  int oy0 = 0, oy1 = 0, ou = 0, ov = 0;  // packed byte offsets
  int bpp = 0;                           // RGB bytes per pixel
};

// The matrix bits are dropped only for the comparison; the returned Fmt keeps the full id, so Info
// passes them on. Fields left out of an entry keep their defaults.
inline Fmt FmtOf(MUInt32 id) {
  const MUInt32 v = id & ~QVCOLOR_MATRIX_MASK;
  switch (v) {
    case QVCOLOR_YUV420P:
      return {id, Kind::kPlanar, 2, 2};
    case QVCOLOR_YUV440P:
      return {id, Kind::kPlanar, 1, 2};
    case QVCOLOR_YUV422P:
      return {id, Kind::kPlanar, 2, 1};
    case QVCOLOR_YUV444P:
      return {id, Kind::kPlanar, 1, 1};
    case QVCOLOR_YUV411P:
      return {id, Kind::kPlanar, 4, 1};
    case QVCOLOR_YVU420P:
      return {id, Kind::kPlanar, 2, 2, true};
    case QVCOLOR_YVU422P:
      return {id, Kind::kPlanar, 2, 1, true};
    case QVCOLOR_NV21:
      return {id, Kind::kSemi, 2, 2, true};
    case QVCOLOR_NV12:
      return {id, Kind::kSemi, 2, 2, false};
    case QVCOLOR_NV16:
      return {id, Kind::kSemi, 2, 1, false};
    case QVCOLOR_NV61:
      return {id, Kind::kSemi, 2, 1, true};
    case QVCOLOR_YUYV:
      // The last four numbers are oy0, oy1, ou and ov: here the four bytes of a pixel pair are Y0,
      // U, Y1, V.
      return {id, Kind::kPacked422, 2, 1, false, 0, 2, 1, 3};
    case QVCOLOR_YVYU:
      return {id, Kind::kPacked422, 2, 1, false, 0, 2, 3, 1};
    case QVCOLOR_UYVY:
      return {id, Kind::kPacked422, 2, 1, false, 1, 3, 0, 2};
    case QVCOLOR_VYUY:
      return {id, Kind::kPacked422, 2, 1, false, 1, 3, 2, 0};
    case QVCOLOR_YUV422_PACKED(1):
      return {id, Kind::kPacked422, 2, 1, false, 2, 0, 1, 3};
    case QVCOLOR_YUV444_PACKED(0):
      return {id, Kind::kPacked444, 1, 1, false, 0, 0, 1, 2};
    case QVCOLOR_YUV444_PACKED(2):
      return {id, Kind::kPacked444, 1, 1, false, 0, 0, 2, 1};
    case QVCOLOR_YUV444_PACKED(4):
      return {id, Kind::kPacked444, 1, 1, false, 2, 2, 0, 1};
    case QVCOLOR_YUV444_PACKED(6):
      return {id, Kind::kPacked444, 1, 1, false, 2, 2, 1, 0};
    case QVCOLOR_GRAY8:
      return {id, Kind::kGrey};
    default:
      break;
  }
  // Every id not listed above is taken as RGB, with the pixel size read from bits 24 to 27: 5
  // gives 2 bytes, 6 gives 3, anything else 4.
  Fmt f{id, Kind::kRgb};
  f.bpp = int(((id >> 24) & 0xF) == 5 ? 2 : (((id >> 24) & 0xF) == 6 ? 3 : 4));
  return f;
}

struct Img {
  Fmt f;
  int w = 0, h = 0;
  std::vector<MByte> buf;
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};

  // extra: padding bytes per row; misalign: start offset of plane 0 inside the buffer.
  Img(MUInt32 id, int w_, int h_, int extra = 0, int misalign = 0) : f(FmtOf(id)), w(w_), h(h_) {
    // Rounded up so that an odd last column or row still has chroma: w = 5 with hs = 2 gives cw =
    // 3.
    const int cw = (w + f.hs - 1) / f.hs, ch = (h + f.vs - 1) / f.vs;
    size_t size = 0, o1 = 0, o2 = 0;
    switch (f.kind) {
      case Kind::kRgb:
        pitch[0] = w * f.bpp + extra;
        size = size_t(pitch[0]) * h;
        break;
      case Kind::kGrey:
        pitch[0] = w + extra;
        size = size_t(pitch[0]) * h;
        break;
      case Kind::kPacked422:
        // Two pixels share four bytes and an odd width takes a whole last group: w = 5 needs 12
        // bytes.
        pitch[0] = ((w + 1) / 2) * 4 + extra;
        size = size_t(pitch[0]) * h;
        break;
      case Kind::kPacked444:
        pitch[0] = w * 3 + extra;
        size = size_t(pitch[0]) * h;
        break;
      case Kind::kPlanar:
        pitch[0] = w + extra;
        pitch[1] = pitch[2] = cw + extra;
        o1 = size_t(pitch[0]) * h;
        o2 = o1 + size_t(pitch[1]) * ch;
        size = o2 + size_t(pitch[2]) * ch;
        break;
      case Kind::kSemi:
        pitch[0] = w + extra;
        pitch[1] = pitch[2] = cw * 2 + extra;
        o1 = size_t(pitch[0]) * h;
        size = o1 + size_t(pitch[1]) * ch;
        break;
    }
    // The misalign bytes lie in front of plane 0, so the buffer grows by them to keep the last row
    // inside.
    buf.assign(size + misalign, 0);
    MByte *b = buf.data() + misalign;
    planes[0] = b;
    if (f.kind == Kind::kPlanar) {
      planes[1] = b + o1;
      planes[2] = b + o2;
    } else if (f.kind == Kind::kSemi) {
      planes[1] = b + o1 + (f.vFirst ? 1 : 0);  // first U byte
      planes[2] = b + o1 + (f.vFirst ? 0 : 1);  // first V byte
    }
  }
  // planes points into buf, so a memberwise copy would point into the other image's buffer.
  Img(const Img &) = delete;

  MByte *Y(int x, int y) {
    switch (f.kind) {
      case Kind::kPacked422:
        // Pixel 3 of a YUYV row is the odd one of group 1: 1 * 4 + oy1 = byte 6.
        return planes[0] + size_t(y) * pitch[0] + (x / 2) * 4 + ((x & 1) ? f.oy1 : f.oy0);
      case Kind::kPacked444:
        return planes[0] + size_t(y) * pitch[0] + x * 3 + f.oy0;
      default:
        return planes[0] + size_t(y) * pitch[0] + x;
    }
  }
  MByte *C(int x, int y, int which) {  // which 1 = U, 2 = V
    switch (f.kind) {
      case Kind::kPlanar: {
        // The caller's second plane holds V first for the exchanged layouts.
        const int plane = f.vFirst ? 3 - which : which;
        // Planar planes stay in memory order, hence the exchange above, while for semi-planar
        // images planes[1] is U in either byte order. At 4:2:0, pixel (3, 1) uses chroma column 1
        // of row 0.
        return planes[plane] + size_t(y / f.vs) * pitch[plane] + x / f.hs;
      }
      case Kind::kSemi:
        return planes[which] + size_t(y / f.vs) * pitch[1] + (x / f.hs) * 2;
      case Kind::kPacked422:
        return planes[0] + size_t(y) * pitch[0] + (x / 2) * 4 + (which == 1 ? f.ou : f.ov);
      case Kind::kPacked444:
        return planes[0] + size_t(y) * pitch[0] + x * 3 + (which == 1 ? f.ou : f.ov);
      default:
        return nullptr;
    }
  }
  // For RGB kinds only: bpp is 0 for the others, so x would have no effect and Word would return
  // 0.
  MByte *Px(int x, int y) { return planes[0] + size_t(y) * pitch[0] + size_t(x) * f.bpp; }
  MUInt32 Word(int x, int y) {
    MUInt32 v = 0;
    // The lowest address gives the lowest bits on any host: bytes 0x11, 0x22 make 0x2211.
    for (int k = 0; k < f.bpp; ++k) v |= MUInt32(Px(x, y)[k]) << (8 * k);
    return v;
  }
  void Fill(std::mt19937 &rng) {
    // Row padding and the misalign bytes get random values too, not just the pixels.
    for (MByte &b : buf) b = MByte(rng());
  }
};

inline MImageInfo Info(const Img &i) {
  return MImageInfo{i.f.id, i.w, i.h, nullptr};
}

inline MPPParam Param(MInt32 flags, MInt32 block = 256, MInt32 resample = 1) {
  MPPParam p{};
  p.dwResampleMode = resample;
  p.dwFlags = flags;
  p.dwBlockMode = block;
  return p;
}

// Source pixel of destination pixel (x, y) at 1:1 (destination of size dw x dh).
inline void MapBack(MInt32 flags, int dw, int dh, int x, int y, int *sx, int *sy) {
  // The flips are undone first, while x and y are still destination coordinates measured by dw and
  // dh; the axis swap follows. With flags 5, dw = 4 and dh = 6, pixel (1, 0) becomes (1, 5) and
  // then source (5, 1).
  if (flags & 4) y = dh - 1 - y;
  if (flags & 2) x = dw - 1 - x;
  if (flags & 1) {
    *sx = y;
    *sy = x;
  } else {
    *sx = x;
    *sy = y;
  }
}

}  // namespace pptest

#endif
