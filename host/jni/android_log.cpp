// The log stand-in: one line per call on standard error, the priority as a letter first.
#include "host/jni/android_log.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

char PriorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return prio >= 0 && prio <= ANDROID_LOG_SILENT ? kLetters[prio] : '?';
}

}  // namespace

int __android_log_print(int prio, const char *tag, const char *fmt, ...) {
  char line[1024];
  va_list args;
  va_start(args, fmt);
  line[0] = 0;
  const int n = fmt != nullptr ? vsnprintf(line, sizeof(line), fmt, args) : 0;
  va_end(args);
  if (n < 0) return n;
  return fprintf(stderr, "%c %s: %s\n", PriorityLetter(prio), tag != nullptr ? tag : "", line);
}
