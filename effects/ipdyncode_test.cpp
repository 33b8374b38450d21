// The generated kernels against the portable kernels: every generated effect on every format it
// accepts, with and without the DSP multiplies, in single calls and in bands, on aligned and
// misaligned planes against guard pages, in place, across calls (noise), in multi-stage lists;
// the kernels' code read back under ARMv5TE; and creation's failures of the code buffers.
//
// Generated code runs only on 32-bit ARM; elsewhere the kernels are generated into plain memory
// and disassembled.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <random>

#include "effects/ipdyncode.h"
#include "effects/mip_dyn_test_util.h"
#include "effects/mip_test_util.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"

namespace {

using miptest::Ctx;
using miptest::List;

// ---- images against guard pages ----------------------------------------------------------------

// A plane whose last byte lies just before an inaccessible page and whose first byte just after
// one (give or take the misalignment), so that any stray access faults.
struct GuardedPlane {
  MByte *map = nullptr;
  size_t mapLen = 0;
  MByte *data = nullptr;
  GuardedPlane(size_t bytes, size_t misalign) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t body = (bytes + misalign + page - 1) / page * page;
    mapLen = body + 2 * page;
    void *m = mmap(nullptr, mapLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    map = static_cast<MByte *>(m);
    mprotect(map, page, PROT_NONE);
    mprotect(map + page + body, page, PROT_NONE);
    data = map + page + body - bytes;  // ends at the guard
    if (misalign && size_t(data - (map + page)) < misalign) data = map + page + misalign;
  }
  ~GuardedPlane() {
    if (map) munmap(map, mapLen);
  }
  GuardedPlane(const GuardedPlane &) = delete;
  GuardedPlane &operator=(const GuardedPlane &) = delete;
};

struct Img {
  MUInt32 id;
  MInt32 w, h;
  MIPPixelInfo pix{};
  MInt32 pitch[3] = {0, 0, 0}, rows[3] = {0, 0, 0};
  std::unique_ptr<GuardedPlane> planes[3];
  Img(MUInt32 colorId, MInt32 width, MInt32 height, size_t misalign)
      : id(colorId), w(width), h(height) {
    mbf_GetPixInfo(colorId == QVCOLOR_NV21 ? QVCOLOR_EFFECTS_NV21 : colorId, &pix);
    const int n = colorId == QVCOLOR_NV21 ? 2 : pix.lPlanes;
    for (int k = 0; k < n; ++k) {
      const MInt32 hd = pix.lHDiv[k], vd = pix.lVDiv[k];
      const MInt32 step = colorId == QVCOLOR_NV21 && k > 0 ? 2 : pix.lBytesPerPixel[k];
      // Aligned images have word-aligned planes and pitches (the block kernels run on them).
      const MInt32 raw = (w + hd - 1) / hd * step;
      pitch[k] = misalign ? raw + MInt32(misalign) : (raw + 3) & ~3;
      rows[k] = (h + vd - 1) / vd;
      planes[k].reset(new GuardedPlane(size_t(pitch[k]) * rows[k], misalign));
    }
  }
  MByte *Plane(int k) const {
    if (id == QVCOLOR_NV21) return k == 0 ? planes[0]->data : planes[1]->data + (k == 1 ? 1 : 0);
    return planes[k] ? planes[k]->data : nullptr;
  }
  MImageInfo Info() const { return MImageInfo{id, w, h, nullptr}; }
  size_t Bytes(int k) const { return size_t(pitch[k]) * rows[k]; }
  int Stored() const { return id == QVCOLOR_NV21 ? 2 : pix.lPlanes; }
  MIPPlanes Planes() const {
    MIPPlanes p{};
    for (int k = 0; k < pix.lPlanes; ++k) {
      p.plane[k] = Plane(k);
      p.pitch[k] = pitch[id == QVCOLOR_NV21 && k > 0 ? 1 : k];
    }
    return p;
  }
  void Random(std::mt19937 &rng) {
    for (int k = 0; k < Stored(); ++k)
      for (size_t i = 0; i < Bytes(k); ++i) planes[k]->data[i] = MByte(rng());
  }
  // Low contrast around a level of each plane, so that the thresholds of window effects (flat
  // areas, small gradients) decide both ways.
  void Smooth(std::mt19937 &rng) {
    for (int k = 0; k < Stored(); ++k) {
      const MUInt32 base = 30 + rng() % 170;
      for (size_t i = 0; i < Bytes(k); ++i) planes[k]->data[i] = MByte(base + rng() % 24);
    }
  }
  void CopyFrom(const Img &o) {
    for (int k = 0; k < Stored(); ++k) std::memcpy(planes[k]->data, o.planes[k]->data, Bytes(k));
  }
  bool Same(const Img &o, std::string *where) const {
    for (int k = 0; k < Stored(); ++k)
      for (size_t i = 0; i < Bytes(k); ++i)
        if (planes[k]->data[i] != o.planes[k]->data[i]) {
          *where = "plane " + std::to_string(k) + " byte " + std::to_string(i) + " (row " +
                   std::to_string(i / size_t(pitch[k])) + ") " +
                   std::to_string(planes[k]->data[i]) + " vs " +
                   std::to_string(o.planes[k]->data[i]);
          return false;
        }
    return true;
  }
};

// ---- effects and formats --------------------------------------------------------------------

struct Fx {
  const char *name;
  MUInt32 id;
  std::vector<MInt32> param;  // words; empty for none
};

MIPTextureParam g_texture;
MByte g_textureBytes[7 * 5];

std::vector<Fx> Effects(std::mt19937 &rng) {
  auto r = [&](int lo, int hi) { return MInt32(lo + MInt32(rng() % MUInt32(hi - lo + 1))); };
  auto words = [&](int n, int lo, int hi) {
    std::vector<MInt32> v(static_cast<size_t>(n), 0);
    for (MInt32 &w : v) w = r(lo, hi);
    return v;
  };
  for (MByte &b : g_textureBytes) b = MByte(rng());
  std::memset(&g_texture, 0, sizeof g_texture);
  g_texture.texture.colorId = QVCOLOR_GRAY8;
  g_texture.texture.width = 7, g_texture.texture.height = 5;
  g_texture.texture.pitch[0] = 7;
  g_texture.texture.plane[0] = g_textureBytes;
  g_texture.mode = r(0, 2);
  std::vector<Fx> fx = {
      {"bright-contrast", MIP_EFFECT_BRIGHT_CONTRAST, {r(-100, 100), r(-100, 100)}},
      {"negative", MIP_EFFECT_NEGATIVE, {}},
      {"colour channels", MIP_EFFECT_COLOR_CHANNELS, {r(-100, 100), r(-100, 100), r(-100, 100)}},
      {"solarize", MIP_EFFECT_SOLARIZE, {}},
      {"posterize", MIP_EFFECT_POSTERIZE, {r(2, 16)}},
      {"brighten", MIP_EFFECT_BRIGHTEN, {}},
      {"auto level", MIP_EFFECT_AUTO_LEVEL, words(12, 0, 600)},
      {"auto level 2", MIP_EFFECT_AUTO_LEVEL2, words(12, 0, 600)},
      {"auto colour", MIP_EFFECT_AUTO_COLOR, words(12, 512, 2048)},
      {"warm", MIP_EFFECT_WARM, {}},
      {"cool", MIP_EFFECT_COOL, {}},
      {"hue", MIP_EFFECT_HUE_SATURATION, {r(-180, 180), r(-100, 100)}},
      {"hue only", MIP_EFFECT_HUE_SATURATION, {120, 0}},
      {"vivid", MIP_EFFECT_HUE_PRESET_VIVID, {}},
      {"muted", MIP_EFFECT_HUE_PRESET_MUTED, {}},
      {"neon", MIP_EFFECT_NEON, {}},
      {"old photo", MIP_EFFECT_OLD_PHOTO, {}},
      {"grey", MIP_EFFECT_GREY, {}},
      {"grey negative", MIP_EFFECT_GREY_NEGATIVE, {}},
      {"dither", MIP_EFFECT_DITHER, {}},
      {"noise", MIP_EFFECT_NOISE, {r(1, 32)}},
      {"fire light", MIP_EFFECT_FIRE_LIGHT, {}},
      {"highlight-shadow",
       MIP_EFFECT_HIGHLIGHT_SHADOW,
       {r(-100, 100), r(-100, 100), r(-100, 100), r(-100, 100)}},
      {"auto exposure", MIP_EFFECT_AUTO_EXPOSURE, std::vector<MInt32>(12, 0)},
      {"auto exposure 256", MIP_EFFECT_AUTO_EXPOSURE, std::vector<MInt32>(12, 0)},
      {"white balance", MIP_EFFECT_WHITE_BALANCE, {r(0, 7), 0, 0}},
      {"focal b/w", MIP_EFFECT_FOCAL_BW, {r(1, 30), r(0, 40), r(0, 30)}},
      {"spotlight", MIP_EFFECT_SPOTLIGHT, {r(1, 40), r(0, 40), r(0, 30)}},
      {"3D grid", MIP_EFFECT_GRID3D, {r(2, 12)}},
      {"mirror", MIP_EFFECT_MIRROR, {}},
      {"moonlight", MIP_EFFECT_MOONLIGHT, {}},
      {"glow", MIP_EFFECT_GLOW, {}},
      {"emboss", MIP_EFFECT_EMBOSS, {r(1, 5), r(0, 1)}},
      {"sketch", MIP_EFFECT_SKETCH, {r(0, 255), r(0, 1)}},
      {"warp", MIP_EFFECT_WARP, {r(0, 1), r(0, 100)}},
      {"mosaic", MIP_EFFECT_MOSAIC, {r(2, 8)}},
      {"straighten", MIP_EFFECT_STRAIGHTEN, {r(-20, 20), 0}},
      {"straighten, interpolated", MIP_EFFECT_STRAIGHTEN, {r(-200, 200), 1}},
      {"straighten, turns",
       MIP_EFFECT_STRAIGHTEN,
       {r(0, 1) ? r(400, 4000) : r(-4000, -400), r(0, 1)}},
      {"focus", MIP_EFFECT_FOCUS, {r(1, 30), r(0, 40), r(0, 30)}},
      {"despeckle", MIP_EFFECT_DESPECKLE, {}},
      {"sharpen", MIP_EFFECT_SHARPEN, {r(0, 100)}},
      {"blur", MIP_EFFECT_BLUR, {r(0, 4)}},
      {"oil paint", MIP_EFFECT_OIL_PAINT, {r(1, 15)}},
      {"cartoon", MIP_EFFECT_CARTOON, {r(1, 7), r(2, 20)}},
      {"cartoon, colour", MIP_EFFECT_CARTOON_COLOR, {r(1, 7), r(2, 20)}},
      {"dynamic lighting", MIP_EFFECT_DYNAMIC_LIGHTING, std::vector<MInt32>(66, 0)},
  };
  for (Fx &f : fx)
    if (f.id == MIP_EFFECT_AUTO_EXPOSURE)
      f.param[0] = std::string(f.name) == "auto exposure 256" ? 256 : r(0, 255);
  // Dynamic lighting: two words and a 256-byte rising curve.
  MByte *curve = reinterpret_cast<MByte *>(fx.back().param.data() + 2);
  for (int i = 0; i < 256; ++i) curve[i] = MByte(i / 2 + r(0, i / 2));
  return fx;
}

struct Format {
  const char *name;
  MUInt32 id;
};
const Format kFormats[] = {
    {"RGB565", QVCOLOR_RGB565},     {"BGR565", QVCOLOR_BGR565},   {"RGB555", QVCOLOR_RGB555},
    {"RGB888", QVCOLOR_RGB888},     {"BGR888", QVCOLOR_BGR888},   {"XRGB8888", QVCOLOR_XRGB8888},
    {"XBGR8888", QVCOLOR_XBGR8888}, {"grey", QVCOLOR_GRAY8},      {"YUV444P", QVCOLOR_YUV444P},
    {"YUV422P", QVCOLOR_YUV422P},   {"YUV420P", QVCOLOR_YUV420P}, {"YUV440P", QVCOLOR_YUV440P},
    {"NV21", QVCOLOR_NV21},
};

MRESULT CreateFor(const Img &img, const Fx &f, MInt32 cpu, MIPHandle *h) {
  List l;
  l.Add(f.id, f.param.empty() ? nullptr : const_cast<MInt32 *>(f.param.data()),
        MInt32(f.param.size() * 4));
  if (f.id == MIP_EFFECT_TEXTURE || f.id == MIP_EFFECT_TEXTURE2)
    l.e[0] = MIPEffect{f.id, &g_texture, MInt32(sizeof g_texture)};
  l.l.lCPUMode = cpu;
  const MImageInfo i = {img.id, img.w, img.h, nullptr};
  return MIPCreate(&i, &i, &l.l, h);
}

// ---- integer forms the kernels use, over their whole input range --------------------------------

TEST(DynKernels, IntegerFormsHoldOverTheirRange) {
  // Neon's c y / 255 for products of two bytes.
  for (MUInt32 n = 0; n <= 255u * 255u; ++n) ASSERT_EQ(n / 255, (n + 1 + (n >> 8)) >> 8) << n;
  // Coordinates modulo a cell or texture size: the high word of v times ceil(2^32 / n).
  for (MUInt32 d : {2u, 3u, 5u, 7u, 10u, 12u, 99u, 1000u, 32767u}) {
    const MUInt64 m = (0x100000000ull + d - 1) / d;
    for (MUInt32 v = 0; v < 65536; ++v) ASSERT_EQ(MUInt32((v * m) >> 32), v / d) << v << " / " << d;
  }
}

// ---- the kernels' code -----------------------------------------------------------------------

TEST(DynKernels, CodeReadsBackUnderArmv5te) {
  std::mt19937 rng(11);
  std::vector<Fx> fx = Effects(rng);
  fx.push_back({"texture", MIP_EFFECT_TEXTURE, {}});
  fx.push_back({"merge", MIP_EFFECT_MERGE, {70, 0}});
  fx.push_back({"fill", MIP_EFFECT_FILL_COLOR, {70, 0x203040}});
  const bool was = MipSetCodeGeneration(false);
  int kernels = 0;
  for (const Format &fmt : kFormats)
    for (const Fx &f : fx)
      for (MInt32 cpu : {0, 2}) {
        Img img(fmt.id, 24, 10, 0);
        MIPHandle h = nullptr;
        if (CreateFor(img, f, cpu, &h) != 0) continue;
        std::vector<MUInt32> words(1 << 15);
        std::vector<MUInt32> block(1 << 15);
        const MInt32 n4 =
            MipDynGenerate4x(MipStageContext(h, 0), block.data(), MInt32(block.size()));
        const MInt32 n =
            MipDynGenerate1x(MipStageContext(h, 0), words.data(), MInt32(words.size()));
        const MInt32 table = Ctx(h)->lut ? (Ctx(h)->lutSize + 3) / 4 : 0;
        MIPDestroy(h);
        ASSERT_GE(n, 0) << f.name << " on " << fmt.name;
        ASSERT_GE(n4, 0) << f.name << " on " << fmt.name;
        if (n == 0) continue;
        ++kernels;
        words.resize(size_t(n - table));
        if (n4 > 0) words.insert(words.end(), block.begin(), block.begin() + (n4 - table));
        const std::vector<std::string> lines = mipdyn::Disassemble(words, "armv5te");
        ASSERT_EQ(lines.size(), words.size()) << f.name << " on " << fmt.name;
        for (size_t i = 0; i < lines.size(); ++i) {
          const std::string &l = lines[i];
          EXPECT_EQ(l.find("undefined"), std::string::npos)
              << f.name << " " << fmt.name << ": " << l;
          EXPECT_EQ(l.find(".word"), std::string::npos) << f.name << " " << fmt.name << ": " << l;
          if (cpu != 0) continue;
          for (const char *dsp : {"smulb", "smult", "smulw", "smlab", "smlat", "smlaw", "smlalb",
                                  "smlalt", "smlad", "qadd", "qsub", "qdadd", "qdsub"})
            EXPECT_NE(l.rfind(dsp, 0), 0u) << f.name << " " << fmt.name << ": " << l;
        }
      }
  MipSetCodeGeneration(was);
  EXPECT_GT(kernels, 100);
}

#if defined(__arm__)

// Runs a rectangle (or the whole image) through a pipeline: the source pointer at the
// rectangle's corner, the destination pointer at row dstTop (the output's first row) of the
// rectangle's left column. Returns the rectangle reported.
MRECT RunRect(MIPHandle h, Img &dst, const Img &src, const MRECT *rect, MInt32 dstTop = -1) {
  MIPPlanes d = dst.Planes(), s = src.Planes();
  if (!rect) {
    EXPECT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
    return MRECT{0, 0, 0, 0};
  }
  MRECT r = *rect;
  if (dstTop < 0) dstTop = r.top;
  const MIPPlanes d0 = d, s0 = s;
  for (int k = 0; k < src.pix.lPlanes; ++k) {
    const MInt32 step = src.id == QVCOLOR_NV21 && k > 0 ? 2 : src.pix.lBytesPerPixel[k];
    const MInt64 col = MInt64(r.left / src.pix.lHDiv[k]) * step;
    s.plane[k] = s0.plane[k] + MInt64(r.top / src.pix.lVDiv[k]) * s0.pitch[k] + col;
    d.plane[k] = d0.plane[k] + MInt64(dstTop / src.pix.lVDiv[k]) * d0.pitch[k] + col;
  }
  EXPECT_EQ(MIPProcess(h, &d, &s, &r), 0u);
  return r;
}

// One effect on one format: generated against portable over a sequence of calls.
void Compare(const Format &fmt, const Fx &f, MInt32 cpu, MInt32 w, MInt32 hgt, size_t misalign,
             bool inPlace, std::mt19937 &rng, int *generated, int *blocks, bool smooth = false) {
  Img src(fmt.id, w, hgt, misalign), a(fmt.id, w, hgt, misalign), b(fmt.id, w, hgt, misalign);
  if (smooth)
    src.Smooth(rng);
  else
    src.Random(rng);
  a.Random(rng);
  b.CopyFrom(a);
  MIPHandle gen = nullptr, ref = nullptr;
  ASSERT_TRUE(MipSetCodeGeneration(true) || true);
  const MRESULT rg = CreateFor(src, f, cpu, &gen);
  MipSetCodeGeneration(false);
  const MRESULT rr = CreateFor(src, f, cpu, &ref);
  MipSetCodeGeneration(true);
  ASSERT_EQ(rg, rr) << f.name << " on " << fmt.name;
  if (rg != 0) return;
  *generated += Ctx(gen)->fn1x1[0] != nullptr;
  *blocks += Ctx(gen)->fn4x2[0] != nullptr;
  // A whole call; then for point effects rectangles of every shape (misaligned edges, single
  // rows and columns), for window effects two full-width bands, the second's output written
  // where the first's ended.
  const bool point = MIPIsSameInOutArea(f.id) != 0;
  std::vector<MRECT> rects = {{0, 0, w, hgt}};
  for (int i = 0; i < 3 && point; ++i) {
    const MInt32 l = MInt32(rng() % MUInt32(w)), t = MInt32(rng() % MUInt32(hgt));
    const MInt32 r = l + 1 + MInt32(rng() % MUInt32(w - l)),
                 bt = t + 1 + MInt32(rng() % MUInt32(hgt - t));
    rects.push_back({l, t, r, bt});
  }
  const MInt32 cut = 1 + MInt32(rng() % MUInt32(hgt - 1));
  if (!point) rects.push_back({0, 0, w, cut}), rects.push_back({0, cut, w, hgt});
  // Then rectangles cut on the left, the right or both, whole and in two bands: a stage reads
  // only the columns its source holds (even edges keep shared chroma whole).
  for (int side = 1; side <= 3 && !point; ++side) {
    const MInt32 l = side & 1 ? 2 + 2 * MInt32(rng() % MUInt32(w / 8 + 1)) : 0;
    const MInt32 r = side & 2 ? w - 2 - 2 * MInt32(rng() % MUInt32(w / 8 + 1)) : w;
    rects.push_back({l, 0, r, hgt});
    rects.push_back({l, 0, r, cut}), rects.push_back({l, cut, r, hgt});
  }
  MInt32 outBottom = 0;
  for (const MRECT &r : rects) {
    SCOPED_TRACE(testing::Message() << f.name << " on " << fmt.name << " rect {" << r.left << ","
                                    << r.top << "," << r.right << "," << r.bottom << "}");
    const MInt32 dstTop = point || r.top == 0 ? r.top : outBottom;
    MRECT ra, rb;
    if (inPlace) {
      ra = RunRect(gen, a, a, &r, dstTop);
      rb = RunRect(ref, b, b, &r, dstTop);
    } else {
      ra = RunRect(gen, a, src, &r, dstTop);
      rb = RunRect(ref, b, src, &r, dstTop);
    }
    EXPECT_EQ(ra.bottom, rb.bottom);
    outBottom = ra.bottom;
    std::string where;
    ASSERT_TRUE(a.Same(b, &where))
        << f.name << " on " << fmt.name << " cpu " << cpu << (inPlace ? " in place" : "")
        << " misalign " << misalign << " rect {" << r.left << "," << r.top << "," << r.right << ","
        << r.bottom << "}: " << where;
  }
  MIPDestroy(gen);
  MIPDestroy(ref);
}

TEST(DynKernels, EqualThePortableKernels) {
  std::mt19937 rng(1234);
  int generated = 0, blocks = 0;
  for (int round = 0; round < 2; ++round) {
    const std::vector<Fx> fx = Effects(rng);
    for (const Format &fmt : kFormats)
      for (const Fx &f : fx)
        for (MInt32 cpu : {0, 2}) {
          const MInt32 w = 9 + MInt32(rng() % 20), h = 5 + MInt32(rng() % 9);
          // In place only where the pipeline allows it: point effects.
          const bool inPlace = round == 1 && MIPIsSameInOutArea(f.id);
          Compare(fmt, f, cpu, w, h, (round + cpu) % 3 == 1 ? 1 : 0, inPlace, rng, &generated,
                  &blocks, round == 1);
          if (HasFatalFailure()) return;
        }
  }
  for (MUInt32 id : {MIP_EFFECT_TEXTURE, MIP_EFFECT_TEXTURE2}) {
    const Fx tex = {"texture", id, {}};
    for (const Format &fmt : kFormats)
      Compare(fmt, tex, 2, 17, 9, 0, false, rng, &generated, &blocks);
  }
  EXPECT_GT(generated, 300);
  EXPECT_GT(blocks, 50);
}

TEST(DynKernels, NoiseContinuesAcrossCallsAndBands) {
  std::mt19937 rng(77);
  for (const Format &fmt : kFormats) {
    const MInt32 w = 13, h = 16;
    Img src(fmt.id, w, h, 0), a(fmt.id, w, h, 0), b(fmt.id, w, h, 0);
    src.Random(rng);
    MInt32 amount = 20;
    List l;
    l.Add(MIP_EFFECT_NOISE, &amount, 4);
    const MImageInfo i = {fmt.id, w, h, nullptr};
    MIPHandle gen = nullptr, ref = nullptr;
    ASSERT_EQ(MIPCreate(&i, &i, &l.l, &gen), 0u);
    MipSetCodeGeneration(false);
    ASSERT_EQ(MIPCreate(&i, &i, &l.l, &ref), 0u);
    MipSetCodeGeneration(true);
    ASSERT_NE(Ctx(gen)->fn1x1[0], nullptr) << fmt.name;
    for (int call = 0; call < 3; ++call)
      for (MInt32 top = 0; top < h; top += 5) {
        const MRECT r = {0, top, w, top + 5 < h ? top + 5 : h};
        RunRect(gen, a, src, &r);
        RunRect(ref, b, src, &r);
        std::string where;
        ASSERT_TRUE(a.Same(b, &where)) << fmt.name << " call " << call << ": " << where;
      }
    MIPDestroy(gen);
    MIPDestroy(ref);
  }
}

TEST(DynKernels, MultiStageListsEqualThePortableKernels) {
  std::mt19937 rng(5);
  MInt32 bc[2] = {30, -20}, hs[2] = {60, 40}, grid = 5, st[2] = {12, 1}, turns[2] = {2000, 1};
  MInt32 warp[2] = {1, 80}, mosaic = 5, sharpen = 60;
  const std::vector<std::vector<MIPEffect>> lists = {
      {{MIP_EFFECT_BRIGHT_CONTRAST, bc, 8}, {MIP_EFFECT_HUE_SATURATION, hs, 8}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0},
       {MIP_EFFECT_MIRROR, nullptr, 0},
       {MIP_EFFECT_GREY, nullptr, 0}},
      {{MIP_EFFECT_GRID3D, &grid, 4},
       {MIP_EFFECT_SOLARIZE, nullptr, 0},
       {MIP_EFFECT_MIRROR, nullptr, 0}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_STRAIGHTEN, st, 8}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0},
       {MIP_EFFECT_STRAIGHTEN, turns, 8},
       {MIP_EFFECT_SHARPEN, &sharpen, 4}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_WARP, warp, 8}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_MOSAIC, &mosaic, 4}},
  };
  for (MUInt32 id : {QVCOLOR_RGB565, QVCOLOR_RGB888, QVCOLOR_XBGR8888})
    for (const auto &entries : lists) {
      const MInt32 w = 21, h = 11;
      Img src(id, w, h, 0), a(id, w, h, 0), b(id, w, h, 0);
      src.Random(rng);
      MIPEffectList l{const_cast<MIPEffect *>(entries.data()), MInt32(entries.size()), 2};
      const MImageInfo i = {id, w, h, nullptr};
      MIPHandle gen = nullptr, ref = nullptr;
      ASSERT_EQ(MIPCreate(&i, &i, &l, &gen), 0u);
      MipSetCodeGeneration(false);
      ASSERT_EQ(MIPCreate(&i, &i, &l, &ref), 0u);
      MipSetCodeGeneration(true);
      EXPECT_NE(Ctx(gen)->fn1x1[1], nullptr);
      RunRect(gen, a, src, nullptr);
      RunRect(ref, b, src, nullptr);
      std::string where;
      EXPECT_TRUE(a.Same(b, &where)) << std::hex << id << ": " << where;
      // Rectangles cut on the left, the right and both: each later stage reads what the stage
      // before wrote into its ring.
      for (const MRECT &r : {MRECT{4, 0, w, h}, MRECT{0, 0, w - 5, h}, MRECT{3, 0, w - 4, h}}) {
        RunRect(gen, a, src, &r);
        RunRect(ref, b, src, &r);
        EXPECT_TRUE(a.Same(b, &where)) << std::hex << id << std::dec << " rect {" << r.left << ".."
                                       << r.right << "}: " << where;
      }
      MIPDestroy(gen);
      MIPDestroy(ref);
    }
}

