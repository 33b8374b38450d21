// Re-encoding JPEG files through encoder components: a resize that meets a byte limit (a quality
// search), a turn and mirror with the EXIF block kept up to date (through a lossless block
// transformer when the image allows it, else decoded band by band), a resize band by band under
// the caller's control, and a stream copy.
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/md_global.h"
#include "imaging/md_safefile.h"
#include "imaging/mdutils_load_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvexif.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmem.h"

namespace {

// Lines decoded and encoded in one step. Sixteen is the height of a 4:2:0 JPEG block unit, so
// bands before the last hand the encoder whole units.
constexpr MInt32 kBandLines = 16;
constexpr MInt32 kEncoderWords = 1000;
// Compared with width x height x depth / 8, the unpacked size of the source and not its file size:
// 320 x 200 at 24 bits is 192,000 and counts as small.
constexpr int64_t kSmallImageBytes = 204800;
constexpr MUInt32 kTagPixelWidth = 0xA002, kTagPixelHeight = 0xA003;

// The quality searches start at 90 or lower and step down; falling below 40 is what ends them
// without a result.
bool s_IsVaildQuality(MInt32 q) {
  return q >= 40;
}

// The working format of the re-encoders: grey stays grey, everything else is planar 4:2:0.
MInt32 WorkingFormat(MInt32 native) {
  return native == MInt32(QVOLDCOLOR_GRAY8) ? native : MInt32(QVOLDCOLOR_YUV420P);
}

bool ThreePlanes(MInt32 f) {
  return f == MInt32(QVOLDCOLOR_YUV420P) || f == MInt32(QVOLDCOLOR_YUV440P) ||
         f == MInt32(QVOLDCOLOR_YUV422P) || f == MInt32(QVOLDCOLOR_YUV444P);
}

// A buffer of `lines` lines per plane in one of the working formats, each plane's pitch the
// width rounded up to 16.
struct BandBuffer {
  MByte *block = nullptr;
  MByte *plane[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};
  ~BandBuffer() { MMemFree(nullptr, block); }
  BandBuffer() = default;
  BandBuffer(const BandBuffer &) = delete;
  BandBuffer &operator=(const BandBuffer &) = delete;
  // Gives chroma planes the full luma size, so one layout fits 4:2:0 through 4:4:4. Call it once
  // per object, as the destructor frees just the latest block. Formats other than grey and the
  // four planar ones are refused.
  MRESULT Alloc(MInt32 format, MInt32 width, MInt32 lines) {
    const MInt32 planes = ThreePlanes(format) ? 3 : format == MInt32(QVOLDCOLOR_GRAY8) ? 1 : 0;
    if (planes == 0) return MERR_UNSUPPORTED;
    // Width 100: (800 + 127) >> 7 is 7, and 7 << 4 gives a pitch of 112.
    const int64_t step = ((int64_t(width) * 8 + 127) >> 7) << 4;
    const int64_t bytes = step * lines * planes;
    if (width <= 0 || lines <= 0 || bytes > INT32_MAX) return MERR_INVALID_PARAM;
    block = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(bytes)));
    if (block == nullptr) return MERR_NO_MEMORY;
    std::memset(block, 0, size_t(bytes));
    for (MInt32 k = 0; k < planes; ++k) {
      plane[k] = block + step * lines * k;
      pitch[k] = MInt32(step);
    }
    return 0;
  }
};

// Creation and quality are two steps, so enc can already hold an encoder when an error comes back.
// Callers still have to set MCODEC_PROP_ENCODER_INPUT before they pass the first lines.
MRESULT NewJpegEncoder(MHandle mgr, MStream out, MInt32 w, MInt32 h, MInt32 format, MInt32 quality,
                       MdCodecOwner *enc) {
  MCodecEncodeParam p{out, w, h, MUInt32(format), {kEncoderWords, kEncoderWords}};
  MRESULT r = MCodec_EncodeCreate(mgr, &p, MIMG_FILETYPE_JPEG, 0, &enc->c);
  if (r == 0) r = MdSet32(enc->c, MCODEC_PROP_QUALITY, quality);
  return r;
}

// The decoder's zoom set-up for width x height in the working format.
MRESULT SetUpDecoder(MCodec *dec, MInt32 w, MInt32 h, MInt32 format) {
  // The decoder does the scaling: regions set after this are in coordinates of the w x h output,
  // not of the source.
  MRESULT r = MdSetRect(dec, MCODEC_PROP_ZOOM_REGION, 0, 0, w, h);
  if (r == 0) r = MdSet32(dec, MCODEC_PROP_OUTPUT_FORMAT, format);
  if (r == 0) r = MdSetPair(dec, MCODEC_PROP_OUTPUT_SIZE, w, h);
  return r;
}

