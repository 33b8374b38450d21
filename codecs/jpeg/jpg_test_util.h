// Test helpers for the JPEG decoder tests (header only; never part of the library): fixture
// images encoded in code with the reference codec, reference decodes at native sampling, an
// in-memory stream callback, and decoding through this decoder's public interface.
#ifndef QVUI_CODECS_JPEG_JPG_TEST_UTIL_H
#define QVUI_CODECS_JPEG_JPG_TEST_UTIL_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include "jpeg_reference.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qvui/qvjpeg.h"

namespace jpgtest {

// Makes JPEG streams, decodes them with the reference codec and runs the same bytes through the
// decoder under test. Encode turns an EncOpts into bytes, ReadGeometry reads the sizes and
// sampling back from them, and Fixture serves them to the decoder through MemStreamCb.
// Fixture::Create must succeed before DecodeAll or direct use of dec. Both decode paths end in
// tightly packed Planes, which MaxDiff can compare. Builder and BitWriter put streams together by
// hand, segment by segment and bit by bit.
struct Plane {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};
typedef std::vector<Plane> Planes;

// When options compete, multiscan replaces script, and any scan list wins over progressive. The
// sampling factors are ignored for a grey image.
struct EncOpts {
  int width = 64, height = 48;
  int comps = 3;         // 1 grey, 3 colour
  int h[3] = {2, 1, 1};  // sampling factors
  int v[3] = {2, 1, 1};
  int quality = 85;
  bool progressive = false;
  bool optimize = false;
  bool rgb = false;         // colour space RGB (component ids R, G, B)
  bool multiscan = false;   // sequential, one scan per component
  bool sixteenBit = false;  // quantisers above 255 (16-bit DQT, SOF1)
  int restartMcus = 0;
  int restartRows = 0;
  std::vector<jpeg_scan_info> script;  // custom scans
  int seed = 1;
  bool smooth = false;  // slowly varying picture without noise
};

// A deterministic picture with gradients, edges and some noise.
inline std::vector<uint8_t> MakePixels(int w, int h, int comps, int seed) {
  std::vector<uint8_t> px((size_t)w * h * comps);
  // The multiplier is even, so the sum is odd for any seed. The xorshift steps below need that, as
  // a state of 0 would stay 0 for ever.
  uint32_t s = 2463534242u * (uint32_t)seed + 1;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      // Gives -16 to 15, one value per pixel shared by its components.
      int noise = (int)(s & 31) - 16;
      for (int c = 0; c < comps; c++) {
        // Component 0 is a ramp across, 1 a ramp down and 2 a pattern of 7 by 5 cells at 200 or
        // 40. The width and height checks avoid dividing by zero for a picture one pixel wide or
        // high.
        int v = (x * 255 / (w > 1 ? w - 1 : 1)) * (c == 0) +
                (y * 255 / (h > 1 ? h - 1 : 1)) * (c == 1) +
                (((x / 7 + y / 5) & 1) ? 200 : 40) * (c == 2 || comps == 1) / (comps == 1 ? 2 : 1);
        // Replaces the value above for grey: a ramp of 0 to 127 plus 100 in alternate 6 by 4
        // cells.
        if (comps == 1) v = (x * 3 + y * 5) % 256 / 2 + (((x / 6) ^ (y / 4)) & 1) * 100;
        v += noise;
        px[((size_t)y * w + x) * comps + c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return px;
}

inline std::vector<uint8_t> Encode(const EncOpts &o) {
  std::vector<uint8_t> px = MakePixels(o.width, o.height, o.comps, o.seed);
  // The noisy pixels are overwritten entirely. The values stay within 128 plus or minus 100, so no
  // clamping is needed.
  if (o.smooth) {
    for (int y = 0; y < o.height; y++)
      for (int x = 0; x < o.width; x++)
        for (int c = 0; c < o.comps; c++)
          px[((size_t)y * o.width + x) * o.comps + c] =
              (uint8_t)(128 + 100 * sin((x + 3 * c) * 0.07) * cos((y - 2 * c) * 0.05));
  }
  // The encoder gets a pointer into this vector, so it must live until RefEncodeJpeg returns.
  std::vector<jpeg_scan_info> scans = o.script;
  if (o.multiscan) {
    scans.clear();
    for (int c = 0; c < o.comps; c++) {
      jpeg_scan_info si = {};
      si.comps_in_scan = 1;
      si.component_index[0] = c;
      // The full range 0 to 63, with the successive-approximation fields left at 0, is what a
      // sequential scan requires.
      si.Ss = 0;
      si.Se = 63;
      scans.push_back(si);
    }
  }
  return qvtest::RefEncodeJpeg(px, o.width, o.height, o.comps, [&](jpeg_compress_struct &cinfo) {
    // Comes first because jpeg_set_colorspace fills in the component table again, sampling factors
    // included, and would undo the loop below.
    if (o.rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
    for (int c = 0; c < o.comps; c++) {
      cinfo.comp_info[c].h_samp_factor = o.comps == 1 ? 1 : o.h[c];
      cinfo.comp_info[c].v_samp_factor = o.comps == 1 ? 1 : o.v[c];
    }
    // Must run before the tables are patched, since it fills them itself. FALSE lifts the baseline
    // limit of 255 on quantisers.
    jpeg_set_quality(&cinfo, o.quality, o.sixteenBit ? FALSE : TRUE);
    if (o.sixteenBit) {
      // Large quantisers force 16-bit tables and an extended sequential frame.
      for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 64; k++)
          cinfo.quant_tbl_ptrs[t]->quantval[k] = (UINT16)(k == 0 ? 4 : 300 + k);
      }
    }
    cinfo.optimize_coding = o.optimize ? TRUE : FALSE;
    cinfo.restart_interval = (unsigned)o.restartMcus;
    // libjpeg derives the interval from this for each scan when it is above 0, overriding
    // restart_interval.
    cinfo.restart_in_rows = o.restartRows;
    if (!scans.empty()) {
      cinfo.scan_info = scans.data();
      cinfo.num_scans = (int)scans.size();
    } else if (o.progressive) {
      jpeg_simple_progression(&cinfo);
    }
  });
}

// Reference decode at native sampling (no upsampling, no colour conversion), at 1/scale.
inline bool RefDecode(const std::vector<uint8_t> &data, Planes *out, int scale = 1,
                      J_DCT_METHOD method = JDCT_ISLOW) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  // libjpeg requires that error_exit doesn't return, and the default one ends the process.
  // Throwing reaches the catch below, so a damaged stream gives false.
  jerr.error_exit = [](j_common_ptr c) {
    (void)c;
    throw 1;
  };
  try {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    // Delivers each component's samples as they leave the inverse transform, which is what allows
    // a plane by plane comparison.
    cinfo.raw_data_out = TRUE;
    cinfo.dct_method = method;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = (unsigned)scale;
    cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    int nc = cinfo.num_components;
    out->assign(nc, Plane());
    // The image lines covered by one raw read, which is the least jpeg_read_raw_data accepts: 16
    // for full-size 4:2:0 and 2 at scale 8.
    int rowsPer = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
    std::vector<std::vector<uint8_t>> band(nc);
    std::vector<std::vector<JSAMPROW>> rows(nc);
    std::vector<JSAMPARRAY> arr(nc);
    for (int c = 0; c < nc; c++) {
      jpeg_component_info *ci = &cinfo.comp_info[c];
      // The library writes whole blocks, so the band is as wide as the padded component rather
      // than the visible width.
      int bw = (int)ci->width_in_blocks * ci->DCT_scaled_size;
      int bh = ci->v_samp_factor * ci->DCT_scaled_size;
      band[c].resize((size_t)bw * bh);
      // The row pointers stay valid because the band isn't resized after this.
      for (int y = 0; y < bh; y++) rows[c].push_back(band[c].data() + (size_t)y * bw);
      arr[c] = rows[c].data();
      (*out)[c].w = (int)ci->downsampled_width;
      (*out)[c].h = (int)ci->downsampled_height;
      (*out)[c].px.resize((size_t)(*out)[c].w * (*out)[c].h);
    }
    int line = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
      jpeg_read_raw_data(&cinfo, arr.data(), (JDIMENSION)rowsPer);
      for (int c = 0; c < nc; c++) {
        jpeg_component_info *ci = &cinfo.comp_info[c];
        int bw = (int)ci->width_in_blocks * ci->DCT_scaled_size;
        int bh = ci->v_samp_factor * ci->DCT_scaled_size;
        int y0 = line * bh / rowsPer;
        for (int y = 0; y < bh && y0 + y < (*out)[c].h; y++)
          memcpy((*out)[c].px.data() + (size_t)(y0 + y) * (*out)[c].w,
                 band[c].data() + (size_t)y * bw, (size_t)(*out)[c].w);
      }
      line += rowsPer;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
  } catch (int) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
}

// A read-only memory stream for the decoder's stream callback.
struct MemStream {
  // Not owned; the bytes must outlive the stream.
  const uint8_t *data = nullptr;
  int size = 0;
  int pos = 0;
  // Counts read calls, including those that return nothing.
  int reads = 0;
  bool failSeek = false;
};

// Operation 0 reads and returns the byte count, 3 seeks and returns 0 or 1 for failure, and 4
// returns the position.
inline MInt32 MemStreamCb(MInt32 op, MVoid *stream, MVoid *args) {
  MemStream *m = (MemStream *)stream;
  switch (op) {
    case 0: {
      JpgStreamArgs *a = (JpgStreamArgs *)args;
      int n = a->count;
      // A read near the end is short: at position 90 of 100, a request for 20 gives 10. The check
      // for a negative count covers a start position beyond the data.
      if (n > m->size - m->pos) n = m->size - m->pos;
      if (n < 0) n = 0;
      if (n > 0) memcpy(a->data, m->data + m->pos, (size_t)n);
      m->pos += n;
      m->reads++;
      return n;
    }
    case 3: {
      if (m->failSeek) return 1;
      JpgSeekArgs *a = (JpgSeekArgs *)args;
      // Origin 1 means the end and other nonzero values the current position, which isn't the
      // numbering of C's SEEK constants.
      int base = a->origin == 0 ? 0 : a->origin == 1 ? m->size : m->pos;
      int p = base + a->offset;
      // Seeking exactly to the end is allowed. A refused seek leaves the position as it was.
      if (p < 0 || p > m->size) return 1;
      m->pos = p;
      return 0;
    }
    case 4:
      return m->pos;
    default:
      return 0;
  }
}

struct Geometry {
  int width = 0, height = 0, nc = 0, hmax = 1, vmax = 1;
  int h[4] = {1, 1, 1, 1}, v[4] = {1, 1, 1, 1};
  // Plane size of component c at scale shift s as this decoder writes it: the component size
  // rounded down, at least 1 << s, then shifted.
  int PlaneW(int c, int s) const {
    // Width 101 at half sampling gives 50, and 50 >> 3 = 6 at shift 3. A component 3 samples wide
    // is first raised to 8, so it still gets one sample instead of none.
    int w = width * h[c] / hmax;
    if (w < (1 << s)) w = 1 << s;
    return w >> s;
  }
  int PlaneH(int c, int s) const {
    int hh = height * v[c] / vmax;
    if (hh < (1 << s)) hh = 1 << s;
    return hh >> s;
  }
};

inline bool ReadGeometry(const std::vector<uint8_t> &data, Geometry *g) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = [](j_common_ptr) { throw 1; };
  try {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    g->width = (int)cinfo.image_width;
    g->height = (int)cinfo.image_height;
    g->nc = cinfo.num_components;
    g->hmax = cinfo.max_h_samp_factor;
    g->vmax = cinfo.max_v_samp_factor;
    for (int c = 0; c < g->nc && c < 4; c++) {
      g->h[c] = cinfo.comp_info[c].h_samp_factor;
      g->v[c] = cinfo.comp_info[c].v_samp_factor;
    }
    // A scan with a single component isn't interleaved, so its MCU is one block whatever factors
    // the header states.
    if (g->nc == 1) g->h[0] = g->v[0] = g->hmax = g->vmax = 1;
    jpeg_destroy_decompress(&cinfo);
    return true;
  } catch (int) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
}