// The results the generated kernels must share with the portable ones where the two
// descriptions of an effect disagreed, on one row of pixels (R, G, B; grey samples in R).
TEST(DynKernels, WorkedExamplesOfTheMends) {
  using Px = std::array<MInt32, 3>;
  struct Case {
    const char *what;
    MUInt32 id, format;
    std::vector<MInt32> param;
    std::vector<Px> in, out;
  };
  const Px w = {255, 255, 255};
  const std::vector<Case> cases = {
      {"hue: the middle value rounds up",
       MIP_EFFECT_HUE_SATURATION,
       QVCOLOR_RGB888,
       {120, 0},
       {{255, 0, 0}},
       {{1, 255, 0}}},
      {"grey keeps white", MIP_EFFECT_GREY, QVCOLOR_BGR888, {}, {w, {0, 0, 0}}, {w, {0, 0, 0}}},
      {"mirror: columns 6-9 of 10 show 3-0",
       MIP_EFFECT_MIRROR,
       QVCOLOR_GRAY8,
       {},
       {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}},
       {{0}, {1}, {2}, {3}, {4}, {5}, {3}, {2}, {1}, {0}}},
      {"spotlight: beyond the radius white becomes 78",
       MIP_EFFECT_SPOTLIGHT,
       QVCOLOR_XRGB8888,
       {1, 0, 0},
       {w, w, w},
       {w, {78, 78, 78}, {78, 78, 78}}},
  };
  for (const Case &c : cases) {
    const MInt32 n = MInt32(c.in.size());
    miptest::Image src(c.format, n, 1), dst(c.format, n, 1);
    const MIPPixelInfo &pix = src.pix;
    auto at = [&](miptest::Image &img, MInt32 x, int k) -> MByte & {
      if (pix.lClass != MIP_CLASS_RGB) return img.plane(0)[x];
      return img.plane(0)[x * pix.lBytesPerPixel[0] + pix.lChannelPos[k] / 8];
    };
    for (MInt32 x = 0; x < n; ++x)
      for (int k = 0; k < (pix.lClass == MIP_CLASS_RGB ? 3 : 1); ++k)
        at(src, x, k) = MByte(c.in[x][k]);
    std::vector<MInt32> param = c.param;
    List l;
    l.Add(c.id, param.empty() ? nullptr : param.data(), MInt32(param.size() * 4));
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(src, l, &h), 0u) << c.what;
    ASSERT_NE(Ctx(h)->fn1x1[0], nullptr) << c.what;
    MIPPlanes d = dst.Planes(), sp = src.Planes();
    ASSERT_EQ(MIPProcess(h, &d, &sp, nullptr), 0u);
    for (MInt32 x = 0; x < n; ++x)
      for (int k = 0; k < (pix.lClass == MIP_CLASS_RGB ? 3 : 1); ++k)
        EXPECT_EQ(at(dst, x, k), c.out[x][k]) << c.what << ": pixel " << x << " channel " << k;
    MIPDestroy(h);
  }
  // Overlay merge at opacity 100 without a mask: black under white becomes 252.
  miptest::Image black(QVCOLOR_RGB888, 4, 1), ovl(QVCOLOR_RGB888, 4, 1), dst(QVCOLOR_RGB888, 4, 1);
  std::fill(ovl.buf.begin(), ovl.buf.end(), MByte(255));
  MInt32 merge[2] = {100, 0};
  List l;
  l.Add(MIP_EFFECT_MERGE, merge, 8);
  const MImageInfo i = black.Info(), o = ovl.Info();
  MIPHandle h = nullptr;
  ASSERT_EQ(MIPCreateMerge(&i, &i, &o, nullptr, &l.l, &h), 0u);
  ASSERT_NE(Ctx(h)->fn1x1[0], nullptr);
  MIPPlanes d = dst.Planes(), sp = black.Planes(), op = ovl.Planes();
  MIPPlacement pl = {0, 0, 4, 1, 0, 0, 0, 0};
  ASSERT_EQ(MIPMerge(h, &d, &sp, &op, nullptr, &pl), 0u);
  for (MByte b : dst.buf) EXPECT_EQ(b, 252);
  MIPDestroy(h);
}

