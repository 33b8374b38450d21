// Internal pieces the bitmap loaders, savers and file utilities share: stream position guards,
// codec and bitmap owners, the decode of a codec into a bitmap, and the file opening rules.
#ifndef QVUI_IMAGING_MDUTILS_LOAD_INTERNAL_H
#define QVUI_IMAGING_MDUTILS_LOAD_INTERNAL_H

#include <cstring>

#include "imaging/mdutils_internal.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcodec.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvstream.h"

// Offsets of the frame record (property 0x1305) that the loaders read.
constexpr MInt32 kFrameLeft = 0;
constexpr MInt32 kFramePlacement = 20;
constexpr MInt32 kFrameTrans = 24;

// Puts a stream back where it was when the guard was made (unless released).
class MdStreamPos {
 public:
  explicit MdStreamPos(MStream s) : s_(s), pos_(s != nullptr ? MStreamTell(s) : 0) {}
  ~MdStreamPos() { Restore(); }
  MdStreamPos(const MdStreamPos &) = delete;
  MdStreamPos &operator=(const MdStreamPos &) = delete;
  MVoid Restore() {
    if (s_ != nullptr) MStreamSeek(s_, MSTREAM_SEEK_BEGIN, pos_);
  }
  MVoid Release() { s_ = nullptr; }
  MInt32 pos() const { return pos_; }

 private:
  MStream s_;
  MInt32 pos_;
};

// Owns a codec handle.
struct MdCodecOwner {
  MCodec *c = nullptr;
  MdCodecOwner() = default;
  ~MdCodecOwner() { Reset(); }
  MdCodecOwner(const MdCodecOwner &) = delete;
  MdCodecOwner &operator=(const MdCodecOwner &) = delete;
  MVoid Reset() {
    if (c != nullptr) MCodec_Destroy(c);
    c = nullptr;
  }
};

// Owns a bitmap's pixel memory (a record of its own).
struct MdBitmapOwner {
  MBITMAP b{};
  MdBitmapOwner() = default;
  ~MdBitmapOwner() { MdBitmapFree(&b); }
  MdBitmapOwner(const MdBitmapOwner &) = delete;
  MdBitmapOwner &operator=(const MdBitmapOwner &) = delete;
  MRESULT Alloc(MUInt32 colorId, MInt32 width, MInt32 height) {
    MdBitmapFree(&b);
    b.colorId = colorId;
    b.width = width;
    b.height = height;
    return MdBitmapAlloc(&b);
  }
};

// Frees the pixel memory a loader allocated in the caller's record unless the load succeeded.
class MdAllocatedPixels {
 public:
  explicit MdAllocatedPixels(MBITMAP *b) : b_(b), before_(*b) {}
  ~MdAllocatedPixels() {
    if (owned_ && !keep_) {
      // The record goes back to what the caller gave, without pixel memory.
      MdBitmapFree(b_);
      *b_ = before_;
    }
  }
  MdAllocatedPixels(const MdAllocatedPixels &) = delete;
  MdAllocatedPixels &operator=(const MdAllocatedPixels &) = delete;
  // Allocates when the record has no pixel memory. 0 or the allocation's code.
  MRESULT Ensure() {
    if (b_->plane[0] != nullptr) return 0;
    const MRESULT r = MdBitmapAlloc(b_);
    owned_ = r == 0;
    return r;
  }
  MVoid Keep(MRESULT result) { keep_ = result == 0; }

 private:
  MBITMAP *b_;
  MBITMAP before_;
  bool owned_ = false;
  bool keep_ = false;
};

inline bool MdIsYuvColor(MUInt32 id) {
  return (id >> 28) == 5;
}
inline bool MdIsRgbColor(MUInt32 id) {
  return (id >> 28) == 1 || (id >> 28) == 3;
}

// Codec property helpers.
inline MRESULT MdSet32(MCodec *c, MUInt32 id, MInt32 v) {
  return MCodec_SetProp(c, id, &v, 4);
}
inline MRESULT MdSetPair(MCodec *c, MUInt32 id, MInt32 a, MInt32 b) {
  MInt32 v[2] = {a, b};
  return MCodec_SetProp(c, id, v, 8);
}
inline MRESULT MdSetRect(MCodec *c, MUInt32 id, MInt32 l, MInt32 t, MInt32 r, MInt32 b) {
  MRECT v{l, t, r, b};
  return MCodec_SetProp(c, id, &v, sizeof(v));
}
inline MRESULT MdGetPair(MCodec *c, MUInt32 id, MInt32 *a, MInt32 *b) {
  MInt32 v[2] = {0, 0};
  const MRESULT r = MCodec_GetProp(c, id, v, 8);
  if (r == 0) {
    *a = v[0];
    *b = v[1];
  }
  return r;
}

