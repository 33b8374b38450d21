// The JPEG encoder against libjpeg-turbo on the same 6-megapixel image at quality 85, from
// packed RGB and from planar 4:2:0. libjpeg-turbo is measured with its SIMD code and, in a child
// process started with JSIMD_FORCENONE=1, with its portable C code. Prints the time ratios.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_summary.h"
#include "qvui/qvjpegenc.h"

namespace {

// Times two JPEG encoders on one cached picture, given as packed RGB or as ready 4:2:0 planes, and
// can also print hashes of this encoder's output. TestImage supplies the picture, QvuiEncode and
// TurboEncode compress it into memory, and BestMs takes the shortest run for the summary. The
// first argument selects a mode: --peer-times is what the program runs itself with as a child,
// --hash and --profile stand alone, and anything else goes on to the benchmarks.
const int kW = 3000, kH = 2000, kQuality = 85;

struct Image {
  std::vector<MByte> rgb;      // packed RGB
  // u and v have half the width and half the height of y, with no padding between rows.
  std::vector<MByte> y, u, v;  // planar 4:2:0 of the same picture
};

// The shared corpus lies beside the source tree.
std::string CorpusDir() {
#ifdef QVUI_CORPUS_DIR
  return QVUI_CORPUS_DIR;
#else
  // Cuts the path of this source at its last /bench/, so /a/bench/x.cpp gives /a/../shared/corpus.
  // A path without that part falls back to one relative to the working directory.
  std::string f = __FILE__;
  const size_t cut = f.rfind("/bench/");
  return cut == std::string::npos ? std::string("../shared/corpus")
                                  : f.substr(0, cut) + "/../shared/corpus";
#endif
}

// The corpus picture tiled (mirrored) up to 6 megapixels, or a synthetic one without it.
const Image &TestImage() {
  static Image img;
  // Filled on the first call and returned from then on, so the reference stays valid for the whole
  // run.
  if (!img.rgb.empty()) return img;
  std::vector<MByte> src;
  int sw = 0, sh = 0;
  const std::string path = CorpusDir() + "/jpeg/reference/testorig.ppm";
  if (FILE *f = fopen(path.c_str(), "rb")) {
    int maxv = 0;
    if (fscanf(f, "P6 %d %d %d", &sw, &sh, &maxv) == 3 && sw > 0 && sh > 0) {
      // Skips the single whitespace byte that ends a PPM header; without it the pixels would be
      // shifted by one byte.
      fgetc(f);
      src.resize(size_t(sw) * size_t(sh) * 3);
      // A short file is treated like a missing one and leads to the synthetic picture.
      if (fread(src.data(), 1, src.size(), f) != src.size()) src.clear();
    }
    fclose(f);
  }
  img.rgb.resize(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      MByte *px = &img.rgb[(size_t(y) * kW + x) * 3];
      if (!src.empty()) {
        // Every second tile is mirrored, so no hard seams appear where tiles meet. With sw = 100,
        // x = 130 folds back to 199 - 130 = 69, and x = 200 starts again at 0.
        int tx = x % (2 * sw), ty = y % (2 * sh);
        if (tx >= sw) tx = 2 * sw - 1 - tx;
        if (ty >= sh) ty = 2 * sh - 1 - ty;
        std::memcpy(px, &src[(size_t(ty) * sw + tx) * 3], 3);
      } else {
        px[0] = MByte((x * 7 + y * 3) & 255);
        px[1] = MByte((x * y) >> 6);
        px[2] = MByte(((x ^ y) * 5) & 255);
      }
    }
  img.y.resize(size_t(kW) * kH);
  img.u.resize(size_t(kW / 2) * (kH / 2));
  img.v.resize(img.u.size());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const MByte *p = &img.rgb[(size_t(y) * kW + x) * 3];
      // The weights are in 1/65536 and add up to 65536, so white stays at 255; 32768 rounds to
      // nearest.
      img.y[size_t(y) * kW + x] = MByte((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
    }
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      // Takes the top-left pixel of each 2 x 2 block rather than their average.
      const MByte *p = &img.rgb[(size_t(2 * y) * kW + 2 * x) * 3];
      // The weights add up to 0, so a grey pixel gives exactly 128. With 32767 as the rounding
      // term pure blue comes to 16777215 >> 16 = 255; one more would give 256.
      const int cb = (-11059 * p[0] - 21709 * p[1] + 32768 * p[2] + (128 << 16) + 32767) >> 16;
      const int cr = (32768 * p[0] - 27439 * p[1] - 5329 * p[2] + (128 << 16) + 32767) >> 16;
      img.u[size_t(y) * (kW / 2) + x] = MByte(std::min(255, std::max(0, cb)));
      img.v[size_t(y) * (kW / 2) + x] = MByte(std::min(255, std::max(0, cr)));
    }
  return img;
}

// Output into a buffer kept between runs.
struct Sink {
  std::vector<MByte> buf;
  // Only the first used bytes of buf are output; the size of buf is merely the room available.
  size_t used = 0;
};

// Op 1 appends and op 4 tells the position; other ops do nothing and return 0. A write that does
// not fit doubles the needed size: 60000 used plus 10000 new in a buffer of 65536 grows it to
// 140000. Callers start with a large buffer so that timed runs seldom or never grow it.
MInt32 SinkOp(MInt32 op, MVoid *stream, MVoid *args) {
  Sink *s = static_cast<Sink *>(stream);
  if (op == 1) {
    JpgStreamArgs *a = static_cast<JpgStreamArgs *>(args);
    if (s->used + size_t(a->count) > s->buf.size()) s->buf.resize((s->used + size_t(a->count)) * 2);
    std::memcpy(s->buf.data() + s->used, a->data, size_t(a->count));
    s->used += size_t(a->count);
    return a->count;
  }
  if (op == 4) return MInt32(s->used);
  return 0;
}

size_t QvuiEncode(bool rgb, Sink &sink) {
  const Image &img = TestImage();
  // Rewinds without freeing, so a sink can be reused from run to run.
  sink.used = 0;
  JpgEncoderParams p = {};
  p.stream = &sink;
  p.width = kW;
  p.height = kH;
  // Layout 16 is packed RGB and layout 1 is planar 4:2:0, as the pointers and pitches below show.
  p.layout = MByte(rgb ? 16 : 1);
  p.sampling = 0;
  p.bufferSize = 65536;
  p.streamCallback = SinkOp;
  JpgEncoder *e = MNull;
  if (xqpJpgEncoderCreate(&e, &p) != JPG_OK) return 0;
  MInt32 q = kQuality;
  xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4);
  MVoid *planes[3];
  MInt32 pitches[3];
  if (rgb) {
    // Packed input has one plane, and the same pointer and pitch fill all three slots.
    planes[0] = planes[1] = planes[2] = const_cast<MByte *>(img.rgb.data());
    pitches[0] = pitches[1] = pitches[2] = kW * 3;
  } else {
    planes[0] = const_cast<MByte *>(img.y.data());
    planes[1] = const_cast<MByte *>(img.u.data());
    planes[2] = const_cast<MByte *>(img.v.data());
    pitches[0] = kW;
    pitches[1] = pitches[2] = kW / 2;
  }
  const JpgResult r = xqpJpgEncoderScanlines(e, planes, pitches, 0, kH);
  const JpgResult d = xqpJpgEncoderDestroy(e);
  // The size is read only after the encoder is destroyed, so bytes written by either call are
  // counted. An error in either gives 0.
  return (r || d) ? 0 : sink.used;
}