// A list with an effect that has no generated step anywhere in it runs on the portable kernels
// as a whole: no stage gets a kernel. Grey on planes gets none either.
TEST(DynKernels, ListsWithPortableOnlyEffectsGenerateNothing) {
  MInt32 fix[30] = {}, modulo = 5;
  MByte mode = 1;
  struct {
    MUInt32 id;
    void *param;
    MInt32 bytes;
  } const cases[] = {
      {MIP_EFFECT_WATER_COLOR, nullptr, 0}, {MIP_EFFECT_MOON_NIGHT, nullptr, 0},
      {MIP_EFFECT_GPEN, nullptr, 0},        {MIP_EFFECT_CONTRAST_STRETCH, nullptr, 0},
      {MIP_EFFECT_CURVE, &mode, 1},         {MIP_EFFECT_MODULO, &modulo, 4},
      {MIP_EFFECT_MILKY, nullptr, 0},       {MIP_EFFECT_AUTO_FIX, fix, 120},
  };
  const MImageInfo i = {QVCOLOR_RGB888, 16, 8, nullptr};
  // Grey on planar images is the plane flags' work: no kernel and no code buffer.
  for (MUInt32 id : {QVCOLOR_YUV420P, QVCOLOR_GRAY8}) {
    List l;
    l.Add(MIP_EFFECT_GREY, nullptr, 0);
    const MImageInfo g = {id, 16, 8, nullptr};
    MIPHandle h = nullptr;
    ASSERT_EQ(MIPCreate(&g, &g, &l.l, &h), 0u);
    EXPECT_EQ(Ctx(h)->fn1x1[0], nullptr);
    EXPECT_EQ(Ctx(h)->code1x1[0], nullptr);
    EXPECT_EQ(Ctx(h)->code4x2[0], nullptr);
    MIPDestroy(h);
  }
  for (const auto &c : cases)
    for (int first = 0; first < 2; ++first) {
      MIPEffect e[2] = {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {c.id, c.param, c.bytes}};
      if (first) std::swap(e[0], e[1]);
      MIPEffectList l{e, 2, 2};
      MIPHandle h = nullptr;
      ASSERT_EQ(MIPCreate(&i, &i, &l, &h), 0u) << std::hex << c.id;
      for (MInt32 s = 0; s < 2; ++s) {
        EXPECT_EQ(Ctx(h)->fn1x1[s], nullptr) << std::hex << c.id << " stage " << s;
        EXPECT_EQ(Ctx(h)->fn4x2[s], nullptr) << std::hex << c.id << " stage " << s;
      }
      MIPDestroy(h);
    }
}