// Decodes `height` lines of `width` pixels into the bitmap, `passes` times over. With placement
// (flag or left/top non-zero) line by line through a buffer, each line written at column `left`
// of row `top` + its index, clipped to the bitmap; `composite` lays 0x37000777 lines over the
// rows by their alpha instead (it needs placement 1).
MRESULT s_DecodeEx(MCodec *codec, MInt32 passes, MInt32 placement, MInt32 width, MInt32 height,
                   MBITMAP *bitmap, MInt32 left, MInt32 top, bool composite);
inline MRESULT s_Decode(MCodec *codec, MInt32 passes, MInt32 placement, MInt32 width, MInt32 height,
                        MBITMAP *bitmap, MInt32 left, MInt32 top) {
  return s_DecodeEx(codec, passes, placement, width, height, bitmap, left, top, false);
}
// Fills every plane with the byte.
MRESULT s_SetMBITMAP(MByte fill, MBITMAP *bitmap);
// Decodes all lines of a bitmap-sized output straight into the bitmap's planes.
MRESULT MdDecodeInto(MCodec *codec, MBITMAP *bitmap);

// Copies between RGB bitmaps of one format (direction 1: the whole source to the rectangle of
// the destination; 0: the rectangle of the source to the destination's top-left), clipped to
// both bitmaps. 0, 2 or 3.
MRESULT s_BITMAPPixelCopy(MBITMAP *dst, const MBITMAP *src, MInt32 left, MInt32 top, MInt32 right,
                          MInt32 bottom, MInt32 direction);

// The source rectangle of a destination rectangle d inside a source area a, by transform code
// (0 none, 1 mirror left-right, 2 mirror top-bottom, 3/4/5 turn by 90/180/270, 6/7 turn by 90
// and mirror left-right/top-bottom).
MRECT s_GetSourceImageRect(const MRECT &d, const MRECT &a, MInt32 code);

// What a step-wise load decodes into: the decode bitmap's size, whether it is an intermediate
// bitmap, whether YUV strips are converted, and the next line.
struct MdLoadStepState {
  MInt32 decodeW, decodeH;
  bool intermediate, strip;
  MInt32 next;
};
MdLoadStepState MdLoadStepGetState(const MdLoadStepHandle *handle);

// The unmapped bodies of loaders other files call.
MRESULT MdLoadCore(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap);
MRESULT MdLoadTransCore(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap);

// A stream opened from a path for reading (mode 1) or writing (mode 2), closed on scope exit.
struct MdFileStream {
  MStream s = nullptr;
  MdFileStream(const MChar *path, MInt32 mode)
      : s(path != nullptr ? MStreamOpenFromFileS(path, mode) : nullptr) {}
  ~MdFileStream() {
    if (s != nullptr) MStreamClose(s);
  }
  MdFileStream(const MdFileStream &) = delete;
  MdFileStream &operator=(const MdFileStream &) = delete;
};

// Memory the EXIF reader returned for a thumbnail, released on scope exit.
struct MdThumbnail {
  MByte *data = nullptr;
  MInt32 size = 0;
  MRESULT result = 0;
  explicit MdThumbnail(MStream s);
  ~MdThumbnail();
  MdThumbnail(const MdThumbnail &) = delete;
  MdThumbnail &operator=(const MdThumbnail &) = delete;
  bool present() const { return result == 0 && data != nullptr && size > 0; }
};

// A memory stream over bytes the caller keeps, closed on scope exit.
struct MdMemStream {
  MStream s = nullptr;
  MdMemStream(MByte *data, MInt32 size) : s(MStreamOpenFromMemoryBlock(data, size)) {}
  ~MdMemStream() {
    if (s != nullptr) MStreamClose(s);
  }
  MdMemStream(const MdMemStream &) = delete;
  MdMemStream &operator=(const MdMemStream &) = delete;
};

#endif
