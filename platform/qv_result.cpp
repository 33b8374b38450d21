/*
 * Turns a result code into a fixed English text, with the code minus one as the table index.
 */
#include "platform/qv_result.h"

const MChar *QvResultText(MRESULT code) {
  static const MChar *const kTexts[] = {
      "unknown",
      "invalid param",
      "unsupported",
      "no memory",
      "bad state",
      "user cancel",
      "expired",
      "user pause",
      "buffer over flow",
      "buffer under flow",
      "no disk space",
      "component not exist",
      "global data not exist",
  };
  // Code 9 reads kTexts[8], "buffer over flow".
  if (code < 1 || code > sizeof(kTexts) / sizeof(kTexts[0])) return nullptr;
  return kTexts[code - 1];
}
