// Files the imaging framework creates: new files only (O_CREAT | O_EXCL, mode 0600, never
// through a symbolic link) with names no other process or manager uses, and output files that
// replace their target only once they are complete.
#ifndef QVUI_IMAGING_MD_SAFEFILE_H
#define QVUI_IMAGING_MD_SAFEFILE_H

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

// A unique tag for names of this process: process ID, a counter and a random part.
MVoid MdUniqueTag(MChar *out, MInt32 length);

// Creates `path` as a new file (it must not exist) and writes the bytes. 0; 0x1008 when it
// cannot be created; 0x1007 when the write is short (the file is then removed).
MRESULT MdWriteNewFile(const MChar *path, const MByte *data, MInt32 size);
// Reads exactly `size` bytes from a regular file, never through a symbolic link. 0 or 0x1006.
MRESULT MdReadFileNoFollow(const MChar *path, MByte *data, MInt32 size);

// An output file under construction: the caller writes into `stream` (a memory stream); Commit
// writes the bytes to a new temporary file beside the target and renames it over the target;
// Abandon (also the destructor) drops everything, the target untouched.
class MdOutputFile {
 public:
  MdOutputFile() = default;
  ~MdOutputFile() { Abandon(); }
  MdOutputFile(const MdOutputFile &) = delete;
  MdOutputFile &operator=(const MdOutputFile &) = delete;
  // 0, 2 for a null or empty path, 4 without memory, 0x1007 when the target's folder cannot
  // take a file.
  MRESULT Open(const MChar *target);
  MStream stream() const { return stream_; }
  // 0, or 0x1007 when the temporary file cannot be written or renamed.
  MRESULT Commit();
  MVoid Abandon();

 private:
  MStream stream_ = nullptr;
  MChar *target_ = nullptr;
};

#endif
