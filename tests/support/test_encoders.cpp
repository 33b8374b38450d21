// Test-only encoder and transformer components (see test_encoders.h).
#include "test_encoders.h"

#include <png.h>
#include <string.h>

#include "image_fixtures.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvjpegenc.h"
#include "qvui/qvstream.h"

namespace qvtest {
namespace {

// Shared by the encoders in this file; each number's pointer may be null and the text buffer is
// not written.
MRESULT Version(MEncoder *, MInt32 *a, MInt32 *b, MInt32 *c, MChar *, MInt32) {
  if (a) *a = 1;
  if (b) *b = 0;
  if (c) *c = 0;
  return 0;
}

// Reads a 4-byte property value. v is left alone when the buffer is null or has another size, so
// callers must test the result.
bool Get32(const MVoid *buf, MInt32 size, MInt32 *v) {
  if (buf == nullptr || size != 4) return false;
  memcpy(v, buf, 4);
  return true;
}

// Bits a pixel takes in plane 0, used by s_RecLines to size a recorded line. Planar 4:2:0
// therefore counts 8, its luma plane alone; formats not listed count as 32.
int BitsOfOld(MUInt32 old) {
  switch (old) {
    case QVOLDCOLOR_R8G8B8:
    case QVOLDCOLOR_B8G8R8:
      return 24;
    case QVOLDCOLOR_GRAY8:
    case QVOLDCOLOR_INDEX8:
    case QVOLDCOLOR_YUV420P:
      return 8;
    case QVOLDCOLOR_INDEX1:
    case QVOLDCOLOR_GRAY1:
      return 1;
    case QVOLDCOLOR_R5G6B5:
    case QVOLDCOLOR_B5G6R5:
      return 16;
    default:
      return 32;
  }
}

// ---- JPEG over the project's encoder --------------------------------------------------------

struct JpegEnc {
  MEncoder head;
  MEncoderVTable table;
  MStream stream;
  MInt32 w, h, next;
  MUInt32 format;
  MInt32 quality = 75;
  MInt32 start = 0;
  std::vector<uint8_t> header;
  JpgEncoder *enc;
};

MRESULT s_JpegInit(MEncoder *e, MCodecEncodeParam *p) {
  JpegEnc *j = reinterpret_cast<JpegEnc *>(e);
  if (p == nullptr || p->stream == nullptr || p->width <= 0 || p->height <= 0) return 2;
  j->stream = p->stream;
  j->w = p->width;
  j->h = p->height;
  return 0;
}
MRESULT s_JpegDestroy(MEncoder *e) {
  JpegEnc *j = reinterpret_cast<JpegEnc *>(e);
  // Set only when encoding stopped before the last line; s_JpegLines clears it after a full image,
  // so the encoder is not destroyed twice.
  if (j->enc != nullptr) xqpJpgEncoderDestroy(j->enc);
  delete j;
  return 0;
}
MRESULT s_JpegType(MEncoder *, MUInt32 *id) {
  *id = MCODEC_CLASS_JPEG_ENCODER;
  return 0;
}
MRESULT s_JpegGet(MEncoder *e, MUInt32 id, MVoid *buf, MInt32 size) {
  JpegEnc *j = reinterpret_cast<JpegEnc *>(e);
  if (id == MCODEC_PROP_ENCODER_INPUT && buf != nullptr && size == 4) {
    memcpy(buf, &j->format, 4);
    return 0;
  }
  return 2;
}
// Takes effect only before the first lines, when s_JpegLines passes the values on. An offered
// input format is answered in the caller's own buffer with the one accepted, which the lines must
// then have.
MRESULT s_JpegSet(MEncoder *e, MUInt32 id, MVoid *buf, MInt32 size) {
  JpegEnc *j = reinterpret_cast<JpegEnc *>(e);
  MInt32 v = 0;
  switch (id) {
    case MCODEC_PROP_ENCODER_INPUT:
      if (!Get32(buf, size, &v)) return 2;
      // Grey and planar 4:2:0 as they are, everything else as red, green, blue.
      j->format = v == QVOLDCOLOR_GRAY8 || v == QVOLDCOLOR_YUV420P ? MUInt32(v) : QVOLDCOLOR_R8G8B8;
      memcpy(buf, &j->format, 4);
      return 0;
    case MCODEC_PROP_QUALITY:
      if (!Get32(buf, size, &v)) return 2;
      j->quality = v;
      return 0;
    case MCODEC_PROP_HEADER_BLOCK:
      if (buf == nullptr || size <= 0) return 2;
      j->header.assign(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + size);
      return 0;
    default:
      return 2;
  }
}
MRESULT s_JpegLines(MEncoder *e, MByte **planes, MInt32 *pitches, MInt32 *lines) {
  JpegEnc *j = reinterpret_cast<JpegEnc *>(e);
  // Creation waits until now because format, quality and header block arrive after Init.
  if (j->enc == nullptr) {
    JpgEncoderParams p{};
    p.stream = j->stream;
    p.width = j->w;
    p.height = j->h;
    p.layout = j->format == QVOLDCOLOR_GRAY8 ? 0 : j->format == QVOLDCOLOR_YUV420P ? 1 : 16;
    p.sampling = 0;
    // Noted before the encoder exists, so that the logged size covers all it writes to the stream.
    j->start = MStreamTell(j->stream);
    if (xqpJpgEncoderCreate(&j->enc, &p) != 0) return 0x1007;
    xqpJpgEncoderSetProp(j->enc, JPGENC_PROP_QUALITY, &j->quality, 4);
    if (!j->header.empty()) {
      xqpJpgEncoderSetProp(j->enc, JPGENC_PROP_HEADER_BLOCK, j->header.data(),
                           MInt32(j->header.size()));
    }
  }
  MInt32 n = *lines;
  // A strip reaching past the bottom is cut: with 96 of 100 rows done, 16 offered lines become 4,
  // and *lines reports that.
  if (n > j->h - j->next) n = j->h - j->next;
  if (n <= 0) return 2;
  MVoid *pl[3] = {planes[0], planes[1], planes[2]};
  if (xqpJpgEncoderScanlines(j->enc, pl, pitches, 0, n) != 0) return 0x1007;
  j->next += n;
  *lines = n;
  if (j->next >= j->h) {
    // The encoder is destroyed before the stream position is read, so bytes written while it
    // finishes count in the logged size. The entry is added even when this step fails.
    const MRESULT r = xqpJpgEncoderDestroy(j->enc) == 0 ? 0 : 0x1007;
    j->enc = nullptr;
    JpegEncodes().push_back({j->quality, j->w, j->h, MStreamTell(j->stream) - j->start});
    return r;
  }
  return 0;
}

// ---- BMP and PNG: lines gathered, the file written with the last line -----------------------

struct FileEnc {
  MEncoder head;
  MEncoderVTable table;
  bool png;
  MStream stream;
  MInt32 w, h, next;
  std::vector<uint8_t> rgb;  // top-down, 3 bytes a pixel in the accepted order
};

MRESULT s_FileInit(MEncoder *e, MCodecEncodeParam *p) {
  FileEnc *f = reinterpret_cast<FileEnc *>(e);
  if (p == nullptr || p->stream == nullptr || p->width <= 0 || p->height <= 0) return 2;
  f->stream = p->stream;
  f->w = p->width;
  f->h = p->height;
  // One tightly packed block for the whole image, which s_FileLines relies on when it copies rows
  // in.
  f->rgb.assign(size_t(f->w) * f->h * 3, 0);
  return 0;
}
MRESULT s_FileDestroy(MEncoder *e) {
  delete reinterpret_cast<FileEnc *>(e);
  return 0;
}
MRESULT s_BmpType(MEncoder *, MUInt32 *id) {
  *id = kTestBmpEncoderClass;
  return 0;
}
MRESULT s_PngType(MEncoder *, MUInt32 *id) {
  *id = kTestPngEncoderClass;
  return 0;
}
MRESULT s_FileGet(MEncoder *, MUInt32, MVoid *, MInt32) {
  return 2;
}
MRESULT s_FileSet(MEncoder *e, MUInt32 id, MVoid *buf, MInt32 size) {
  FileEnc *f = reinterpret_cast<FileEnc *>(e);
  if (id == MCODEC_PROP_ENCODER_INPUT) {
    MInt32 v = 0;
    if (!Get32(buf, size, &v)) return 2;
    // Whatever is offered, the answer is the order the file needs: red first for PNG, blue first
    // for BMP. Neither writer converts, so the caller must deliver just that.
    v = f->png ? QVOLDCOLOR_R8G8B8 : QVOLDCOLOR_B8G8R8;
    memcpy(buf, &v, 4);
    return 0;
  }
  // The BMP property is accepted without effect; anything else is refused.
  return id == MCODEC_PROP_BMP_ENCODER ? 0 : 2;
}

// Builds a 24-bit BMP: 14 bytes of file header, 40 of info header, then the rows, bottom row
// first.
std::vector<uint8_t> BmpFile(const FileEnc *f) {
  std::vector<uint8_t> b;
  // Rows are padded to a multiple of 4: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16, so one
  // zero follows each row.
  const int row = (f->w * 3 + 3) & ~3;
  const uint32_t data = uint32_t(row) * f->h;
  b.push_back('B');
  b.push_back('M');
  Le32(b, 54 + data);
  Le32(b, 0);
  Le32(b, 54);
  Le32(b, 40);
  Le32(b, uint32_t(f->w));
  Le32(b, uint32_t(f->h));
  Le16(b, 1);
  Le16(b, 24);
  // The six remaining words of the info header; zero here means uncompressed, with no palette and
  // no stated resolution.
  for (int i = 0; i < 6; ++i) Le32(b, 0);
  for (int y = f->h - 1; y >= 0; --y) {
    const uint8_t *p = f->rgb.data() + size_t(y) * f->w * 3;
    b.insert(b.end(), p, p + size_t(f->w) * 3);
    b.insert(b.end(), size_t(row - f->w * 3), 0);
  }
  return b;
}

// Uses libpng's simplified API; an empty result means failure and makes s_FileLines return 0x1007.
std::vector<uint8_t> PngFile(const FileEnc *f) {
  png_image img;
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(f->w);
  img.height = png_uint_32(f->h);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer the call only computes the size needed. The row stride of 0 tells libpng that
  // the rows are tightly packed.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, f->rgb.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, f->rgb.data(), 0, nullptr)) return {};
  // The second call stores the number of bytes really written, so the vector is cut to it.
  out.resize(size);
  return out;
}

// Copies the strip into the gathered image and writes the file once the last row is in. After that
// no rows remain, so a further call returns 2 and does not write the file again.
MRESULT s_FileLines(MEncoder *e, MByte **planes, MInt32 *pitches, MInt32 *lines) {
  FileEnc *f = reinterpret_cast<FileEnc *>(e);
  MInt32 n = *lines;
  if (n > f->h - f->next) n = f->h - f->next;
  if (n <= 0 || planes[0] == nullptr) return 2;
  for (MInt32 y = 0; y < n; ++y) {
    memcpy(f->rgb.data() + size_t(f->next + y) * f->w * 3, planes[0] + intptr_t(y) * pitches[0],
           size_t(f->w) * 3);
  }
  f->next += n;
  *lines = n;
  if (f->next >= f->h) {
    const std::vector<uint8_t> file = f->png ? PngFile(f) : BmpFile(f);
    if (file.empty() ||
        MStreamWrite(f->stream, file.data(), MInt32(file.size())) != MInt32(file.size())) {
      return 0x1007;
    }
  }
  return 0;
}

// ---- recording ------------------------------------------------------------------------------

struct RecEnc {
  MEncoder head;
  MEncoderVTable table;
  EncoderLog *log;
  MUInt32 format;
};

MRESULT s_RecInit(MEncoder *e, MCodecEncodeParam *p) {
  RecEnc *r = reinterpret_cast<RecEnc *>(e);
  if (r->log == nullptr) return 2;
  // Stored before the chosen result is returned, so a test sees the parameters of a failing Init
  // too; s_RecLines later takes the width from this copy.
  r->log->init = *p;
  ++r->log->inits;
  return r->log->failInit;
}
MRESULT s_RecDestroy(MEncoder *e) {
  RecEnc *r = reinterpret_cast<RecEnc *>(e);
  if (r->log != nullptr) ++r->log->destroys;
  delete r;
  return 0;
}
MRESULT s_RecType(MEncoder *, MUInt32 *id) {
  *id = kTestRecordingEncoderClass;
  return 0;
}
MRESULT s_RecGet(MEncoder *, MUInt32, MVoid *, MInt32) {
  return 2;
}
MRESULT s_RecSet(MEncoder *e, MUInt32 id, MVoid *buf, MInt32 size) {
  RecEnc *r = reinterpret_cast<RecEnc *>(e);
  EncoderLog *log = r->log;
  if (log == nullptr) return 2;
  MInt32 v = 0;
  switch (id) {
    case MCODEC_PROP_ENCODER_INPUT:
      if (!Get32(buf, size, &v)) return 2;
      log->offered.push_back(MUInt32(v));
      // An accept value of 0 agrees to whatever is offered; any other value is the answer to every
      // offer, letting a test force a conversion.
      r->format = log->accept != 0 ? log->accept : MUInt32(v);
      memcpy(buf, &r->format, 4);
      return 0;
    case MCODEC_PROP_QUALITY:
      return Get32(buf, size, &log->quality) ? 0 : 2;
    case MCODEC_PROP_BMP_ENCODER:
      return Get32(buf, size, &log->bmpSwitch) ? 0 : 2;
    case MCODEC_PROP_HEADER_BLOCK:
      if (buf == nullptr || size <= 0) return 2;
      log->header.assign(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + size);
      return 0;
    default:
      return 2;
  }
}
// Logs the strip height and pitch, then copies the rows of plane 0 without their padding. A null
// plane leaves only the height and pitch. *lines is not changed, and failLines is returned after
// the recording.
MRESULT s_RecLines(MEncoder *e, MByte **planes, MInt32 *pitches, MInt32 *lines) {
  RecEnc *r = reinterpret_cast<RecEnc *>(e);
  EncoderLog *log = r->log;
  if (log == nullptr || lines == nullptr) return 2;
  log->strips.push_back(*lines);
  log->pitches.push_back(pitches[0]);
  // The fixed byte count wins if the test set one. Otherwise the bits are rounded up to bytes: 10
  // pixels of 1 bit give (10 + 7) / 8 = 2, of 24 bits 30.
  const int bytes =
      log->bytesPerLine > 0 ? log->bytesPerLine : (log->init.width * BitsOfOld(r->format) + 7) / 8;
  for (MInt32 y = 0; y < *lines && planes[0] != nullptr; ++y) {
    const MByte *p = planes[0] + intptr_t(y) * pitches[0];
    log->lines.insert(log->lines.end(), p, p + bytes);
  }
  return log->failLines;
}

// ---- transformer ----------------------------------------------------------------------------

struct Trans {
  MJpgTransformer head;
  MJpgTransformerVTable table;
  MStream out;
  int w = 0, h = 0, ow = 0, oh = 0, rows = 0;
  MInt32 code = 0;
  std::vector<uint8_t> bgr, result, exif;
};

MRESULT s_TrInit(MJpgTransformer *t, MJpgTransInit *init) {
  Trans *s = reinterpret_cast<Trans *>(t);
  if (init == nullptr || init->mode != 1 || init->source == nullptr) return 2;
  s->out = init->output;
  MStreamSeek(init->source, MSTREAM_SEEK_BEGIN, 0);
  std::vector<uint8_t> file(size_t(MStreamGetSize(init->source)));
  if (file.empty() ||
      MStreamRead(init->source, file.data(), MInt32(file.size())) != MInt32(file.size())) {
    return 0x1006;
  }
  if (!DecodeJpegBgr(file, 1, &s->w, &s->h, &s->bgr)) return 0x1006;
  // Until a size is set the output is as large as the source; turns that exchange the sides need
  // the new size set.
  s->ow = s->w;
  s->oh = s->h;
  return 0;
}
MRESULT s_TrDestroy(MJpgTransformer *t) {
  delete reinterpret_cast<Trans *>(t);
  return 0;
}
MRESULT s_TrType(MJpgTransformer *, MUInt32 *id) {
  *id = MCODEC_CLASS_JPEG_TRANSFORMER;
  return 0;
}
MRESULT s_TrVersion(MJpgTransformer *, MInt32 *, MInt32 *, MInt32 *, MChar *, MInt32) {
  return 0;
}
MRESULT s_TrGet(MJpgTransformer *t, MUInt32 id, MVoid *buf, MInt32 size) {
  Trans *s = reinterpret_cast<Trans *>(t);
  MInt32 v[2] = {0, 0};
  switch (id) {
    case MJPGTRANS_PROP_NATIVE_FORMAT:
      v[0] = QVOLDCOLOR_YUV420P;
      break;
    case MJPGTRANS_PROP_SIZE:
      v[0] = s->w;
      v[1] = s->h;
      break;
    case MJPGTRANS_PROP_BLOCK_UNIT:
      v[0] = Transformer().unitW;
      v[1] = Transformer().unitH;
      break;
    default:
      return 2;
  }
  // A 4-byte buffer gets the first value alone, such as the width; 8 bytes get both.
  if (buf == nullptr || (size != 4 && size != 8)) return 2;
  memcpy(buf, v, size_t(size));
  return 0;
}
MRESULT s_TrSet(MJpgTransformer *t, MUInt32 id, MVoid *buf, MInt32 size) {
  Trans *s = reinterpret_cast<Trans *>(t);
  if (buf == nullptr) return 2;
  switch (id) {
    case MJPGTRANS_PROP_EXIF:
      s->exif.assign(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + size);
      // The shared log gets a copy so that a test can check it after the transformer is gone.
      Transformer().exif = s->exif;
      return 0;
    case MJPGTRANS_PROP_AREA:
      // The area's size is checked, but its contents have no effect here.
      return size == sizeof(MRECT) ? 0 : 2;
    case MJPGTRANS_PROP_TRANSFORM:
      if (size != 1) return 2;
      s->code = *static_cast<MByte *>(buf);
      Transformer().code = s->code;
      return 0;
    // Must come before the first s_TrWrite: it allocates the result and fixes the width that each
    // band is checked against.
    case MJPGTRANS_PROP_SIZE: {
      if (size != 8) return 2;
      MInt32 v[2];
      memcpy(v, buf, 8);
      s->ow = v[0];
      s->oh = v[1];
      s->result.assign(size_t(s->ow) * s->oh * 3, 0);
      return 0;
    }
    default:
      return 2;
  }
}
// The codes that swap width and height: the quarter turns 3 and 5 and the two diagonal mirrors 6
// and 7.
bool Exchanges(MInt32 code) {
  return code == 3 || code == 5 || code == 6 || code == 7;
}
// Tells the caller which bands to read. The whole record is cleared, its buffer pointer included,
// so the caller has to set the buffer afterwards, with room for the bytes given.
MRESULT s_TrDescribe(MJpgTransformer *t, MJpgBlockBand *b) {
  Trans *s = reinterpret_cast<Trans *>(t);
  ++Transformer().describes;
  memset(b, 0, sizeof(*b));
  b->organisation = MJPGTRANS_BLOCK_BANDS;
  const bool x = Exchanges(s->code);
  // A band must come out as wide as the output. With a 16 x 16 unit, a 40 x 24 source and code 3,
  // it is read as a column 16 wide and 24 high, which turns into a strip 24 wide and 16 high.
  b->width = x ? Transformer().unitW : s->w;
  b->height = x ? s->h : Transformer().unitH;
  b->bytes = b->width * b->height * 3;
  return 0;
}
MRESULT s_TrRead(MJpgTransformer *t, const MRECT *r, MJpgBlockBand *b) {
  Trans *s = reinterpret_cast<Trans *>(t);
  ++Transformer().reads;
  const int w = r->right - r->left, h = r->bottom - r->top;
  // The area must lie inside the source, and its pixels must fit the capacity in b->bytes.
  if (r->left < 0 || r->top < 0 || r->right > s->w || r->bottom > s->h || w * h * 3 > b->bytes) {
    return 2;
  }
  b->width = w;
  b->height = h;
  for (int y = 0; y < h; ++y) {
    memcpy(b->buffer + size_t(y) * w * 3, s->bgr.data() + (size_t(r->top + y) * s->w + r->left) * 3,
           size_t(w) * 3);
  }
  return 0;
}
// Walks the target and looks up the source pixel for each position, so every target pixel is set
// once. src and dst need separate buffers, as a pixel may be read after its place in the target
// was written.
MRESULT s_TrTransform(MJpgTransformer *t, const MJpgBlockBand *src, MJpgBlockBand *dst) {
  Trans *s = reinterpret_cast<Trans *>(t);
  ++Transformer().transforms;
  const int sw = src->width, sh = src->height;
  const bool x = Exchanges(s->code);
  dst->width = x ? sh : sw;
  dst->height = x ? sw : sh;
  const int dw = dst->width, dh = dst->height;
  for (int y = 0; y < dh; ++y) {
    for (int xx = 0; xx < dw; ++xx) {
      int sx = xx, sy = y;
      switch (s->code) {
        case 1:
          // Code 1 mirrors left to right, 2 top to bottom, and 4 does both, a half turn.
          sx = sw - 1 - xx;
          break;
        case 2:
          sy = sh - 1 - y;
          break;
        case 3:
          // A quarter turn clockwise: the target's top left pixel comes from the source's bottom
          // left, x = 0 and y = sh - 1.
          sx = y;
          sy = sh - 1 - xx;
          break;
        case 4:
          sx = sw - 1 - xx;
          sy = sh - 1 - y;
          break;
        case 5:
          // A quarter turn the other way: the target's top left pixel is the source's top right.
          sx = sw - 1 - y;
          sy = xx;
          break;
        case 6:
          // Mirrors along the main diagonal by exchanging x and y; code 7 does so along the other
          // diagonal.
          sx = y;
          sy = xx;
          break;
        case 7:
          sx = sw - 1 - y;
          sy = sh - 1 - xx;
          break;
        default:
          break;
      }
      memcpy(dst->buffer + (size_t(y) * dw + xx) * 3, src->buffer + (size_t(sy) * sw + sx) * 3, 3);
    }
  }
  return 0;
}
// Appends bands from the top down with no position of their own, so the caller must read the
// source in matching order: for code 2 the bottom band comes first, for code 5 the rightmost
// column.
MRESULT s_TrWrite(MJpgTransformer *t, const MJpgBlockBand *b) {
  Trans *s = reinterpret_cast<Trans *>(t);
  ++Transformer().writes;
  if (b->width != s->ow || s->rows + b->height > s->oh) return 2;
  memcpy(s->result.data() + size_t(s->rows) * s->ow * 3, b->buffer,
         size_t(b->width) * b->height * 3);
  s->rows += b->height;
  if (s->rows < s->oh) return 0;
  // The whole image: encoded as red, green, blue with the EXIF block as its header.
  std::vector<uint8_t> rgb(s->result);
  // The gathered pixels are blue first, while the encoder gets red first, so the outer two bytes
  // of each pixel change places.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  JpgEncoderParams p{};
  p.stream = s->out;
  p.width = s->ow;
  p.height = s->oh;
  p.layout = 16;
  JpgEncoder *e = nullptr;
  if (xqpJpgEncoderCreate(&e, &p) != 0) return 0x1007;
  MInt32 q = 95;
  xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4);
  if (!s->exif.empty()) {
    xqpJpgEncoderSetProp(e, JPGENC_PROP_HEADER_BLOCK, s->exif.data(), MInt32(s->exif.size()));
  }
  MVoid *pl[3] = {rgb.data(), nullptr, nullptr};
  MInt32 pitch[3] = {s->ow * 3, 0, 0};
  const bool ok = xqpJpgEncoderScanlines(e, pl, pitch, 0, s->oh) == 0;
  // The encoder is destroyed even if the scanlines failed, and a failure of either gives 0x1007.
  return xqpJpgEncoderDestroy(e) == 0 && ok ? 0 : 0x1007;
}

template <class T, class V>
MRESULT Make(MHandle cm, MVoid **out, const V &table, T *o) {
  if (cm == nullptr || out == nullptr) {
    delete o;
    return 2;
  }
  o->table = table;
  o->head.vt = &o->table;
  o->head.hQvcm = cm;
  *out = o;
  return 0;
}

}  // namespace

