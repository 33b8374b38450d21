// Generic stream functions, file streams over stdio and file operations by path.
//
// A null or unknown stream gives 0 from the counting functions, -1 from MStreamSeek, MStreamTell,
// MStreamGetSize and MStreamSetSize, and 0 from MStreamClose and MStreamFlush.

#include "qvui/qvstream.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/qvstream_internal.h"
#include "qvui/qvmem.h"
#include "qvui/qvstring.h"

// Wide paths are converted to UTF-8 into a buffer of this many bytes (terminator included).
#define QV_WIDE_PATH_BYTES 256

// Bytes moved per step by MStreamCopy and MStreamFileCopyS.
#define QV_STREAM_COPY_BYTES 0x20000
// The file copy keeps its buffer on the stack, so it is much smaller than the 128 KB buffer
// MStreamCopy takes from the heap.
#define QV_FILE_COPY_BYTES 1024

static inline QvStreamRec *Rec(MStream stream) {
  return static_cast<QvStreamRec *>(stream);
}

static inline FILE *FileOf(QvStreamRec *s) {
  return static_cast<FILE *>(s->data);
}

// Each mode is binary, so bytes pass unchanged. "rb+" needs an existing file, "wb" and "wb+" empty
// one, and with "ab" and "ab+" writes go to the end wherever the position is. An unknown mode
// falls back to reading, which can neither create nor truncate a file.
static const char *StdioMode(MInt32 mode) {
  switch (mode) {
    case MSTREAM_MODE_WRITE:
      return "wb";
    case MSTREAM_MODE_APPEND:
      return "ab";
    case MSTREAM_MODE_READWRITE:
      return "rb+";
    case MSTREAM_MODE_CREATE_RW:
      return "wb+";
    case MSTREAM_MODE_READ_APPEND:
      return "ab+";
    default:
      return "rb";
  }
}

// Converts a 16-bit path to UTF-8; false when it is null, empty or does not fit.
static bool WidePathToUtf8(const MWChar *path, MChar (&out)[QV_WIDE_PATH_BYTES]) {
  if (!path) return false;
  return MUnicodeToUTF8(path, out, QV_WIDE_PATH_BYTES) > 0;
}

// The record is allocated before fopen, so running out of memory can't leave a file truncated by a
// write mode or a FILE left open. The caller owns the result and releases it with MStreamClose.
MStream MStreamOpenFromFileS(const MChar *path, MInt32 mode) {
  if (!path) return nullptr;
  QvStreamRec *s = static_cast<QvStreamRec *>(MMemAlloc(nullptr, sizeof(QvStreamRec)));
  if (!s) return nullptr;
  FILE *f = fopen(path, StdioMode(mode));
  if (!f) {
    MMemFree(nullptr, s);
    return nullptr;
  }
  // Clears the fields that only memory streams use.
  memset(s, 0, sizeof(*s));
  s->data = f;
  s->type = QV_STREAM_TYPE_FILE;
  return s;
}

// A path that can't be converted is refused before any file is touched, so nothing is created
// under a shortened name.
MStream MStreamOpenFromFileW(const MWChar *path, MInt32 mode) {
  MChar utf8[QV_WIDE_PATH_BYTES];
  if (!WidePathToUtf8(path, utf8)) return nullptr;
  return MStreamOpenFromFileS(utf8, mode);
}

MStream MStreamFileCreateS(const MChar *path) {
  return MStreamOpenFromFileS(path, MSTREAM_MODE_WRITE);
}

MStream MStreamFileCreateW(const MWChar *path) {
  return MStreamOpenFromFileW(path, MSTREAM_MODE_WRITE);
}

MStream MStreamOpenFromMemoryBlock(MVoid *block, MInt32 size) {
  return QvStreamMemOpen(block, size);
}

// The record is freed even when fclose fails, because the FILE can't be used after that call
// either. MFALSE for a file stream can therefore mean that buffered data was not written, and the
// handle must not be closed again.
MBool MStreamClose(MStream stream) {
  QvStreamRec *s = Rec(stream);
  if (!s) return MFALSE;
  if (s->type == QV_STREAM_TYPE_MEMORY) return QvStreamMemClose(s);
  if (s->type != QV_STREAM_TYPE_FILE) return MFALSE;
  const int rc = fclose(FileOf(s));
  MMemFree(nullptr, s);
  return rc == 0 ? MTRUE : MFALSE;
}

