// A library that is not a plug-in: it lacks the registration entry point.
#include "qvui/qvtypes.h"

extern "C" QV_API MInt32 NoEntry_Answer(void) {
  return 42;
}
