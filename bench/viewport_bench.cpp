// Viewport and zoom decoding of a 3000 x 2000 4:2:0 JPEG: the central 375 x 250 of its quarter
// scale (target 750 x 500) as BGR24, through the viewport decoder (a fresh view, with and
// without an MCU index, and a pan by an eighth of the view) and through the codec's zoom path,
// against libjpeg-turbo decoding the same area (scale 1/4, cropped and skipped scanlines, BGR
// output) with its SIMD code and without it (JSIMD_FORCENONE=1, in a child process).
// Goal: at least libjpeg-turbo's speed without SIMD; the pan faster than its fresh crop.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_photo.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmidec.h"

namespace {

// Times several ways of producing the same BGR24 pixels in one shared buffer, g_out. Two wrappers
// hold a decoder open across runs and set the region before each decode, while the libjpeg-turbo
// peer builds and tears down its decompressor on each call. main creates the wrappers, runs them
// under the benchmark library, then times them again with TimeIt for a ratio table. Started with
// --libjpeg-time, the program prints just the peer's time, which is how the parent run gets its
// figure without SIMD.
constexpr int kW = 3000, kH = 2000, kTW = 750, kTH = 500;
// In pixels of the 750 x 500 scaled image, not of the photo: (750 - 375) / 2 gives 187 after
// rounding down, and (500 - 250) / 2 gives 125.
constexpr MRECT kView{187, 125, 562, 375};
constexpr int kVW = kView.right - kView.left, kVH = kView.bottom - kView.top;

std::vector<unsigned char> &Photo() {
  // Encoded once, on the first call. Being static, the bytes outlive the streams and decompressors
  // that read them.
  static std::vector<unsigned char> file = BenchPhotoJpeg(kW, kH);
  return file;
}

std::vector<MByte> g_out(size_t(kVW) * kVH * 3 + 64);

// libjpeg-turbo: the same area, fresh each time.
void LibjpegCrop() {
  std::vector<unsigned char> &f = Photo();
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, f.data(), (unsigned long)f.size());
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = 4;
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  // The crop call may move x left to a block boundary and widen w to match, so both are read back.
  // With 4:2:0 at 1/4 scale the step is 4 pixels: x goes from 187 to 184 and w from 375 to 378.
  // The call has to come after jpeg_start_decompress and before the first row is read.
  JDIMENSION x = kView.left, w = kVW;
  jpeg_crop_scanline(&d, &x, &w);
  jpeg_skip_scanlines(&d, kView.top);
  std::vector<unsigned char> line(size_t(w) * 3);
  for (int y = 0; y < kVH; ++y) {
    JSAMPROW r = line.data();
    jpeg_read_scanlines(&d, &r, 1);
    // Drops the extra pixels on the left: 187 - 184 = 3 pixels, or 9 bytes, in the example above.
    std::memcpy(g_out.data() + size_t(y) * kVW * 3, line.data() + size_t(kView.left - x) * 3,
                size_t(kVW) * 3);
  }
  // jpeg_finish_decompress raises an error while output rows are left, so the 125 rows below the
  // view are skipped first.
  jpeg_skip_scanlines(&d, d.output_height - d.output_scanline);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

struct Viewer {
  MHandle cm = nullptr;
  MStream s = nullptr;
  MIDecHandle *h = nullptr;
  explicit Viewer(bool index) {
    QVCM_Create(nullptr, &cm);
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 3,
                    MDecoder_XQP2Create);
    // The interval is set on the component manager before the decoder is created from it.
    if (index) {
      const MInt32 interval = 1;
      QVCM_SetGlobalData(cm, MCODEC_GLOBAL_JPG_INDEX_INTERVAL, &interval, 4);
    }
    s = MStreamOpenFromMemoryBlock(Photo().data(), MInt32(Photo().size()));
    if (MIDec_Create(cm, s, 0, &h) != 0) std::abort();
    MInt32 fmt = QVCOLOR_RGB888;
    MIDec_SetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
    MInt32 t[2] = {kTW, kTH};
    MIDec_SetProp(h, MCODEC_PROP_OUTPUT_SIZE, t, 8);
  }
  ~Viewer() {
    MIDec_Destroy(h);
    MStreamClose(s);
    QVCM_Destroy(cm);
  }
  // The rectangle may lie elsewhere but must stay kVW x kVH, because the pitch, the line count and
  // g_out are fixed to that size.
  void Show(MRECT v) {
    MIDec_SetProp(h, MCODEC_PROP_ZOOM_REGION, &v, sizeof(v));
    MByte *p[3] = {g_out.data(), nullptr, nullptr};
    MInt32 pitch[3] = {kVW * 3, 0, 0};
    MInt32 offset = 0, lines = kVH;
    MIDec_Scanlines(h, p, pitch, &offset, &lines);
  }
};

