// Bitmap loading: MdBitmapLoad of a 3000 x 2000 4:2:0 JPEG into a 750 x 500 BGR24 bitmap against
// libjpeg-turbo decoding it at scale 1/4 to BGR (with its SIMD code and without it, in a child
// process with JSIMD_FORCENONE=1), MdBitmapLoad of a 1024 x 768 RGBA PNG into 0x37000777 against
// libpng's simplified read to BGRA, and the step-wise load against the plain one.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_photo.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"

namespace {

// Measures MdBitmapLoad on a JPEG and a PNG beside the image libraries decoding the same bytes.
// The test files are synthesised in memory and cached by Photo() and Png(); Loader holds the
// component manager and the target bitmaps, while the peer functions write to the shared g_out.
// main registers the five loads with Google Benchmark, then times them again with TimeIt for a
// ratio table. For the run without SIMD it starts itself as a child process that prints one number
// and exits.
constexpr int kW = 3000, kH = 2000, kTW = 750, kTH = 500, kPW = 1024, kPH = 768;

std::vector<unsigned char> &Photo() {
  static std::vector<unsigned char> file = BenchPhotoJpeg(kW, kH);
  return file;
}

std::vector<unsigned char> &Png() {
  static std::vector<unsigned char> file;
  if (!file.empty()) return file;
  std::vector<unsigned char> px(size_t(kPW) * kPH * 4);
  for (int y = 0; y < kPH; ++y)
    for (int x = 0; x < kPW; ++x) {
      unsigned char *p = &px[(size_t(y) * kPW + x) * 4];
      p[0] = (unsigned char)(x * 255 / kPW);
      p[1] = (unsigned char)(y * 255 / kPH);
      p[2] = (unsigned char)(((x / 16) ^ (y / 16)) & 1 ? 200 : 40);
      p[3] = (unsigned char)((x + y) & 0xFF);
    }
  png_image img;
  std::memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  img.width = kPW;
  img.height = kPH;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size needed; the second writes the file and
  // leaves the length actually used in size.
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  file.resize(size);
  png_image_write_to_memory(&img, file.data(), &size, 0, px.data(), 0, nullptr);
  file.resize(size);
  return file;
}

// Sized for the larger peer output, 1024 x 768 x 4 = 3,145,728 bytes; the quarter-size JPEG needs
// 750 x 500 x 3 = 1,125,000.
std::vector<unsigned char> g_out(size_t(kPW) * kPH * 4);

void LibjpegQuarter() {
  std::vector<unsigned char> &f = Photo();
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, f.data(), (unsigned long)f.size());
  jpeg_read_header(&d, TRUE);
  // The scale and colour space must follow jpeg_read_header, which fills in defaults for them, and
  // precede jpeg_start_decompress, which fixes the output size at 750 x 500.
  d.scale_num = 1;
  d.scale_denom = 4;
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = g_out.data() + size_t(d.output_scanline) * d.output_width * 3;
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

void LibpngBgra() {
  std::vector<unsigned char> &f = Png();
  png_image img;
  std::memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&img, f.data(), f.size());
  // Set between the two calls: the first puts the file's own format here, the second converts to
  // the one it finds.
  img.format = PNG_FORMAT_BGRA;
  png_image_finish_read(&img, nullptr, g_out.data(), 0, nullptr);
}

// A component manager with both decoders registered and one target bitmap per file type. The
// bitmaps are allocated once and reused by later loads, so allocating them is not part of a
// timing. Steps() and JpegLoad() share jpg.
struct Loader {
  MHandle cm = nullptr;
  MBITMAP jpg{}, png{};
  Loader() {
    if (QVCM_Create(nullptr, &cm) != 0) std::abort();
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 3,
                    MDecoder_XQP2Create);
    QVCM_RegisterEx(cm, MCODEC_CLASS_PNG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_PNG, 3,
                    MDecoder_PNGCreate);
    jpg.colorId = QVCOLOR_RGB888;
    jpg.width = kTW;
    jpg.height = kTH;
    png.colorId = QVCOLOR_ARGB8888;
    png.width = kPW;
    png.height = kPH;
    if (MdBitmapAlloc(&jpg) != 0 || MdBitmapAlloc(&png) != 0) std::abort();
  }
  ~Loader() {
    MdBitmapFree(&jpg);
    MdBitmapFree(&png);
    QVCM_Destroy(cm);
  }
  void Load(std::vector<unsigned char> &file, MBITMAP *b) {
    MStream s = MStreamOpenFromMemoryBlock(file.data(), MInt32(file.size()));
    if (MdBitmapLoad(cm, s, 0, b) != 0) std::abort();
    MStreamClose(s);
  }
  void JpegLoad() { Load(Photo(), &jpg); }
  void PngLoad() { Load(Png(), &png); }
  void Steps() {
    std::vector<unsigned char> &f = Photo();
    MStream s = MStreamOpenFromMemoryBlock(f.data(), MInt32(f.size()));
    MdLoadStepHandle *h = nullptr;
    MInt32 steps = 0;
    if (MdBitmapLoadStartEx(cm, s, MIMG_FILETYPE_JPEG, &jpg, 8, 2, &h, &steps, MFALSE) != 0) {
      std::abort();
    }
    // The start call has set the step count. The steps run back to back, so the whole load is
    // timed, and the handle is ended before its stream is closed.
    for (MInt32 i = 0; i < steps; ++i)
      if (MdBitmapLoadDoStep(h) != 0) std::abort();
    MdBitmapLoadEnd(h);
    MStreamClose(s);
  }
};