// A decoder over a memory copy of a file, read through the stream callback.
struct Fixture {
  std::vector<uint8_t> data;
  MemStream ms;
  JpgDecoder *dec = nullptr;
  explicit Fixture(std::vector<uint8_t> d = {}) : data(std::move(d)) {}
  // A copy would hold the same decoder and destroy it twice, while that decoder still pointed at
  // the first object's stream.
  Fixture(const Fixture &) = delete;
  Fixture &operator=(const Fixture &) = delete;
  // The decoder keeps the address of ms, and ms points into data, so data mustn't be resized once
  // this has been called. The offset is where the stream stands when the decoder is created.
  JpgResult Create(int interval = 0, int bufferSize = 0, int offset = 0) {
    ms.data = data.data();
    ms.size = (int)data.size();
    ms.pos = offset;
    JpgDecoderParams p = {};
    p.stream = &ms;
    p.indexInterval = interval;
    p.bufferSize = bufferSize;
    p.streamCallback = MemStreamCb;
    return xqpJpgDecoderCreate(&dec, &p);
  }
  ~Fixture() {
    if (dec) xqpJpgDecoderDestroy(dec);
  }
  // Allocates exact-size planes for the geometry (so that any write outside shows under ASan).
  static void AllocPlanes(const Geometry &g, int shift, Planes *p) {
    p->assign(g.nc, Plane());
    for (int c = 0; c < g.nc; c++) {
      (*p)[c].w = g.PlaneW(c, shift);
      (*p)[c].h = g.PlaneH(c, shift);
      (*p)[c].px.assign((size_t)(*p)[c].w * (*p)[c].h, 0xEE);
    }
  }
  // Decodes the whole image with Scanlines in bands of `band` lines (0: all at once).
  JpgResult DecodeAll(const Geometry &g, int scale, int band, Planes *out) {
    int shift = scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0;
    // Full size leaves the property unset and so relies on the decoder's default.
    if (scale != 1) {
      MInt32 s = scale;
      JpgResult r = xqpJpgDecoderSetProp(dec, JPGDEC_PROP_SCALE, &s, 4);
      if (r) return r;
    }
    AllocPlanes(g, shift, out);
    int line = 0;
    if (band <= 0) band = g.height;
    while (line < g.height) {
      MByte *planes[3] = {nullptr, nullptr, nullptr};
      MInt32 pitches[3] = {0, 0, 0};
      for (int c = 0; c < g.nc && c < 3; c++) {
        // Line `line` of the image is line line * v / vmax of the component.
        int cy = (line * g.v[c] / g.vmax) >> shift;
        // A band must start on a line that maps to a whole output line in each plane, because the
        // division and shift round down.
        planes[c] = (*out)[c].px.data() + (size_t)cy * (*out)[c].w;
        pitches[c] = (*out)[c].w;
      }
      // Goes in as the number of lines wanted and comes back as the number delivered, which may be
      // smaller.
      MInt32 n = band;
      JpgResult r = xqpJpgDecoderScanlines(dec, planes, pitches, 0, &n);
      if (r) return r;
      // Stops the loop when the decoder makes no progress. The result is still 0, and the lines
      // not delivered keep their 0xEE fill.
      if (n == 0) break;
      line += n;
    }
    return 0;
  }
};

