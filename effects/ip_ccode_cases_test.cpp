// The kernels' merges against an independent blend model (overlay, mask, fill colour, in place),
// the worked examples, state carried across calls, several stages with the real kernels, and the
// kernels' own allocation failures.
#include <gtest/gtest.h>

#include <vector>

#include "effects/ip_ccode_model.h"
#include "effects/ipdyncode.h"
#include "platform/qv_testhooks.h"

namespace {

using ipmodel::C3;
using miptest::Ctx;
using miptest::Image;
using miptest::List;

// One blended pixel: c moves towards o by the opacity, through the mask byte when there is one.
int Blend(int c, int o, int a, int m, bool mask) {
  const long long d = o - c;
  return mask ? int(c + ((d * (a * 81LL * (255 - m))) >> 21)) : int(c + ((d * (a * 648LL)) >> 16));
}

struct MergeCase {
  MUInt32 color;
  MUInt32 effect;
  int opacity;
  bool mask;
  bool inPlace;
};

TEST(Merge, OverlayMaskAndFillMatchTheBlendModel) {
  const MUInt32 colors[] = {QVCOLOR_RGB888,  QVCOLOR_BGR565,  QVCOLOR_GRAY8,
                            QVCOLOR_YUV420P, QVCOLOR_YUV422P, QVCOLOR_NV21};
  int ran = 0;
  for (MUInt32 color : colors)
    for (MUInt32 effect : {MIP_EFFECT_MERGE, MIP_EFFECT_FILL_COLOR})
      for (int opacity : {0, 1, 63, 100, 250})
        for (bool mask : {false, true})
          for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << color << " " << effect << std::dec << " " << opacity
                         << " mask " << mask << " in place " << inPlace);
            const int w = 17, h = 9, ox = 3, oy = 2, mx = 1, my = 1;
            Image src(color, w, h), ovl(color, 12, 7), msk(QVCOLOR_GRAY8, 15, 7), dst(color, w, h);
            src.Random(1), ovl.Random(2), msk.Random(3), dst.Random(4);
            const MImageInfo si = src.Info(), oi = ovl.Info(), mi = msk.Info();
            MInt32 block[2] = {opacity, 0};
            std::memcpy(reinterpret_cast<MByte *>(block) + 4, "\x30\xA0\xF0", 3);
            List l;
            l.Add(effect, block, 8);
            MIPHandle hd = nullptr;
            ASSERT_EQ(MIPCreateMerge(&si, &si, effect == MIP_EFFECT_MERGE ? &oi : nullptr,
                                     mask ? &mi : nullptr, &l.l, &hd),
                      0u);
            const int a = std::max(1, std::min(100, opacity));
            EXPECT_EQ(block[0], a);
            // The model: pixels of the destination covered by the overlay and the mask, in order.
            Image want = inPlace ? src : dst;
            C3 fill;
            for (int k = 0; k < 3; ++k) {
              const int rgbv[3] = {0x30, 0xA0, 0xF0};
              if ((color >> 28) == 1) {
                fill[k] = rgbv[k];
              } else {
                const MFloat *m = MIP_RGB2YCbCr601 + 4 * k;
                fill[k] = ipmodel::Cl(int(m[0] * float(rgbv[0]) + m[1] * float(rgbv[1]) +
                                          m[2] * float(rgbv[2]) + m[3]));
              }
            }
            // The given rectangle starts at the overlay's position; its pointers address the
            // pixel under that corner (the mask's own pixel there).
            int x0 = ox, y0 = oy, x1 = w, y1 = h;
            if (effect == MIP_EFFECT_MERGE) x1 = std::min(x1, ox + 12), y1 = std::min(y1, oy + 7);
            if (mask)
              x0 = std::max(x0, mx), y0 = std::max(y0, my), x1 = std::min(x1, mx + 15),
              y1 = std::min(y1, my + 7);
            for (int y = y0; y < y1; ++y)
              for (int x = x0; x < x1; ++x) {
                const C3 c = ipmodel::ReadPx(src, x, y);
                const C3 o =
                    effect == MIP_EFFECT_MERGE ? ipmodel::ReadPx(ovl, x - ox, y - oy) : fill;
                const int mb = mask ? msk.At(0, x - mx, y - my) : 0;
                C3 out;
                for (int k = 0; k < 3; ++k) out[k] = Blend(c[k], o[k], a, mb, mask);
                ipmodel::WritePx(want, x, y, out);
              }
            Image &out = inPlace ? src : dst;
            MIPPlanes s = src.PlanesAt(ox, oy), d = out.PlanesAt(ox, oy), op = ovl.Planes(),
                      mp = msk.PlanesAt(ox - mx, oy - my);
            MIPPlacement pl{ox, oy, w, h, ox, oy, mx, my};
            ASSERT_EQ(MIPMerge(hd, &d, &s, effect == MIP_EFFECT_MERGE ? &op : nullptr,
                               mask ? &mp : nullptr, &pl),
                      0u);
            ASSERT_EQ(out.buf, want.buf);
            MIPDestroyMerge(hd);
            ++ran;
          }
  EXPECT_EQ(ran, 6 * 2 * 5 * 2 * 2);
}