// One list for the whole process: entries pile up until a test clears them.
std::vector<JpegEncode> &JpegEncodes() {
  static std::vector<JpegEncode> log;
  return log;
}

// Returns a reference to the pointer, so tests assign their own log through it. It starts as null,
// and an encoder created then refuses Init.
EncoderLog *&RecordingEncoder() {
  static EncoderLog *log = nullptr;
  return log;
}

TransformerLog &Transformer() {
  static TransformerLog log;
  return log;
}

MRESULT TestJpegEncoderCreate(MHandle cm, MVoid **out) {
  return Make(cm, out,
              MEncoderVTable{s_JpegInit, s_JpegDestroy, s_JpegType, Version, s_JpegGet, s_JpegSet,
                             s_JpegLines},
              new JpegEnc{});
}

MRESULT TestBmpEncoderCreate(MHandle cm, MVoid **out) {
  FileEnc *f = new FileEnc{};
  f->png = false;
  return Make(cm, out,
              MEncoderVTable{s_FileInit, s_FileDestroy, s_BmpType, Version, s_FileGet, s_FileSet,
                             s_FileLines},
              f);
}

MRESULT TestPngEncoderCreate(MHandle cm, MVoid **out) {
  FileEnc *f = new FileEnc{};
  f->png = true;
  return Make(cm, out,
              MEncoderVTable{s_FileInit, s_FileDestroy, s_PngType, Version, s_FileGet, s_FileSet,
                             s_FileLines},
              f);
}

