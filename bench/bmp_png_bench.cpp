// Benchmarks of the BMP and PNG decoder cores. PNG decoding through the wrapper is measured
// against libpng's own simplified read of the same bytes and the overhead ratio printed; BMP
// decoding is reported in MB/s of output lines, beside memcpy bandwidth of the same size.
#include <benchmark/benchmark.h>
#include <png.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_decoder.h"
#include "codecs/bmp/bmp_internal.h"
#include "codecs/png/png_decoder.h"
#include "qvui/qvstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds PNG and BMP files in memory from a repeatable pseudo-random sequence and times how fast
// they are decoded. The decoder benchmarks take an index into kPng or kBmp, and the project's own
// decoders also a shrink factor; files are made on first use and cached. PNG decoding runs beside
// libpng's simplified read, and RatioReporter gathers the times by benchmark name to print their
// ratio at the end. The generator state is passed by reference, so the order of the calls that
// draw noise decides a file's bytes.
uint8_t Noise(uint32_t &r) {
  r = r * 1103515245u + 12345u;
  return (uint8_t)(r >> 16);
}

// A photo-like picture: smooth gradients with a little noise, so that compression is realistic.
uint8_t Sample(int x, int y, int c, uint32_t &r) {
  // Channel 0 leans on y, channel 2 on x. For x = 100, y = 40, c = 0: 100 + 120 + 76 / 8 = 229,
  // divided by 4 is 57, plus noise of 0 to 7. Larger results wrap at 256 in the cast.
  return (uint8_t)((x * (c + 1) + y * (3 - c) + (x ^ y) / 8) / 4 + (Noise(r) & 7));
}

void Append(png_structp png, png_bytep data, size_t n) {
  auto *v = static_cast<Bytes *>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}

Bytes MakePng(int w, int h, int color, bool interlace) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the structs are freed and an empty file is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, color,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int ch = color == PNG_COLOR_TYPE_RGB ? 3 : color == PNG_COLOR_TYPE_RGBA ? 4 : 1;
  // The rows are all kept in memory because png_write_image goes over them once per Adam7 pass
  // when interlacing.
  std::vector<Bytes> rows((size_t)h, Bytes((size_t)w * ch));
  uint32_t r = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ch; ++c) rows[y][(size_t)x * ch + c] = Sample(x, y, c, r);
  std::vector<png_bytep> ptrs;
  for (auto &row : rows) ptrs.push_back(row.data());
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct PngCase {
  const char *name;
  int color;
  bool interlace;
  png_uint_32 format;
};
// Positions in this table are the first benchmark argument. A new entry also needs wider ranges in
// the BENCHMARK lines and a higher loop bound in RatioReporter.
const PngCase kPng[] = {
    {"rgb", PNG_COLOR_TYPE_RGB, false, PNG_FORMAT_BGR},
    {"rgba", PNG_COLOR_TYPE_RGBA, false, PNG_FORMAT_BGRA},
    {"gray", PNG_COLOR_TYPE_GRAY, false, PNG_FORMAT_GRAY},
    {"rgb_adam7", PNG_COLOR_TYPE_RGB, true, PNG_FORMAT_BGR},
};
constexpr int kW = 1024, kH = 768;

const Bytes &PngFile(int i) {
  static std::map<int, Bytes> files;
  auto it = files.find(i);
  if (it == files.end())
    it = files.emplace(i, MakePng(kW, kH, kPng[i].color, kPng[i].interlace)).first;
  return it->second;
}

