// Rectangle and bit-mask helpers of the post-processing side.
#include "platform/qvhelper.h"

namespace {
inline MInt32 Mirror(MInt32 a, MInt32 b, MInt32 v) {
  // Unsigned arithmetic makes an overflowing sum wrap instead of being undefined; a + b - v sends
  // a to b and b to a.
  return MInt32(MUInt32(a) + MUInt32(b) - MUInt32(v));
}
}  // namespace

MVoid RectCopy(MRECT *dst, const MRECT *src) {
  if (dst != nullptr && src != nullptr) *dst = *src;
}

MVoid MSwapRect(MRECT *rect) {
  if (rect == nullptr) return;
  *rect = MRECT{rect->top, rect->left, rect->bottom, rect->right};
}

const MRECT *FlipUpDownRect(const MRECT *frame, MRECT *rect) {
  if (frame != nullptr && rect != nullptr) {
    // The old bottom edge becomes the new top, which waits in a local because the next line still
    // reads rect->top.
    const MInt32 top = Mirror(frame->top, frame->bottom, rect->bottom);
    rect->bottom = Mirror(frame->top, frame->bottom, rect->top);
    rect->top = top;
  }
  return frame;
}

const MRECT *MFlipLeftRightRect(const MRECT *frame, MRECT *rect) {
  if (frame != nullptr && rect != nullptr) {
    const MInt32 left = Mirror(frame->left, frame->right, rect->right);
    rect->right = Mirror(frame->left, frame->right, rect->left);
    rect->left = left;
  }
  return frame;
}

MInt32 MGetMaskSize(MDWord mask) {
  MInt32 n = 0;
  // Each round clears the lowest set bit, so 0xF800 takes five.
  for (; mask != 0; mask &= mask - 1) ++n;
  return n;
}

MInt32 MGetMaskPos(MDWord mask) {
  // Without a set bit the loop below would never end.
  if (mask == 0) return 0;
  MInt32 pos = 0;
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++pos;
  }
  return pos;
}