double TimeIt(const std::function<void()> &f) {
  // This untimed call also absorbs building the cached test file if it does not exist yet. The
  // result is t[3] of 7 sorted samples, in microseconds.
  f();
  std::vector<double> t;
  for (int k = 0; k < 7; ++k) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::micro>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  // The child run: libjpeg-turbo's time alone (with whatever SIMD setting the environment has).
  if (argc > 1 && std::strcmp(argv[1], "--libjpeg-time") == 0) {
    // Runs before Loader and the benchmark setup, so that stdout carries nothing but the number
    // the parent scans.
    std::printf("%.1f\n", TimeIt(LibjpegQuarter));
    return 0;
  }
  Loader l;
  benchmark::RegisterBenchmark("qvui/MdBitmapLoad jpeg 1/4 BGR24", [&](benchmark::State &s) {
    for (auto _ : s) l.JpegLoad();
  });
  benchmark::RegisterBenchmark("libjpeg-turbo/scale 1/4 BGR", [&](benchmark::State &s) {
    for (auto _ : s) LibjpegQuarter();
  });
  benchmark::RegisterBenchmark("qvui/MdBitmapLoad png 0x37000777", [&](benchmark::State &s) {
    for (auto _ : s) l.PngLoad();
  });
  benchmark::RegisterBenchmark("libpng/simplified BGRA", [&](benchmark::State &s) {
    for (auto _ : s) LibpngBgra();
  });
  benchmark::RegisterBenchmark("qvui/step-wise jpeg 1/4 BGR24", [&](benchmark::State &s) {
    for (auto _ : s) l.Steps();
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double simd = TimeIt(LibjpegQuarter);
  double noSimd = 0;
  // A new process is needed because libjpeg-turbo looks at the variable once and keeps its choice.
  // The quotes hold a path with spaces together.
  const std::string cmd = std::string("JSIMD_FORCENONE=1 '") + argv[0] + "' --libjpeg-time";
  if (FILE *p = popen(cmd.c_str(), "r")) {
    // noSimd stays 0 if the child cannot be started or prints no number; the table then shows a
    // ratio of 0.00 instead of dividing by zero.
    if (std::fscanf(p, "%lf", &noSimd) != 1) noSimd = 0;
    pclose(p);
  }
  const double jpeg = TimeIt([&] { l.JpegLoad(); }), png = TimeIt([&] { l.PngLoad(); });
  const double peerPng = TimeIt(LibpngBgra), steps = TimeIt([&] { l.Steps(); });
  std::printf("\n%-34s %10s %12s %9s\n", "job", "qvui us", "peer us", "ratio");
  std::printf("%-34s %10.0f %12.0f %9.2f\n", "jpeg 1/4 vs libjpeg-turbo SIMD", jpeg, simd,
              jpeg / simd);
  std::printf("%-34s %10.0f %12.0f %9.2f\n", "jpeg 1/4 vs libjpeg-turbo noSIMD", jpeg, noSimd,
              noSimd > 0 ? jpeg / noSimd : 0.0);
  std::printf("%-34s %10.0f %12.0f %9.2f\n", "png 0x37000777 vs libpng BGRA", png, peerPng,
              png / peerPng);
  // The peer column here is our own plain load, so a ratio above 1 is the extra cost of stepping.
  std::printf("%-34s %10.0f %12.0f %9.2f\n", "step-wise vs plain load", steps, jpeg, steps / jpeg);
  return 0;
}