size_t TurboEncode(bool rgb, std::vector<MByte> &buf) {
  const Image &img = TestImage();
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *mem = buf.data();
  unsigned long size = buf.size();
  // The library starts with the caller's buffer. If that is too small it allocates a larger one
  // and changes mem, which is why mem is compared with the buffer at the end.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space and sampling from
  // it.
  c.in_color_space = rgb ? JCS_RGB : JCS_YCbCr;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, kQuality, TRUE);
  // The planes go in as they are, so the library does no colour conversion or downsampling, just
  // as with the planar input above.
  if (!rgb) c.raw_data_in = TRUE;
  jpeg_start_compress(&c, TRUE);
  if (rgb) {
    JSAMPROW rows[16];
    while (c.next_scanline < c.image_height) {
      int n = 0;
      // Hands over up to 16 rows at a time and fewer at the bottom, if the height is not a
      // multiple of 16.
      for (; n < 16 && c.next_scanline + JDIMENSION(n) < c.image_height; ++n)
        rows[n] = const_cast<MByte *>(&img.rgb[size_t(c.next_scanline + JDIMENSION(n)) * kW * 3]);
      jpeg_write_scanlines(&c, rows, JDIMENSION(n));
    }
  } else {
    JSAMPROW yr[16], ur[8], vr[8];
    JSAMPARRAY planes[3] = {yr, ur, vr};
    // A raw write takes one whole row of MCUs: 16 luma lines and 8 of each chroma plane. Row
    // numbers are clamped so that a height that is no multiple of 16 would repeat its last line;
    // 2000 lines make exactly 125 writes.
    while (c.next_scanline < c.image_height) {
      const JDIMENSION l = c.next_scanline;
      for (int i = 0; i < 16; ++i)
        yr[i] = const_cast<MByte *>(&img.y[size_t(std::min<int>(int(l) + i, kH - 1)) * kW]);
      for (int i = 0; i < 8; ++i) {
        const size_t row = size_t(std::min<int>(int(l) / 2 + i, kH / 2 - 1)) * (kW / 2);
        ur[i] = const_cast<MByte *>(&img.u[row]);
        vr[i] = const_cast<MByte *>(&img.v[row]);
      }
      jpeg_write_raw_data(&c, planes, 16);
    }
  }
  jpeg_finish_compress(&c);
  // The final size is stored by jpeg_finish_compress, so it is not valid earlier.
  const size_t out = size;
  if (mem != buf.data()) free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