// Blur, oil paint and sharpen on 24-bit RGB are generated only behind a first entry that turns
// generation on: a table effect, then the window effect, in one call and in two bands, on random
// and on low-contrast images.
TEST(DynKernels, LaterStagesEqualThePortableKernels) {
  std::mt19937 rng(8);
  int generated = 0;
  for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_BGR888})
    for (MUInt32 effect : {MIP_EFFECT_BLUR, MIP_EFFECT_OIL_PAINT, MIP_EFFECT_SHARPEN})
      for (int round = 0; round < 4; ++round) {
        const MInt32 w = 9 + MInt32(rng() % 20), h = 6 + MInt32(rng() % 12);
        MInt32 bc[2] = {MInt32(rng() % 21) - 10, MInt32(rng() % 21) - 10};
        MInt32 param =
            effect == MIP_EFFECT_BLUR
                ? MInt32(rng() % 5)
                : (effect == MIP_EFFECT_OIL_PAINT ? 1 + MInt32(rng() % 15) : MInt32(rng() % 101));
        MIPEffect entries[2] = {{MIP_EFFECT_BRIGHT_CONTRAST, bc, 8}, {effect, &param, 4}};
        MIPEffectList l{entries, 2, round % 2 == 0 ? 0 : 2};
        Img src(id, w, h, 0), a(id, w, h, 0), b(id, w, h, 0);
        if (round < 2)
          src.Random(rng);
        else
          src.Smooth(rng);
        const MImageInfo i = {id, w, h, nullptr};
        MIPHandle gen = nullptr, ref = nullptr;
        ASSERT_EQ(MIPCreate(&i, &i, &l, &gen), 0u);
        MipSetCodeGeneration(false);
        ASSERT_EQ(MIPCreate(&i, &i, &l, &ref), 0u);
        MipSetCodeGeneration(true);
        generated += Ctx(gen)->fn1x1[1] != nullptr;
        RunRect(gen, a, src, nullptr);
        RunRect(ref, b, src, nullptr);
        std::string where;
        ASSERT_TRUE(a.Same(b, &where)) << std::hex << id << " " << effect << ": " << where;
        // Then two bands: a second sequence of calls on the same pipelines.
        const MInt32 cut = 1 + MInt32(rng() % MUInt32(h - 1));
        MInt32 outBottom = 0;
        for (const MRECT &r : {MRECT{0, 0, w, cut}, MRECT{0, cut, w, h}}) {
          const MRECT ra = RunRect(gen, a, src, &r, r.top == 0 ? 0 : outBottom);
          const MRECT rb = RunRect(ref, b, src, &r, r.top == 0 ? 0 : outBottom);
          EXPECT_EQ(ra.bottom, rb.bottom);
          outBottom = ra.bottom;
          ASSERT_TRUE(a.Same(b, &where)) << std::hex << id << " " << effect << " band at "
                                         << std::dec << r.top << ": " << where;
        }
        MIPDestroy(gen);
        MIPDestroy(ref);
      }
  EXPECT_EQ(generated, 2 * 3 * 4);
}

