// libFuzzer target: arbitrary bytes as an image package file, read by UTIL_LockBmpFromFile with
// the library's decoders. The input's first byte picks the image (its distance from the first
// entry's ID; 255 asks for the ID below it), the second the colour format; the rest is the file.
// An image whose header claims more than a cap of pixels is skipped so that a run stays quick.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvstream.h"
#include "ui/core/uiutils.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

const MUInt32 kFormats[] = {QVCOLOR_RGB888, QVCOLOR_BGR888,  QVCOLOR_ARGB8888, QVCOLOR_RGB565,
                            QVCOLOR_GRAY8,  QVCOLOR_YUV420P, QVCOLOR_XRGB8888, QVCOLOR_ABGR8888_EX};

uint32_t Le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// True when the data the entry of the ID names, if it lies in the file, claims a large image.
bool TooLarge(const std::vector<uint8_t> &file, uint32_t id) {
  if (file.size() < 16) return false;
  const uint64_t k = uint32_t(id - Le32(&file[4]));
  const uint64_t at = 4 + 12 * k;
  if (at + 12 > file.size()) return false;
  const uint64_t size = Le32(&file[at + 4]), offset = Le32(&file[at + 8]);
  if (size == 0 || offset + size > file.size()) return false;
  std::vector<uint8_t> data(file.begin() + long(offset), file.begin() + long(offset + size));
  MStream s = MStreamOpenFromMemoryBlock(data.data(), MInt32(data.size()));
  if (s == nullptr) return true;
  MUInt32 type = 0;
  MSIZE dims{0, 0};
  MdUtilsGetImgInfo(s, &type, &dims, nullptr);
  MStreamClose(s);
  return int64_t(dims.width) * dims.height > kMaxPixels;
}

// The scratch file of this process; each run writes it and removes it again.
const std::string &Path() {
  static const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                                  "/uiutils_file_fuzz_" + std::to_string(getpid()) + ".bin";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const std::vector<uint8_t> file(data + 2, data + size);
  const uint32_t first = file.size() >= 8 ? Le32(&file[4]) : 0;
  const uint32_t id = data[0] == 255 ? first - 1 : first + data[0];
  if (TooLarge(file, id)) return 0;
  FILE *f = fopen(Path().c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = fwrite(file.data(), 1, file.size(), f) == file.size();
  MHandle cm = nullptr;
  if (fclose(f) == 0 && written && QVCM_Create(nullptr, &cm) == 0) {
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 3,
                    MDecoder_XQP2Create);
    QVCM_RegisterEx(cm, MCODEC_CLASS_BMP_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_BMP, 3,
                    MDecoder_BMPCreate);
    MBITMAP *b = nullptr;
    const MUInt32 format = kFormats[data[1] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    UTIL_LockBmpFromFile(cm, Path().c_str(), &b, id, format);
    UTIL_MBitmapFree(b);
    QVCM_Destroy(cm);
  }
  unlink(Path().c_str());
  return 0;
}
