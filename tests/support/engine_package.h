// A 3D model package of one model, written with the engine's own writer (the directory chunk,
// then the model): for tests and benchmarks that need a package of a model they built in memory.
// For packages written independently of the engine, see model_package_writer.h.
#ifndef QVUI_TESTS_SUPPORT_ENGINE_PACKAGE_H
#define QVUI_TESTS_SUPPORT_ENGINE_PACKAGE_H

#include <vector>

#include "engine/qvae_model.h"
#include "qvui/qvstream.h"

namespace qvtest {

// The package bytes, or nothing when the writer refuses the model.
inline std::vector<MByte> WritePackage(const MAnim3DModel *model, MDWord modelID) {
  std::vector<MByte> out;
  MStream ms = MStreamOpenFromMemoryBlock(nullptr, 0);
  const MInt32 size = MAnimWrite3DModel(ms, model);
  std::vector<MByte> body(static_cast<size_t>(MStreamGetSize(ms)));
  MStreamSeek(ms, MSTREAM_SEEK_BEGIN, 0);
  if (!body.empty()) MStreamRead(ms, body.data(), static_cast<MInt32>(body.size()));
  MStreamClose(ms);
  if (size <= 0) return out;
  MStream hs = MStreamOpenFromMemoryBlock(nullptr, 0);
  const MAnimModelEntry entry = {modelID, static_cast<MDWord>(size)};
  MAnimWrite3DHead(hs, &entry, 8);
  out.resize(static_cast<size_t>(MStreamGetSize(hs)));
  MStreamSeek(hs, MSTREAM_SEEK_BEGIN, 0);
  MStreamRead(hs, out.data(), static_cast<MInt32>(out.size()));
  MStreamClose(hs);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace qvtest

#endif