// Overlay merge and colour fill, with and without a mask, the overlay and mask placed inside the
// image, out of place and in place (the bitmap merge runs in place). Aligned geometries (every
// edge of the processed rectangle a multiple of 4, word-aligned planes) run the block kernel; the
// overlay then may still sit at any column and row when a mask decides the rectangle.
TEST(DynKernels, MergeAndFillEqualThePortableKernels) {
  std::mt19937 rng(99);
  int generated = 0, blocks = 0;
  for (const Format &fmt : kFormats)
    for (int variant = 0; variant < 8; ++variant)
      for (MInt32 cpu : {0, 2})
        for (bool inPlace : {false, true}) {
          const bool fill = variant % 4 >= 2, masked = variant % 2 == 1, aligned = variant >= 4;
          MInt32 w = 10 + MInt32(rng() % 15), h = 6 + MInt32(rng() % 8);
          MInt32 ox = 2 * MInt32(rng() % 3), oy = 2 * MInt32(rng() % 2);
          MInt32 mx = 2 * MInt32(rng() % 2), my = 2 * MInt32(rng() % 3);
          if (aligned) {
            w = 4 * (3 + MInt32(rng() % 4)), h = 4 * (2 + MInt32(rng() % 3));
            mx = my = 4 * MInt32(rng() % 2);
            ox = masked && mx ? MInt32(rng() % 5) : 4 * MInt32(rng() % 2);
            oy = masked && my ? MInt32(rng() % 5) : 4 * MInt32(rng() % 2);
          }
          Img src(fmt.id, w, h, 0), a(fmt.id, w, h, 0), b(fmt.id, w, h, 0);
          Img ovl(fmt.id, w - ox, h - oy, 0), mask(QVCOLOR_GRAY8, w - mx, h - my, aligned ? 0 : 1);
          src.Random(rng), a.Random(rng), ovl.Random(rng), mask.Random(rng);
          if (inPlace) a.CopyFrom(src);
          b.CopyFrom(a);
          MInt32 param[2] = {MInt32(rng() % 110), MInt32(rng())};
          List l;
          l.Add(fill ? MIP_EFFECT_FILL_COLOR : MIP_EFFECT_MERGE, param, 8);
          l.l.lCPUMode = cpu;
          const MImageInfo si = src.Info(), oi = ovl.Info(), mi = mask.Info();
          MIPHandle gen = nullptr, ref = nullptr;
          const MImageInfo *op = fill ? nullptr : &oi, *mp = masked ? &mi : nullptr;
          ASSERT_EQ(MIPCreateMerge(&si, &si, op, mp, &l.l, &gen), 0u);
          MipSetCodeGeneration(false);
          ASSERT_EQ(MIPCreateMerge(&si, &si, op, mp, &l.l, &ref), 0u);
          MipSetCodeGeneration(true);
          generated += Ctx(gen)->fn1x1[0] != nullptr;
          blocks += aligned && Ctx(gen)->fn4x2[0] != nullptr;
          // The overlay's and mask's pointers address their pixel under the rectangle's corner.
          MIPPlanes ov = ovl.Planes(), mk = mask.Planes();
          for (int k = 0; k < ovl.pix.lPlanes; ++k) {
            const MInt32 step = fmt.id == QVCOLOR_NV21 && k > 0 ? 2 : ovl.pix.lBytesPerPixel[k];
            const MInt64 off = MInt64(-oy / ovl.pix.lVDiv[k]) * ov.pitch[k] +
                               MInt64(-ox / ovl.pix.lHDiv[k]) * step;
            ov.plane[k] = reinterpret_cast<MByte *>(uintptr_t(ov.plane[k]) + uintptr_t(off));
          }
          mk.plane[0] =
              reinterpret_cast<MByte *>(uintptr_t(mk.plane[0]) - uintptr_t(my * mk.pitch[0] + mx));
          for (int call = 0; call < 2; ++call) {
            MIPPlanes da = a.Planes(), db = b.Planes(), s1 = inPlace ? da : src.Planes(),
                      s2 = inPlace ? db : src.Planes();
            MIPPlacement pa = {0, 0, w, h, ox, oy, mx, my}, pb = pa;
            EXPECT_EQ(MIPMerge(gen, &da, &s1, fill ? nullptr : &ov, masked ? &mk : nullptr, &pa),
                      0u);
            EXPECT_EQ(MIPMerge(ref, &db, &s2, fill ? nullptr : &ov, masked ? &mk : nullptr, &pb),
                      0u);
            std::string where;
            ASSERT_TRUE(a.Same(b, &where))
                << (fill ? "fill" : "merge") << (masked ? " with a mask" : "") << " on " << fmt.name
                << " cpu " << cpu << (inPlace ? " in place" : "") << (aligned ? " aligned" : "")
                << " overlay at " << ox << "," << oy << " mask at " << mx << "," << my << ": "
                << where;
          }
          MIPDestroy(gen);
          MIPDestroy(ref);
        }
  EXPECT_GT(generated, 200);
  EXPECT_GT(blocks, 100);
}

