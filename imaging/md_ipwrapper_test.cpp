// The bitmap merge through the effects engine against a blend model written here, over formats,
// positions inside and outside the destination, masks and opacities; its refusals and failures;
// and the pipeline wrappers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdutils.h"

namespace {

// A bitmap in one exactly sized block, with its layout known to the test.
struct Bmp {
  MBITMAP b{};
  // The planes in b point into this buffer, so a plain copy of a Bmp still addresses the
  // original's pixels until its planes are reset.
  std::vector<MByte> buf;
  int kind = 0;  // 0 packed RGB, 1 grey, 2 planar 4:2:0, 3 luma + V/U pairs
  int bpp = 0;
  Bmp(MUInt32 id, int w, int h, unsigned seed) {
    b.colorId = id, b.width = w, b.height = h;
    // Chroma sizes round up: a 17 by 11 bitmap has 9 by 6 chroma samples.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (id) {
      case QVCOLOR_RGB888:
        kind = 0, bpp = 3;
        break;
      case QVCOLOR_RGB565:
        kind = 0, bpp = 2;
        break;
      case QVCOLOR_GRAY8:
        kind = 1, bpp = 1;
        break;
      case QVCOLOR_YUV420P:
        kind = 2, bpp = 1;
        break;
      default:
        kind = 3, bpp = 1;
        break;
    }
    // Rows have no padding, so the buffer ends with the last pixel.
    b.pitch[0] = w * bpp;
    size_t size = size_t(b.pitch[0]) * h;
    if (kind == 2) b.pitch[1] = b.pitch[2] = cw, size += 2 * size_t(cw) * ch;
    if (kind == 3) b.pitch[1] = b.pitch[2] = 2 * cw, size += size_t(2 * cw) * ch;
    buf.resize(size);
    // A fixed seed gives the same bytes on each run, which keeps a failing case repeatable.
    std::mt19937 rng(seed);
    for (MByte &v : buf) v = MByte(rng());
    b.plane[0] = buf.data();
    if (kind == 2)
      b.plane[1] = b.plane[0] + size_t(b.pitch[0]) * h, b.plane[2] = b.plane[1] + size_t(cw) * ch;
    // V comes first in each pair, so plane 2 is the start of the chroma data and plane 1 lies one
    // byte further.
    if (kind == 3) b.plane[2] = b.plane[0] + size_t(b.pitch[0]) * h, b.plane[1] = b.plane[2] + 1;
  }
  // Components of pixel (x, y) and where they live.
  std::vector<MByte *> Samples(int x, int y) {
    MByte *p0 = b.plane[0] + y * b.pitch[0] + x * bpp;
    if (kind == 0) {
      if (bpp == 3) return {p0, p0 + 1, p0 + 2};
      // The two bytes of one packed value, not two components; the model uses the first pointer to
      // reach both.
      return {p0, p0 + 1};
    }
    if (kind == 1) return {p0};
    // In the paired layout, neighbouring samples of one component are two bytes apart.
    const int step = kind == 3 ? 2 : 1;
    return {p0, b.plane[1] + (y / 2) * b.pitch[1] + (x / 2) * step,
            b.plane[2] + (y / 2) * b.pitch[2] + (x / 2) * step};
  }
};

// RGB565 fields as 8-bit values and back.
void Split565(const MByte *p, int *c) {
  const unsigned v = p[0] | (p[1] << 8);
  // The low bits stay zero instead of being filled, so white, 0xFFFF, becomes 248, 252, 248.
  c[0] = (v >> 8) & 0xF8, c[1] = (v >> 3) & 0xFC, c[2] = (v << 3) & 0xF8;
}
void Pack565(MByte *p, const int *c) {
  // Bits below each field's width are dropped, so a blended red of 255 is stored as 248.
  const unsigned v = ((c[0] & 0xF8) << 8) | ((c[1] & 0xFC) << 3) | ((c[2] & 0xFF) >> 3);
  p[0] = MByte(v), p[1] = MByte(v >> 8);
}

// A mask value of 0 blends most strongly and 255 leaves the destination alone. The shift rounds
// towards minus infinity, so the two directions differ at opacity 100: 0 under 255 becomes 252, a
// change of 252, while 255 under 0 becomes 2, a change of 253. With mask value 0, the first case
// gives 251.
int Blend(int d, int o, int a, int m, bool mask) {
  const long long diff = o - d;
  return int(mask ? d + ((diff * (a * 81LL * (255 - m))) >> 21) : d + ((diff * (a * 648LL)) >> 16));
}

