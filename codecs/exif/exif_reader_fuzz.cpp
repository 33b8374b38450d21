// libFuzzer target: every reader of the EXIF module on arbitrary bytes (metadata block,
// thumbnail, info record, extra data, trailer), then a write of the record read, and the
// insertion of a block into a copy of the input.
#include <stddef.h>
#include <stdint.h>

#include "qvui/qvexif.h"
#include "qvui/qvmem.h"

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
  if (MeGetExtExifInfo(s, &ext) == 0) MeFreeExtExifInfo(ext);

  ExifInfo *info = nullptr;
  MByte *made = nullptr;
  MInt32 msize = 0;
  if (MeGetExifInfo(s, &info, 1) == 0) {
    MInt32 n = 0;
    MeGetExifFieldData(info, 271, nullptr, &n);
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