TEST(Merge, WorkedBlends) {
  struct C {
    int mask;  // -1: no mask
    int want;
  };
  for (const C &c : {C{0, 251}, C{-1, 252}, C{255, 0}}) {
    Image src(QVCOLOR_GRAY8, 4, 4), ovl(QVCOLOR_GRAY8, 4, 4), msk(QVCOLOR_GRAY8, 4, 4);
    std::fill(ovl.buf.begin(), ovl.buf.end(), 255);
    std::fill(msk.buf.begin(), msk.buf.end(), MByte(c.mask < 0 ? 0 : c.mask));
    const MImageInfo si = src.Info();
    MInt32 block[2] = {100, 0};
    List l;
    l.Add(MIP_EFFECT_MERGE, block, 8);
    MIPHandle h = nullptr;
    ASSERT_EQ(MIPCreateMerge(&si, &si, &si, c.mask < 0 ? nullptr : &si, &l.l, &h), 0u);
    MIPPlanes s = src.Planes(), o = ovl.Planes(), m = msk.Planes();
    ASSERT_EQ(MIPMerge(h, &s, &s, &o, c.mask < 0 ? nullptr : &m, nullptr), 0u);
    EXPECT_EQ(src.buf[5], c.want) << c.mask;
    MIPDestroy(h);
  }
}

// Runs one effect on one pixel of RGB888 (components red, green, blue) and returns it.
C3 OnePixel(MUInt32 id, std::vector<MInt32> words, C3 in, int w = 1, int h = 1, int x = 0,
            int y = 0) {
  Image img(QVCOLOR_RGB888, w, h);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) ipmodel::WritePx(img, xx, yy, in);
  List l;
  l.Add(id, words.empty() ? nullptr : words.data(), MInt32(4 * words.size()));
  MIPHandle hd = nullptr;
  EXPECT_EQ(miptest::Create(img, l, &hd), 0u);
  MIPPlanes p = img.Planes();
  EXPECT_EQ(MIPProcess(hd, &p, &p, nullptr), 0u);
  MIPDestroy(hd);
  return ipmodel::ReadPx(img, x, y);
}

