// Reading a 3D model package of about 1 MB, against a plain sequential read of the same bytes
// from the same kind of stream. Prints both rates and their ratio.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "engine/qvae_model.h"
#include "qvui/qvstream.h"
#include "engine_package.h"

namespace {

// Builds one synthetic model package in memory, once, and lets two benchmarks take their input
// from it: one parses it into a model and destroys that model, the other copies its bytes out with
// a single read. Both report the package size as the bytes of an iteration, so their rates differ
// by time alone. The reporter picks the rates out of the finished runs and divides them after the
// last one.
constexpr MInt32 kVertices = 16384;
// The index buffer has 36000 * 3 = 108,000 entries of 2 bytes. With positions, normals and texture
// coordinates the mesh arrays come to 740,288 bytes, the bulk of the package.
constexpr MInt32 kTriangles = 36000;
constexpr MInt32 kObjects = 480;
constexpr MInt32 kTracks = 20;
constexpr MInt32 kListsPerTrack = 5;
constexpr MInt32 kKeys = 30;

// Builds a package with one large mesh, many objects and tracks, written by the engine's writer.
std::vector<MByte> MakePackage() {
  // The vectors start zeroed, so the loop sets just the parts that differ: z, the normal's x and y
  // and the second texture coordinate stay 0. Vertices lie on a grid 128 wide; vertex 130 gets
  // position (2, 1, 0) and first texture coordinate 2/128.
  std::vector<float> pos(kVertices * 3), nrm(kVertices * 3), uv(kVertices * 2);
  for (MInt32 i = 0; i < kVertices; ++i) {
    pos[3 * i] = static_cast<float>(i % 128);
    pos[3 * i + 1] = static_cast<float>(i / 128);
    nrm[3 * i + 2] = 1.0f;
    uv[2 * i] = static_cast<float>(i % 128) / 128.0f;
  }
  std::vector<MUInt16> idx(kTriangles * 3);
  // The modulus keeps each index below kVertices, and 16383 fits in MUInt16. Raising kVertices
  // above 65536 would make the cast cut indices off.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<MUInt16>((i * 7) % kVertices);

  // The descriptors point into the vectors without owning them. The third number matches the bytes
  // of one packed element: 8 for two floats, 12 for three, 2 for one index.
  MAnimDataDesc uvDesc{0x1406, 2, 8, {uv.data()}};
  MAnimMesh mesh{};
  mesh.lVertexCount = kVertices;
  mesh.lTriangleCount = kTriangles;
  mesh.indices = MAnimDataDesc{0x1403, 1, 2, {idx.data()}};
  mesh.positions = MAnimDataDesc{0x1406, 3, 12, {pos.data()}};
  mesh.normals = MAnimDataDesc{0x1406, 3, 12, {nrm.data()}};
  mesh.lTexCoordSetCount = 1;
  mesh.pTexCoords = &uvDesc;

  MAnimCamera cam{};
  cam.lCameraID = 1;
  strcpy(cam.szName, "camera");
  Matrix_9_Reset(&cam.transform);
  MAnimLight light{};
  light.lLightID = 2;
  MAnimMaterial mat{};
  mat.lMaterialID = 3;
  mat.fOpacity = 1.0f;

  std::vector<MAnimObject> objects(kObjects);
  for (MInt32 i = 0; i < kObjects; ++i) {
    MAnimObject &o = objects[static_cast<size_t>(i)];
    o = MAnimObject{};
    // Object ids run from 100 to 579, clear of the camera, light and material ids 1 to 3.
    o.lObjectID = 100 + i;
    snprintf(o.szName, sizeof o.szName, "element_object_%d", i);
    Matrix_9_Reset(&o.transform);
    o.lDesignWidth = 320;
    o.lDesignHeight = 240;
  }
  // These vectors get their full size here and must not grow later, because the lists and tracks
  // keep pointers to their elements.
  std::vector<MInt32> frames(kKeys), targets(kTracks * kListsPerTrack);
  std::vector<float> values(kKeys * 9, 0.5f);
  for (MInt32 k = 0; k < kKeys; ++k) frames[static_cast<size_t>(k)] = k;
  std::vector<AnimGenMatrixList> lists(kTracks * kListsPerTrack);
  std::vector<AnimGen3DAnimation> tracks(kTracks);
  for (MInt32 t = 0; t < kTracks; ++t) {
    for (MInt32 l = 0; l < kListsPerTrack; ++l) {
      const size_t n = static_cast<size_t>(t * kListsPerTrack + l);
      // List n targets object 100 + n, so the 100 lists address ids 100 to 199, which all exist
      // while kObjects is at least kTracks * kListsPerTrack. Track 2, list 3 gives n = 13 and
      // target 113.
      targets[n] = 100 + static_cast<MInt32>(n);
      // Every list shares the same key frames and values; only the number l + 1 and the target
      // differ.
      lists[n] = AnimGenMatrixList{l + 1,         0, 1,      &targets[n], kKeys, frames.data(),
                                   values.data(), 9, nullptr};
    }
    tracks[static_cast<size_t>(t)] = AnimGen3DAnimation{
        t + 1, kListsPerTrack, &lists[static_cast<size_t>(t * kListsPerTrack)], 0, kKeys - 1, 30};
  }

  MAnim3DModel m{};
  m.lCameraCount = 1;
  m.pCameras = &cam;
  m.lLightCount = 1;
  m.pLights = &light;
  m.lMeshCount = 1;
  m.pMeshes = &mesh;
  m.lObjectCount = kObjects;
  m.pObjects = objects.data();
  m.lTrackCount = kTracks;
  m.pTracks = tracks.data();
  m.lMaterialCount = 1;
  m.pMaterials = &mat;

  // The model refers to locals of this function, so it has to be written out before they go; the
  // caller gets the bytes alone.
  return qvtest::WritePackage(&m, 1);
}

std::vector<MByte> &Package() {
  // Built on first use, in the setup ahead of a timed loop, and kept for the repeated calls the
  // library makes while it settles the iteration count.
  static std::vector<MByte> pkg = MakePackage();
  return pkg;
}

void BM_ReadModelPackage(benchmark::State &state) {
  std::vector<MByte> &pkg = Package();
  MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
  // Parser and stream are set up once, outside the timing, and the same parser serves every
  // iteration.
  MAnimParser *p = nullptr;
  MAnimCreateParser(&p, nullptr);
  MAnimSetParser(p, s, nullptr);
  for (auto _ : state) {
    MAnim3DModel *m = nullptr;
    if (MAnimRead3DData(p, 1, &m) != 0) {
      state.SkipWithError("the package did not read");
      break;
    }
    benchmark::DoNotOptimize(m);
    // Destroying the model is part of the measured time, and it keeps memory from piling up over
    // the iterations.
    MAnimDestroy3DModel(nullptr, m);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pkg.size()));
  // The parser was given the stream, so it is released before the stream is closed.
  MAnimReleaseParser(p);
  MStreamClose(s);
}
BENCHMARK(BM_ReadModelPackage)->Unit(benchmark::kMicrosecond);

// The same bytes read sequentially from the same stream into one buffer.
void BM_SequentialRead(benchmark::State &state) {
  std::vector<MByte> &pkg = Package();
  std::vector<MByte> dst(pkg.size());
  MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
  for (auto _ : state) {
    // Without the rewind, the second iteration would start at the end of the stream.
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
    benchmark::DoNotOptimize(MStreamRead(s, dst.data(), static_cast<MInt32>(dst.size())));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pkg.size()));
  MStreamClose(s);
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMicrosecond);

// Console output plus the ratio of the two rates.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      auto it = r.counters.find("bytes_per_second");
      // A later run under the same name overwrites the earlier rate.
      if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark that was filtered out or failed has no entry; the lookup then yields 0 and the
    // ratio is left out.
    const double model = rates_["BM_ReadModelPackage"], seq = rates_["BM_SequentialRead"];
    printf("package: %zu bytes\n", Package().size());
    if (model > 0 && seq > 0)
      printf("model read %.1f MB/s, sequential read %.1f MB/s, ratio %.3f\n", model / 1e6,
             seq / 1e6, model / seq);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