// Decodes and re-encodes at a fixed quality with just one band in memory, whatever the image
// height. No byte limit is applied here; ResizeCore measures the result and may call again with a
// lower quality, which works because src is rewound at the start.
MRESULT s_CodecFileByLine(MHandle mgr, MStream src, MStream out, MInt32 w, MInt32 h,
                          MInt32 quality) {
  if (mgr == nullptr || src == nullptr) return MERR_INVALID_PARAM;
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MStreamSeek(out, MSTREAM_SEEK_BEGIN, 0);
  MUInt32 type = 0;
  MdUtilsGetImgInfo(src, &type, nullptr, nullptr);
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner dec, enc;
  MRESULT r = MCodec_DecodeCreate(mgr, src, 0, &dec.c);
  MInt32 native = 0;
  if (r == 0) r = MCodec_GetProp(dec.c, MCODEC_PROP_OUTPUT_FORMAT, &native, 4);
  const MInt32 format = WorkingFormat(native);
  if (r == 0) r = NewJpegEncoder(mgr, out, w, h, format, quality, &enc);
  if (r == 0) r = MdSet32(enc.c, MCODEC_PROP_ENCODER_INPUT, format);
  BandBuffer band;
  if (r == 0) r = band.Alloc(format, w, kBandLines);
  if (r == 0) r = SetUpDecoder(dec.c, w, h, format);
  for (MInt32 top = 0; r == 0 && top < h; top += kBandLines) {
    // The last band ends at the image's bottom.
    const MInt32 n = h - top < kBandLines ? h - top : kBandLines;
    // The region moves down the scaled image while the band buffer is filled from its first line
    // again. For a height of 100 the bands start at 0, 16 and so on up to 96, and the last has 4
    // lines.
    r = MdSetRect(dec.c, MCODEC_PROP_ZOOM_REGION, 0, top, w, top + n);
    MInt32 first = 0, lines = n;
    if (r == 0) r = MCodec_DecodeScanlines(dec.c, band.plane, band.pitch, &first, &lines);
    if (r == 0) r = MCodec_EncodeScanlines(enc.c, band.plane, band.pitch, &lines);
  }
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  return r;
}

// Encodes the buffer as JPEG of the quality into a new memory stream; its size when the encoder
// has finished.
MRESULT EncodeToMemory(MHandle mgr, BandBuffer *buf, MInt32 w, MInt32 h, MInt32 format,
                       MInt32 quality, MStream *out) {
  *out = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (*out == nullptr) return MERR_NO_MEMORY;
  MdCodecOwner enc;
  MRESULT r = NewJpegEncoder(mgr, *out, w, h, format, quality, &enc);
  if (r == 0) r = MdSet32(enc.c, MCODEC_PROP_ENCODER_INPUT, format);
  MInt32 lines = h;
  if (r == 0) r = MCodec_EncodeScanlines(enc.c, buf->plane, buf->pitch, &lines);
  // The encoder writes to this stream, so it has to be gone before the caller measures the stream
  // or the error path closes it.
  enc.Reset();
  if (r != 0) {
    MStreamClose(*out);
    *out = nullptr;
  }
  return r;
}

// Looks for the highest quality, in steps of 10 from q down to 40, whose JPEG meets limit. The
// image is decoded once and held whole in memory, then encoded again for each quality. With c and
// d above 1 the trial is shrunk to w / c by h / d and its size multiplied by c x d, which makes
// the result an estimate. With out null just the quality is reported.
MRESULT s_GetFitQuality(MHandle mgr, MStream src, MStream out, MInt32 w, MInt32 h, int64_t limit,
                        MInt32 c, MInt32 d, MInt32 q, MInt32 *qOut) {
  if (mgr == nullptr || src == nullptr) return MERR_INVALID_PARAM;
  if (qOut != nullptr) *qOut = -1;
  const MInt32 sw = w / c, sh = h / d;
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner dec;
  MRESULT r = MCodec_DecodeCreate(mgr, src, 0, &dec.c);
  MInt32 native = 0;
  if (r == 0) r = MCodec_GetProp(dec.c, MCODEC_PROP_OUTPUT_FORMAT, &native, 4);
  const MInt32 format = WorkingFormat(native);
  BandBuffer whole;
  if (r == 0) r = whole.Alloc(format, sw, sh);
  if (r == 0) r = SetUpDecoder(dec.c, sw, sh, format);
  MInt32 first = 0, lines = sh;
  if (r == 0) r = MCodec_DecodeScanlines(dec.c, whole.plane, whole.pitch, &first, &lines);
  dec.Reset();
  MStream found = nullptr;
  while (r == 0) {
    // Holds the fitting quality after success. If nothing fits it ends at the first value refused,
    // 30 in a search from 90, so it counts only when the result is 0.
    if (qOut != nullptr) *qOut = q;
    if (q == 0 || !s_IsVaildQuality(q)) {
      r = MERR_INVALID_PARAM;
      break;
    }
    MStream ms = nullptr;
    r = EncodeToMemory(mgr, &whole, sw, sh, format, q, &ms);
    if (r != 0) break;
    const int64_t size = MStreamGetSize(ms);
    // With c = d = 2, a trial of 90,000 bytes stands for 360,000 and meets a limit of 400,000. The
    // product is 64-bit because a scaled size can pass 32 bits.
    if (size > 0 && int64_t(c) * d * size <= limit) {
      found = ms;
      break;
    }
    MStreamClose(ms);
    q -= 10;
  }
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  if (found != nullptr) {
    if (out != nullptr) r = MdUtilCopyStream(found, out);
    MStreamClose(found);
  }
  return r;
}

}  // namespace

