// libFuzzer target: every reader of the EXIF module on arbitrary bytes (metadata block,
// thumbnail, info record, extra data, trailer). Every field of the record read is copied out into
// a buffer of exactly its size, some are set again (as read, or changed) and the record is written
// back; the trailer read is copied out, changed, rebuilt and appended to a copy of the input; and
// a block is inserted into a copy of the input.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "codecs/exif/exif_info.h"
#include "qvui/qvexif.h"
#include "qvui/qvmem.h"

namespace {

// Copies every field out into an exact-size buffer (so that a write past its size shows under
// AddressSanitizer); sets some back, as read or with a byte changed or one byte less.
void Fields(ExifInfo *info, uint32_t mix) {
  for (MInt32 i = 0; i < kMeTagCount; ++i) {
    const MUInt32 id = kMeTags[i].id;
    MInt32 n = 0;
    if (MeGetExifFieldData(info, id, nullptr, &n) != 0 || n <= 0 || n > (1 << 20)) continue;
    std::vector<uint8_t> buf((size_t)n);
    MInt32 got = n;
    if (MeGetExifFieldData(info, id, buf.data(), &got) != 0) continue;
    mix = mix * 1103515245u + 12345u;
    switch ((mix >> 16) % 4) {
      case 0:
        break;
      case 1:
        MeSetExifFieldData(info, id, buf.data(), n);
        break;
      case 2:
        buf[(mix >> 8) % (uint32_t)n] ^= (uint8_t)(mix >> 24);
        MeSetExifFieldData(info, id, buf.data(), n);
        break;
      default:
        MeSetExifFieldData(info, id, buf.data(), n - 1);
        break;
    }
  }
  MeUpdateTagLengthAll(info);
}

// The trailer's data and size copied out, the data changed, rebuilt and appended to a copy of
// the input.
void Trailer(ExtExifInfo *ext, const uint8_t *data, size_t size) {
  MInt32 n = 0;
  std::vector<uint8_t> held;
  if (MeGetExtExifFieldData(ext, ME_EXTFIELD_DATA, nullptr, &n) == 0 && n > 0) {
    held.resize((size_t)n);
    MeGetExtExifFieldData(ext, ME_EXTFIELD_DATA, held.data(), &n);
  }
  MInt32 four = 0;
  MUInt32 declared = 0;
  if (MeGetExtExifFieldData(ext, ME_EXTFIELD_DATA_SIZE, nullptr, &four) == 0 && four == 4)
    MeGetExtExifFieldData(ext, ME_EXTFIELD_DATA_SIZE, &declared, &four);
  held.push_back((uint8_t)declared);
  MeSetExtExifFieldData(ext, ME_EXTFIELD_DATA, held.data(), (MInt32)held.size());
  if (declared & 1) MeSetExtExifFieldData(ext, ME_EXTFIELD_DATA_SIZE, &declared, 4);
  MByte *block = nullptr;
  MInt32 bsize = 0;
  if (MeMakeExtExifData(ext, &block, &bsize) != 0) return;
  MStream rw = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (rw) {
    MStreamWrite(rw, data, (MInt32)size);
    MeAddExtExifToJpegFile(rw, block, bsize);
    ExtExifInfo *back = nullptr;
    if (MeGetExtExifInfo(rw, &back) == 0) MeFreeExtExifInfo(back);
    MStreamClose(rw);
  }
  MMemFree(nullptr, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  MStream s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), (MInt32)size);
  if (!s) return 0;

  MByte *block = nullptr;
  MInt32 bsize = 0;
  if (MeGetExifData(s, &block, &bsize) == 0 && block) {
    MeReplaceImageSize(block, bsize, 640, 480);
    static const MByte kThumb[20] = {0xFF, 0xD8, 0xFF, 0xD9};
    MeReplaceThumbnailInExif(&block, &bsize, kThumb, sizeof kThumb);
    MeFreeExifData(block);
  }
  MByte *thumb = nullptr;
  MInt32 tlen = 0;
  if (MeGetThumbnailData(s, &thumb, &tlen) == 0) MeFreeThumbnailData(thumb);
  MByte *extra = nullptr;
  MInt32 elen = 0;
  if (MeGetExternStreamData(s, &extra, &elen) == 0) MMemFree(nullptr, extra);
  ExtExifInfo *ext = nullptr;
  if (MeGetExtExifInfo(s, &ext) == 0 || MeCreateExtExifInfo(&ext) == 0) {
    Trailer(ext, data, size);
    MeFreeExtExifInfo(ext);
  }

  ExifInfo *info = nullptr;
  MByte *made = nullptr;
  MInt32 msize = 0;
  if (MeGetExifInfo(s, &info, 1) == 0) {
    Fields(info, (uint32_t)size * 2654435761u + data[size - 1]);
    MeMakeExifData(info, 1, &made, &msize);
    MStream out = MStreamOpenFromMemoryBlock(nullptr, 0);
    if (out) {
      MeSetExifInfo(out, s, info, nullptr, 0);
      MStreamClose(out);
    }
    MeFreeExifInfo(info);
  }
  if (!made) {
    ExifInfo *fresh = nullptr;
    if (MeCreateExifInfo(&fresh, 1) == 0) {
      MeMakeExifData(fresh, 0, &made, &msize);
      MeFreeExifInfo(fresh);
    }
  }
  // Insertion rewrites a growable copy of the input.
  if (made) {
    for (int reserved = 0; reserved < 2; ++reserved) {
      MStream rw = MStreamOpenFromMemoryBlock(nullptr, 0);
      if (!rw) break;
      MStreamWrite(rw, data, (MInt32)size);
      if (reserved)
        MeAddExifToReservedSpaceInJpegFile(rw, made, msize);
      else
        MeAddExifToJpegFile(rw, made, msize);
      MStreamClose(rw);
    }
    MeFreeExifData(made);
  }
  MStreamClose(s);
  return 0;
}