struct Zoomer {
  MHandle cm = nullptr;
  MStream s = nullptr;
  MCodec *c = nullptr;
  Zoomer() {
    QVCM_Create(nullptr, &cm);
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 3,
                    MDecoder_XQP2Create);
    s = MStreamOpenFromMemoryBlock(Photo().data(), MInt32(Photo().size()));
    if (MCodec_CreateDecoderEx(cm, s, 0, 0, nullptr, 0, &c) != 0) std::abort();
    MRECT r = kView;
    MCodec_SetProp(c, MCODEC_PROP_ZOOM_REGION, &r, sizeof(r));
    MInt32 t[2] = {kTW, kTH};
    MCodec_SetProp(c, MCODEC_PROP_OUTPUT_SIZE, t, 8);
    MInt32 fmt = QVOLDCOLOR_B8G8R8;
    MCodec_SetProp(c, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
  }
  ~Zoomer() {
    MCodec_Destroy(c);
    MStreamClose(s);
    QVCM_Destroy(cm);
  }
  // The codec stays open between runs; setting the region again is part of the timed work, as it
  // is in Viewer::Show.
  void Decode() {
    MRECT r = kView;
    MCodec_SetProp(c, MCODEC_PROP_ZOOM_REGION, &r, sizeof(r));
    MByte *p[3] = {g_out.data(), nullptr, nullptr};
    MInt32 pitch[3] = {kVW * 3, 0, 0};
    MInt32 first = 0, lines = 0;
    MCodec_DecodeScanlines(c, p, pitch, &first, &lines);
  }
};

double TimeIt(const std::function<void()> &f) {
  // An untimed first call keeps one-time work out of the figures, such as encoding the photo in
  // the child run. The result is the median of the seven timed calls after it.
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
    std::printf("%.1f\n", TimeIt(LibjpegCrop));
    return 0;
  }
  Viewer plain(false), indexed(true);
  indexed.Show(kView);  // the index covers the area from here on
  Zoomer zoom;
  // The shift is 375 / 8 = 46 pixels, so right spans 233 to 608 and still fits in the 750 pixel
  // width.
  const MRECT left = kView,
              right{kView.left + kVW / 8, kView.top, kView.right + kVW / 8, kView.bottom};
  // Tracks which view the decoder showed last, so that each run moves to the other one. The
  // summary rows below share it, and their first call is therefore a real pan too.
  bool atRight = false;
  Viewer pan(false), panIndexed(true);
  pan.Show(left);
  panIndexed.Show(left);
  bool atRightIndexed = false;

  benchmark::RegisterBenchmark("qvui/viewport view", [&](benchmark::State &s) {
    for (auto _ : s) plain.Show(kView);
  });
  benchmark::RegisterBenchmark("qvui/viewport view, MCU index", [&](benchmark::State &s) {
    for (auto _ : s) indexed.Show(kView);
  });
  benchmark::RegisterBenchmark("qvui/viewport pan 1/8", [&](benchmark::State &s) {
    for (auto _ : s) {
      pan.Show(atRight ? left : right);
      atRight = !atRight;
    }
  });
  benchmark::RegisterBenchmark("qvui/viewport pan 1/8, MCU index", [&](benchmark::State &s) {
    for (auto _ : s) {
      panIndexed.Show(atRightIndexed ? left : right);
      atRightIndexed = !atRightIndexed;
    }
  });
  benchmark::RegisterBenchmark("qvui/zoom path", [&](benchmark::State &s) {
    for (auto _ : s) zoom.Decode();
  });
  benchmark::RegisterBenchmark("libjpeg-turbo/crop", [&](benchmark::State &s) {
    for (auto _ : s) LibjpegCrop();
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double simd = TimeIt(LibjpegCrop);
  double noSimd = 0;
  // A separate process is needed because libjpeg-turbo reads this variable when it first sets up
  // its SIMD code, which has already happened here. The quotes keep a program path with spaces in
  // one piece.
  const std::string cmd = std::string("JSIMD_FORCENONE=1 '") + argv[0] + "' --libjpeg-time";
  if (FILE *p = popen(cmd.c_str(), "r")) {
    // Zero stands for no figure from the child; the last column then prints 0.00 instead of
    // dividing by zero.
    if (std::fscanf(p, "%lf", &noSimd) != 1) noSimd = 0;
    pclose(p);
  }
  struct Row {
    const char *name;
    std::function<void()> f;
  } rows[] = {{"viewport view", [&] { plain.Show(kView); }},
              {"viewport view, MCU index", [&] { indexed.Show(kView); }},
              {"viewport pan 1/8",
               [&] {
                 pan.Show(atRight ? left : right);
                 atRight = !atRight;
               }},
              {"viewport pan 1/8, MCU index",
               [&] {
                 panIndexed.Show(atRightIndexed ? left : right);
                 atRightIndexed = !atRightIndexed;
               }},
              {"zoom path", [&] { zoom.Decode(); }}};
  std::printf("\n%-28s %10s %14s %16s %9s %11s\n", "job", "qvui us", "libjpeg us", "libjpeg noSIMD",
              "/libjpeg", "/noSIMD (<=1)");
  for (const Row &r : rows) {
    // Ratios are our time over the peer's, so below 1 means faster: 900 us against 1200 us prints
    // 0.75.
    const double ours = TimeIt(r.f);
    std::printf("%-28s %10.0f %14.0f %16.0f %9.2f %11.2f\n", r.name, ours, simd, noSimd,
                ours / simd, noSimd > 0 ? ours / noSimd : 0.0);
  }
  return 0;
}
