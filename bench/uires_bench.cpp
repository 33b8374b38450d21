// The UI resource loaders against their peers: a cold 32-bit texture lock of a 512 x 512 PNG
// (the image loader reads, decodes, fits and caches it) against libpng's simplified read of the
// same bytes into RGBA; a cold load of a raw 1024 x 1024 32-bit bitmap against a memcpy of its
// bytes; string cache hits against misses. Each pair runs one after the other many times and the
// fastest of each side is kept (a busy machine only adds time); a summary prints the ratios with
// the goals beside them.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "image_resource_writer.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "string_file_writer.h"
#include "ui/resources/uirl.h"
#include "ui/resources/uirlmgr.h"
#include "ui/resources/uisl.h"

namespace {

using qvtest::Bytes;

constexpr double kPngGoal = 1.3;
constexpr MDWord kPng = 1, kRaw = 2;
constexpr int kPngSide = 512, kRawSide = 1024;
constexpr int kTexts = 1000;

// A photograph-like RGBA image: smooth gradients, some texture and a soft alpha ramp.
Bytes PhotoRgba(int w, int h) {
  Bytes px(size_t(w) * h * 4);
  uint32_t noise = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t *p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t((x * 255 / w + ((noise >> 16) & 7)) & 255);
      p[1] = uint8_t((y * 255 / h + ((noise >> 20) & 7)) & 255);
      p[2] = uint8_t(((x + y) * 127 / (w + h) + ((x / 16 + y / 16) & 1) * 64) & 255);
      p[3] = uint8_t(255 - (x * 128 / w));
    }
  return px;
}

// A component manager with the BMP, JPEG and PNG decoders.
struct Codecs {
  MHandle cm = nullptr;
  Codecs() {
    QVCM_Create(nullptr, &cm);
    QVCM_RegisterEx(cm, MCODEC_CLASS_BMP_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_BMP,
                    MCODEC_DECODER_PRIORITY, MDecoder_BMPCreate);
    QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG,
                    MCODEC_DECODER_PRIORITY, MDecoder_XQP2Create);
    QVCM_RegisterEx(cm, MCODEC_CLASS_PNG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_PNG,
                    MCODEC_DECODER_PRIORITY, MDecoder_PNGCreate);
  }
  ~Codecs() { QVCM_Destroy(cm); }
};

struct Fixture {
  std::string dir;
  Bytes png;
  Codecs codecs;
  MHandle cache = nullptr, images = nullptr, strings = nullptr;
  std::vector<MDWord> textIds;
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uires-bench-XXXXXX").string();
    if (!mkdtemp(&tmpl[0])) abort();
    dir = tmpl;
    png = qvtest::EncodePng(kPngSide, kPngSide, PNG_COLOR_TYPE_RGBA, 8,
                            PhotoRgba(kPngSide, kPngSide));
    Bytes raw(size_t(kRawSide) * kRawSide * 4);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 31);
    const std::vector<qvtest::ImageEntry> entries = {
        {kPng, 8, png},
        {kRaw, 2, qvtest::RawData(QVCOLOR_ARGB8888, kRawSide, kRawSide, kRawSide * 4, raw)}};
    qvtest::WriteFile(dir + "/images.res", qvtest::WriteImageResourceFile(entries).bytes);
    std::vector<qvtest::TextEntry> texts;
    for (int i = 0; i < kTexts; ++i) {
      texts.push_back({MDWord(10 + 3 * i), u"Text number " + std::u16string(size_t(i % 30), u'x')});
      textIds.push_back(MDWord(10 + 3 * i));
    }
    qvtest::WriteFile(dir + "/text_en.dat", qvtest::WriteStringFile(texts).bytes);
    const UIRLMGR_CreateParam cp = {nullptr, UIRLMGR_NO_LIMIT};
    UIRLMGR_Create(&cp, &cache);
    const UIRL_CreateParam ip = {nullptr, codecs.cm, cache};
    UIRL_Create(&ip, &images);
    UIRL_SetRCFile(images, (dir + "/images.res").c_str());
    const std::string textFile = dir + "/text_en.dat";
    const UISL_CreateParam sp = {nullptr, textFile.c_str()};
    UISL_Create(&sp, &strings);
  }
  ~Fixture() {
    UISL_Destroy(strings);
    UIRL_Destroy(images);
    UIRLMGR_Destroy(cache);
    std::filesystem::remove_all(dir);
  }
};

Fixture &F() {
  static Fixture f;
  return f;
}

ImageKey Key(MDWord id) {
  ImageKey k = {};
  k.dwImageID = id;
  k.dwColorID = QVCOLOR_ARGB8888;
  return k;
}

