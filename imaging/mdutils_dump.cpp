// Raw BMP dumps: a caller's pixel buffer, rows already as a BMP stores them, written behind a
// minimal header for looking at intermediate images. Nothing is converted or padded; the header
// is written field by field, little-endian.
#include <cstdint>

#include "codecs/common/codec_io.h"
#include "qvui/qvmdutils.h"
#include "qvui/qvstream.h"

namespace {

constexpr MInt32 kFileHeaderBytes = 14;
constexpr MInt32 kInfoHeaderBytes = 40;
constexpr MUInt32 kCompressionBitFields = 3;

// Bytes between the info header and the pixels for each depth the dump writes; -1 refuses it.
MInt32 ExtraBlockBytes(MInt32 bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return 2 * 4;  // black, white
    case 8:
      return 256 * 4;  // grey ramp
    case 16:
      return 4 * 4;  // 5-6-5 masks, no alpha
    case 24:
    case 32:
      return 0;
    default:
      return -1;
  }
}

bool WriteAll(MStream s, const MByte *data, int64_t count) {
  while (count > 0) {
    const MInt32 chunk = count > (1 << 30) ? (1 << 30) : MInt32(count);
    if (MStreamWrite(s, data, chunk) != chunk) return false;
    data += chunk;
    count -= chunk;
  }
  return true;
}

}  // namespace

MInt32 MdUtilsSaveAsBmp(const MChar *path, const MByte *pixels, MInt32 width, MInt32 height,
                        MInt32 bitsPerPixel) {
  if (path == nullptr || pixels == nullptr || width <= 0 || height == 0) return 0;
  const MInt32 extra = ExtraBlockBytes(bitsPerPixel);
  if (extra < 0) return 0;
  // A negative height is a top-down image: the sizes count its magnitude.
  const int64_t lines = height < 0 ? -int64_t(height) : int64_t(height);
  const int64_t rowBytes = ((int64_t(width) * bitsPerPixel + 31) / 32) * 4;
  const int64_t imageSize = rowBytes * lines;
  const int64_t dataOffset = kFileHeaderBytes + kInfoHeaderBytes + extra;
  if (imageSize + dataOffset > INT32_MAX) return 0;

  MByte head[kFileHeaderBytes + kInfoHeaderBytes + 1024] = {};
  MByte *p = head;
  p[0] = 'B';
  p[1] = 'M';
  QvStoreLE32(p + 2, MUInt32(imageSize + dataOffset));
  QvStoreLE32(p + 10, MUInt32(dataOffset));
  p += kFileHeaderBytes;
  QvStoreLE32(p + 0, kInfoHeaderBytes);
  QvStoreLE32(p + 4, MUInt32(width));
  QvStoreLE32(p + 8, MUInt32(height));
  QvStoreLE16(p + 12, 1);
  QvStoreLE16(p + 14, MUInt32(bitsPerPixel));
  QvStoreLE32(p + 16, bitsPerPixel == 16 ? kCompressionBitFields : 0);
  p += kInfoHeaderBytes;
  if (bitsPerPixel == 16) {
    QvStoreLE32(p + 0, 0xF800);
    QvStoreLE32(p + 4, 0x07E0);
    QvStoreLE32(p + 8, 0x001F);
  } else if (bitsPerPixel == 8) {
    for (int i = 0; i < 256; ++i) p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = MByte(i);
  } else if (bitsPerPixel == 1) {
    p[4] = p[5] = p[6] = 0xFF;
  }

  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_WRITE);
  if (s == nullptr) return 0;
  const bool ok = WriteAll(s, head, dataOffset) && WriteAll(s, pixels, imageSize);
  const bool closed = MStreamClose(s) != 0;
  return ok && closed ? 1 : 0;
}