// The model: every destination pixel under the overlay (and the mask), in row order.
void Model(Bmp &dst, Bmp &orig, Bmp &ovl, Bmp *mask, MPOINT pos, MPOINT mpos, int opacity) {
  // Opacities outside 1 to 100 are pulled to the nearer end, so 0 still blends slightly.
  const int a = opacity < 1 ? 1 : (opacity > 99 ? 100 : opacity);
  for (int y = 0; y < dst.b.height; ++y)
    for (int x = 0; x < dst.b.width; ++x) {
      const int ox = x - pos.x, oy = y - pos.y;
      if (ox < 0 || oy < 0 || ox >= ovl.b.width || oy >= ovl.b.height) continue;
      int m = 0;
      if (mask) {
        const int mx = x - mpos.x, my = y - mpos.y;
        // Outside the mask the destination stays unchanged, just as it does outside the overlay.
        if (mx < 0 || my < 0 || mx >= mask->b.width || my >= mask->b.height) continue;
        m = mask->b.plane[0][my * mask->b.pitch[0] + mx];
      }
      // Inputs come from the untouched copy, so a chroma sample shared by several pixels is not
      // blended repeatedly; the last pixel visited decides it. With the overlay at x 3,
      // destination columns 4 and 5 share a sample but read overlay columns 1 and 2, and the
      // second wins.
      std::vector<MByte *> d = dst.Samples(x, y), s = orig.Samples(x, y), o = ovl.Samples(ox, oy);
      // RGB565 is blended per field, because its green spans both bytes.
      if (dst.kind == 0 && dst.bpp == 2) {
        int cs[3], co[3], out[3];
        Split565(s[0], cs), Split565(o[0], co);
        for (int k = 0; k < 3; ++k) out[k] = Blend(cs[k], co[k], a, m, mask != nullptr);
        Pack565(d[0], out);
        continue;
      }
      for (size_t k = 0; k < d.size(); ++k)
        *d[k] = MByte(Blend(*s[k], *o[k], a, m, mask != nullptr));
    }
}

TEST(BitmapMerge, MatchesTheBlendModel) {
  const MUInt32 colors[] = {QVCOLOR_RGB888, QVCOLOR_RGB565, QVCOLOR_GRAY8, QVCOLOR_YUV420P,
                            QVCOLOR_NV21};
  // Even and odd offsets, overlays cut at either side, and two with no overlap. At (15, 9) only a
  // 2 by 2 corner of the destination is reached.
  const MPOINT positions[] = {{0, 0}, {3, 2}, {-5, 0}, {4, -3}, {-20, -20}, {15, 9}, {30, 30}};
  int ran = 0;
  for (MUInt32 color : colors)
    for (const MPOINT &pos : positions)
      for (int withMask : {0, 1})
        for (int opacity : {1, 47, 100}) {
          SCOPED_TRACE(testing::Message() << std::hex << color << std::dec << " at " << pos.x << ","
                                          << pos.y << " mask " << withMask << " " << opacity);
          // Odd sizes leave half-covered chroma samples at the right and bottom edges.
          Bmp dst(color, 17, 11, 1), ovl(color, 9, 7, 2), mask(QVCOLOR_GRAY8, 12, 8, 3);
          Bmp orig = dst, want = dst;
          orig.b.plane[0] = orig.buf.data();  // the copies keep their own planes
          want.b.plane[0] = want.buf.data();
          // The chroma planes need resetting too, with the same offsets the constructor used.
          for (Bmp *c : {&orig, &want}) {
            if (c->kind == 2)
              c->b.plane[1] = c->b.plane[0] + 17 * 11, c->b.plane[2] = c->b.plane[1] + 9 * 6;
            if (c->kind == 3)
              c->b.plane[2] = c->b.plane[0] + 17 * 11, c->b.plane[1] = c->b.plane[2] + 1;
          }
          // The shift makes the mask miss the overlay's first column, so the clipping has to
          // honour both rectangles.
          const MPOINT mpos{pos.x + 1, pos.y - 1};
          Model(want, orig, ovl, withMask ? &mask : nullptr, pos, mpos, opacity);
          ASSERT_EQ(MdBitmapMerge(nullptr, &dst.b, &ovl.b, &pos, withMask ? &mask.b : nullptr,
                                  &mpos, opacity),
                    0u);
          // Whole buffers are compared, so a stray write outside the overlap fails as well.
          ASSERT_EQ(dst.buf, want.buf);
          ++ran;
        }
  // Confirms that all 210 combinations ran.
  EXPECT_EQ(ran, 5 * 7 * 2 * 3);
}