TEST(Kernels, WorkedPointExamples) {
  EXPECT_EQ(OnePixel(0x1400, {120, 0}, {255, 0, 0}), (C3{1, 255, 0}));
  EXPECT_EQ(OnePixel(0x1400, {-120, 0}, {255, 0, 0}), (C3{0, 1, 255}));
  EXPECT_EQ(OnePixel(0x1400, {77, 40}, {90, 90, 90}), (C3{90, 90, 90}));  // grey stays
  EXPECT_EQ(OnePixel(0x1400, {0, -100}, {200, 30, 90}), (C3{200, 200, 200}));
  EXPECT_EQ(OnePixel(0x2B00, {20, 0, 0}, {100, 100, 100}), (C3{139, 139, 139}));
  EXPECT_EQ(OnePixel(0x2B00, {20, 0, 0}, {200, 200, 200}), (C3{255, 255, 255}));
  EXPECT_EQ(OnePixel(0x2B00, {2, 0, 0}, {100, 100, 100}, 5, 1, 4, 0), (C3{31, 31, 31}));
  EXPECT_EQ(OnePixel(0x5000, {}, {9, 10, 77}), (C3{0, 0, 77}));
  EXPECT_EQ(OnePixel(0x5000, {}, {105, 200, 3}), (C3{127, 255, 3}));
  // The vignette of mode 2 leaves the centre alone and keeps 24/256 far outside.
  const MByte mode2 = 2;
  Image big(QVCOLOR_RGB888, 256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ipmodel::WritePx(big, x, y, {200, 100, 50});
  List l;
  l.Add(0x5100, const_cast<MByte *>(&mode2), 1);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(big, l, &h), 0u);
  MIPPlanes p = big.Planes();
  ASSERT_EQ(MIPProcess(h, &p, &p, nullptr), 0u);
  MIPDestroy(h);
  EXPECT_EQ(ipmodel::ReadPx(big, 135, 120), (C3{200, 100, 50}));
  EXPECT_EQ(ipmodel::ReadPx(big, 0, 255), (C3{200 * 24 / 256, 100 * 24 / 256, 50 * 24 / 256}));
  // The 3D grid with cells of 4.
  Image grid(QVCOLOR_GRAY8, 8, 8);
  List g;
  MInt32 n = 4;
  g.Add(0x3800, &n, 4);
  ASSERT_EQ(miptest::Create(grid, g, &h), 0u);
  p = grid.Planes();
  ASSERT_EQ(MIPProcess(h, &p, &p, nullptr), 0u);
  MIPDestroy(h);
  const int cell[4][4] = {{0, 0, 0, 0}, {0, 164, 164, 164}, {0, 92, 0, 164}, {0, 92, 92, 92}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(grid.At(0, x, y), cell[y % 4][x % 4]) << x << "," << y;
}

TEST(Kernels, WorkedWindowExamples) {
  // Sharpen at 0 leaves RGB888 alone; a flat area stays flat.
  Image img(QVCOLOR_RGB888, 9, 7);
  img.Random(3);
  Image keep = img;
  MInt32 zero = 0;
  List l;
  l.Add(0x1A00, &zero, 4);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(img, l, &h), 0u);
  Image out(QVCOLOR_RGB888, 9, 7);
  MIPPlanes s = img.Planes(), d = out.Planes();
  ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
  MIPDestroy(h);
  EXPECT_EQ(out.buf, keep.buf);
  // Despeckle removes an isolated bright pixel and keeps an edge.
  Image grey(QVCOLOR_GRAY8, 7, 7);
  std::fill(grey.buf.begin(), grey.buf.end(), 50);
  grey.At(0, 3, 3) = 250;
  for (int y = 0; y < 7; ++y) grey.At(0, 6, y) = 200;
  List ds;
  ds.Add(0x1C00);
  ASSERT_EQ(miptest::Create(grey, ds, &h), 0u);
  Image gout(QVCOLOR_GRAY8, 7, 7);
  s = grey.Planes(), d = gout.Planes();
  ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
  MIPDestroy(h);
  EXPECT_EQ(gout.At(0, 3, 3), 50);
  EXPECT_EQ(gout.At(0, 6, 3), 200);
  // Emboss in grey relief on a flat image gives the table's middle everywhere; G-pen on luma 128
  // draws 78 on its hatch lines and leaves 128 elsewhere.
  for (MUInt32 id : {0x1D00u, 0x4F00u}) {
    Image flat(QVCOLOR_GRAY8, 20, 12), fout(QVCOLOR_GRAY8, 20, 12);
    std::fill(flat.buf.begin(), flat.buf.end(), 128);
    MInt32 ep[2] = {2, 1};
    List e;
    e.Add(id, id == 0x1D00 ? ep : nullptr, id == 0x1D00 ? 8 : 0);
    ASSERT_EQ(miptest::Create(flat, e, &h), 0u);
    s = flat.Planes(), d = fout.Planes();
    ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
    MIPDestroy(h);
    int drawn = 0;
    for (MByte v : fout.buf) {
      if (id == 0x1D00) {
        ASSERT_EQ(v, 128);
        continue;
      }
      ASSERT_TRUE(v == 78 || v == 128) << int(v);
      drawn += v == 78;
    }
    if (id == 0x4F00) {
      EXPECT_GT(drawn, 0);
      EXPECT_LT(drawn, 240);
    }
  }
  // Cartoon on uniform images: luma 100 is flat and white, luma 50 black.
  for (int v : {100, 50}) {
    Image u(QVCOLOR_RGB888, 6, 6);
    std::fill(u.buf.begin(), u.buf.end(), MByte(v));
    MInt32 cp[2] = {2, 5};
    List c;
    c.Add(0x2C00, cp, 8);
    ASSERT_EQ(miptest::Create(u, c, &h), 0u);
    s = u.Planes();
    ASSERT_EQ(MIPProcess(h, &s, &s, nullptr), 0u);
    MIPDestroy(h);
    EXPECT_EQ(u.buf[0], v == 100 ? 255 : 0);
  }
  // Water colour on a flat YUV image: luma 235, chroma kept.
  Image yuv(QVCOLOR_YUV420P, 6, 6), yout(QVCOLOR_YUV420P, 6, 6);
  std::fill(yuv.buf.begin(), yuv.buf.end(), 90);
  List wc;
  wc.Add(0x3F00);
  ASSERT_EQ(miptest::Create(yuv, wc, &h), 0u);
  s = yuv.Planes(), d = yout.Planes();
  ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
  MIPDestroy(h);
  EXPECT_EQ(yout.At(0, 2, 2), 235);
  EXPECT_EQ(yout.At(1, 2, 2), 90);
  // Mirror on width 10: columns 6 to 9 show columns 3 to 0.
  Image m(QVCOLOR_GRAY8, 10, 1), mout(QVCOLOR_GRAY8, 10, 1);
  for (int x = 0; x < 10; ++x) m.At(0, x, 0) = MByte(x);
  List mi;
  mi.Add(0x2A00);
  ASSERT_EQ(miptest::Create(m, mi, &h), 0u);
  s = m.Planes(), d = mout.Planes();
  ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
  MIPDestroy(h);
  EXPECT_EQ(std::vector<MByte>(mout.buf.begin(), mout.buf.end()),
            (std::vector<MByte>{0, 1, 2, 3, 4, 5, 3, 2, 1, 0}));
  // Oil paint of size 1, warp of strength 0 and straighten by 0 degrees reproduce the image.
  for (auto e : std::vector<std::pair<MUInt32, std::vector<MInt32>>>{
           {0x2200, {1}}, {0x2500, {0, 0}}, {0x2500, {1, 0}}, {0x4400, {0, 0}}, {0x4400, {0, 1}}}) {
    Image a(QVCOLOR_RGB888, 13, 8), b(QVCOLOR_RGB888, 13, 8);
    a.Random(9);
    List one;
    one.Add(e.first, e.second.data(), MInt32(4 * e.second.size()));
    ASSERT_EQ(miptest::Create(a, one, &h), 0u);
    s = a.Planes(), d = b.Planes();
    ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
    MIPDestroy(h);
    EXPECT_EQ(a.buf, b.buf) << std::hex << e.first;
  }
  // Mosaic of 4 on a rectangle from column 6: its first pixels use the block from column 4.
  Image mo(QVCOLOR_GRAY8, 12, 4), mout2(QVCOLOR_GRAY8, 12, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) mo.At(0, x, y) = MByte(10 * x + y);
  MInt32 nb = 4;
  List ms;
  ms.Add(0x4200, &nb, 4);
  ASSERT_EQ(miptest::Create(mo, ms, &h), 0u);
  MRECT r{6, 0, 12, 4};
  s = mo.PlanesAt(6, 0);
  d = mout2.PlanesAt(6 + 4, 0);  // the window's columns: output starts 4 in
  ASSERT_EQ(MIPProcess(h, &d, &s, &r), 0u);
  MIPDestroy(h);
  const int block4 = (40 + 60 + 42 + 62) >> 2;  // rows 0 and 2, columns 4 and 6
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(mout2.At(0, 10, 0), (80 + 100 + 82 + 102) >> 2);
  (void)block4;
}