// ---- failures of the code buffers -------------------------------------------------------------

MCodeBuffer *FailAlloc(MDWord) {
  return nullptr;
}
MVoid *FailLock(MCodeBuffer *, MDWord) {
  return nullptr;
}
MRESULT FailUnlock(MCodeBuffer *, MDWord) {
  return 1;
}
int g_frees = 0, g_allocs = 0;
MCodeBuffer *CountAlloc(MDWord n) {
  ++g_allocs;
  return MCodeAlloc(n);
}
MVoid CountFree(MCodeBuffer *b) {
  if (b) ++g_frees;
  MCodeFree(b);
}

TEST(DynKernels, BufferFailuresFailCreationCleanly) {
  Img img(QVCOLOR_RGB888, 16, 8, 0);
  MInt32 bc[2] = {10, 10};
  List l;
  l.Add(MIP_EFFECT_BRIGHT_CONTRAST, bc, 8);
  const MImageInfo i = img.Info();
  struct {
    MipCodeOps ops;
    MRESULT want;
  } const cases[] = {
      {{FailAlloc, MCodeLock, MCodeUnlock, CountFree}, MRESULT(-1)},
      {{CountAlloc, FailLock, MCodeUnlock, CountFree}, MRESULT(-2)},
      {{CountAlloc, MCodeLock, FailUnlock, CountFree}, MRESULT(-2)},
  };
  for (const auto &c : cases) {
    g_frees = g_allocs = 0;
    MipSetCodeOps(&c.ops);
    MIPHandle h = reinterpret_cast<MIPHandle>(0x1);
    EXPECT_EQ(MIPCreate(&i, &i, &l.l, &h), c.want);
    EXPECT_EQ(h, reinterpret_cast<MIPHandle>(0x1)) << "the handle is not written";
    EXPECT_EQ(g_frees, g_allocs) << "every buffer allocated is freed";
    MipSetCodeOps(nullptr);
  }
  // Every allocation of a generating creation failed in turn: 4 or -1, nothing leaks.
  for (MInt32 n = 1; n < 40; ++n) {
    QvTestFailAllocation(n);
    MIPHandle h = nullptr;
    const MRESULT r = MIPCreate(&i, &i, &l.l, &h);
    QvTestFailAllocation(0);
    if (r == 0) {
      MIPDestroy(h);
      break;
    }
    EXPECT_TRUE(r == MERR_NO_MEMORY || r == MRESULT(-1)) << n << ": " << r;
  }
}