TEST(BitmapMerge, WorkedCases) {
  // Opacity 100 without a mask: black under white becomes 252.
  Bmp dst(QVCOLOR_RGB888, 40, 30, 0), ovl(QVCOLOR_RGB888, 1, 1, 0);
  std::fill(dst.buf.begin(), dst.buf.end(), 0);
  std::fill(ovl.buf.begin(), ovl.buf.end(), 255);
  const MPOINT at{10, 20};
  // White over black gives 255 * 64800 >> 16 = 252, not 255.
  ASSERT_EQ(MdBitmapMerge(nullptr, &dst.b, &ovl.b, &at, nullptr, nullptr, 100), 0u);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (MByte *p : dst.Samples(x, y))
        ASSERT_EQ(*p, (x == 10 && y == 20) ? 252 : 0) << x << "," << y;
  // On 4:2:0 the same position reaches luma (10, 20) and chroma (5, 10).
  Bmp yuv(QVCOLOR_YUV420P, 40, 30, 0), wy(QVCOLOR_YUV420P, 1, 1, 0);
  std::fill(yuv.buf.begin(), yuv.buf.end(), 0);
  std::fill(wy.buf.begin(), wy.buf.end(), 255);
  // The single overlay pixel still has one sample in each chroma plane, because the halved size
  // rounds up.
  ASSERT_EQ(MdBitmapMerge(nullptr, &yuv.b, &wy.b, &at, nullptr, nullptr, 100), 0u);
  EXPECT_EQ(yuv.b.plane[0][20 * 40 + 10], 252);
  EXPECT_EQ(yuv.b.plane[1][10 * 20 + 5], 252);
  EXPECT_EQ(yuv.b.plane[2][10 * 20 + 5], 252);
}

TEST(BitmapMerge, Refusals) {
  Bmp dst(QVCOLOR_RGB888, 8, 8, 1), ovl(QVCOLOR_RGB888, 4, 4, 2), mask(QVCOLOR_GRAY8, 4, 4, 3);
  const std::vector<MByte> before = dst.buf;
  MBITMAP m2 = mask.b;
  // Another grey format is refused too: only QVCOLOR_GRAY8 is accepted as a mask.
  m2.colorId = QVCOLOR_GRAY8_YCBCR;
  EXPECT_EQ(MdBitmapMerge(nullptr, &dst.b, &ovl.b, nullptr, &m2, nullptr, 50), MERR_UNSUPPORTED);
  MBITMAP thin = mask.b;
  thin.width = 0;
  EXPECT_EQ(MdBitmapMerge(nullptr, &dst.b, &ovl.b, nullptr, &thin, nullptr, 50), MERR_UNSUPPORTED);
  thin = mask.b, thin.height = -1;
  EXPECT_EQ(MdBitmapMerge(nullptr, &dst.b, &ovl.b, nullptr, &thin, nullptr, 50), MERR_UNSUPPORTED);
  EXPECT_EQ(MdBitmapMerge(nullptr, nullptr, &ovl.b, nullptr, nullptr, nullptr, 50),
            MERR_INVALID_PARAM);
  EXPECT_EQ(MdBitmapMerge(nullptr, &dst.b, nullptr, nullptr, nullptr, nullptr, 50),
            MERR_INVALID_PARAM);
  Bmp other(QVCOLOR_RGB565, 4, 4, 4);
  EXPECT_EQ(MdBitmapMerge(nullptr, &dst.b, &other.b, nullptr, nullptr, nullptr, 50),
            MERR_UNSUPPORTED);
  MBITMAP shortPitch = ovl.b;
  // Four RGB888 pixels need 12 bytes, so a pitch of 11 is one too short.
  shortPitch.pitch[0] = 11;
  EXPECT_EQ(MdBitmapMerge(nullptr, &dst.b, &shortPitch, nullptr, nullptr, nullptr, 50),
            MERR_INVALID_PARAM);
  MBITMAP empty = dst.b;
  empty.height = 0;
  EXPECT_EQ(MdBitmapMerge(nullptr, &empty, &ovl.b, nullptr, nullptr, nullptr, 50),
            MERR_UNSUPPORTED);
  // A pipeline that cannot be created returns its code and changes nothing.
  MBITMAP argb = dst.b, argbOvl = ovl.b;
  argb.colorId = argbOvl.colorId = QVCOLOR_XRGB8888;
  // The widths shrink so that four-byte pixels fit the same rows: 6 * 4 = 24 and 3 * 4 = 12 bytes.
  argb.width = 6, argbOvl.width = 3;
  EXPECT_EQ(MdBitmapMerge(nullptr, &argb, &argbOvl, nullptr, nullptr, nullptr, 50), 0u);
  argb.colorId = argbOvl.colorId = QVCOLOR_ARGB8888;
  EXPECT_EQ(MdBitmapMerge(nullptr, &argb, &argbOvl, nullptr, nullptr, nullptr, 50),
            MERR_INVALID_PARAM);
  // The XRGB merge above succeeded and changed these pixels, so they are restored before the
  // comparisons below.
  dst.buf = before;
  // Each round moves the simulated allocation failure one step later, until a merge completes with
  // fewer than n allocations.
  for (MInt32 n = 1;; ++n) {
    QvTestFailAllocation(n);
    const MRESULT r = MdBitmapMerge(nullptr, &dst.b, &ovl.b, nullptr, &mask.b, nullptr, 50);
    // The count is read before the hook is reset for the next round.
    const bool reached = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!reached) {
      EXPECT_EQ(r, 0u);
      break;
    }
    // -1: the code buffer of the merge's generated kernel (32-bit ARM).
    EXPECT_TRUE(r == MERR_NO_MEMORY || r == MRESULT(-1)) << n << ": " << r;
    // A failed merge must leave the destination exactly as it was, whichever allocation failed.
    EXPECT_EQ(dst.buf, before) << n;
  }
}

