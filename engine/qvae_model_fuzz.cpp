// Fuzzes the model package reader: the input is read as one model and as a package. A model
// that reads must write out and read back to the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/qvae_model.h"
#include "qvui/qvstream.h"

namespace {

std::vector<uint8_t> Write(const MAnim3DModel *m) {
  std::vector<uint8_t> out;
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (!s) return out;
  const MInt32 n = MAnimWrite3DModel(s, m);
  if (n > 0 && n == MStreamGetSize(s)) {
    out.resize(static_cast<size_t>(n));
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
    MStreamRead(s, out.data(), n);
  }
  MStreamClose(s);
  return out;
}

MAnim3DModel *ReadModel(MAnimParser *p, const uint8_t *data, size_t size) {
  MAnimMemStream *ms = nullptr;
  if (OpenFromMemoryBlock(nullptr, data, static_cast<MInt32>(size), &ms) != 0) return nullptr;
  MAnim3DModel *m = nullptr;
  MAnimRead3DModel(p, ms, &m);
  MemoryStreamClose(ms);
  return m;
}

// A model that was read writes out, and what it writes reads back and writes out the same.
void CheckRoundTrip(MAnimParser *p, const MAnim3DModel *m) {
  const std::vector<uint8_t> once = Write(m);
  if (once.empty()) __builtin_trap();
  MAnim3DModel *again = ReadModel(p, once.data(), once.size());
  if (!again) __builtin_trap();
  const std::vector<uint8_t> twice = Write(again);
  MAnimDestroy3DModel(nullptr, again);
  if (once != twice) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  MAnimParser *p = nullptr;
  if (MAnimCreateParser(&p, nullptr) != 0) return 0;

  if (MAnim3DModel *m = ReadModel(p, data, size)) {
    CheckRoundTrip(p, m);
    MAnimDestroy3DModel(nullptr, m);
  }

  // As a package: try the first directory entry's model ID.
  std::vector<uint8_t> copy(data, data + size);
  MStream s = MStreamOpenFromMemoryBlock(copy.empty() ? nullptr : copy.data(),
                                         static_cast<MInt32>(copy.size()));
  if (s) {
    MAnimSetParser(p, s, nullptr);
    MDWord id = 0;
    if (size >= 12) memcpy(&id, data + 8, 4);
    MAnim3DModel *m = nullptr;
    if (MAnimRead3DData(p, id, &m) == 0) {
      CheckRoundTrip(p, m);
      MAnimDestroy3DModel(nullptr, m);
    }
    MStreamClose(s);
  }
  MAnimReleaseParser(p);
  return 0;
}