// Largest difference between two planes over the area both define; -1 when a size differs
// by more than the rounding of component sizes.
inline int MaxDiff(const Plane &a, const Plane &b, double *mean = nullptr) {
  int w = a.w < b.w ? a.w : b.w, h = a.h < b.h ? a.h : b.h;
  // One sample is tolerated because the reference rounds component sizes up and this decoder
  // rounds down. On this return mean isn't written.
  if (abs(a.w - b.w) > 1 || abs(a.h - b.h) > 1) return -1;
  int m = 0;
  double sum = 0;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int dd = abs((int)a.at(x, y) - (int)b.at(x, y));
      sum += dd;
      if (dd > m) m = dd;
    }
  }
  if (mean) *mean = (w > 0 && h > 0) ? sum / (w * h) : 0;
  return m;
}

// An empty result stands for a missing file, a short read or an empty file alike.
inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::vector<uint8_t> v;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return v;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  v.resize((size_t)n);
  if (n > 0 && fread(v.data(), 1, (size_t)n, f) != (size_t)n) v.clear();
  fclose(f);
  return v;
}

// Writes entropy-coded bits with byte stuffing; flush pads with 1 bits.
struct BitWriter {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int n = 0;
  // Takes the lowest `bits` bits of v, highest first, up to 32; a count of 0 writes nothing.
  void Put(uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++n == 8) {
        out.push_back((uint8_t)acc);
        // In entropy-coded data 0xFF must be followed by 0, or a decoder would take it for the
        // start of a marker.
        if ((acc & 0xFF) == 0xFF) out.push_back(0);
        acc = 0;
        n = 0;
      }
    }
  }
  // Pending bits 101 become 10111111. Nothing is added on a byte boundary, and a padded byte of
  // 0xFF is stuffed like any other.
  void Flush() {
    while (n) Put(1, 1);
  }
};

