// Fuzzes the image resource loader: the input is written as the image resource file of a loader
// over a component manager with the BMP, JPEG and PNG decoders, and every image its index names
// (and a few it does not) is locked plainly in two formats and for a 32-bit texture with and
// without its plane, twice (the second from the cache), and its compression information read.
// Encoded images whose header claims more than kMaxPixels are skipped, so that one input cannot
// take the machine's memory.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvstream.h"
#include "ui/resources/uirl.h"
#include "ui/resources/uirlmgr.h"

namespace {

constexpr uint32_t kMaxIds = 12;
constexpr int64_t kMaxPixels = 1 << 22;

struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(dir) + "/image_resource_fuzz_" + std::to_string(getpid()) + ".res";
  }
  ~ScratchFile() { unlink(path.c_str()); }
};

uint32_t Le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Codecs {
  MHandle cm = nullptr;
  Codecs() {
    QVCM_Create(nullptr, &cm);
    QVCM_RegisterEx(cm, MCODEC_CLASS_BMP_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_BMP,
                    MCODEC_DECODER_PRIORITY, MDecoder_BMPCreate);
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG,
                    MCODEC_DECODER_PRIORITY, MDecoder_XQP2Create);
    QVCM_RegisterEx(cm, MCODEC_CLASS_PNG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_PNG,
                    MCODEC_DECODER_PRIORITY, MDecoder_PNGCreate);
  }
};

// Whether the image at this index entry is small enough to decode (or not encoded at all).
bool SmallEnough(MHandle cm, const uint8_t *data, size_t size, uint32_t offset) {
  if (size_t(offset) + 8 > size) return true;  // the loader refuses it before decoding
  const uint32_t kind = Le32(data + offset), length = Le32(data + offset + 4);
  if (kind == 1 || kind == 2) return true;  // bounded by the bytes of the file
  const size_t at = size_t(offset) + 524;
  if (at > size || length > size - at) return true;
  std::vector<uint8_t> image(data + at, data + at + length);
  if (image.empty()) return true;
  MStream s = MStreamOpenFromMemoryBlock(image.data(), MInt32(image.size()));
  if (!s) return false;
  MdImageFileInfo info;
  const bool ok = MdGetImgFileInfo(cm, s, &info) != 0 ||
                  int64_t(info.width) * int64_t(info.height) <= kMaxPixels;
  MStreamClose(s);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ScratchFile scratch;
  static const Codecs codecs;
  FILE *f = fopen(scratch.path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  std::vector<MDWord> ids = {0, 0x7FFFFFFFu};
  if (size >= 4) {
    const uint32_t n = Le32(data);
    for (uint32_t i = 0; i < n && i < kMaxIds && 4 + 8 * size_t(i) + 8 <= size; ++i) {
      if (!SmallEnough(codecs.cm, data, size, Le32(data + 8 + 8 * size_t(i)))) return 0;
      ids.push_back(Le32(data + 4 + 8 * size_t(i)));
    }
  }
  MHandle cache = nullptr, loader = nullptr;
  const UIRLMGR_CreateParam cp = {nullptr, 1 << 22};
  if (UIRLMGR_Create(&cp, &cache) != 0) return 0;
  const UIRL_CreateParam p = {nullptr, codecs.cm, cache};
  if (UIRL_Create(&p, &loader) == 0 && UIRL_SetRCFile(loader, scratch.path.c_str()) == 0) {
    for (int pass = 0; pass < 2; ++pass)
      for (MDWord id : ids) {
        ImageKey k = {};
        k.dwImageID = id;
        for (MUInt32 colour : {QVCOLOR_ARGB8888, QVCOLOR_GRAY8}) {
          k.dwColorID = colour;
          MBITMAP *b = nullptr, *plane = nullptr;
          if (UIRL_LockBitmap(loader, &k, &b) == 0) UIRL_UnlockBitmap(loader, b);
          if (UIRL_LockBitmap32(loader, &k, &b, pass ? &plane : nullptr) == 0) {
            UIRL_UnlockBitmap(loader, b);
            if (plane) UIRL_UnlockBitmap(loader, plane);
          }
        }
        MInt32 flag = 0;
        MByte info[UIRL_COMPRESS_INFO_SIZE];
        UIRL_GetCompressInfo(loader, id, &flag, info);
      }
  }
  UIRL_Destroy(loader);
  UIRLMGR_Destroy(cache);
  return 0;
}
