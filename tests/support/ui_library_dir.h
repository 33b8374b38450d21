// Test-side UI library folders: a temporary UI folder that holds UID-named library folders with
// the files a test writes into them ("xul.xbl", the image resource file, string files, the 3D
// package, page-turn files). The folder and everything in it go when the object goes.
#ifndef QVUI_TESTS_SUPPORT_UI_LIBRARY_DIR_H
#define QVUI_TESTS_SUPPORT_UI_LIBRARY_DIR_H

#include <stdint.h>

#include <string>
#include <vector>

#include "qvui/qvui.h"

namespace qvtest {

// "%08X-%08X-%08X-%08X" of the UID's words.
std::string UIDFolderName(const QVUI_UID &uid);

class UIFolder {
 public:
  UIFolder();  // a new folder under the system's temporary folder
  ~UIFolder();
  UIFolder(const UIFolder &) = delete;
  UIFolder &operator=(const UIFolder &) = delete;

  const std::string &Path() const { return path_; }
  // The folder of a library (made on first use).
  std::string Library(const QVUI_UID &uid);
  // Writes a file of the library; false when it cannot be written.
  bool Write(const QVUI_UID &uid, const std::string &name, const std::vector<uint8_t> &bytes);
  // Removes a file of the library.
  void Remove(const QVUI_UID &uid, const std::string &name);

 private:
  std::string path_;
};

}  // namespace qvtest

#endif