// The 64 KiB table of dynamic lighting puts its code over a small locked-memory limit: the
// refused lock is tolerated and the kernel runs. The limit is lowered for the test, and the
// capability to lock beyond it is dropped from the effective set while it runs (the process
// keeps it in its permitted set and takes it back).
struct CapData {
  MUInt32 effective, permitted, inheritable;
};
struct CapHeader {
  MUInt32 version;
  int pid;
};
constexpr MUInt32 kCapIpcLock = 1u << 14;

TEST(DynKernels, RefusedLockIsTolerated) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &old), 0);
  CapHeader hdr = {0x20080522u, 0};
  CapData caps[2] = {};
  ASSERT_EQ(syscall(SYS_capget, &hdr, caps), 0);
  const CapData saved[2] = {caps[0], caps[1]};
  caps[0].effective &= ~kCapIpcLock;
  ASSERT_EQ(syscall(SYS_capset, &hdr, caps), 0);
  const struct rlimit low = {4096, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &low), 0);
  // The limit does refuse a lock of the kernel's size now.
  void *probe = mmap(nullptr, 1 << 17, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  EXPECT_NE(mlock(probe, 1 << 17), 0);
  munmap(probe, 1 << 17);

  std::vector<MInt32> p(66, 0);
  MByte *curve = reinterpret_cast<MByte *>(p.data() + 2);
  for (int k = 0; k < 256; ++k) curve[k] = MByte(k);
  List l;
  l.Add(MIP_EFFECT_DYNAMIC_LIGHTING, p.data(), 264);
  Img src(QVCOLOR_RGB888, 8, 4, 0), a(QVCOLOR_RGB888, 8, 4, 0), b(QVCOLOR_RGB888, 8, 4, 0);
  std::mt19937 rng(3);
  src.Random(rng);
  const MImageInfo i = src.Info();
  MIPHandle gen = nullptr, ref = nullptr;
  const MRESULT r = MIPCreate(&i, &i, &l.l, &gen);
  setrlimit(RLIMIT_MEMLOCK, &old);
  CapHeader hdr2 = {0x20080522u, 0};
  CapData back[2] = {saved[0], saved[1]};
  syscall(SYS_capset, &hdr2, back);
  ASSERT_EQ(r, 0u);
  ASSERT_NE(Ctx(gen)->code1x1[0], nullptr);
  EXPECT_GE(Ctx(gen)->code1x1[0]->length, 65536u);
  MipSetCodeGeneration(false);
  ASSERT_EQ(MIPCreate(&i, &i, &l.l, &ref), 0u);
  MipSetCodeGeneration(true);
  RunRect(gen, a, src, nullptr);
  RunRect(ref, b, src, nullptr);
  std::string where;
  EXPECT_TRUE(a.Same(b, &where)) << where;
  MIPDestroy(gen);
  MIPDestroy(ref);
}

#endif

}  // namespace