// A cold lock: the cache holds nothing of the image before it.
bool ColdLock32(MDWord id) {
  UIRLMGR_ClearAllCache(F().cache);
  const ImageKey k = Key(id);
  MBITMAP *b = nullptr;
  if (UIRL_LockBitmap32(F().images, &k, &b, nullptr) != 0) return false;
  benchmark::DoNotOptimize(b->plane[0][0]);
  UIRL_UnlockBitmap(F().images, b);
  return true;
}

bool ColdLockRaw() {
  UIRLMGR_ClearAllCache(F().cache);
  const ImageKey k = Key(kRaw);
  MBITMAP *b = nullptr;
  if (UIRL_LockBitmap(F().images, &k, &b) != 0) return false;
  benchmark::DoNotOptimize(b->plane[0][0]);
  UIRL_UnlockBitmap(F().images, b);
  return true;
}

// libpng's simplified read of the same PNG into RGBA.
std::vector<uint8_t> &PeerBuffer() {
  static std::vector<uint8_t> b(size_t(kPngSide) * kPngSide * 4);
  return b;
}
bool PngPeer() {
  png_image img;
  memset(&img, 0, sizeof(img));
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, F().png.data(), F().png.size())) return false;
  img.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_finish_read(&img, nullptr, PeerBuffer().data(), 0, nullptr) != 0;
  benchmark::DoNotOptimize(PeerBuffer()[0]);
  return ok;
}

void MemcpyPeer() {
  static std::vector<uint8_t> from(size_t(kRawSide) * kRawSide * 4, 1), to(from.size());
  memcpy(to.data(), from.data(), from.size());
  benchmark::DoNotOptimize(to[to.size() / 2]);
}

MWChar s_text[64];

// Hits: the same ten texts again and again. Misses: the other texts of the file in turn; a few of
// them settle in the cache after the first round (their second read is a hit that keeps them), so
// the medians of the two sides are compared.
void StringHits() {
  for (int i = 0; i < 10; ++i) UISL_LoadString(F().strings, F().textIds[size_t(i)], s_text, 64);
}
void StringMisses() {
  static size_t next = 100;
  for (int i = 0; i < 10; ++i) {
    UISL_LoadString(F().strings, F().textIds[next], s_text, 64);
    next = next + 1 < F().textIds.size() ? next + 1 : 100;
  }
}

// The fastest of each side, or with `median` the median of each (for a side whose runs do not
// all do the same work).
template <typename Ours, typename Peer>
void Paired(benchmark::State &state, Ours ours, Peer peer, bool median = false) {
  std::vector<double> o, p;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    peer();
    const auto t1 = std::chrono::steady_clock::now();
    ours();
    const auto t2 = std::chrono::steady_clock::now();
    p.push_back(std::chrono::duration<double>(t1 - t0).count());
    o.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  if (o.empty()) return;
  std::sort(o.begin(), o.end());
  std::sort(p.begin(), p.end());
  const double mine = median ? o[o.size() / 2] : o[0];
  const double theirs = median ? p[p.size() / 2] : p[0];
  state.counters["ratio"] = mine / theirs;
  state.counters["ours_us"] = mine * 1e6;
  state.counters["peer_us"] = theirs * 1e6;
}

void BM_PngLock32VsLibpng(benchmark::State &state) {
  if (!ColdLock32(kPng) || !PngPeer()) state.SkipWithError("decode failed");
  Paired(
      state, [] { ColdLock32(kPng); }, [] { PngPeer(); });
}
void BM_RawLoadVsMemcpy(benchmark::State &state) {
  if (!ColdLockRaw()) state.SkipWithError("load failed");
  Paired(
      state, [] { ColdLockRaw(); }, [] { MemcpyPeer(); });
}
// Here the "peer" is the hit: the ratio says how many times a miss costs a hit.
void BM_StringMissesVsHits(benchmark::State &state) {
  StringHits();
  Paired(
      state, [] { StringMisses(); }, [] { StringHits(); }, true);
}
BENCHMARK(BM_PngLock32VsLibpng)->MinTime(2.0);
BENCHMARK(BM_RawLoadVsMemcpy)->MinTime(1.0);
BENCHMARK(BM_StringMissesVsHits)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto ratio = r.counters.find("ratio");
      if (ratio != r.counters.end()) ratios_.push_back({r.benchmark_name(), ratio->second.value});
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() {
    printf("\n");
    for (const auto &r : ratios_) {
      if (r.first.find("Png") != std::string::npos)
        printf("cold 32-bit lock of a %dx%d PNG / libpng simplified read: %.2fx (goal <= %.1fx)\n",
               kPngSide, kPngSide, r.second, kPngGoal);
      else if (r.first.find("Raw") != std::string::npos)
        printf("cold raw %dx%d 32-bit load / memcpy of its bytes: %.2fx\n", kRawSide, kRawSide,
               r.second);
      else
        printf("string cache miss / hit: %.2fx\n", r.second);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> ratios_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