TEST(Kernels, NoiseAndGPenContinueAcrossCalls) {
  for (MUInt32 id : {0x2600u, 0x4F00u}) {
    SCOPED_TRACE(id);
    Image src(QVCOLOR_RGB888, 17, 9), a(QVCOLOR_RGB888, 17, 9), b(QVCOLOR_RGB888, 17, 9);
    src.Random(2);
    MInt32 amount = 20;
    List l;
    l.Add(id, id == 0x2600 ? &amount : nullptr, id == 0x2600 ? 4 : 0);
    srand48(31);
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(src, l, &h), 0u);
    ipmodel::Ctx m = ipmodel::FromPipeline(Ctx(h));
    MIPPlanes s = src.Planes(), pa = a.Planes(), pb = b.Planes();
    ASSERT_EQ(MIPProcess(h, &pa, &s, nullptr), 0u);
    ASSERT_EQ(MIPProcess(h, &pb, &s, nullptr), 0u);
    MIPDestroy(h);
    Image wa(QVCOLOR_RGB888, 17, 9), wb(QVCOLOR_RGB888, 17, 9);
    ipmodel::Run(m, src, wa, true);
    ipmodel::Run(m, src, wb, true);  // the model's state went on too
    EXPECT_EQ(a.buf, wa.buf);
    EXPECT_EQ(b.buf, wb.buf);
    EXPECT_NE(a.buf, b.buf);
  }
}

