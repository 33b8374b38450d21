// Every pixel layout at several sizes, decoded by the reference decoder and compared with the
// source planes at the components' own resolutions.
#include <gtest/gtest.h>

#include "codecs/jpegenc/jpgenc_testutil.h"

using namespace jpgtest;

namespace {

struct Geometry {
  MInt32 hmax, vmax, ncomp;
};

Geometry ForSampling(MInt32 s) {
  switch (s) {
    case 0:
      return {2, 2, 3};
    case 1:
      return {2, 1, 3};
    case 2:
      return {1, 2, 3};
    case 3:
      return {1, 1, 3};
    default:
      return {1, 1, 1};
  }
}

// The plane extended to w x h by repeating its last column and line.
Plane Extend(const Plane &p, MInt32 w, MInt32 h) {
  Plane e;
  e.w = w, e.h = h;
  for (MInt32 j = 0; j < h; ++j)
    for (MInt32 i = 0; i < w; ++i)
      e.px.push_back(p.At(i < p.w ? i : p.w - 1, j < p.h ? j : p.h - 1));
  return e;
}

// The top-left w x h samples of a plane.
Plane Crop(const Plane &p, MInt32 w, MInt32 h) {
  Plane c;
  c.w = w, c.h = h;
  for (MInt32 j = 0; j < h; ++j)
    for (MInt32 i = 0; i < w; ++i) c.px.push_back(p.At(i, j));
  return c;
}

// Source planes at the components' resolutions, the buffers of one layout made from them, and
// what the decoder should give back.
struct Fixture {
  MInt32 layout, sampling, param, w, h;  // sampling used, parameter byte given
  Plane y, cb, cr;                       // expected component planes
  std::vector<MByte> buf[3];             // input planes
  MInt32 pitch[3] = {0, 0, 0};
  MVoid *planes[3] = {MNull, MNull, MNull};

  Fixture(MInt32 l, MInt32 s, MInt32 paramByte, MInt32 width, MInt32 height)
      : layout(l), sampling(s), param(paramByte), w(width), h(height) {
    const Geometry g = ForSampling(s);
    const MInt32 cw = (w + g.hmax - 1) / g.hmax, ch = (h + g.vmax - 1) / g.vmax;
    y = MakePlane(w, h, 0);
    cb = MakePlane(cw, ch, 1);
    cr = MakePlane(cw, ch, 2);
    Build(cw, ch);
    // The encoder reads width * H / Hmax chroma samples and lines * V / Vmax lines (at least
    // one); the coded ones past them repeat the last ones read.
    const MInt32 fw = w / g.hmax > 0 ? w / g.hmax : 1, fh = h / g.vmax > 0 ? h / g.vmax : 1;
    cb = Extend(Crop(cb, fw, fh), cw, ch);
    cr = Extend(Crop(cr, fw, fh), cw, ch);
    for (MInt32 i = 0; i < 3; ++i) planes[i] = buf[i].empty() ? MNull : buf[i].data();
    if (layout == 21 || layout == 22) planes[2] = buf[1].data() + 1;  // interleaved chroma
  }

  static Plane MakePlane(MInt32 w, MInt32 h, MInt32 ch) {
    Plane p;
    p.w = w, p.h = h;
    p.px.resize(size_t(w) * size_t(h));
    for (MInt32 j = 0; j < h; ++j)
      for (MInt32 i = 0; i < w; ++i)
        p.px[size_t(j) * size_t(w) + size_t(i)] = Pattern(i * 3, j * 3, ch);
    return p;
  }