// Reads the whole source into memory before the first write, so a source that fails midway leaves
// the output untouched. The source is rewound first, while the output is written from its current
// position. A null output just tests that the source can be read in full.
MRESULT MdUtilCopyStream(MStream source, MStream output) {
  if (source == nullptr) return MERR_INVALID_PARAM;
  MStreamSeek(source, MSTREAM_SEEK_BEGIN, 0);
  const MInt32 size = MStreamGetSize(source);
  if (size < 0) return MERR_FILE_READ;
  MByte *buf = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(size > 0 ? size : 1)));
  if (buf == nullptr) return MERR_NO_MEMORY;
  MRESULT r = 0;
  for (MInt32 done = 0; done < size;) {
    // A short read is continued where it stopped; zero or less ends the copy as an error, which
    // also keeps the loop from running forever.
    const MInt32 n = MStreamRead(source, buf + done, size - done);
    if (n <= 0) {
      r = MERR_FILE_READ;  // the source ended before its size
      break;
    }
    done += n;
  }
  for (MInt32 done = 0; r == 0 && output != nullptr && done < size;) {
    const MInt32 n = MStreamWrite(output, buf + done, size - done);
    if (n <= 0) {
      r = MERR_FILE_WRITE;  // the output takes no more
      break;
    }
    done += n;
  }
  MMemFree(nullptr, buf);
  return r;
}

// ---- MdFileResize -------------------------------------------------------------------------

namespace {

// Picks one of three ways. Without a limit, a single pass at quality 90. For a small source, a
// search on the whole output held in memory. For a larger one, an estimate on a half-size trial,
// then full runs band by band until one meets the limit.
MRESULT ResizeCore(MHandle mgr, MStream src, MStream out, MInt32 w, MInt32 h, int64_t limit) {
  MUInt32 type = 0;
  MSIZE size{0, 0};
  MInt32 bpp = 0;
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MRESULT r = MdUtilsGetImgInfo(src, &type, &size, &bpp);
  if (r != 0 || type != MIMG_FILETYPE_JPEG) return MERR_INVALID_PARAM;
  if (limit <= 0) return s_CodecFileByLine(mgr, src, out, w, h, 90);
  if (int64_t(size.width) * size.height * bpp / 8 <= kSmallImageBytes) {
    return s_GetFitQuality(mgr, src, out, w, h, limit, 1, 1, 90, nullptr);
  }
  MInt32 e = -1;
  r = s_GetFitQuality(mgr, src, nullptr, w, h, limit, 2, 2, 90, &e);
  // When the estimate finds no quality, one full-size trial at 40 decides, as the scaled-up size
  // can be too high. On success e is 40.
  if (r != 0) r = s_GetFitQuality(mgr, src, nullptr, w, h, limit, 1, 1, 40, &e);
  if (r != 0) return r;
  // Starts one step above the estimate, capped at 90, since that search moved in tens: an estimate
  // of 70 tries 80, 75, 70 and so on down to 40.
  MInt32 q = e >= 90 ? e : (e + 10 < 90 ? e + 10 : 90);
  for (; s_IsVaildQuality(q); q -= 5) {
    MStream ms = MStreamOpenFromMemoryBlock(nullptr, 0);
    if (ms == nullptr) return MERR_NO_MEMORY;
    r = s_CodecFileByLine(mgr, src, ms, w, h, q);
    if (r == 0 && MStreamGetSize(ms) <= limit) {
      r = MdUtilCopyStream(ms, out);
      MStreamClose(ms);
      return r;
    }
    MStreamClose(ms);
    // A codec error ends the search; an oversized result goes on to a lower quality.
    if (r != 0) return r;
  }
  return MERR_INVALID_PARAM;
}

}  // namespace

MRESULT MdFileResize(MHandle mgr, const MChar *source, MInt32 width, MInt32 height,
                     MInt32 byteLimit, const MChar *output) {
  if (mgr == nullptr || source == nullptr || output == nullptr || width <= 0 || height <= 0) {
    return MERR_INVALID_PARAM;
  }
  MdFileStream in(source, 1);
  if (in.s == nullptr) return MERR_FILE_OPEN;
  MdOutputFile out;
  MRESULT r = out.Open(output);
  if (r != 0) return r == MERR_NO_MEMORY ? r : MRESULT(MERR_FILE_WRITE);
  r = ResizeCore(mgr, in.s, out.stream(), width, height, byteLimit);
  // The output is committed after a successful resize only; an error keeps its own code and skips
  // this step.
  if (r == 0) r = out.Commit();
  return MdMapResult(r, g_dwFileResizeReturn);
}

// ---- MdFileRotateFlip ---------------------------------------------------------------------

namespace {

// Transform code and axis exchange of an angle and flip flags; flip 3 (both mirrors) is the
// turn by a further 180 degrees.
bool TransformOf(MInt32 angle, MInt32 flip, MInt32 *code, bool *exchange) {
  // Rows are quarter turns; columns are no mirror, left-right and top-bottom. Angle 90 with flip 3
  // moves from row 1 to row 3 and gives code 5, the 270-degree turn. Angle 180 with flip 3 lands
  // on row 0 and gives code 0, so the callers must cope with a transform that changes nothing.
  static const MInt32 table[4][3] = {{0, 1, 2}, {3, 6, 7}, {4, 2, 1}, {5, 7, 6}};
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return false;
  if (flip < 0 || flip > 3) return false;
  MInt32 row = angle / 90;
  if (flip == 3) {
    row = (row + 2) % 4;
    flip = 0;
  }
  *code = table[row][flip];
  *exchange = row == 1 || row == 3;
  return true;
}

}  // namespace

