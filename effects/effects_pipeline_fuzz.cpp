// Fuzz target: pipelines from fuzzed formats, sizes, effect lists and parameter blocks, then
// processing: fuzzed rectangles and band sequences, in place for point effects, and merges with
// an overlay and a mask; every image lives in buffers of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"

namespace {

constexpr MUInt32 kColors[] = {
    QVCOLOR_RGB565,  QVCOLOR_BGR565,   QVCOLOR_RGB444,  QVCOLOR_RGB666,  QVCOLOR_RGB888,
    QVCOLOR_BGR888,  QVCOLOR_XRGB8888, QVCOLOR_GRAY8,   QVCOLOR_YUV420P, QVCOLOR_YCBCR420P,
    QVCOLOR_YUV422P, QVCOLOR_YUV440P,  QVCOLOR_YUV444P, QVCOLOR_NV21};

MInt32 NaturalSize(MUInt32 id) {
  switch (id) {
    case 0x1600:
    case 0x4500:
    case 0x4600:
    case 0x4700:
      return 48;
    case 0x1A00:
    case 0x1B00:
    case 0x2200:
    case 0x2600:
    case 0x2D00:
    case 0x3800:
    case 0x4200:
    case 0x5200:
      return 4;
    case 0x1F00:
    case 0x2B00:
    case 0x3100:
    case 0x4B00:
    case 0x4C00:
      return 12;
    case 0x3700:
    case 0x3900:
      return sizeof(MIPTextureParam);
    case 0x4A00:
      return 16;
    case 0x4D00:
      return 264;
    case 0x5100:
      return 1;
    case 0x5400:
      return 120;
    default:
      return 8;
  }
}

// Past the end of the input Take returns zeros, so short inputs still define every dimension,
// parameter and fill byte.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v |= uint32_t(n ? *p : 0) << (8 * i);
      if (n) ++p, --n;
    }
    return v;
  }
};

// An image whose planes are separate vectors of exactly their rows.
struct Img {
  MUInt32 id;
  MInt32 w, h;
  MIPPixelInfo pix{};
  std::vector<MByte> planes[3];
  MInt32 pitch[3] = {0, 0, 0};
  // The colour is described in the same way as in pipeline creation, so plane divisors agree with
  // the line arrays built there. One input byte seeds the fill, and planes get differing values so
  // that mixed-up planes show.
  Img(MUInt32 colorId, MInt32 width, MInt32 height, Reader &r) : id(colorId), w(width), h(height) {
    mbf_GetPixInfo(colorId == QVCOLOR_NV21 ? QVCOLOR_EFFECTS_NV21 : colorId, &pix);
    const MUInt8 fill = MUInt8(r.Take(1));
    if (colorId == QVCOLOR_NV21) {
      // Both chroma components share the vector of plane 2, and plane 1 stays empty. A width of 5
      // gives three sample pairs, hence a chroma pitch of 6.
      pitch[0] = w, pitch[1] = pitch[2] = 2 * ((w + 1) / 2);
      planes[0].assign(size_t(w) * h, fill);
      planes[2].assign(size_t(pitch[2]) * ((h + 1) / 2), MUInt8(fill * 7));
      return;
    }
    for (int k = 0; k < pix.lPlanes; ++k) {
      // Divisions round up so that an odd last column or row keeps its chroma sample: width 5 with
      // divisor 2 gives 3 columns.
      const MInt32 cw = (w + pix.lHDiv[k] - 1) / pix.lHDiv[k],
                   ch = (h + pix.lVDiv[k] - 1) / pix.lVDiv[k];
      pitch[k] = cw * pix.lBytesPerPixel[k];
      planes[k].assign(size_t(pitch[k]) * ch, MUInt8(fill + 31 * k));
    }
  }
  MInt32 Step(int k) const { return id == QVCOLOR_NV21 && k > 0 ? 2 : pix.lBytesPerPixel[k]; }
  // Planes addressing pixel (x, y) of rows from `first` on held in `rows` (nullptr: own planes).
  MIPPlanes At(MInt32 x, MInt32 y) {
    MIPPlanes p{};
    for (int k = 0; k < pix.lPlanes; ++k) {
      // Plane 1 has no storage of its own for this format. Its pointer is derived after the loop,
      // one byte past plane 2, where its interleaved samples start.
      if (id == QVCOLOR_NV21 && k == 1) continue;
      p.plane[k] = planes[k].data() + MInt64(y / pix.lVDiv[k]) * pitch[k] +
                   MInt64(x / pix.lHDiv[k]) * Step(k);
      p.pitch[k] = pitch[k];
    }
    if (id == QVCOLOR_NV21) p.plane[1] = p.plane[2] + 1, p.pitch[1] = pitch[2];
    return p;
  }
};