  void Build(MInt32 cw, MInt32 ch) {
    const MInt32 pad = 5;  // pitches larger than the lines
    switch (layout) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4: {
        const Plane *src[3] = {&y, &cb, &cr};
        for (MInt32 k = 0; k < (layout == 0 ? 1 : 3); ++k) {
          pitch[k] = src[k]->w + pad;
          buf[k].assign(size_t(pitch[k]) * size_t(src[k]->h), 0xEE);
          for (MInt32 j = 0; j < src[k]->h; ++j)
            std::memcpy(&buf[k][size_t(j) * size_t(pitch[k])],
                        &src[k]->px[size_t(j) * size_t(src[k]->w)], size_t(src[k]->w));
        }
        if (layout == 0) pitch[1] = pitch[2] = pitch[0];
        break;
      }
      case 21:
      case 22: {
        pitch[0] = w + pad;
        buf[0].assign(size_t(pitch[0]) * size_t(h), 0xEE);
        for (MInt32 j = 0; j < h; ++j)
          std::memcpy(&buf[0][size_t(j) * size_t(pitch[0])], &y.px[size_t(j) * size_t(w)],
                      size_t(w));
        pitch[1] = pitch[2] = 2 * cw + pad;
        buf[1].assign(size_t(pitch[1]) * size_t(ch) + 1, 0xEE);
        for (MInt32 j = 0; j < ch; ++j)
          for (MInt32 i = 0; i < cw; ++i) {
            buf[1][size_t(j) * size_t(pitch[1]) + size_t(2 * i)] = cb.At(i, j);
            buf[1][size_t(j) * size_t(pitch[1]) + size_t(2 * i + 1)] = cr.At(i, j);
          }
        break;
      }
      case 7:
      case 8:
      case 9:
      case 10: {
        // Two pixels in four bytes; with 4:2:0 only the even lines carry the chroma used.
        static const MInt32 order[4][4] = {{0, 1, 0, 2}, {1, 0, 2, 0}, {0, 2, 0, 1}, {2, 0, 1, 0}};
        const MInt32 *o = order[layout - 7];
        pitch[0] = 4 * cw + pad;
        buf[0].assign(size_t(pitch[0]) * size_t(h), 0xEE);
        for (MInt32 j = 0; j < h; ++j) {
          const MInt32 cj = sampling == 0 ? j / 2 : j;
          const bool used = sampling != 0 || (j % 2) == 0;
          for (MInt32 i = 0; i < cw; ++i) {
            MInt32 yi = 0;
            for (MInt32 b = 0; b < 4; ++b) {
              MByte v;
              if (o[b] == 0) {
                const MInt32 x = 2 * i + yi++;
                v = x < w ? y.At(x, j) : 0;
              } else {
                v = used ? (o[b] == 1 ? cb.At(i, cj) : cr.At(i, cj)) : 3;
              }
              buf[0][size_t(j) * size_t(pitch[0]) + size_t(4 * i + b)] = v;
            }
          }
        }
        break;
      }
      case 11:
      case 12:
      case 13:
      case 14: {
        // Every line Y C Y C (or C Y C Y); C alternates between the chroma components by line.
        const bool yFirst = layout == 11 || layout == 12;
        const bool cbEven = layout == 11 || layout == 13;
        pitch[0] = 2 * w + pad;
        buf[0].assign(size_t(pitch[0]) * size_t(h), 0xEE);
        for (MInt32 j = 0; j < h; ++j)
          for (MInt32 i = 0; i < w; ++i) {
            const bool even = (j % 2) == 0;
            const Plane &c = (even == cbEven) ? cb : cr;
            MByte *px = &buf[0][size_t(j) * size_t(pitch[0]) + size_t(2 * i)];
            px[yFirst ? 0 : 1] = y.At(i, j);
            px[yFirst ? 1 : 0] = c.At(i, j / 2);
          }
        // A one-line image has no odd line: the odd-line component is grey.
        Plane &second = cbEven ? cr : cb;
        if (h == 1) std::fill(second.px.begin(), second.px.end(), MByte(128));
        break;
      }
      case 15: {
        pitch[0] = 3 * w + pad;
        buf[0].assign(size_t(pitch[0]) * size_t(h), 0xEE);
        for (MInt32 j = 0; j < h; ++j)
          for (MInt32 i = 0; i < w; ++i) {
            MByte *px = &buf[0][size_t(j) * size_t(pitch[0]) + size_t(3 * i)];
            px[0] = y.At(i, j), px[1] = cb.At(i, j), px[2] = cr.At(i, j);
          }
        break;
      }
      default:
        break;
    }
  }
};

struct LayoutCase {
  MInt32 layout;
  MInt32 sampling;  // parameter byte; the layouts that fix it ignore it
  MInt32 fixed;     // the sampling the encoder uses
};

const LayoutCase kLayouts[] = {
    {0, 9, 4},  {1, 9, 0},  {2, 9, 1},  {3, 9, 2},  {4, 9, 3},  {7, 0, 0},  {7, 1, 1},
    {8, 0, 0},  {8, 7, 1},  {9, 0, 0},  {9, 1, 1},  {10, 0, 0}, {10, 1, 1}, {11, 9, 2},
    {12, 9, 2}, {13, 9, 2}, {14, 9, 2}, {15, 9, 3}, {21, 9, 0}, {22, 9, 0},
};

const MInt32 kSizes[][2] = {{1, 1}, {16, 16}, {17, 17}, {31, 9}, {8, 33}, {64, 48}};

Bytes Encode(Fixture &f, MInt32 quality, JpgResult *result) {
  MemStream out;
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = f.w;
  p.height = f.h;
  p.layout = MByte(f.layout);
  p.sampling = MByte(f.param);
  JpgEncoder *enc = MNull;
  *result = xqpJpgEncoderCreate(&enc, &p);
  if (*result) return Bytes();
  *result = xqpJpgEncoderSetProp(enc, JPGENC_PROP_QUALITY, &quality, 4);
  if (!*result) *result = xqpJpgEncoderScanlines(enc, f.planes, f.pitch, 0, f.h);
  const JpgResult d = xqpJpgEncoderDestroy(enc);
  if (!*result) *result = d;
  return out.Data();
}

}  // namespace

