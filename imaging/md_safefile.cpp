// Safe files of the imaging framework (see md_safefile.h). The output of a save is built in
// memory and reaches the disk in one new file, so a failed save never truncates the target and a
// save onto its own source reads the complete source first.
#include "imaging/md_safefile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

namespace {

// Collects a save in a memory stream and puts it on disk through a temporary file that is renamed
// over the target. Open stores the target path and creates the stream, the caller fills the
// stream, and Commit writes the file and ends the session; Abandon drops everything and also
// serves as the cleanup for the other two. This counter is shared by the whole process and keeps
// temporary names apart.
std::atomic<MUInt32> s_counter{0};

// A write may take only part of the data, so the loop continues from where it stopped. Interrupted
// calls are repeated, and a zero result counts as failure, which avoids looping forever.
bool WriteAll(int fd, const MByte *p, MInt32 n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, size_t(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= MInt32(w);
  }
  return true;
}

}  // namespace

MVoid MdUniqueTag(MChar *out, MInt32 length) {
  if (out == nullptr || length <= 0) return;
  snprintf(out, size_t(length), "%ld_%u_%08lx", long(getpid()), unsigned(s_counter.fetch_add(1)),
           static_cast<unsigned long>(MUInt32(MGetRandomNumber())));
}

MRESULT MdWriteNewFile(const MChar *path, const MByte *data, MInt32 size) {
  if (path == nullptr || (data == nullptr && size > 0) || size < 0) return MERR_INVALID_PARAM;
  // O_EXCL makes an existing name an error, so no file is overwritten, and mode 0600 limits access
  // to the owner.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return MERR_FILE_OPEN;
  const bool ok = WriteAll(fd, data, size);
  // The close comes first in the condition so that it runs even after a failed write; a late write
  // error may surface only there. The partial file is then removed.
  if (close(fd) != 0 || !ok) {
    unlink(path);
    return MERR_FILE_WRITE;
  }
  return MERR_NONE;
}

// Exactly size bytes are required: a shorter file fails, and anything beyond them in a longer one
// is ignored.
MRESULT MdReadFileNoFollow(const MChar *path, MByte *data, MInt32 size) {
  if (path == nullptr || data == nullptr || size < 0) return MERR_INVALID_PARAM;
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return MERR_FILE_READ;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  MInt32 done = 0;
  while (ok && done < size) {
    const ssize_t r = read(fd, data + done, size_t(size - done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0)
      ok = false;
    else
      done += MInt32(r);
  }
  close(fd);
  return ok ? MERR_NONE : MERR_FILE_READ;
}

MRESULT MdOutputFile::Open(const MChar *target) {
  // Reopening discards an output not yet committed.
  Abandon();
  if (target == nullptr || target[0] == '\0') return MERR_INVALID_PARAM;
  const size_t n = strlen(target);
  target_ = static_cast<MChar *>(MMemAlloc(nullptr, MDWord(n + 1)));
  if (target_ == nullptr) return MERR_NO_MEMORY;
  memcpy(target_, target, n + 1);
  stream_ = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (stream_ == nullptr) {
    Abandon();
    return MERR_NO_MEMORY;
  }
  return MERR_NONE;
}

MRESULT MdOutputFile::Commit() {
  if (stream_ == nullptr || target_ == nullptr) return MERR_INVALID_PARAM;
  const MInt32 size = MStreamGetSize(stream_);
  MByte *bytes = size > 0 ? static_cast<MByte *>(MMemAlloc(nullptr, MDWord(size))) : nullptr;
  MRESULT r = size < 0 || (size > 0 && bytes == nullptr) ? MERR_NO_MEMORY : MERR_NONE;
  if (r == MERR_NONE && size > 0) {
    // Reading has to start at the beginning, wherever the caller's writes left the stream
    // position.
    MStreamSeek(stream_, MSTREAM_SEEK_BEGIN, 0);
    if (MStreamRead(stream_, bytes, size) != size) r = MERR_FILE_WRITE;
  }
  // Room for two dots, a tag of up to 47 characters, the suffix and the terminator.
  const size_t n = strlen(target_) + 64;
  MChar *tmp = r == MERR_NONE ? static_cast<MChar *>(MMemAlloc(nullptr, MDWord(n))) : nullptr;
  if (r == MERR_NONE && tmp == nullptr) r = MERR_NO_MEMORY;
  if (r == MERR_NONE) {
    // Beside the target, so that the rename stays within one file system.
    r = MERR_FILE_WRITE;
    // Only a name that is already taken leads to another attempt; other failures end the loop with
    // MERR_FILE_WRITE still set.
    for (int attempt = 0; attempt < 16 && r == MERR_FILE_WRITE; ++attempt) {
      MChar tag[48];
      MdUniqueTag(tag, sizeof(tag));
      snprintf(tmp, n, "%s.%s.tmp", target_, tag);
      const MRESULT w = MdWriteNewFile(tmp, bytes, size);
      if (w == MERR_FILE_OPEN && errno == EEXIST) continue;
      if (w != MERR_NONE) break;
      // The rename replaces the target in one step, so readers see either the old file or the
      // complete new one.
      if (rename(tmp, target_) == 0) {
        r = MERR_NONE;
      } else {
        unlink(tmp);
        break;
      }
    }
  }
  MMemFree(nullptr, tmp);
  MMemFree(nullptr, bytes);
  // The session ends on success and failure alike, so a second Commit returns MERR_INVALID_PARAM.
  Abandon();
  return r;
}

MVoid MdOutputFile::Abandon() {
  if (stream_ != nullptr) MStreamClose(stream_);
  stream_ = nullptr;
  MMemFree(nullptr, target_);
  target_ = nullptr;
}
