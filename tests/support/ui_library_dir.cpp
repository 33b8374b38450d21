/*
 * Keeps test library files in a temporary folder: the constructor makes it, Library makes one
 * UID-named subfolder per library, Write and Remove reach their files through Library, and the
 * destructor deletes the whole tree.
 */
#include "ui_library_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qvtest {

std::string UIDFolderName(const QVUI_UID &uid) {
  char name[40];
  snprintf(name, sizeof(name), "%08X-%08X-%08X-%08X", (unsigned)uid.dwUID[0],
           (unsigned)uid.dwUID[1], (unsigned)uid.dwUID[2], (unsigned)uid.dwUID[3]);
  return name;
}

UIFolder::UIFolder() {
  const char *base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qvui_uifolder_XXXXXX";
  // mkdtemp puts the real name into tmpl in place; on failure path_ stays empty and the destructor
  // removes nothing.
  if (mkdtemp(&tmpl[0])) path_ = tmpl;
}

UIFolder::~UIFolder() {
  if (path_.empty()) return;
  const std::string cmd = "rm -rf '" + path_ + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
}

std::string UIFolder::Library(const QVUI_UID &uid) {
  const std::string dir = path_ + "/" + UIDFolderName(uid);
  // An existing folder only makes this call fail, so repeated calls work.
  mkdir(dir.c_str(), 0700);
  return dir;
}

bool UIFolder::Write(const QVUI_UID &uid, const std::string &name,
                     const std::vector<uint8_t> &bytes) {
  const std::string file = Library(uid) + "/" + name;
  FILE *f = fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write, and its own failure counts
  // too.
  return fclose(f) == 0 && ok;
}

void UIFolder::Remove(const QVUI_UID &uid, const std::string &name) {
  unlink((Library(uid) + "/" + name).c_str());
}

}  // namespace qvtest
