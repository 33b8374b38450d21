// libFuzzer target: arbitrary bytes through every bitmap loader with the library's decoders, the
// loader, the bitmap's colour format and size and the loader's parameters taken from the input's
// first bytes. Images larger than a cap are skipped so that a run stays quick.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "qvui/qvbitmap.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"

namespace {

// 1,048,576 pixels, for example 1024 by 1024. An image of exactly this size still runs.
constexpr int64_t kMaxPixels = 1 << 20;

// Hands out the leading input bytes one by one as choices. After the last byte Next gives 0, so
// extra draws stay repeatable and do not read beyond n.
struct Params {
  const uint8_t *p;
  size_t n, i;
  uint32_t Next() { return i < n ? p[i++] : 0; }
  // Both ends are included, and hi must not be below lo: hi = lo - 1 would divide by zero.
  // Range(1, 64) with the byte 200 gives 1 + 200 % 64 = 9.
  int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
};

const MUInt32 kFormats[] = {QVCOLOR_RGB888,  QVCOLOR_ARGB8888,    QVCOLOR_RGB565, QVCOLOR_BGR565,
                            QVCOLOR_YUV420P, QVCOLOR_ABGR8888_EX, QVCOLOR_GRAY8,  QVCOLOR_XRGB8888};

// Runs one loader, picked by the first byte. The order of the draws from q is in effect the input
// format: adding or moving one changes what saved inputs do.
void Run(MHandle cm, MStream s, Params &q) {
  const int which = int(q.Next() % 12);
  MBITMAP b{};
  b.colorId = kFormats[q.Next() % (sizeof(kFormats) / sizeof(kFormats[0]))];
  b.width = q.Range(0, 48);
  b.height = q.Range(0, 48);
  // An even byte or a zero dimension leaves the bitmap without planes, so loaders are also run on
  // one that has only a format and a size.
  const bool alloc = (q.Next() & 1) && b.width > 0 && b.height > 0;
  if (alloc && MdBitmapAlloc(&b) != 0) return;
  const MInt32 W = q.Range(1, 64), H = q.Range(1, 64);
  // left is at most W - 1 and top at most H - 1, so the ranges below have room for 1 and the
  // rectangle is never empty or outside W by H. With W = 10 and left = 9, right must be 10.
  MRECT r{q.Range(0, W - 1), q.Range(0, H - 1), 0, 0};
  r.right = r.left + q.Range(1, W - r.left);
  r.bottom = r.top + q.Range(1, H - r.top);
  const MInt32 fit = -15 + q.Range(0, 4);
  switch (which) {
    case 0:
      MdBitmapLoad(cm, s, 0, &b);
      break;
    case 1:
      MdBitmapLoadWithTransColor(cm, s, 0, &b);
      break;
    case 2:
      MdBitmapLoadFilewithCrop(cm, s, W, H, &r, &b);
      break;
    case 3:
      MdBitmapLoadFastEx(cm, s, 0, &b, q.Next() & 1);
      break;
    case 4:
      MdBitmapLoadWithFitMode(cm, s, 0, &b, fit, q.Range(0, 2));
      break;
    case 5:
      MdBitmapLoadJPEGThumbEx(cm, s, &b, q.Next() & 1);
      break;
    case 6:
      if (b.plane[0] == nullptr) MdImgGetJPEGThumb(cm, s, &b, fit, q.Next() & 1);
      break;
    case 7: {
      MdImageFileInfo info{};
      MdGetImgFileInfo(cm, s, &info);
      MBool t = MFALSE;
      MdUtilsImgIsTransparent(cm, s, &t);
      break;
    }
    case 8: {
      MStream out = MStreamOpenFromMemoryBlock(nullptr, 0);
      if (out != nullptr) {
        MdBitmapJpgFileCrop(cm, s, W, H, &r, MIMG_FILETYPE_BMP, out);
        MStreamClose(out);
      }
      break;
    }
    case 9:
    case 10: {
      if (b.plane[0] == nullptr) break;
      MdLoadStepHandle *h = nullptr;
      MInt32 steps = 0;
      const MInt32 scale = 1 << q.Range(0, 3);
      const MRESULT res = which == 9 ? MdBitmapLoadStart(cm, s, MIMG_FILETYPE_JPEG, &b, scale,
                                                         q.Range(0, 2), &h, &steps)
                                     : MdBitmapLoadStartEx(cm, s, MIMG_FILETYPE_JPEG, &b, scale,
                                                           q.Range(0, 2), &h, &steps, q.Next() & 1);
      if (res != 0) break;
      MRESULT step = 0;
      // Bounded by the step count that the start call reported, and ended early by the first
      // failing step.
      for (MInt32 i = 0; i < steps && step == 0; ++i) step = MdBitmapLoadDoStep(h);
      if (step == 0) MdBitmapLoadEnd(h);
      break;
    }
    default: {
      if (b.plane[0] == nullptr) break;
      const MSIZE size{b.width, W};
      MdDecoderHandle *h = nullptr;
      if (MdDecoder_Create(cm, s, 0, &size, b.colorId, &h) != 0) break;
      // Eight calls at most, so a decoder that goes on reporting success cannot hold up the run.
      for (int i = 0; i < 8 && MdDecoder_Scanlines(h, &b) == 0; ++i) {
      }
      MdDecoder_Destroy(h);
      break;
    }
  }
  // Cases leave the switch by break, not by return, so that the planes are freed here.
  MdBitmapFree(&b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 16) return 0;
  Params q{data, 16, 0};
  // Declared ahead of the stream opened on it, so the buffer still exists whenever the stream is
  // closed.
  std::vector<uint8_t> file(data + 16, data + size);
  MStream s = MStreamOpenFromMemoryBlock(file.data(), MInt32(file.size()));
  if (s == nullptr) return 0;
  MUInt32 type = 0;
  MSIZE dims{0, 0};
  MdUtilsGetImgInfo(s, &type, &dims, nullptr);
  // The product is taken in 64 bits because 65536 by 65536 would overflow 32. If the probe fills
  // in no size, dims stays 0 by 0 and the input goes on to the loaders.
  if (int64_t(dims.width) * dims.height > kMaxPixels) {
    MStreamClose(s);
    return 0;
  }
  MHandle cm = nullptr;
  if (QVCM_Create(nullptr, &cm) == 0) {
    QVCM_RegisterEx(cm, MCODEC_CLASS_BMP_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_BMP, 3,
                    MDecoder_BMPCreate);
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 3,
                    MDecoder_XQP2Create);
    QVCM_RegisterEx(cm, MCODEC_CLASS_PNG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_PNG, 3,
                    MDecoder_PNGCreate);
    Run(cm, s, q);
    QVCM_Destroy(cm);
  }
  MStreamClose(s);
  return 0;
}