// Full decode through the wrapper: every line of every pass, as the decoder component does.
void BM_PngWrapper(benchmark::State &state) {
  const Bytes &file = PngFile((int)state.range(0));
  const int shrink = (int)state.range(1);
  Bytes image;
  for (auto _ : state) {
    MStream s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(file.data()), (MInt32)file.size());
    PngDecoder *d = nullptr;
    if (PNG_DecodeInit(s, &d) != 0) {
      state.SkipWithError("init failed");
      break;
    }
    if (shrink > 1) {
      MInt32 w = kW / shrink, h = kH / shrink;
      PNG_DecodeSetDimension(d, &w, &h);
    }
    PngDecodeInfo info;
    // Read after the dimension is set, so the buffer follows the scaled size the decoder reports
    // rather than the one requested.
    PNG_DecodeGetPngInfo(d, &info);
    // pixelDepth counts bits, and lines are rounded up to 4 bytes: 5 pixels of 24 bits are 120
    // bits, (120 + 31) / 32 * 4 = 16 bytes.
    const size_t stride = ((size_t)info.scaledWidth * info.pixelDepth + 31) / 32 * 4;
    image.assign(stride * (size_t)info.scaledHeight, 0);
    // Passes are the outer loop: each walks the lines from the top over the same buffer, so what
    // one pass wrote is still there for the next. Only the assign() above clears it, once per
    // decode.
    for (int p = 0; p < info.passCount; ++p)
      for (int y = 0; y < info.scaledHeight; ++y) {
        MInt32 first = 0, done = 0;
        PNG_DecodeScanLines(d, image.data() + stride * (size_t)y, 1, &first, &done);
      }
    PNG_DecodeUninit(d);
    MStreamClose(s);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetLabel(kPng[state.range(0)].name);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}

// libpng's own simplified read of the same bytes into the same pixel order.
void BM_PngLibpng(benchmark::State &state) {
  const Bytes &file = PngFile((int)state.range(0));
  Bytes image;
  for (auto _ : state) {
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&img, file.data(), file.size());
    img.format = kPng[state.range(0)].format;
    image.resize(PNG_IMAGE_SIZE(img));
    png_image_finish_read(&img, nullptr, image.data(), 0, nullptr);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetLabel(kPng[state.range(0)].name);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}