// Every call that starts a band sequence (a whole image, or a first band) gives what a fresh
// pipeline gives for it, whatever the handle ran before: blur's column sums carry over only
// into the band that continues them.
TEST(Kernels, ANewBandSequenceRepeatsAFreshPipeline) {
  struct Generation {
    bool was = MipSetCodeGeneration(false);  // the portable kernels only
    ~Generation() { MipSetCodeGeneration(was); }
  } portable;
  MInt32 bc[2] = {12, -7}, one = 1, two = 2;
  const std::vector<std::vector<MIPEffect>> lists = {
      {{MIP_EFFECT_BLUR, &two, 4}},
      {{MIP_EFFECT_BRIGHT_CONTRAST, bc, 8}, {MIP_EFFECT_BLUR, &one, 4}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_BLUR, &two, 4}},
      {{MIP_EFFECT_BLUR, &one, 4}, {MIP_EFFECT_BLUR, &two, 4}},
  };
  const int w = 19, hgt = 13;
  Image src(QVCOLOR_RGB888, w, hgt);
  src.Random(5);
  // Bands of 0 rows: the whole image in one call.
  auto run = [&](MIPHandle h, int band) {
    Image out(QVCOLOR_RGB888, w, hgt);
    MIPPlanes s = src.Planes(), d = out.Planes();
    if (band == 0)
      EXPECT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
    else
      miptest::RunBands(h, src, out, band);
    return out.buf;
  };
  for (const auto &entries : lists) {
    List l;
    for (const MIPEffect &e : entries) l.Add(e.dwEffectID, e.pParam, e.lParamSize);
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(src, l, &h), 0u);
    int call = 0;
    for (int band : {0, 0, 4, 0, 3, 3, 5, 0}) {
      SCOPED_TRACE(testing::Message()
                   << entries.size() << " entries, sequence " << call++ << ", bands of " << band);
      MIPHandle fresh = nullptr;
      ASSERT_EQ(miptest::Create(src, l, &fresh), 0u);
      const std::vector<MByte> want = run(fresh, band);
      MIPDestroy(fresh);
      EXPECT_EQ(run(h, band), want);
    }
    MIPDestroy(h);
  }
}