MRESULT TestRecordingEncoderCreate(MHandle cm, MVoid **out) {
  RecEnc *r = new RecEnc{};
  // The log is picked up at creation, so a test must set it before; a later change affects only
  // encoders created afterwards.
  r->log = RecordingEncoder();
  return Make(
      cm, out,
      MEncoderVTable{s_RecInit, s_RecDestroy, s_RecType, Version, s_RecGet, s_RecSet, s_RecLines},
      r);
}

MRESULT TestTransformerCreate(MHandle cm, MVoid **out) {
  return Make(
      cm, out,
      MJpgTransformerVTable{s_TrInit, s_TrDestroy, s_TrType, s_TrVersion, s_TrGet, s_TrSet, nullptr,
                            s_TrTransform, nullptr, s_TrDescribe, s_TrRead, s_TrWrite},
      new Trans{});
}

// The recording encoder is not among those registered here, and the transformer is added only on
// request.
void RegisterTestEncoders(MHandle cm, bool transformer) {
  QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_ENCODER, MCODEC_MAINTYPE_ENCODER, MCODEC_SUBTYPE_JPEG, 3,
                  TestJpegEncoderCreate);
  QVCM_RegisterEx(cm, kTestBmpEncoderClass, MCODEC_MAINTYPE_ENCODER, MCODEC_SUBTYPE_BMP, 3,
                  TestBmpEncoderCreate);
  QVCM_RegisterEx(cm, kTestPngEncoderClass, MCODEC_MAINTYPE_ENCODER, MCODEC_SUBTYPE_PNG, 3,
                  TestPngEncoderCreate);
  if (transformer) {
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_TRANSFORMER, 0, 0, 3, TestTransformerCreate);
  }
}

}  // namespace qvtest