TEST(JpgEncLayouts, EveryLayoutAndSizeDecodesToTheSourcePlanes) {
  for (const LayoutCase &lc : kLayouts) {
    for (const auto &sz : kSizes) {
      const Geometry g = ForSampling(lc.fixed);
      if (lc.layout >= 7 && lc.layout <= 10 && (sz[0] % 2)) continue;  // pairs of pixels
      SCOPED_TRACE(testing::Message() << "layout " << lc.layout << " sampling " << lc.fixed
                                      << " size " << sz[0] << "x" << sz[1]);
      Fixture f(lc.layout, lc.fixed, lc.sampling, sz[0], sz[1]);
      JpgResult r;
      const Bytes jpg = Encode(f, 95, &r);
      ASSERT_EQ(r, JPG_OK);
      const Decoded d = DecodeRaw(jpg);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.warnings, 0);
      ASSERT_EQ(d.width, sz[0]);
      ASSERT_EQ(d.height, sz[1]);
      ASSERT_EQ(d.comps, g.ncomp);
      EXPECT_EQ(d.h[0], g.hmax);
      EXPECT_EQ(d.v[0], g.vmax);
      EXPECT_GE(Psnr(d.plane[0].px, f.y.px), 30.0) << "Y";
      if (g.ncomp == 3) {
        ASSERT_EQ(d.plane[1].w, f.cb.w);
        ASSERT_EQ(d.plane[1].h, f.cb.h);
        EXPECT_GE(Psnr(d.plane[1].px, f.cb.px), 30.0) << "Cb";
        EXPECT_GE(Psnr(d.plane[2].px, f.cr.px), 30.0) << "Cr";
      }
    }
  }
}

TEST(JpgEncLayouts, LayoutsWithoutAnEncodingPathAreRefused) {
  MemStream out;
  MByte px[64] = {};
  MVoid *planes[3] = {px, px, px};
  const MInt32 pitches[3] = {8, 8, 8};
  for (MInt32 layout : {17, 19, 20}) {
    JpgEncoderParams p = {};
    p.stream = out.s;
    p.width = 8;
    p.height = 8;
    p.layout = MByte(layout);
    p.sampling = 3;
    JpgEncoder *enc = MNull;
    ASSERT_EQ(xqpJpgEncoderCreate(&enc, &p), JPG_OK) << layout;
    EXPECT_EQ(xqpJpgEncoderScanlines(enc, planes, pitches, 0, 8), JPG_ERR_UNSUPPORTED) << layout;
    EXPECT_EQ(xqpJpgEncoderDestroy(enc), JPG_OK);
  }
  for (MInt32 layout : {18, 23, 200}) {
    JpgEncoderParams p = {};
    p.stream = out.s;
    p.width = 8;
    p.height = 8;
    p.layout = MByte(layout);
    JpgEncoder *enc = reinterpret_cast<JpgEncoder *>(&p);
    EXPECT_EQ(xqpJpgEncoderCreate(&enc, &p), JPG_ERR_PARAM) << layout;
    EXPECT_EQ(enc, nullptr);
  }
  // A sampling byte that names no sampling is refused for the layouts that take it.
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = 8;
  p.height = 8;
  p.layout = 16;
  p.sampling = 5;
  JpgEncoder *enc = MNull;
  EXPECT_EQ(xqpJpgEncoderCreate(&enc, &p), JPG_ERR_PARAM);
}

namespace {

// Planes of exactly the size a subsampled image has (chroma width * H / Hmax and lines
// * V / Vmax, rounded down), each its own heap block with pitch = width, so that a read past
// a plane is a heap overflow under AddressSanitizer.
struct ExactPlanes {
  MInt32 w, h, cw, ch;
  bool twoPlane;
  Plane y, cb, cr;  // samples given
  std::vector<MByte> buf[3];
  MVoid *planes[3] = {MNull, MNull, MNull};
  MInt32 pitch[3] = {0, 0, 0};

