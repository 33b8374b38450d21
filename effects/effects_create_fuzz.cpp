// Fuzz target: pipeline creation from fuzzed formats, sizes, effect lists and parameter blocks,
// with and without an overlay and a mask, then destruction.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"

namespace {

// Creation is meant to be reached with formats it may turn down as well as ones it accepts. One
// input byte picks the entry modulo the 20 listed, so byte 23 selects entry 3.
constexpr MUInt32 kColors[] = {
    QVCOLOR_RGB565,  QVCOLOR_BGR565,    QVCOLOR_RGB444,   QVCOLOR_RGB666,  QVCOLOR_RGB888,
    QVCOLOR_BGR888,  QVCOLOR_XRGB8888,  QVCOLOR_ARGB8888, QVCOLOR_GRAY8,   QVCOLOR_GRAY16,
    QVCOLOR_YUV420P, QVCOLOR_YCBCR420P, QVCOLOR_YUV422P,  QVCOLOR_YUV440P, QVCOLOR_YUV444P,
    QVCOLOR_YUV441P, QVCOLOR_YUYV,      QVCOLOR_NV21,     QVCOLOR_PAL8,    QVCOLOR_EFFECTS_NV21};

// The block size an effect expects, so that most fuzzed lists get past the size check.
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

// Reads the input as little-endian integers and yields zero bytes once it runs out, so an input of
// any length, even an empty one, describes a complete case. Bytes 0x34, 0x12 taken together give
// 0x1234.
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

MByte g_texture[64 * 64];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  const MUInt32 color = kColors[r.Take(1) % (sizeof kColors / sizeof kColors[0])];
  // The width runs from -8 to 247 and the height from -256 to 254 in steps of two. Creation
  // accepts negative heights, but rejects widths below 1 and a height of 0.
  const MInt32 w = MInt32(r.Take(1)) - 8, h = MInt32(int8_t(r.Take(1))) * 2;
  const MInt32 count = MInt32(r.Take(1) % 5);
  const uint32_t flags = r.Take(1);
  // At least one entry exists even for count 0, so the list pointer stays valid and it is the
  // count check in creation that gets exercised.
  std::vector<MIPEffect> effects(size_t(count ? count : 1));
  std::vector<std::vector<MByte>> blocks(effects.size());
  for (size_t i = 0; i < effects.size(); ++i) {
    const MUInt32 id = 0x1000u + 0x100u * (r.Take(1) % 0x48);
    const uint32_t sizeSel = r.Take(1);
    MInt32 bsize = NaturalSize(id);
    // The override bits overlap the pointer and texture selectors. A selector of 0xC5 gives size
    // 69 and, through bit 0x40, a null parameter pointer.
    if (sizeSel & 0x80) bsize = MInt32(sizeSel & 0x7F);
    blocks[i].assign(size_t(bsize > 0 ? bsize : 1), 0);
    for (MByte &b : blocks[i]) b = MByte(r.Take(1));
    // A texture block holds a pointer, so at the matching size raw input bytes must not stay in
    // it. The structure is rebuilt from the first four bytes, with sizes from -2 to 67.
    if ((id == 0x3700 || id == 0x3900) && bsize == MInt32(sizeof(MIPTextureParam))) {
      MIPTextureParam t{};
      t.texture.colorId = (sizeSel & 1) ? QVCOLOR_GRAY8 : QVCOLOR_GRAY8_YCBCR;
      t.texture.width = MInt32(blocks[i][0] % 70) - 2;
      t.texture.height = MInt32(blocks[i][1] % 70) - 2;
      t.texture.pitch[0] = MInt32(blocks[i][2] % 70);
      t.texture.plane[0] = (sizeSel & 2) ? g_texture : nullptr;
      t.mode = int8_t(blocks[i][3]);
      std::memcpy(blocks[i].data(), &t, sizeof t);
    }
    effects[i] = MIPEffect{id, (sizeSel & 0x40) ? nullptr : blocks[i].data(), bsize};
  }
  MIPEffectList list{effects.data(), count, MInt32(flags >> 4)};
  const MImageInfo img{color, w, h, nullptr};
  // Bit 0 clear forces RGB888 on the destination and bit 1 makes it one pixel wider; creation
  // rejects any such mismatch with the source.
  const MImageInfo other{(flags & 1) ? color : QVCOLOR_RGB888, w + MInt32((flags >> 1) & 1), h,
                         nullptr};
  const MImageInfo ovl{color, MInt32(r.Take(1)) - 4, MInt32(int8_t(r.Take(1))), nullptr};
  const MImageInfo mask{QVCOLOR_GRAY8, MInt32(r.Take(1)) - 4, MInt32(int8_t(r.Take(1))), nullptr};
  MIPHandle handle = nullptr;
  const MRESULT res = (flags & 4) ? MIPCreateMerge(&img, &other, (flags & 8) ? &ovl : nullptr,
                                                   (flags & 16) ? &mask : nullptr, &list, &handle)
                                  : MIPCreate(&img, &other, &list, &handle);
  if (res == 0) {
    MUInt32 lines = 0;
    MIPGetMaxOutLine(handle, 8, &lines);
    // An all-zero output rectangle makes MIPCalcRect derive the output from the input rectangle
    // instead of the reverse.
    MRECT out{}, in{0, 0, w, 8};
    MIPCalcRect(handle, &out, &in);
    MIPDestroy(handle);
  }
  return 0;
}