MInt32 MStreamRead(MStream stream, MVoid *buffer, MInt32 count) {
  QvStreamRec *s = Rec(stream);
  // The sign check must come before the cast to size_t, where -1 would turn into a huge count.
  if (!s || !buffer || count <= 0) return 0;
  if (s->type == QV_STREAM_TYPE_MEMORY) return QvStreamMemRead(s, buffer, count);
  if (s->type != QV_STREAM_TYPE_FILE) return 0;
  return static_cast<MInt32>(fread(buffer, 1, static_cast<size_t>(count), FileOf(s)));
}

// For a file the result counts bytes that stdio accepted, possibly only into its buffer. A full
// device may show up only in MStreamFlush or MStreamClose.
MInt32 MStreamWrite(MStream stream, const MVoid *data, MInt32 count) {
  QvStreamRec *s = Rec(stream);
  if (!s || !data || count <= 0) return 0;
  if (s->type == QV_STREAM_TYPE_MEMORY) return QvStreamMemWrite(s, data, count);
  if (s->type != QV_STREAM_TYPE_FILE) return 0;
  return static_cast<MInt32>(fwrite(data, 1, static_cast<size_t>(count), FileOf(s)));
}

// Returns 0 on success, not the new position. A stream open for both reading and writing needs a
// seek when switching from one to the other, as C requires for stdio; an offset of 0 from the
// current position is enough.
MInt32 MStreamSeek(MStream stream, MInt32 origin, MInt32 offset) {
  QvStreamRec *s = Rec(stream);
  if (!s) return -1;
  if (s->type == QV_STREAM_TYPE_MEMORY) return QvStreamMemSeek(s, origin, offset);
  if (s->type != QV_STREAM_TYPE_FILE) return -1;
  int whence = SEEK_SET;
  if (origin == MSTREAM_SEEK_END)
    whence = SEEK_END;
  else if (origin == MSTREAM_SEEK_CUR)
    whence = SEEK_CUR;
  return fseek(FileOf(s), offset, whence) == 0 ? 0 : -1;
}

// ftell as a 32-bit position; -1 when it fails or does not fit.
static MInt32 FileTell(FILE *f) {
  const long p = ftell(f);
  // Where long has 64 bits, a position above 2147483647 would change its value in the cast.
  if (p < 0 || p > INT32_MAX) return -1;
  return static_cast<MInt32>(p);
}

MInt32 MStreamTell(MStream stream) {
  QvStreamRec *s = Rec(stream);
  if (!s) return -1;
  if (s->type == QV_STREAM_TYPE_MEMORY) return QvStreamMemTell(s);
  if (s->type != QV_STREAM_TYPE_FILE) return -1;
  return FileTell(FileOf(s));
}

MInt32 MStreamGetSize(MStream stream) {
  QvStreamRec *s = Rec(stream);
  if (!s) return -1;
  if (s->type == QV_STREAM_TYPE_MEMORY) return QvStreamMemGetSize(s);
  if (s->type != QV_STREAM_TYPE_FILE) return -1;
  FILE *f = FileOf(s);
  // Kept as a long rather than through FileTell, so a position beyond 32 bits can still be
  // restored.
  const long here = ftell(f);
  if (here < 0) return -1;
  MInt32 size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = FileTell(f);
  fseek(f, here, SEEK_SET);
  return size;
}

// File streams can't be resized here: they give -1 and stay as they are.
MInt32 MStreamSetSize(MStream stream, MInt32 size) {
  QvStreamRec *s = Rec(stream);
  if (!s || s->type != QV_STREAM_TYPE_MEMORY) return -1;
  return QvStreamMemSetSize(s, size);
}

MBool MStreamFlush(MStream stream) {
  QvStreamRec *s = Rec(stream);
  if (!s) return MFALSE;
  // A memory stream has no stdio buffer to write out, so this succeeds at once.
  if (s->type == QV_STREAM_TYPE_MEMORY) return MTRUE;
  if (s->type != QV_STREAM_TYPE_FILE) return MFALSE;
  return fflush(FileOf(s)) == 0 ? MTRUE : MFALSE;
}