// Hand-made JPEG streams, segment by segment.
struct Builder {
  std::vector<uint8_t> b;
  Builder &Raw(std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back((uint8_t)x);
    return *this;
  }
  Builder &Bytes(const std::vector<uint8_t> &v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Builder &Soi() { return Raw({0xFF, 0xD8}); }
  Builder &Eoi() { return Raw({0xFF, 0xD9}); }
  Builder &Seg(int m, const std::vector<uint8_t> &payload, int lengthAdjust = 0) {
    // The length field counts its own two bytes but not the marker, so a 65-byte table gives 67. A
    // nonzero lengthAdjust makes the field disagree with the payload, which is still written in
    // full.
    int len = (int)payload.size() + 2 + lengthAdjust;
    Raw({0xFF, m, (len >> 8) & 255, len & 255});
    return Bytes(payload);
  }
  // Returns only the payload, for use with Seg. With one value in all 64 places the zig-zag order
  // doesn't matter; without `wide` only the low 8 bits are kept.
  static std::vector<uint8_t> Dqt(int tq, int value, bool wide = false) {
    std::vector<uint8_t> p = {(uint8_t)((wide ? 0x10 : 0) | tq)};
    for (int i = 0; i < 64; i++) {
      if (wide) p.push_back((uint8_t)(value >> 8));
      p.push_back((uint8_t)value);
    }
    return p;
  }
  struct Comp {
    // hv packs the horizontal factor in the high four bits and the vertical one in the low four,
    // so 2 by 2 is 0x22.
    int id, hv, tq;
  };
  // The segment stores height before width, the reverse of the parameter order.
  Builder &Sof(int m, int w, int h, std::vector<Comp> comps, int precision = 8) {
    std::vector<uint8_t> p = {(uint8_t)precision, (uint8_t)(h >> 8), (uint8_t)h,
                              (uint8_t)(w >> 8),  (uint8_t)w,        (uint8_t)comps.size()};
    for (const Comp &c : comps) {
      p.push_back((uint8_t)c.id);
      p.push_back((uint8_t)c.hv);
      p.push_back((uint8_t)c.tq);
    }
    return Seg(m, p);
  }
  static std::vector<uint8_t> Dht(int tc, const std::vector<int> &counts16,
                                  const std::vector<int> &symbols) {
    std::vector<uint8_t> p = {(uint8_t)tc};
    // Lengths missing from the list count as zero codes. Nothing checks that the counts add up to
    // the number of symbols.
    for (int i = 0; i < 16; i++) p.push_back((uint8_t)(i < (int)counts16.size() ? counts16[i] : 0));
    for (int s : symbols) p.push_back((uint8_t)s);
    return p;
  }
  // One-code tables: DC symbol `dc` and AC symbol `ac`, each the 1-bit code 0.
  Builder &TinyTables(int dc = 0, int ac = 0, int index = 0) {
    // With both symbols at 0, a whole block is the two bits 00: a DC difference of zero, then end
    // of block.
    Seg(0xC4, Dht(index, {1}, {dc}));
    return Seg(0xC4, Dht(0x10 | index, {1}, {ac}));
  }
  // Each pair is a component id and its table selectors, DC in the high four bits and AC in the
  // low. The entropy-coded bytes must be appended straight after this segment.
  Builder &Sos(std::vector<std::pair<int, int>> comps, int ss = 0, int se = 63, int ahal = 0) {
    std::vector<uint8_t> p = {(uint8_t)comps.size()};
    for (auto &c : comps) {
      p.push_back((uint8_t)c.first);
      p.push_back((uint8_t)c.second);
    }
    p.push_back((uint8_t)ss);
    p.push_back((uint8_t)se);
    p.push_back((uint8_t)ahal);
    return Seg(0xDA, p);
  }
};

}  // namespace jpgtest

#endif