  ExactPlanes(MInt32 layout, const Geometry &g, MInt32 width, MInt32 height)
      : w(width),
        h(height),
        cw(width / g.hmax),
        ch(height / g.vmax),
        twoPlane(layout == 21 || layout == 22) {
    y = Fixture::MakePlane(w, h, 0);
    cb = Fixture::MakePlane(cw, ch, 1);
    cr = Fixture::MakePlane(cw, ch, 2);
    buf[0] = y.px;
    pitch[0] = w;
    if (twoPlane) {
      buf[1].resize(size_t(2 * cw) * size_t(ch));
      for (size_t i = 0; i < cb.px.size(); ++i)
        buf[1][2 * i] = cb.px[i], buf[1][2 * i + 1] = cr.px[i];
      planes[1] = buf[1].data();
      planes[2] = buf[1].data() + 1;
      pitch[1] = pitch[2] = 2 * cw;
    } else {
      buf[1] = cb.px;
      buf[2] = cr.px;
      planes[1] = buf[1].data();
      planes[2] = buf[2].data();
      pitch[1] = pitch[2] = cw;
    }
    planes[0] = buf[0].data();
  }
};

// The same planes written through MCU requests, one MCU row each with the planes at the row's
// first line: the bytes the band encoder gives.
Bytes EncodeByRows(const ExactPlanes &f, const JpgEncoderParams &params, const Geometry &g) {
  MemStream out;
  JpgEncoderParams p = params;
  p.stream = out.s;
  JpgEncoder *enc = MNull;
  if (xqpJpgEncoderCreate(&enc, &p) != JPG_OK) return Bytes();
  MInt32 quality = 95;
  EXPECT_EQ(xqpJpgEncoderSetProp(enc, JPGENC_PROP_QUALITY, &quality, 4), JPG_OK);
  const MInt32 across = (f.w + 8 * g.hmax - 1) / (8 * g.hmax);
  const MInt32 rows = (f.h + 8 * g.vmax - 1) / (8 * g.vmax);
  for (MInt32 row = 0; row < rows; ++row) {
    MVoid *planes[3];
    for (MInt32 c = 0; c < 3; ++c)
      planes[c] = static_cast<MByte *>(f.planes[c]) +
                  ptrdiff_t(row) * 8 * (c == 0 ? g.vmax : 1) * f.pitch[c];
    JpgPlaneSet set = {planes, const_cast<MInt32 *>(f.pitch)};
    JpgReadRequest req = {2, across, 0, row, &set};
    EXPECT_EQ(xqpJpgEncoderWriteMCUs(enc, &req, 0, 0), JPG_OK) << "row " << row;
  }
  EXPECT_EQ(xqpJpgEncoderDestroy(enc), JPG_OK);
  return out.Data();
}

}  // namespace

// Odd sizes in the planar and two-plane layouts: the encoder reads only the samples the
// planes hold, through bands and through MCU requests, and the chroma of the last odd column or
// line repeats the last one inside.
TEST(JpgEncLayouts, OddSizesReadOnlyTheSubsampledPlanes) {
  const MInt32 sizes[][2] = {{17, 9}, {17, 8}, {16, 9}, {1, 1}, {33, 17}, {33, 19}};
  const MInt32 layouts[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {21, 0}, {22, 0}};
  for (const auto &l : layouts) {
    for (const auto &sz : sizes) {
      SCOPED_TRACE(testing::Message() << "layout " << l[0] << " size " << sz[0] << "x" << sz[1]);
      const Geometry g = ForSampling(l[1]);
      if (sz[0] / g.hmax == 0 || sz[1] / g.vmax == 0) continue;  // no chroma sample at all
      ExactPlanes f(l[0], g, sz[0], sz[1]);
      MemStream out;
      JpgEncoderParams p = {};
      p.stream = out.s;
      p.width = f.w;
      p.height = f.h;
      p.layout = MByte(l[0]);
      JpgEncoder *enc = MNull;
      ASSERT_EQ(xqpJpgEncoderCreate(&enc, &p), JPG_OK);
      MInt32 quality = 95;
      EXPECT_EQ(xqpJpgEncoderSetProp(enc, JPGENC_PROP_QUALITY, &quality, 4), JPG_OK);
      EXPECT_EQ(xqpJpgEncoderScanlines(enc, f.planes, f.pitch, 0, f.h), JPG_OK);
      EXPECT_EQ(xqpJpgEncoderDestroy(enc), JPG_OK);
      // A request holds at least one line of each component: planes of the rounded-down size
      // have no chroma line for a last MCU row of one line.
      if (g.vmax == 1 || f.h % (8 * g.vmax) != 1) {
        EXPECT_EQ(EncodeByRows(f, p, g), out.Data());
      }
      const Decoded d = DecodeRaw(out.Data());
      ASSERT_TRUE(d.ok) << d.error;
      ASSERT_EQ(d.comps, 3);
      EXPECT_GE(Psnr(d.plane[0].px, f.y.px), 30.0) << "Y";
      const Plane *src[2] = {&f.cb, &f.cr};
      for (MInt32 c = 1; c < 3; ++c) {
        const Plane e = Extend(*src[c - 1], d.plane[size_t(c)].w, d.plane[size_t(c)].h);
        EXPECT_GE(Psnr(d.plane[size_t(c)].px, e.px), 30.0) << "component " << c;
      }
    }
  }
}
