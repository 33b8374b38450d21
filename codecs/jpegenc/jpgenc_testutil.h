// Test helpers of the encoder tests: fixtures made in code, memory streams, and decoding of the
// output through the reference decoder.
#ifndef QVUI_CODECS_JPEGENC_JPGENC_TESTUTIL_H
#define QVUI_CODECS_JPEGENC_JPGENC_TESTUTIL_H

#include <stdio.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "qvui/qvjpegenc.h"
#include "qvui/qvstream.h"

namespace jpgtest {

typedef std::vector<MByte> Bytes;

// A growable memory stream, closed at scope exit.
struct MemStream {
  MStream s;
  MemStream() : s(MStreamOpenFromMemoryBlock(MNull, 0)) {}
  ~MemStream() {
    if (s) MStreamClose(s);
  }
  // Copies the whole stream and puts the position back, so a test can look at the output while an
  // encoder is still writing to it.
  Bytes Data() const {
    Bytes out(size_t(MStreamGetSize(s)));
    const MInt32 pos = MStreamTell(s);
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
    if (!out.empty()) MStreamRead(s, out.data(), MInt32(out.size()));
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, pos);
    return out;
  }
};

// A deterministic picture: smooth ramps with some detail, different per channel.
inline MByte Pattern(MInt32 x, MInt32 y, MInt32 ch) {
  // The amplitudes 80 and 30 around 128 keep the value between 18 and 238, so the clamp below is
  // only a guard.
  const double v = 128 + 80 * std::sin(0.11 * x + 0.7 * ch) * std::cos(0.07 * y - 0.3 * ch) +
                   30 * std::sin(0.5 * (x + 2 * y) + ch);
  const MInt32 i = MInt32(v);
  return MByte(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// Rows are stored without padding. w counts samples, not pixels: DecodePixels stores width times
// components there, so 16 RGB pixels give 48.
struct Plane {
  MInt32 w = 0, h = 0;
  std::vector<MByte> px;
  MByte At(MInt32 x, MInt32 y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

struct Decoded {
  bool ok = false;
  MInt32 width = 0, height = 0, comps = 0;
  MInt32 warnings = 0;
  std::vector<Plane> plane;  // raw component samples (downsampled)
  std::vector<MInt32> h, v;
  std::string error;
};

// pub must stay the first member, because OnError turns the library's pointer to it back into an
// ErrorMgr.
struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The library requires that error_exit does not return, and its default handler ends the process.
// The jump lands in the setjmp branch of the decoding function, which cleans up and returns the
// message.
inline void OnError(j_common_ptr cinfo) {
  ErrorMgr *e = reinterpret_cast<ErrorMgr *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

// Decodes with the reference decoder to the raw component planes (no upsampling, no colour
// conversion). Every warning is counted.
inline Decoded DecodeRaw(const Bytes &data) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  // Set after jpeg_std_error, which fills in every handler and would overwrite it.
  err.pub.error_exit = OnError;
  err.message[0] = 0;
  jpeg_create_decompress(&cinfo);
  std::vector<std::vector<MByte>> rowsData;
  if (setjmp(err.jump)) {
    d.error = err.message;
    d.ok = false;
    jpeg_destroy_decompress(&cinfo);
    return d;
  }
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Must come after jpeg_read_header, which sets the defaults, and before jpeg_start_decompress,
  // which acts on them.
  cinfo.raw_data_out = TRUE;
  cinfo.out_color_space = cinfo.jpeg_color_space;
  jpeg_start_decompress(&cinfo);
  d.width = MInt32(cinfo.image_width);
  d.height = MInt32(cinfo.image_height);
  d.comps = cinfo.num_components;
  const MInt32 vmax = cinfo.max_v_samp_factor;
  std::vector<std::vector<MByte>> buf(size_t(d.comps));
  std::vector<std::vector<JSAMPROW>> rows(size_t(d.comps));
  std::vector<JSAMPARRAY> arrays(size_t(d.comps));
  for (MInt32 c = 0; c < d.comps; ++c) {
    jpeg_component_info *ci = &cinfo.comp_info[c];
    Plane p;
    p.w = MInt32(ci->downsampled_width);
    p.h = MInt32(ci->downsampled_height);
    p.px.assign(size_t(p.w) * size_t(p.h), 0);
    d.plane.push_back(p);
    d.h.push_back(ci->h_samp_factor);
    d.v.push_back(ci->v_samp_factor);
    // The decoder writes whole 8 x 8 blocks, so the row buffers are wider than the component: 17
    // chroma samples need 3 blocks, or 24 bytes. Only the real width is copied to the plane.
    const size_t stride = size_t(ci->width_in_blocks) * 8;
    const MInt32 n = ci->v_samp_factor * 8;
    buf[size_t(c)].assign(stride * size_t(n), 0);
    for (MInt32 r = 0; r < n; ++r) rows[size_t(c)].push_back(&buf[size_t(c)][size_t(r) * stride]);
    arrays[size_t(c)] = rows[size_t(c)].data();
  }
  MInt32 y = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    // Raw output comes in full MCU rows, so the call must offer room for vmax * 8 lines.
    const JDIMENSION got = jpeg_read_raw_data(&cinfo, arrays.data(), JDIMENSION(vmax * 8));
    if (!got) break;
    for (MInt32 c = 0; c < d.comps; ++c) {
      Plane &p = d.plane[size_t(c)];
      const MInt32 n = d.v[size_t(c)] * 8;
      const MInt32 y0 = y * d.v[size_t(c)] / vmax;
      // The second bound drops the padding lines at the bottom: an 11-line chroma plane takes 8
      // lines from the first pass and 3 from the second.
      for (MInt32 r = 0; r < n && y0 + r < p.h; ++r)
        std::memcpy(&p.px[size_t(y0 + r) * size_t(p.w)], rows[size_t(c)][size_t(r)], size_t(p.w));
    }
    y += vmax * 8;
  }
  jpeg_finish_decompress(&cinfo);
  // Read after jpeg_finish_decompress, which reads on to the end of the image and may add
  // warnings.
  d.warnings = MInt32(cinfo.err->num_warnings);
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

// Decodes to RGB (or grey) pixels, optionally scaled by 1/denom.
inline Decoded DecodePixels(const Bytes &data, MInt32 denom = 1) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump)) {
    d.error = err.message;
    jpeg_destroy_decompress(&cinfo);
    return d;
  }
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The scale must be set before decompression starts, since the output size is computed from it
  // there.
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(denom);
  jpeg_start_decompress(&cinfo);
  d.width = MInt32(cinfo.output_width);
  d.height = MInt32(cinfo.output_height);
  d.comps = cinfo.output_components;
  Plane p;
  p.w = d.width * d.comps;
  p.h = d.height;
  p.px.assign(size_t(p.w) * size_t(p.h), 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library advances output_scanline with each row read, so it also serves as the row index
    // into the plane.
    JSAMPROW row = &p.px[size_t(cinfo.output_scanline) * size_t(p.w)];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  d.plane.push_back(p);
  jpeg_finish_decompress(&cinfo);
  d.warnings = MInt32(cinfo.err->num_warnings);
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

// Returns 0 for empty or unequally sized input, so a minimum check fails, and 99 for identical
// data, where the division would be by zero. A mean square error of 65.025 gives 10 * log10(1000),
// or 30.
inline double Psnr(const std::vector<MByte> &a, const std::vector<MByte> &b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double e = double(a[i]) - double(b[i]);
    se += e * e;
  }
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

// Finds the offset of marker FF code at or after `from`, or -1.
inline long FindMarker(const Bytes &b, MByte code, size_t from = 0) {
  for (size_t i = from; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return long(i);
  return -1;
}

inline MInt32 Be16(const Bytes &b, size_t at) {
  return (MInt32(b[at]) << 8) | b[at + 1];
}

}  // namespace jpgtest

#endif
