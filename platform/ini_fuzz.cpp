// Fuzzes the INI parser and editor: the input becomes a file that is opened, read, enumerated,
// edited and written back, and read once more with the single-entry functions.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "qvui/qvini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path = "/tmp/qvui_ini_fuzz_" + std::to_string(getpid()) + ".ini";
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
