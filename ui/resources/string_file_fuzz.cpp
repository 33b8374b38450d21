// Fuzzes the string loader: the input is written as the string file of a loader, whose texts are
// then asked for by the IDs its index names (and a few it does not), each with several buffer
// sizes, twice, so that cache hits, truncated entries read again and evictions all run on it.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ui/resources/uisl.h"

namespace {

constexpr uint32_t kMaxIds = 24;

// The file the inputs are written to: in memory where the machine offers it; removed at exit.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(dir) + "/string_file_fuzz_" + std::to_string(getpid()) + ".dat";
  }
  ~ScratchFile() { unlink(path.c_str()); }
};

uint32_t Le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const ScratchFile scratch;
  const std::string &path = scratch.path;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  // The IDs the index names, read from the input as far as it goes.
  std::vector<MDWord> ids = {0, 1, 0x7FFFFFFFu, 0x80000000u};
  if (size >= 4) {
    const uint32_t n = Le32(data);
    for (uint32_t i = 0; i < n && i < kMaxIds && 36 + 8 * size_t(i) + 4 <= size; ++i)
      ids.push_back(Le32(data + 36 + 8 * size_t(i)));
  }
  MHandle loader = nullptr;
  const UISL_CreateParam p = {nullptr, path.c_str()};
  if (UISL_Create(&p, &loader) != 0) return 0;
  std::vector<MWChar> buffer(300);
  const MInt32 sizes[] = {1, 3, 300, 0};
  for (int pass = 0; pass < 2; ++pass)
    for (MDWord id : ids)
      for (MInt32 s : sizes) UISL_LoadString(loader, id, buffer.data(), s);
  UISL_Destroy(loader);
  return 0;
}