// Maps a rectangle of the output back to the source pixels it is made from; a is the source area
// and the codes are those of TransformOf. Codes 3, 5, 6 and 7 swap the axes, so a band of output
// lines becomes a band of source columns.
MRECT s_GetSourceImageRect(const MRECT &d, const MRECT &a, MInt32 code) {
  switch (code) {
    case 1:
      return {a.right - d.right, d.top + a.top, a.right - d.left, d.bottom + a.top};
    case 2:
      return {d.left + a.left, a.bottom - d.bottom, d.right + a.left, a.bottom - d.top};
    case 3:
      return {a.left + d.top, a.bottom - d.right, a.left + d.bottom, a.bottom - d.left};
    case 4:
      return {a.right - d.right, a.bottom - d.bottom, a.right - d.left, a.bottom - d.top};
    case 5:
      // The opposite turn begins at the right edge: the same output band comes from {624, 0, 640,
      // 480}.
      return {a.right - d.bottom, a.top + d.left, a.right - d.top, a.top + d.right};
    case 6:
      return {a.left + d.top, a.top + d.left, a.left + d.bottom, a.top + d.right};
    case 7:
      return {a.right - d.bottom, a.bottom - d.right, a.right - d.top, a.bottom - d.left};
    default:
      return {d.left + a.left, d.top + a.top, d.right + a.left, d.bottom + a.top};
  }
}

namespace {

// Owns a finished EXIF block; data stays null when the source has none, and both routes then skip
// setting it.
struct ExifBlock {
  MByte *data = nullptr;
  MInt32 size = 0;
  ~ExifBlock() {
    if (data != nullptr) MeFreeExifData(data);
  }
};

struct ExifInfoOwner {
  ExifInfo *info = nullptr;
  ~ExifInfoOwner() {
    if (info != nullptr) MeFreeExifInfo(info);
  }
};

// The new EXIF block: sizes of the output and a turned thumbnail. No EXIF in the source: no
// block (0).
MRESULT BuildExif(MHandle mgr, MStream src, MInt32 code, bool exchange, MInt32 angle, MInt32 flip,
                  MUInt32 srcFormat, MInt32 ow, MInt32 oh, ExifBlock *out) {
  ExifInfoOwner info;
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  // EXIF that cannot be read is treated like missing EXIF: the result is still 0 and the picture
  // is turned without a new block.
  if (MeGetExifInfo(src, &info.info, ME_EXIFINFO_FULL) != 0 || info.info == nullptr) return 0;
  MRESULT r = 0;
  if (code != 0) {
    // An axis exchange swaps the two sizes, so both fields are written again. JPEG sizes end at
    // 65,535, which fits these two-byte values.
    const MUInt16 w = MUInt16(ow), h = MUInt16(oh);
    r = MeSetExifFieldData(info.info, kTagPixelWidth, &w, 2);
    if (r == 0) r = MeSetExifFieldData(info.info, kTagPixelHeight, &h, 2);
    if (r != 0) return r;
  }
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MdThumbnail thumb(src);
  if (!thumb.present()) return MeMakeExifData(info.info, 0, &out->data, &out->size);
  MdMemStream ms(thumb.data, thumb.size);
  if (ms.s == nullptr) return MERR_NO_MEMORY;
  MdBitmapOwner small;
  small.b.colorId = srcFormat;
  if ((r = MdBitmapLoad(mgr, ms.s, MIMG_FILETYPE_JPEG, &small.b)) != 0) return r;
  MdBitmapOwner turned;
  const MBITMAP *save = &small.b;
  if (code != 0) {
    const MInt32 tw = exchange ? small.b.height : small.b.width;
    const MInt32 th = exchange ? small.b.width : small.b.height;
    if ((r = turned.Alloc(srcFormat, tw, th)) != 0) return r;
    const MRECT s{0, 0, small.b.width, small.b.height}, d{0, 0, tw, th};
    r = MdBitmapCropRotFlipResample(mgr, &small.b, &turned.b, &s, &d, angle, flip);
    if (r != 0) return r;
    save = &turned.b;
  }
  MStream mem = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (mem == nullptr) return MERR_NO_MEMORY;
  r = MdBitmapSave(mgr, mem, MIMG_FILETYPE_JPEG, save);
  const MInt32 n = MStreamGetSize(mem);
  MByte *bytes = r == 0 && n > 0 ? static_cast<MByte *>(MMemAlloc(nullptr, MDWord(n))) : nullptr;
  if (r == 0 && bytes == nullptr) r = MERR_NO_MEMORY;
  if (r == 0) {
    // Saving moves the stream position past the data, and the read has to start at the first byte.
    MStreamSeek(mem, MSTREAM_SEEK_BEGIN, 0);
    if (MStreamRead(mem, bytes, n) != n) r = MERR_FILE_READ;
  }
  if (r == 0) r = MeMakeExifDataEx(info.info, bytes, n, &out->data, &out->size);
  MMemFree(nullptr, bytes);
  MStreamClose(mem);
  return r;
}

// Owns the transformer component. Reset clears the pointer, so RotateFlipCore can release it early
// and the destructor then does nothing.
struct Transformer {
  MJpgTransformer *t = nullptr;
  ~Transformer() { Reset(); }
  MVoid Reset() {
    if (t != nullptr) t->vt->Destroy(t);
    t = nullptr;
  }
};

// Rearranges blocks instead of pixels. Area, transform and size are set before DescribeBand
// reports the buffer sizes; then ReadBlocks, the transform and WriteBand run for each band from
// the top of the output down. The source sizes must be whole multiples of uw and uh, which
// RotateFlipCore checks.
MRESULT LosslessRoute(MJpgTransformer *t, const ExifBlock &exif, MInt32 code, bool exchange,
                      MInt32 iw, MInt32 ih, MInt32 ow, MInt32 oh, MInt32 uw, MInt32 uh) {
  MRESULT r = 0;
  if (exif.data != nullptr) r = t->vt->SetProp(t, MJPGTRANS_PROP_EXIF, exif.data, exif.size);
  MRECT area{0, 0, iw, ih};
  MByte c = MByte(code);
  MInt32 osize[2] = {ow, oh};
  if (r == 0) r = t->vt->SetProp(t, MJPGTRANS_PROP_AREA, &area, sizeof(area));
  if (r == 0) r = t->vt->SetProp(t, MJPGTRANS_PROP_TRANSFORM, &c, 1);
  if (r == 0) r = t->vt->SetProp(t, MJPGTRANS_PROP_SIZE, osize, 8);
  MJpgBlockBand src{}, dst{};
  if (r == 0) r = t->vt->DescribeBand(t, &src);
  if (r != 0) return r;
  dst = src;
  // The turned band holds the same blocks, so the sides are swapped and the byte count stays.
  if (exchange) {
    dst.width = src.height;
    dst.height = src.width;
  }
  src.buffer = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(src.bytes > 0 ? src.bytes : 1)));
  dst.buffer = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(dst.bytes > 0 ? dst.bytes : 1)));
  if (src.buffer == nullptr || dst.buffer == nullptr || src.bytes < 0) r = MERR_NO_MEMORY;
  // When the axes are swapped, an output band is made from one unit of source columns, so its
  // height is uw. With 16 x 8 units a quarter turn goes by 16 output lines, a mirror by 8.
  const MInt32 bandH = exchange ? uw : uh;
  for (MInt32 y = 0; r == 0 && y < oh; y += bandH) {
    const MRECT d{0, y, ow, y + bandH < oh ? y + bandH : oh};
    const MRECT s = s_GetSourceImageRect(d, area, code);
    r = t->vt->ReadBlocks(t, &s, &src);
    if (r == 0 && code != 0) {
      r = t->vt->Transform(t, &src, &dst);
    } else if (r == 0) {
      // Code 0, from 180 degrees with flip 3, needs no Transform, so the blocks pass straight to
      // the output band.
      std::memcpy(dst.buffer, src.buffer, size_t(src.bytes < dst.bytes ? src.bytes : dst.bytes));
    }
    if (r == 0) r = t->vt->WriteBand(t, &dst);
  }
  // Both buffers are released here after success and failure alike, so no step after their
  // allocation may return early.
  MMemFree(nullptr, src.buffer);
  MMemFree(nullptr, dst.buffer);
  return r;
}

