// Writes the demo's UI library into a UI folder: make_demo_library <ui folder>.
#include <stdio.h>

#include "demo/demo_scene.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <ui folder>\n", argv[0]);
    return 2;
  }
  if (!qvdemo::WriteDemoLibrary(argv[1])) {
    fprintf(stderr, "%s: cannot write the demo library into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