// Copies from the current positions, with count as an upper limit. With 300000 bytes left and a
// count of 1 << 30, the reads give 131072, 131072 and 37856 bytes, and the next gives 0 and ends
// the loop. The result is the number of bytes written.
MInt32 MStreamCopy(MStream source, MStream destination, MInt32 count) {
  if (!source || !destination || count <= 0) return 0;
  MByte *buf = static_cast<MByte *>(MMemAlloc(nullptr, QV_STREAM_COPY_BYTES));
  if (!buf) return 0;
  MInt32 total = 0;
  MInt32 remaining = count;
  MInt32 step = QV_STREAM_COPY_BYTES;
  while (remaining > 0) {
    if (step > remaining) step = remaining;
    const MInt32 got = MStreamRead(source, buf, step);
    if (got <= 0) break;
    const MInt32 put = MStreamWrite(destination, buf, got);
    total += put;
    // After a short write the source has already moved past bytes that the destination did not
    // take.
    if (put < got) break;
    remaining -= got;
    step = got;
  }
  MMemFree(nullptr, buf);
  return total;
}

// Tests whether the file can be opened for reading, so one without read permission counts as
// missing.
MBool MStreamFileExistsS(const MChar *path) {
  if (!path) return MFALSE;
  FILE *f = fopen(path, "rb");
  if (!f) return MFALSE;
  fclose(f);
  return MTRUE;
}

MBool MStreamFileExistsW(const MWChar *path) {
  MChar utf8[QV_WIDE_PATH_BYTES];
  if (!WidePathToUtf8(path, utf8)) return MFALSE;
  return MStreamFileExistsS(utf8);
}

MBool MStreamFileCopyS(const MChar *destination, const MChar *source) {
  if (!destination || !source) return MFALSE;
  // The source is opened first, so a missing source leaves an existing destination untouched.
  FILE *in = fopen(source, "rb");
  if (!in) return MFALSE;
  // Opening the destination truncates it: a copy of a file onto itself would destroy it.
  struct stat si, sd;
  // Device and inode together identify a file, so a hard link or symbolic link to the source is
  // caught as well. When stat fails, usually because the destination does not exist yet, the copy
  // goes on.
  if (fstat(fileno(in), &si) == 0 && stat(destination, &sd) == 0 && si.st_dev == sd.st_dev &&
      si.st_ino == sd.st_ino) {
    fclose(in);
    return MFALSE;
  }
  FILE *out = fopen(destination, "wb");
  if (!out) {
    fclose(in);
    return MFALSE;
  }
  MByte buf[QV_FILE_COPY_BYTES];
  bool ok = true;
  for (;;) {
    const size_t got = fread(buf, 1, sizeof(buf), in);
    if (got > 0 && fwrite(buf, 1, got, out) != got) {
      ok = false;
      break;
    }
    // A short read means end of file or an error, and only ferror tells them apart. A 3000-byte
    // file gives 1024, 1024 and 952; a 2048-byte file ends with a read of 0.
    if (got < sizeof(buf)) {
      if (ferror(in)) ok = false;
      break;
    }
  }
  fclose(in);
  // Closing writes out the last buffered bytes, so its failure must also fail the copy.
  if (fclose(out) != 0) ok = false;
  return ok ? MTRUE : MFALSE;
}

// This is a plain rename: on POSIX it replaces an existing destination file and fails between file
// systems, with no fallback to copying.
MBool MStreamFileMoveS(const MChar *destination, const MChar *source) {
  if (!destination || !source) return MFALSE;
  return rename(source, destination) == 0 ? MTRUE : MFALSE;
}

// Does the same as MStreamFileMoveS but takes the source first; swapping the two calls without
// swapping the arguments reverses the direction.
MBool MStreamFileRenameS(const MChar *source, const MChar *destination) {
  if (!source || !destination) return MFALSE;
  return rename(source, destination) == 0 ? MTRUE : MFALSE;
}

MBool MStreamFileDeleteS(const MChar *path) {
  if (!path) return MFALSE;
  return remove(path) == 0 ? MTRUE : MFALSE;
}

MInt32 MStreamFileGetSizeS(const MChar *path) {
  if (!path) return -1;
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  return static_cast<MInt32>(static_cast<MDWord>(static_cast<MUInt64>(st.st_size) & 0xFFFFFFFFu));
}