// A view of a bitmap from pixel (dx, dy) on, w x h.
MBITMAP ViewAt(const MBITMAP &b, MInt32 dx, MInt32 dy, MInt32 w, MInt32 h) {
  // The view shares the pixels of b and owns none, so it must not be freed and ends with b. Chroma
  // offsets are divided by the subsampling: dx = 4 moves a half-width plane by 2, and odd offsets
  // round down.
  MUInt32 hs = 1, vs = 1, planes = 1;
  MdUtilsFormatColorID(b.colorId, &hs, &vs, nullptr, &planes);
  MUInt32 bpp = 0;
  MdUtilsFormatColorID(b.colorId, nullptr, nullptr, &bpp, nullptr);
  MBITMAP v = b;
  v.width = w;
  v.height = h;
  v.plane[0] = b.plane[0] + intptr_t(dy) * b.pitch[0] + intptr_t(dx) * MInt32(bpp / 8);
  for (MUInt32 k = 1; k < planes && k < 3; ++k) {
    v.plane[k] = b.plane[k] + intptr_t(dy / MInt32(vs ? vs : 1)) * b.pitch[k] +
                 intptr_t(dx / MInt32(hs ? hs : 1));
  }
  return v;
}

MRESULT DecodingRoute(MHandle mgr, MStream src, MStream out, const ExifBlock &exif, MInt32 angle,
                      MInt32 flip, MInt32 code, bool exchange, MUInt32 srcFormat, MUInt32 dstFormat,
                      MInt32 iw, MInt32 ih, MInt32 ow, MInt32 oh, MInt32 uw, MInt32 uh) {
  MdCodecOwner dec, enc;
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MRESULT r = MCodec_DecodeCreate(mgr, src, MCODEC_CLASS_JPEG_DECODER, &dec.c);
  // The decoder delivers whole blocks: the band buffer holds the block-aligned area around
  // a band's source rectangle.
  MInt32 mw = 16, mh = 16;
  if (r == 0) MdGetPair(dec.c, MCODEC_PROP_MCU_SIZE, &mw, &mh);
  mw = mw > uw ? mw : uw;
  mh = mh > uh ? mh : uh;
  MdBitmapOwner sband, dband;
  const MInt32 alignedW = (iw + mw - 1) / mw * mw, alignedH = (ih + mh - 1) / mh * mh;
  // A band can begin inside a block and then touches two, hence twice the unit size. With width
  // 100, unit 16 and code 5 the first band needs columns 84 to 100, while whole blocks start at
  // 80.
  if (r == 0)
    r = exchange ? sband.Alloc(srcFormat, 2 * mw, alignedH)
                 : sband.Alloc(srcFormat, alignedW, 2 * mh);
  const MInt32 bandH = exchange ? uw : uh;
  if (r == 0) r = dband.Alloc(dstFormat, ow, bandH);
  const MInt32 srcOld = MInt32(MdUtilsNewColorID2Old(srcFormat));
  const MInt32 dstOld = MInt32(MdUtilsNewColorID2Old(dstFormat));
  if (r == 0) r = MdSet32(dec.c, MCODEC_PROP_OUTPUT_FORMAT, srcOld);
  MStreamSeek(out, MSTREAM_SEEK_BEGIN, 0);
  MCodecEncodeParam p{out, ow, oh, MUInt32(dstOld), {kEncoderWords, kEncoderWords}};
  if (r == 0) {
    r = MCodec_EncodeCreate(mgr, &p, MIMG_FILETYPE_JPEG, MCODEC_CLASS_JPEG_ENCODER, &enc.c);
  }
  if (r == 0) r = MdSet32(enc.c, MCODEC_PROP_ENCODER_INPUT, dstOld);
  if (r == 0 && exif.data != nullptr) {
    r = MCodec_SetProp(enc.c, MCODEC_PROP_HEADER_BLOCK, exif.data, exif.size);
  }
  const MRECT area{0, 0, iw, ih};
  for (MInt32 y = 0; r == 0 && y < oh; y += bandH) {
    const MInt32 n = y + bandH < oh ? bandH : oh - y;
    const MRECT d{0, y, ow, y + n};
    MRECT s = s_GetSourceImageRect(d, area, code);
    MRECT aligned = s;
    // The region is read back after it is set because the decoder may widen it to whole blocks.
    // The check that follows makes sure the widened area includes the band's start and fits in
    // sband before anything is decoded into it.
    r = MCodec_SetProp(dec.c, MCODEC_PROP_REGION, &s, sizeof(s));
    if (r == 0) r = MCodec_GetProp(dec.c, MCODEC_PROP_REGION, &aligned, sizeof(aligned));
    if (r == 0 && (aligned.left > s.left || aligned.top > s.top ||
                   aligned.right - aligned.left > sband.b.width ||
                   aligned.bottom - aligned.top > sband.b.height)) {
      r = MERR_UNSUPPORTED;
    }
    MInt32 first = 0, lines = aligned.bottom - aligned.top;
    if (r == 0) r = MCodec_DecodeScanlines(dec.c, sband.b.plane, sband.b.pitch, &first, &lines);
    // Skips what the decoder put before the wanted rectangle: 84 - 80 = 4 columns for a band that
    // starts at column 84.
    MBITMAP sview = ViewAt(sband.b, s.left - aligned.left, s.top - aligned.top, s.right - s.left,
                           s.bottom - s.top);
    MBITMAP dview = dband.b;
    // The last band can be shorter; the view then stops at the image's bottom and leaves out old
    // lines of the band before.
    dview.height = n;
    if (r == 0 && code != 0) {
      const MRECT sr{0, 0, sview.width, sview.height}, dr{0, 0, ow, n};
      r = MdBitmapCropRotFlipResample(mgr, &sview, &dview, &sr, &dr, angle, flip);
    }
    // With code 0 the decoded view is encoded directly, which works because source and output
    // format are the same when the axes are not exchanged.
    const MBITMAP &band = code != 0 ? dview : sview;
    MByte *planes[3] = {band.plane[0], band.plane[1], band.plane[2]};
    MInt32 pitches[3] = {band.pitch[0], band.pitch[1], band.pitch[2]};
    MInt32 count = n;
    if (r == 0) r = MCodec_EncodeScanlines(enc.c, planes, pitches, &count);
  }
  return r;
}