void BM_Qvui_Rgb420(benchmark::State &state) {
  Sink sink;
  // 8 MiB up front, made outside the timed loop.
  sink.buf.resize(8 << 20);
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = QvuiEncode(true, sink));
  state.counters["bytes"] = double(bytes);
  // Items are pixels, so the rate shown is pixels per second.
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
void BM_Turbo_Rgb420(benchmark::State &state) {
  std::vector<MByte> buf(8 << 20);
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = TurboEncode(true, buf));
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
void BM_Qvui_I420(benchmark::State &state) {
  Sink sink;
  sink.buf.resize(8 << 20);
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = QvuiEncode(false, sink));
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
void BM_Turbo_I420(benchmark::State &state) {
  std::vector<MByte> buf(8 << 20);
  size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = TurboEncode(false, buf));
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_Qvui_Rgb420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turbo_Rgb420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qvui_I420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turbo_I420)->Unit(benchmark::kMillisecond);

// Best of a few runs, in milliseconds of process CPU time.
template <typename F>
double BestMs(F f, int runs = 11) {
  // The shortest run is the one least disturbed by other work. It also drops the first run, which
  // may include building the test picture.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double t0 = BenchCpuMs();
    f();
    best = std::min(best, BenchCpuMs() - t0);
  }
  return best;
}

// Fills RGB first and planar second. The parent calls it for the SIMD times and the child for the
// portable ones, so both are measured alike.
void PeerTimes(double out[2]) {
  std::vector<MByte> buf(8 << 20);
  out[0] = BestMs([&] { TurboEncode(true, buf); });
  out[1] = BestMs([&] { TurboEncode(false, buf); });
}

// Encoder streams of many pictures, sizes and settings, each as a 64-bit hash: two builds that
// print the same lines encode these pictures to the same bytes.
struct HashCase {
  // The rows in PrintHashes rely on this order of fields.
  MInt32 layout, sampling, w, h, quality, restart, mode, picture;
};

