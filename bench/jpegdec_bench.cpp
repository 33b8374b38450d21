// JPEG decoding to planar YCbCr at 1/1 and 1/8: this decoder against the reference codec with
// its SIMD code, and (in a child process with JSIMD_FORCENONE=1) without it, on the same
// 6-megapixel 4:2:0 image. Prints the ratios after the benchmark table.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "qvui/qvjpeg.h"
#include "jpeg_reference.h"

namespace {

// Times two JPEG decoders on one synthetic picture that is encoded once and kept in memory.
// DecodeOurs reads it through the MemCb callback, DecodeRef through the library's memory source,
// and both write into g_planes. After the registered benchmarks main takes medians of its own, and
// runs this program again as a child to time the reference under another environment. The child's
// only output is two numbers, which the parent parses.
const int kW = 3000, kH = 2000;

// Smooth waves, finer detail that is strong or weak in alternate 200 x 150 blocks, and noise of -8
// to 7. The generator starts from a fixed nonzero seed, so each process, the child included,
// decodes the same picture.
std::vector<uint8_t> MakeImage() {
  std::vector<uint8_t> rgb((size_t)kW * kH * 3);
  uint32_t s = 12345;
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      double base = 128 + 60 * sin(x * 0.004 + y * 0.002) + 40 * cos(y * 0.011 - x * 0.003);
      double detail = 20 * sin(x * 0.15) * cos(y * 0.13) * (((x / 200 + y / 150) & 1) ? 1 : 0.2);
      int noise = (int)(s & 15) - 8;
      for (int c = 0; c < 3; c++) {
        int v = (int)(base + detail * (c == 1 ? 0.5 : 1) + noise + c * 15 - 15);
        rgb[((size_t)y * kW + x) * 3 + c] = (uint8_t)std::min(255, std::max(0, v));
      }
    }
  }
  return qvtest::RefEncodeJpeg(rgb, kW, kH, 3,
                               [](jpeg_compress_struct &c) { jpeg_set_quality(&c, 90, TRUE); });
}

// Built on the first call; main calls it before timing so that the encoding is not measured.
const std::vector<uint8_t> &Image() {
  static std::vector<uint8_t> img = MakeImage();
  return img;
}

struct Mem {
  const uint8_t *d;
  int n, pos;
};
// Op 0 reads, op 3 seeks and op 4 tells the position. A read near the end is short: with n = 100,
// pos = 90 and a count of 32 it copies 10 bytes, and the next read returns 0. Seek origin 1 is the
// end and other nonzero origins are the current position.
MInt32 MemCb(MInt32 op, MVoid *stream, MVoid *args) {
  Mem *m = (Mem *)stream;
  if (op == 0) {
    JpgStreamArgs *a = (JpgStreamArgs *)args;
    int k = std::min(a->count, m->n - m->pos);
    memcpy(a->data, m->d + m->pos, (size_t)k);
    m->pos += k;
    return k;
  }
  if (op == 3) {
    JpgSeekArgs *a = (JpgSeekArgs *)args;
    m->pos = (a->origin == 0 ? 0 : a->origin == 1 ? m->n : m->pos) + a->offset;
    return 0;
  }
  if (op == 4) return m->pos;
  return 0;
}

// Kept between runs, so repeated decodes at one scale reuse the memory instead of timing its
// allocation.
std::vector<uint8_t> g_planes[3];

void DecodeOurs(int scale) {
  const std::vector<uint8_t> &img = Image();
  Mem m = {img.data(), (int)img.size(), 0};
  JpgDecoderParams p = {};
  p.stream = &m;
  p.streamCallback = MemCb;
  p.bufferSize = 0x20000;
  JpgDecoder *d = nullptr;
  // Failures abort, as a decode that stopped early would look like a fast one.
  if (xqpJpgDecoderCreate(&d, &p) != 0) abort();
  MInt32 s = scale;
  // The scale is set before the first scanline is asked for.
  xqpJpgDecoderSetProp(d, JPGDEC_PROP_SCALE, &s, 4);
  int w = kW / scale, cw = kW / 2 / scale;
  // Planes are packed, with the width as pitch, and have 16 spare lines.
  for (int c = 0; c < 3; c++) g_planes[c].resize((size_t)(c ? cw : w) * (kH / scale + 16));
  MByte *planes[3] = {g_planes[0].data(), g_planes[1].data(), g_planes[2].data()};
  MInt32 pitches[3] = {w, cw, cw};
  MInt32 n = kH;
  if (xqpJpgDecoderScanlines(d, planes, pitches, 0, &n) != 0) abort();
  xqpJpgDecoderDestroy(d);
}