MRESULT RotateFlipCore(MHandle mgr, MStream src, MStream out, MInt32 angle, MInt32 flip) {
  MInt32 code = 0;
  bool exchange = false;
  if (!TransformOf(angle, flip, &code, &exchange)) return MERR_INVALID_PARAM;
  // Flip 3 is carried out as the turn it equals.
  if (flip == 3) {
    angle = (angle + 180) % 360;
    flip = 0;
  }
  MUInt32 type = 0;
  if (MdGetImgFileFormat(mgr, src, &type) != 0 || type != MIMG_FILETYPE_JPEG) {
    return MERR_INVALID_PARAM;
  }
  Transformer tr;
  MVoid *object = nullptr;
  if (QVCM_CreateComponent(mgr, MCODEC_CLASS_JPEG_TRANSFORMER, &object) != 0 || object == nullptr) {
    return MERR_INVALID_PARAM;
  }
  tr.t = static_cast<MJpgTransformer *>(object);
  MJpgTransformer *t = tr.t;
  // The index interval the transformer's decoder reads, back to its old value afterwards.
  const MUInt32 oldInterval = MdGetGlobalWord(mgr, MCODEC_GLOBAL_JPG_INDEX_INTERVAL);
  // As a local object it puts the old value back on every return below, errors included.
  struct IntervalRestore {
    MHandle mgr;
    MUInt32 v;
    ~IntervalRestore() { QVCM_SetGlobalData(mgr, MCODEC_GLOBAL_JPG_INDEX_INTERVAL, &v, 4); }
  } restore{mgr, oldInterval};
  const MUInt32 one = 1;
  QVCM_SetGlobalData(mgr, MCODEC_GLOBAL_JPG_INDEX_INTERVAL, &one, 4);
  MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0);
  MJpgTransInit init{1, src, out};
  MRESULT r = t->vt->Init(t, &init);
  MInt32 native = 0, size[2] = {0, 0}, unit[2] = {0, 0};
  if (r == 0) r = t->vt->GetProp(t, MJPGTRANS_PROP_NATIVE_FORMAT, &native, 4);
  if (r == 0) r = t->vt->GetProp(t, MJPGTRANS_PROP_SIZE, size, 8);
  if (r == 0) r = t->vt->GetProp(t, MJPGTRANS_PROP_BLOCK_UNIT, unit, 8);
  if (r == 0 && (size[0] <= 0 || size[1] <= 0 || unit[0] <= 0 || unit[1] <= 0)) {
    r = MERR_INVALID_PARAM;
  }
  if (r != 0) return r;
  const MUInt32 srcFormat = MdUtilsOldColorID2New(MUInt32(native));
  MUInt32 dstFormat = srcFormat;
  // A quarter turn swaps horizontal and vertical subsampling, so 4:2:2 becomes 4:4:0 and the
  // reverse. Both tests look at srcFormat, so the second cannot undo the first.
  if (exchange && srcFormat == QVCOLOR_YUV440P) dstFormat = QVCOLOR_YUV422P;
  if (exchange && srcFormat == QVCOLOR_YUV422P) dstFormat = QVCOLOR_YUV440P;
  const MInt32 iw = size[0], ih = size[1];
  const MInt32 ow = exchange ? ih : iw, oh = exchange ? iw : ih;
  // Blocks can be moved only whole: 640 x 480 with 16 x 16 units qualifies, while a width of 100
  // leaves 4 pixels over and takes the decoding route.
  const bool lossless = iw % unit[0] == 0 && ih % unit[1] == 0;
  ExifBlock exif;
  r = BuildExif(mgr, src, code, exchange, angle, flip, srcFormat, ow, oh, &exif);
  if (r != 0) return r;
  if (lossless) return LosslessRoute(t, exif, code, exchange, iw, ih, ow, oh, unit[0], unit[1]);
  // The transformer goes first, as DecodingRoute opens its own decoder and encoder on the same two
  // streams.
  tr.Reset();
  return DecodingRoute(mgr, src, out, exif, angle, flip, code, exchange, srcFormat, dstFormat, iw,
                       ih, ow, oh, unit[0], unit[1]);
}

}  // namespace