// RatioReporter rebuilds run names such as BM_PngWrapper/0/1, so it depends on the order of these
// arguments.
BENCHMARK(BM_PngWrapper)->ArgsProduct({{0, 1, 2, 3}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWrapper)->ArgsProduct({{0, 3}, {2}})->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// BMP.

void Put32(Bytes &v, size_t at, uint32_t x) {
  // Little-endian, as BMP stores its fields: 0xF800 becomes 00 F8 00 00.
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

Bytes MakeBmp(int bits, uint32_t compression) {
  const size_t stride = (size_t)BmpStride(kW, bits);
  const size_t colors = bits <= 8 ? 256 : 0;
  const size_t masks = compression == 3 ? 12 : 0;
  // File header, info header, then masks or palette: 54 bytes in all for 24 bits, 66 for rgb565,
  // 1078 for 8 bits with 256 entries.
  const size_t head = 14 + 40 + masks + colors * 4;
  Bytes pixels;
  uint32_t r = 7;
  if (compression == 1) {  // RLE8: runs of a few pixels and absolute stretches per line
    for (int y = 0; y < kH; ++y) {
      int x = 0;
      while (x < kW) {
        const int n = std::min(kW - x, 4 + (Noise(r) & 31));
        if (Noise(r) & 1) {
          pixels.insert(pixels.end(), {(uint8_t)n, (uint8_t)(x + y)});
        } else {
          // An absolute stretch is a 0 and a count, but counts 0 to 2 are escape codes there, so
          // at least 3 pixels are written.
          const int m = std::max(3, n);
          pixels.insert(pixels.end(), {0, (uint8_t)m});
          for (int k = 0; k < m; ++k) pixels.push_back(Noise(r));
          // RLE8 pads absolute stretches to an even number of bytes.
          if (m & 1) pixels.push_back(0);
          // Together with the x += n below, x moves on by the m pixels written.
          x += m - n;
        }
        x += n;
      }
      // 0 0 ends a line; the 0 1 after the loop ends the bitmap.
      pixels.insert(pixels.end(), {0, 0});
    }
    pixels.insert(pixels.end(), {0, 1});
  } else {
    pixels.resize(stride * kH);
    for (int y = 0; y < kH; ++y)
      for (size_t i = 0; i < stride; ++i) pixels[y * stride + i] = Sample((int)i, y, 0, r);
  }
  Bytes f(head, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, (uint32_t)(head + pixels.size()));
  Put32(f, 10, (uint32_t)head);
  Put32(f, 14, 40);
  Put32(f, 18, kW);
  Put32(f, 22, kH);
  f[26] = 1;
  f[28] = (uint8_t)bits;
  Put32(f, 30, compression);
  Put32(f, 46, (uint32_t)colors);
  // The masks sit directly behind the info header, at 14 + 40 = 54: 5 bits of red, 6 of green, 5
  // of blue.
  if (masks) Put32(f, 54, 0xF800), Put32(f, 58, 0x07E0), Put32(f, 62, 0x001F);
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

struct BmpCase {
  const char *name;
  int bits;
  uint32_t compression;
};
const BmpCase kBmp[] = {
    {"rgb24", 24, 0}, {"pal8", 8, 0}, {"rgb565", 16, 3}, {"rle8", 8, 1}, {"rgb32", 32, 0}};

void BM_Bmp(benchmark::State &state) {
  const BmpCase &c = kBmp[state.range(0)];
  static std::map<int, Bytes> files;
  Bytes &file = files[(int)state.range(0)];
  if (file.empty()) file = MakeBmp(c.bits, c.compression);
  const int shrink = (int)state.range(1);
  Bytes image;
  for (auto _ : state) {
    MStream s = MStreamOpenFromMemoryBlock(file.data(), (MInt32)file.size());
    BmpDecoder *d = nullptr;
    if (BMP_DecodeInit(s, &d) != 0) {
      state.SkipWithError("init failed");
      break;
    }
    MInt32 w = kW / shrink, h = kH / shrink;
    // w and h go in by address; the stride and buffer below use them as they stand after the call.
    if (shrink > 1) BMP_DecodeSetDimension(d, &w, &h);
    const size_t stride = (size_t)BmpStride(w, c.bits);
    image.resize(stride * (size_t)h);
    // The decoder component's usual band of 16 lines per call.
    for (MInt32 y = 0; y < h;) {
      MInt32 first = 0, done = 0;
      BMP_DecodeScanLines(d, image.data() + stride * (size_t)y, std::min<MInt32>(16, h - y), &first,
                          &done);
      // A call that delivers no line ends the decode; without this test y would not advance and
      // the loop would never finish.
      if (done <= 0) break;
      y += done;
    }
    BMP_DecodeUninit(d);
    MStreamClose(s);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetLabel(c.name);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}
BENCHMARK(BM_Bmp)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMicrosecond);

// memcpy of one 24-bit picture: the bandwidth ceiling the plain-line reader is measured against.
void BM_Memcpy(benchmark::State &state) {
  Bytes a((size_t)BmpStride(kW, 24) * kH, 1), b(a.size());
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// Prints the wrapper's overhead against libpng once every benchmark has run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    // The adjusted time is per iteration in the benchmark's own unit. Both PNG benchmarks use
    // milliseconds, so their ratio needs no conversion.
    for (const Run &r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("\nPNG wrapper / libpng simplified read, CPU time (full size, same bytes):\n");
    for (int i = 0; i < 4; ++i) {
      const std::string w = "BM_PngWrapper/" + std::to_string(i) + "/1";
      const std::string l = "BM_PngLibpng/" + std::to_string(i);
      // A benchmark that was filtered out has no entry, and its line is left out of the table.
      if (times_.count(w) && times_.count(l) && times_[l] > 0)
        printf("  %-10s %.2fx\n", kPng[i].name, times_[w] / times_[l]);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