void DecodeRef(int scale) {
  const std::vector<uint8_t> &img = Image();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the process on a fatal error, so no status is checked below.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, img.data(), (unsigned long)img.size());
  jpeg_read_header(&cinfo, TRUE);
  // Takes the planes as they are decoded, without upsampling or colour conversion. It has to be
  // set between reading the header and starting.
  cinfo.raw_data_out = TRUE;
  cinfo.scale_num = 1;
  cinfo.scale_denom = (unsigned)scale;
  jpeg_start_decompress(&cinfo);
  // The lines in one row of MCUs, which a raw read must have room for: 2 * 8 = 16 at 1/1 and 2 * 1
  // = 2 at 1/8.
  int rows = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
  int cr[3], cwid[3];
  std::vector<JSAMPROW> r[3];
  JSAMPARRAY arr[3];
  // Block counts include the padding at the edges, so the buffers hold whole blocks rather than
  // just the visible picture.
  for (int c = 0; c < 3; c++) {
    jpeg_component_info *ci = &cinfo.comp_info[c];
    cr[c] = ci->v_samp_factor * ci->DCT_scaled_size;
    cwid[c] = (int)ci->width_in_blocks * ci->DCT_scaled_size;
    g_planes[c].resize((size_t)cwid[c] * ((size_t)ci->height_in_blocks * ci->DCT_scaled_size + 32));
    r[c].resize(cr[c]);
    arr[c] = r[c].data();
  }
  int band = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    for (int c = 0; c < 3; c++)
      for (int y = 0; y < cr[c]; y++)
        r[c][y] = g_planes[c].data() + (size_t)(band * cr[c] + y) * cwid[c];
    // Each call fills one band and advances output_scanline, which ends the loop. At 1/1 a band is
    // 16 luma and 8 chroma lines, so 2000 lines take 125 bands.
    jpeg_read_raw_data(&cinfo, arr, (JDIMENSION)rows);
    band++;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

double MedianMs(void (*fn)(int), int scale, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; i++) {
    const double a = BenchCpuMs();
    fn(scale);
    t.push_back(BenchCpuMs() - a);
  }
  std::sort(t.begin(), t.end());
  // The middle of an odd number of runs: index 7 of 15, or 12 of 25.
  return t[t.size() / 2];
}

void BM_Ours_1_1(benchmark::State &st) {
  for (auto _ : st) DecodeOurs(1);
}
void BM_Ours_1_8(benchmark::State &st) {
  for (auto _ : st) DecodeOurs(8);
}
void BM_Reference_1_1(benchmark::State &st) {
  for (auto _ : st) DecodeRef(1);
}
void BM_Reference_1_8(benchmark::State &st) {
  for (auto _ : st) DecodeRef(8);
}
BENCHMARK(BM_Ours_1_1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_1_1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_1_8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_1_8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Must print nothing but the two times, 1/1 first, because the parent reads them with fscanf.
  if (argc > 1 && strcmp(argv[1], "--reference-only") == 0) {
    // Child: times the reference codec as its environment configures it.
    Image();
    printf("%f %f\n", MedianMs(DecodeRef, 1, 15), MedianMs(DecodeRef, 8, 25));
    return 0;
  }
  Image();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (getenv("JPEGDEC_BENCH_NO_SUMMARY")) return 0;
  double ours1 = MedianMs(DecodeOurs, 1, 15), ours8 = MedianMs(DecodeOurs, 8, 25);
  double simd1 = MedianMs(DecodeRef, 1, 15), simd8 = MedianMs(DecodeRef, 8, 25);
  double none1 = 0, none8 = 0;
  // libjpeg-turbo looks at this variable when it sets up its SIMD code, which this process has
  // already done, hence a new one.
  std::string cmd = std::string("JSIMD_FORCENONE=1 '") + argv[0] + "' --reference-only";
  FILE *child = popen(cmd.c_str(), "r");
  // If the child fails, both times become 0: the table shows a ratio of 0.00 and the summary
  // against the C code is left out.
  if (!child || fscanf(child, "%lf %lf", &none1, &none8) != 2) none1 = none8 = 0;
  if (child) pclose(child);
  printf("\n6-megapixel 4:2:0 (%dx%d, %zu bytes) to planar YCbCr, median ms:\n", kW, kH,
         Image().size());
  printf(
      "  scale  this decoder  reference SIMD  reference no SIMD  ratio vs SIMD  ratio vs no "
      "SIMD\n");
  printf("  1/1   %10.2f  %14.2f  %17.2f  %13.2f  %16.2f\n", ours1, simd1, none1, simd1 / ours1,
         none1 / ours1);
  printf("  1/8   %10.2f  %14.2f  %17.2f  %13.2f  %16.2f\n", ours8, simd8, none8, simd8 / ours8,
         none8 / ours8);
  printf(
      "  (ratio = reference time / this decoder's time; above 1 means this decoder is faster)\n");
  BenchSummary("JPEG decode 4:2:0 1/1 6 MP", ours1, "libjpeg-turbo SIMD", simd1, 1.0);
  if (none1 > 0) BenchSummary("JPEG decode 4:2:0 1/1 6 MP", ours1, "libjpeg-turbo C", none1, 0);
  BenchSummary("JPEG decode 4:2:0 1/8 6 MP", ours8, "libjpeg-turbo SIMD", simd8, 0);
  benchmark::Shutdown();
  return 0;
}