MRESULT MdFileRotateFlip(MHandle mgr, MStream source, MStream output, MInt32 angle, MInt32 flip) {
  if (source == nullptr || output == nullptr || (angle == 0 && flip == 0)) {
    return MERR_INVALID_PARAM;
  }
  MdStreamPos srcPos(source), outPos(output);
  MStreamSeek(source, MSTREAM_SEEK_BEGIN, 0);
  MStreamSeek(output, MSTREAM_SEEK_BEGIN, 0);
  return RotateFlipCore(mgr, source, output, angle, flip);
}

MRESULT MdFileRotateFlip2(MHandle mgr, const MChar *source, const MChar *output, MInt32 angle,
                          MInt32 flip) {
  if (source == nullptr || (angle == 0 && flip == 0)) return MERR_INVALID_PARAM;
  MdFileStream in(source, 1);
  MdOutputFile out;
  // Failure to open either file comes back as MERR_INVALID_PARAM, and the output is not opened
  // when the source could not be.
  if (in.s == nullptr || out.Open(output) != 0) return MERR_INVALID_PARAM;
  MRESULT r = MdFileRotateFlip(mgr, in.s, out.stream(), angle, flip);
  if (r == 0) r = out.Commit();
  return r;
}

// ---- stream resize ------------------------------------------------------------------------

struct _tag_MdStreamResizeHandle {
  // State kept between the caller's steps. next is the first output line not yet encoded. dec, enc
  // and band are owned by the handle, while src and out belong to the caller and must stay open
  // until MdStreamResize_End.
  MHandle mgr;
  MCodec *dec, *enc;
  MInt32 imageW, imageH;
  MInt32 outW, outH;
  MInt32 next;
  MStream src, out;
  MUInt32 fileType;
  BandBuffer *band;
  MRECT region;
  MInt32 linesPerStep;
};

