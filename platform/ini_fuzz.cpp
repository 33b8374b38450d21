// Fuzzes the INI parser and editor: the input becomes a file that is opened, read, enumerated,
// edited and written back, and read once more with the single-entry functions. The names it
// reads and edits are in its seeds and its dictionary (tests/fuzz/ini_fuzz.dict).
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "qvui/qvini.h"

// The file lives in memory where the system has a memory file system: every rewrite syncs its
// temporary file, which would otherwise wait for the disk on every input.
static std::string FilePath() {
  const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/qvui_ini_fuzz_" + std::to_string(getpid()) + ".ini";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = FilePath();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  char buf[64];
  MIniHandle h = MIniStartS(path.c_str());
  if (h) {
    char name[32];
    MDWord n = sizeof(name);
    int categories = 0;
    for (MBool ok = MIniFindFirstCategoryS(h, name, &n); ok && categories < 64;
         ok = MIniFindNextCategoryS(h, name, &n), categories++) {
      MIniPara p = {name, "key", buf, MINI_TYPE_STRING, sizeof(buf)};
      MIniReadS(h, &p);
      MInt32 v = 0;
      MIniPara q = {name, "num", &v, MINI_TYPE_INT, 4};
      MIniReadS(h, &q);
      if (categories % 2) {
        MIniPara r = {name, "key", nullptr, 0, 0};
        MIniRemoveS(h, &r);
      }
      n = sizeof(name);
    }
    MInt32 v = 7;
    MIniPara w = {"fuzz", "num", &v, MINI_TYPE_INT, 4};
    MIniWriteS(h, &w);
    MIniPara s = {nullptr, "key", (MVoid *)"value", MINI_TYPE_STRING, 6};
    MIniWriteS(h, &s);
    MIniEndS(h);
  }
  MIniPara r = {"fuzz", "num", buf, MINI_TYPE_STRING, sizeof(buf)};
  MIniReadSingleS(path.c_str(), &r);
  MIniPara w = {"single", "k", (MVoid *)"v", MINI_TYPE_STRING, 2};
  MIniWriteSingleS(path.c_str(), &w);
  unlink(path.c_str());
  return 0;
}