// Folds in one byte at a time, by xor and then a multiplication that wraps at 64 bits, so the
// order of the bytes matters. Changing either constant changes every printed hash.
MUInt64 Fnv(const MByte *p, size_t n) {
  MUInt64 h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Picture 0 is the bench image (its top-left corner at smaller sizes); 1 noise over the full
// range, 2 a smooth gradient with a little noise, 3 flat areas with hard edges.
MByte Sample(MInt32 picture, MInt32 x, MInt32 y, MInt32 ch, MUInt32 &rng) {
  // Advances for every sample, even where the picture ignores the noise. The top 8 bits are used,
  // as the low bits of such a generator repeat quickly.
  rng = rng * 1664525u + 1013904223u;
  const MInt32 n = MInt32(rng >> 24);
  switch (picture) {
    case 1:
      return MByte(n);
    case 2:
      // The ramp wraps at 256 and the noise adds -3 to 4, so the result needs clamping at both
      // ends.
      return MByte(std::min(255, std::max(0, (x * 3 + y * 2 + ch * 40) % 256 + (n & 7) - 3)));
    default:
      // Cells of 5 x 7 samples switch between a high and a low level: 250 and 5 on channel 0, 130
      // and 65 on channel 2.
      return MByte(((x / 5 + y / 7 + ch) & 1) ? 250 - ch * 60 : 5 + ch * 30);
  }
}

// Builds the input planes for one case, encodes them and hashes the stream. The picture depends
// only on the case and the bench image, so equal encoders print equal hashes.
MUInt64 HashEncode(const HashCase &c) {
  const Image &img = TestImage();
  const bool rgb = c.layout == 16 || c.layout == 5;
  const MInt32 planes = c.layout == 0 ? 1 : 3;
  std::vector<std::vector<MByte>> data(3);
  MVoid *pl[3];
  MInt32 pitches[3];
  MUInt32 rng = MUInt32(c.w * 31 + c.h * 7 + c.picture);
  for (MInt32 i = 0; i < planes; ++i) {
    // Chroma planes of the 4:2:0 and 4:2:2 layouts hold half the columns and lines they need.
    const bool half = !rgb && i > 0 && (c.layout == 1 || c.layout == 2);
    // Odd sizes round up: a 4:2:0 picture 333 wide has chroma rows of 167. Packed RGB counts
    // bytes, three per pixel.
    const MInt32 pw = c.layout == 16 ? c.w * 3 : half ? (c.w + 1) / 2 : c.w;
    const MInt32 ph = half && c.layout == 1 ? (c.h + 1) / 2 : c.h;
    data[i].resize(size_t(pw) * size_t(ph));
    // For packed RGB x steps through bytes and i stays 0; for planes x steps through pixels and i
    // picks the channel. Picture 0 is copied from the bench image, so such a case must not be
    // larger than 3000 x 2000.
    for (MInt32 y = 0; y < ph; ++y)
      for (MInt32 x = 0; x < pw; ++x)
        data[i][size_t(y) * pw + x] =
            c.picture == 0
                ? img.rgb[(size_t(y) * kW * 3 + size_t(x) * (c.layout == 16 ? 1 : 3) + i)]
                : Sample(c.picture, x, y, i, rng);
    pl[i] = data[i].data();
    pitches[i] = pw;
    // Packed RGB is complete after one pass.
    if (c.layout == 16) break;
  }
  if (c.layout == 16) pl[1] = pl[2] = pl[0], pitches[1] = pitches[2] = pitches[0];
  // Grey input has just one plane, which is repeated so that no slot is left unset.
  if (c.layout == 0) pl[1] = pl[2] = pl[0], pitches[1] = pitches[2] = pitches[0];
  Sink sink;
  sink.buf.resize(size_t(c.w) * c.h * 4 + 65536);
  JpgEncoderParams p = {};
  p.stream = &sink;
  p.width = c.w;
  p.height = c.h;
  p.layout = MByte(c.layout);
  p.sampling = MByte(c.sampling);
  // Much smaller than the 65536 of the timed runs, so the output passes through the callback in a
  // different split.
  p.bufferSize = 4096;
  p.streamCallback = SinkOp;
  JpgEncoder *e = MNull;
  if (xqpJpgEncoderCreate(&e, &p) != JPG_OK) return 0;
  MInt32 q = c.quality, r = c.restart, m = c.mode;
  xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4);
  // Zero leaves the encoder's own setting alone.
  if (r) xqpJpgEncoderSetProp(e, JPGENC_PROP_RESTART_INTERVAL, &r, 4);
  xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY_MODE, &m, 4);
  const JpgResult res = xqpJpgEncoderScanlines(e, pl, pitches, 0, c.h);
  const JpgResult d = xqpJpgEncoderDestroy(e);
  // A failed encode yields its error code in place of a hash, and a failed creation 0.
  return (res || d) ? MUInt64(res ? res : d) : Fnv(sink.buf.data(), sink.used);
}