// The size covers the largest texture built below: width 64 plus 5 bytes of padding gives pitch
// 69, and 69 * 64 = 4416 bytes fit in the 4480 here.
MByte g_texture[64 * 70];

// Decides whether source and destination may be the same image. Mirror is excluded because it
// reads other columns of the row, which an in-place run could already have overwritten.
bool AllPoint(const std::vector<MIPEffect> &e) {
  for (const MIPEffect &x : e)
    if (!MIPIsSameInOutArea(x.dwEffectID) || x.dwEffectID == MIP_EFFECT_MIRROR) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  const MUInt32 color = kColors[r.Take(1) % (sizeof kColors / sizeof kColors[0])];
  const MInt32 w = MInt32(r.Take(1) % 48) + 1, h = MInt32(r.Take(1) % 40) + 1;
  const MInt32 count = MInt32(r.Take(1) % 3) + 1;
  const uint32_t flags = r.Take(1);
  std::vector<MIPEffect> effects(static_cast<size_t>(count));
  std::vector<std::vector<MByte>> blocks(effects.size());
  for (size_t i = 0; i < effects.size(); ++i) {
    const MUInt32 id = 0x1100u + 0x100u * (r.Take(1) % 0x44);
    const MInt32 bsize = NaturalSize(id);
    blocks[i].assign(size_t(bsize), 0);
    for (MByte &b : blocks[i]) b = MByte(r.Take(1));
    if (id == 0x3700 || id == 0x3900) {
      MIPTextureParam t{};
      t.texture.colorId = QVCOLOR_GRAY8;
      t.texture.width = MInt32(blocks[i][0] % 64) + 1;
      t.texture.height = MInt32(blocks[i][1] % 64) + 1;
      t.texture.pitch[0] = t.texture.width + MInt32(blocks[i][2] % 6);
      t.texture.plane[0] = g_texture;
      t.mode = int8_t(blocks[i][3]);
      std::memcpy(blocks[i].data(), &t, sizeof t);
    }
    if (id == 0x5400) {  // keep the large window rare: it needs 33 rows of ring per band
      MInt32 words[30];
      // The words are copied out and back because the byte vector is not an array of MInt32; index
      // 28 is the word at byte offset 112 of the 120-byte block.
      std::memcpy(words, blocks[i].data(), sizeof words);
      words[28] &= 1;
      std::memcpy(blocks[i].data(), words, sizeof words);
    }
    effects[i] = MIPEffect{id, blocks[i].data(), bsize};
  }
  MIPEffectList list{effects.data(), count, 0};
  const MImageInfo info{color, w, h, nullptr};
  const bool merge = (flags & 1) != 0;
  const MInt32 ow = MInt32(r.Take(1) % 40) + 1, oh = MInt32(r.Take(1) % 40) + 1;
  const MInt32 mw = MInt32(r.Take(1) % 40) + 1, mh = MInt32(r.Take(1) % 40) + 1;
  // The remainder keeps its sign, so the overlay and the mask may start left of or above the
  // image: x offsets span -47 to 47, y offsets -39 to 39.
  const MInt32 ox = MInt32(int8_t(r.Take(1))) % 48, oy = MInt32(int8_t(r.Take(1))) % 40;
  const MInt32 mx = MInt32(int8_t(r.Take(1))) % 48, my = MInt32(int8_t(r.Take(1))) % 40;
  const bool withMask = (flags & 2) != 0;
  const MImageInfo oi{color, ow, oh, nullptr}, mi{QVCOLOR_GRAY8, mw, mh, nullptr};
  MIPHandle handle = nullptr;
  // A fixed seed makes whatever draws from this generator repeat, so an input behaves the same on
  // each run.
  srand48(1);
  const MRESULT res =
      merge ? MIPCreateMerge(&info, &info, &oi, withMask ? &mi : nullptr, &list, &handle)
            : MIPCreate(&info, &info, &list, &handle);
  if (res != 0) return 0;
  Img src(color, w, h, r), dst(color, w, h, r);
  const bool inPlace = (flags & 4) && AllPoint(effects);
  Img &out = inPlace ? src : dst;
  if (merge) {
    Img ovl(color, ow, oh, r), msk(QVCOLOR_GRAY8, mw, mh, r);
    // Intersects image, overlay and mask to find the first pixel the merge touches. With w = 20,
    // ox = -3 and ow = 10, columns 0 to 6 remain, and the overlay is entered at its column 3.
    MInt32 gx = ox > 0 ? ox : 0, gy = oy > 0 ? oy : 0;
    if (withMask) gx = mx > gx ? mx : gx, gy = my > gy ? my : gy;
    MInt32 rx = w < ox + ow ? w : ox + ow, by = h < oy + oh ? h : oy + oh;
    if (withMask) rx = rx < mx + mw ? rx : mx + mw, by = by < my + mh ? by : my + mh;
    if (gx < rx && gy < by) {
      MIPPlanes d = out.At(gx, gy), s = src.At(gx, gy), o = ovl.At(gx - ox, gy - oy);
      MIPPlanes m = msk.At(gx - mx, gy - my);
      // The plane pointers address (gx, gy), so the placement must start there as well. Its right
      // and bottom are those of the image; the pipeline clips them to the overlay and mask.
      MIPPlacement pl{gx, gy, w, h, ox, oy, mx, my};
      MIPMerge(handle, &d, &s, &o, withMask ? &m : nullptr, &pl);
    }
    MIPDestroy(handle);
    return 0;
  }
  if (flags & 8) {
    // A band sequence over the whole width: each band's rows in buffers of exactly those rows.
    const MInt32 band = MInt32((flags >> 4) % 9) + 1;
    MInt32 outBottom = 0;
    for (MInt32 top = 0; top < h; top += band) {
      const MInt32 bottom = top + band < h ? top + band : h;
      std::vector<MByte> rows[3];
      MIPPlanes s{};
      for (int k = 0; k < src.pix.lPlanes; ++k) {
        if (color == QVCOLOR_NV21 && k == 1) continue;
        // Rows a to b - 1 of the plane cover the band, and neighbouring bands may share a chroma
        // row. With divisor 2, rows 0 to 2 need chroma rows 0 and 1, and rows 3 to 5 need 1 and 2.
        const MInt32 v = src.pix.lVDiv[k], a = top / v, b = (bottom - 1) / v + 1;
        // These vectors die at the end of the iteration, so window rows from an earlier band can
        // come only from the pipeline's own backup.
        rows[k].assign(src.planes[k].begin() + long(a) * src.pitch[k],
                       src.planes[k].begin() + long(b) * src.pitch[k]);
        s.plane[k] = rows[k].data(), s.pitch[k] = src.pitch[k];
      }
      if (color == QVCOLOR_NV21) s.plane[1] = s.plane[2] + 1, s.pitch[1] = s.pitch[2];
      // The destination pointer must address the first row this band will output, which is where
      // the last non-empty output ended and not where the band's source rows begin.
      MIPPlanes d = dst.At(0, outBottom);
      MRECT rc{0, top, w, bottom};
      if (MIPProcess(handle, &d, &s, &rc) != 0) break;
      if (rc.bottom > rc.top) outBottom = rc.bottom;
    }
  } else {
    const MInt32 l = MInt32(r.Take(1)) % w, t = MInt32(r.Take(1)) % h;
    // The right edge lies between l + 1 and w, so the rectangle is never empty and stays inside
    // the image: w = 10 and l = 7 allow 8 to 10.
    const MInt32 rr = l + 1 + MInt32(r.Take(1)) % (w - l), b = t + 1 + MInt32(r.Take(1)) % (h - t);
    MRECT rc{l, t, rr, b};
    MIPPlanes s = src.At(l, t);
    // The output's first pixel: the window shrinks the rectangle on the sides inside the image.
    const MIPStage &st = static_cast<MIPContext *>(handle[0])->stages[0];
    MInt32 cols = 0, lines = 0;
    for (MInt32 j = 0; j < static_cast<MIPContext *>(handle[0])->stageCount; ++j)
      cols += static_cast<MIPContext *>(handle[0])->stages[j].colsLeft,
          lines += static_cast<MIPContext *>(handle[0])->stages[j].above;
    (void)st;
    // An isolated rectangle has no rows or columns from outside it, so each stage's window eats
    // into the sides that are not image edges. This must match the output start computed in
    // ProcessIn and MultiProcess.
    const MInt32 dx = l ? l + cols : 0, dy = t ? t + lines : 0;
    // When the windows consume everything up to the image's far edge, there is no output pixel to
    // address and the call is skipped.
    if (dx < w && dy < h) {
      MIPPlanes d = out.At(dx, dy);
      MIPProcess(handle, &d, &s, &rc);
    }
  }
  MIPDestroy(handle);
  return 0;
}