// Copes with a half-built handle: Init zeroes it first, so members not yet made are null and
// skipped. The band was built with placement new, so its destructor is called by hand before its
// memory is freed. The streams are not closed.
MRESULT MdStreamResize_End(MdStreamResizeHandle *h) {
  if (h == nullptr) return MERR_INVALID_PARAM;
  if (h->dec != nullptr) MCodec_Destroy(h->dec);
  if (h->enc != nullptr) MCodec_Destroy(h->enc);
  if (h->band != nullptr) {
    h->band->~BandBuffer();
    MMemFree(nullptr, h->band);
  }
  MMemFree(nullptr, h);
  return 0;
}

MRESULT MdStreamResize_Init(MHandle mgr, MStream source, MStream output, MInt32 *width,
                            MInt32 *height, MdStreamResizeHandle **handle) {
  if (handle == nullptr) return MERR_INVALID_PARAM;
  *handle = nullptr;
  if (mgr == nullptr || source == nullptr || output == nullptr) return MERR_INVALID_PARAM;
  MStreamSeek(source, MSTREAM_SEEK_BEGIN, 0);
  MStreamSeek(output, MSTREAM_SEEK_BEGIN, 0);
  MUInt32 type = 0;
  MSIZE size{0, 0};
  MdUtilsGetImgInfo(source, &type, &size, nullptr);
  if (type != MIMG_FILETYPE_JPEG) return MERR_UNSUPPORTED;
  // Both sizes must be given, else the source's own are used and the call is a plain re-encode.
  // The two pointers are read, not written.
  const MInt32 w = width != nullptr && height != nullptr ? *width : size.width;
  const MInt32 h = width != nullptr && height != nullptr ? *height : size.height;
  if (w == 0 || h == 0) return MERR_INVALID_PARAM;
  MdStreamResizeHandle *s =
      static_cast<MdStreamResizeHandle *>(MMemAlloc(nullptr, sizeof(MdStreamResizeHandle)));
  if (s == nullptr) return MERR_NO_MEMORY;
  std::memset(static_cast<void *>(s), 0, sizeof(*s));
  s->mgr = mgr;
  s->src = source;
  s->out = output;
  s->fileType = type;
  s->imageW = size.width;
  s->imageH = size.height;
  s->outW = w;
  s->outH = h;
  s->region = MRECT{0, 0, w, h};
  s->linesPerStep = kBandLines;
  MStreamSeek(source, MSTREAM_SEEK_BEGIN, 0);
  MRESULT r = MCodec_DecodeCreate(mgr, source, 0, &s->dec);
  MInt32 format = 0;
  if (r == 0) r = MCodec_GetProp(s->dec, MCODEC_PROP_OUTPUT_FORMAT, &format, 4);
  if (r == 0) {
    MdCodecOwner enc;
    // Uses the decoder's own format and not WorkingFormat, so a 4:2:2 source stays 4:2:2.
    r = NewJpegEncoder(mgr, output, w, h, format, 85, &enc);
    if (r == 0) r = MdSet32(enc.c, MCODEC_PROP_ENCODER_INPUT, format);
    // Handed over even after an error, so that MdStreamResize_End releases it; clearing enc.c
    // keeps the local owner from releasing it as well.
    s->enc = enc.c;
    enc.c = nullptr;
  }
  if (r == 0) r = SetUpDecoder(s->dec, w, h, format);
  if (r == 0) {
    const bool known = ThreePlanes(format) || format == MInt32(QVOLDCOLOR_GRAY8);
    void *mem = known ? MMemAlloc(nullptr, sizeof(BandBuffer)) : nullptr;
    if (!known) {
      r = MERR_UNSUPPORTED;
    } else if (mem == nullptr) {
      r = MERR_NO_MEMORY;
    } else {
      s->band = new (mem) BandBuffer();
      r = s->band->Alloc(format, w, kBandLines);
    }
  }
  if (r != 0) {
    MdStreamResize_End(s);
    return r;
  }
  *handle = s;
  return 0;
}

MRESULT MdStreamResize_DoStep(MdStreamResizeHandle *h) {
  // Encodes one band and moves next on. Call it until it returns 0x80002, which marks the last
  // band and is not an error, then call MdStreamResize_End. A height of 40 takes three calls with
  // 16, 16 and 8 lines, returning 0, 0 and 0x80002. After a failure next stays at the band that
  // failed.
  if (h == nullptr || h->dec == nullptr || h->enc == nullptr) return MERR_INVALID_PARAM;
  MRECT band{h->region.left, h->next, h->region.right,
             h->next + kBandLines < h->region.bottom ? h->next + kBandLines : h->region.bottom};
  MRESULT r = MCodec_SetProp(h->dec, MCODEC_PROP_ZOOM_REGION, &band, sizeof(band));
  MInt32 first = h->next, lines = band.bottom - band.top;
  if (r == 0) r = MCodec_DecodeScanlines(h->dec, h->band->plane, h->band->pitch, &first, &lines);
  if (r == 0) r = MCodec_EncodeScanlines(h->enc, h->band->plane, h->band->pitch, &lines);
  if (r != 0) return r;
  h->next = band.bottom;
  return band.bottom >= h->region.bottom ? MRESULT(0x80002) : MRESULT(0);
}