int PrintHashes() {
  static const HashCase cases[] = {
      {16, 0, kW, kH, 85, 0, 0, 0},    {16, 0, 1000, 600, 100, 0, 0, 0},
      {16, 0, 1000, 600, 50, 7, 1, 0}, {16, 0, 333, 257, 85, 0, 0, 1},
      {16, 0, 333, 257, 100, 0, 1, 1}, {16, 0, 64, 48, 20, 1, 0, 1},
      {16, 1, 251, 131, 85, 3, 0, 2},  {16, 2, 129, 250, 95, 0, 1, 3},
      {16, 3, 97, 99, 85, 0, 0, 1},    {16, 4, 100, 37, 85, 0, 0, 2},
      {5, 0, 301, 203, 85, 0, 0, 1},   {5, 3, 77, 91, 92, 5, 1, 3},
      {5, 1, 255, 17, 100, 0, 0, 2},   {1, 0, 333, 257, 85, 0, 0, 1},
      {1, 0, 640, 480, 100, 2, 1, 2},  {4, 0, 123, 45, 85, 0, 0, 1},
      {0, 0, 200, 111, 75, 0, 0, 3},   {2, 0, 97, 65, 85, 0, 1, 1},
  };
  for (const HashCase &c : cases)
    printf("layout %d sampling %d %dx%d q%d restart %d mode %d picture %d: %016llx\n", c.layout,
           c.sampling, c.w, c.h, c.quality, c.restart, c.mode, c.picture,
           (unsigned long long)HashEncode(c));
  {
    Sink sink;
    sink.buf.resize(8 << 20);
    // A failed encode returns 0 bytes, which prints as the start value of the hash.
    const size_t n = QvuiEncode(false, sink);
    printf("bench planar 4:2:0: %016llx\n", (unsigned long long)Fnv(sink.buf.data(), n));
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peer-times") == 0) {
    double t[2];
    PeerTimes(t);
    // The parent reads these two numbers with fscanf, so this mode must print nothing else.
    printf("%.6f %.6f\n", t[0], t[1]);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--hash") == 0) return PrintHashes();
  // --profile N: N encodes of the RGB picture and nothing else, for a profiler.
  if (argc > 2 && std::strcmp(argv[1], "--profile") == 0) {
    Sink sink;
    sink.buf.resize(8 << 20);
    TestImage();
    // A count that is not a number becomes 0 and encodes nothing.
    for (int i = atoi(argv[2]); i > 0; --i) QvuiEncode(true, sink);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // One summary from the same image: this encoder, the peer with SIMD, and the peer without.
  Sink sink;
  sink.buf.resize(8 << 20);
  // The sink is shared by both measurements and already large enough, so they do not time its
  // growth.
  const double ours[2] = {BestMs([&] { QvuiEncode(true, sink); }),
                          BestMs([&] { QvuiEncode(false, sink); })};
  double simd[2];
  PeerTimes(simd);
  double plain[2] = {0, 0};
  char self[4096];
  // readlink adds no terminating zero, so one byte is held back for it. This path exists on Linux;
  // if the call fails, the portable times stay 0.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n > 0) {
    self[n] = 0;
    // The variable must be in the environment before libjpeg-turbo sets itself up, so it takes a
    // fresh process.
    const std::string cmd = std::string("JSIMD_FORCENONE=1 '") + self + "' --peer-times";
    if (FILE *p = popen(cmd.c_str(), "r")) {
      // Half a result is not used: unless both numbers parse, both are reset to 0.
      if (fscanf(p, "%lf %lf", &plain[0], &plain[1]) != 2) plain[0] = plain[1] = 0;
      pclose(p);
    }
  }
  const char *names[2] = {"RGB to 4:2:0", "planar 4:2:0"};
  for (int i = 0; i < 2; ++i) {
    // A missing portable time shows as a ratio of 0.00 instead of a division by zero.
    printf(
        "jpeg encode %s %dx%d q%d: qvui %.1f ms, libjpeg-turbo SIMD %.1f ms (ratio %.2f), "
        "libjpeg-turbo JSIMD_FORCENONE=1 %.1f ms (ratio %.2f)\n",
        names[i], kW, kH, kQuality, ours[i], simd[i], ours[i] / simd[i], plain[i],
        plain[i] > 0 ? ours[i] / plain[i] : 0.0);
  }
  printf("(ratio = qvui time / peer time; below 1 means qvui is faster)\n");
  for (int i = 0; i < 2; ++i) {
    const std::string job = std::string("JPEG encode ") + names[i] + " q85 6 MP";
    BenchSummary(job.c_str(), ours[i], "libjpeg-turbo SIMD", simd[i], i == 0 ? 1.6 : 0);
    // Leaves out the comparison with the portable code when the child gave no times.
    if (plain[i] > 0)
      BenchSummary(job.c_str(), ours[i], "libjpeg-turbo C", plain[i], i == 0 ? 0.5 : 0);
  }
  return 0;
}