TEST(BitmapMerge, Wrappers) {
  const MImageInfo info{QVCOLOR_RGB888, 8, 8, nullptr};
  MIPEffect neg{MIP_EFFECT_NEGATIVE, nullptr, 0};
  MIPEffectList list{&neg, 1, 0};
  MdIPWrapper *w = nullptr;
  MIPHandle h = nullptr;
  ASSERT_EQ(MdIPWrapperCreateEX(nullptr, &w, &info, &info, &list, &h), 0u);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->self, &w->handle);
  EXPECT_EQ(w->handle, h);
  // This destroys the pipeline as well, so h is not released separately.
  EXPECT_EQ(MdIPWrapperDestroy(w), 0u);
  EXPECT_EQ(MdIPWrapperDestroy(nullptr), 0u);
  MIPEffect bad{0x1500, nullptr, 0};
  MIPEffectList badList{&bad, 1, 0};
  // A non-null starting value shows that a failed creation really overwrites the pointer.
  w = reinterpret_cast<MdIPWrapper *>(1);
  EXPECT_EQ(MdIPWrapperCreateEX(nullptr, &w, &info, &info, &badList, &h), MERR_UNSUPPORTED);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(MdIPWrapperCreateEX(nullptr, &w, nullptr, &info, &list, &h), MERR_INVALID_PARAM);
  EXPECT_EQ(MdIPMergeWrapperCreateEX(nullptr, &w, &info, &info, &info, nullptr, nullptr, &h),
            MERR_INVALID_PARAM);
  MInt32 op[2] = {40, 0};
  MIPEffect merge{MIP_EFFECT_MERGE, op, 8};
  MIPEffectList ml{&merge, 1, 0};
  ASSERT_EQ(MdIPMergeWrapperCreateEX(nullptr, &w, &info, &info, &info, nullptr, &ml, &h), 0u);
  MdIPWrapperDestroy(w);
  QvTestFailAllocation(1);
  // The first allocation is the wrapper itself. Since w still holds the destroyed wrapper's
  // address, the null check below proves it was replaced.
  EXPECT_EQ(MdIPWrapperCreateEX(nullptr, &w, &info, &info, &list, &h), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
  EXPECT_EQ(w, nullptr);
}

}  // namespace