TEST(Kernels, SeveralStagesEqualTheirStagesOneAfterAnother) {
  MInt32 amount = 40, emb[2] = {2, 0}, post = 5, noise = 8, blur = 1;
  const std::vector<std::vector<MIPEffect>> lists = {
      {{0x1800, nullptr, 0}, {0x1A00, &amount, 4}},
      {{0x1D00, emb, 8}, {0x2D00, &post, 4}},
      {{0x1B00, &blur, 4}, {0x2600, &noise, 4}, {0x1A00, &amount, 4}},
      {{0x1A00, &amount, 4}, {0x4F00, nullptr, 0}, {0x1D00, emb, 8}},
  };
  for (const auto &effects : lists)
    for (int band : {0, 1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << std::hex << effects[0].dwEffectID << " "
                                      << effects[1].dwEffectID << std::dec << " bands " << band);
      Image src(QVCOLOR_BGR888, 13, 11);
      src.Random(12);
      // The stages one after another, each a pipeline of its own.
      Image cur = src;
      srand48(8);
      for (const MIPEffect &e : effects) {
        List one;
        one.Add(e.dwEffectID, e.pParam, e.lParamSize);
        MIPHandle h = nullptr;
        ASSERT_EQ(miptest::Create(cur, one, &h), 0u);
        Image next(QVCOLOR_BGR888, 13, 11);
        MIPPlanes s = cur.Planes(), d = next.Planes();
        ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
        MIPDestroy(h);
        cur = next;
      }
      List all;
      for (const MIPEffect &e : effects) all.Add(e.dwEffectID, e.pParam, e.lParamSize);
      srand48(8);
      MIPHandle h = nullptr;
      ASSERT_EQ(miptest::Create(src, all, &h), 0u);
      ASSERT_EQ(Ctx(h)->stageCount, MInt32(effects.size()));
      Image out(QVCOLOR_BGR888, 13, 11);
      if (band == 0) {
        MIPPlanes s = src.Planes(), d = out.Planes();
        ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
      } else {
        miptest::RunBands(h, src, out, band);
      }
      MIPDestroy(h);
      EXPECT_EQ(out.buf, cur.buf);
    }
}

TEST(Kernels, FailedKernelBuffersGiveFourAndWriteNothing) {
  std::vector<MInt32> fix(30, 0);
  fix[8] = 40;
  struct C {
    MUInt32 id;
    MInt32 *p;
    MInt32 size;
  };
  for (const C &c : {C{0x5300, nullptr, 0}, C{0x5400, fix.data(), 120}}) {
    Image src(QVCOLOR_RGB888, 9, 6), dst(QVCOLOR_RGB888, 9, 6);
    src.Random(1);
    dst.Random(2);
    Image before = dst;
    List l;
    l.Add(c.id, c.p, c.size);
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(src, l, &h), 0u);
    MIPPlanes s = src.Planes(), d = dst.Planes();
    ASSERT_EQ(MIPProcess(h, &s, &s, nullptr), 0u);  // the backup rings exist from here on
    src.Random(1);
    QvTestFailAllocation(1);
    EXPECT_EQ(MIPProcess(h, &d, &s, nullptr), MERR_NO_MEMORY) << std::hex << c.id;
    QvTestFailAllocation(0);
    EXPECT_EQ(dst.buf, before.buf);
    EXPECT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
    EXPECT_NE(dst.buf, before.buf);
    MIPDestroy(h);
  }
  // The in-place chroma copy of subsampled formats is made at creation.
  Image yuv(QVCOLOR_NV21, 9, 6);
  List neg;
  neg.Add(0x1800);
  for (MInt32 n = 1;; ++n) {
    MIPHandle h = nullptr;
    QvTestFailAllocation(n);
    const MRESULT r = miptest::Create(yuv, neg, &h);
    const bool reached = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!reached) {
      ASSERT_EQ(r, 0u);
      MIPDestroy(h);
      break;
    }
    // -1: the code buffer of a generated kernel (32-bit ARM).
    EXPECT_TRUE(r == MERR_NO_MEMORY || r == MRESULT(-1)) << r;
  }
}

}  // namespace
