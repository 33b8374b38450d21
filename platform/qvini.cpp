// INI reader and editor. The file is parsed through a 2,048-byte work buffer into lists of
// categories and entries that remember the byte range of their line; the rewrite on close copies
// every unchanged byte of the old file into a temporary file and then renames it over the old one.
#include "qvui/qvini.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/qv_strutil.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

namespace {

constexpr MInt32 kBufSize = 2048;
// Longest name + value that a line of the work buffer can hold ("name=value\r\n" and a NUL).
constexpr MInt32 kMaxEntryText = kBufSize - 4;

enum LineType {
  kLineCategory = 10,
  kLineEntry = 11,
  kLineComment = 20,
  kLineEmpty = 30,
  kLineOther = 40,
  kLineIncomplete = 50,
};

enum State {
  kAsInFile = 0,
  kChanged = 1,
  kNew = 2,
  kRemoved = 3,
  kNewRemoved = 4,
};

// Rewrite status codes: any nonzero status keeps the old file.
enum RewriteStatus {
  kStatusOk = 0,
  kStatusShortWrite = 110,
  kStatusOldFile = 111,
  kStatusNoTemp = 112,
  kStatusTooLong = 200,
};

bool IsBlank(MChar c) {
  return c == ' ' || c == '\t' || c == '\r';
}

MChar Lower(MChar c) {
  return (c >= 'A' && c <= 'Z') ? (MChar)(c + 32) : c;
}

bool NameEquals(const MChar *a, MInt32 alen, const MChar *b, MInt32 blen) {
  if (alen != blen) return false;
  for (MInt32 i = 0; i < alen; i++)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Integers convert as atoi does, but defined for every input: the decimal value saturates at
// 64 bits and its low 32 bits are the result, the same on 32- and 64-bit targets.
MInt32 TextToInt(const MChar *s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  MUInt64 v = 0;
  bool saturated = false;
  for (; *s >= '0' && *s <= '9'; s++) {
    if (v > (0x7FFFFFFFFFFFFFFFull - (MUInt64)(*s - '0')) / 10u) {
      saturated = true;
      break;
    }
    v = v * 10u + (MUInt64)(*s - '0');
  }
  MUInt64 r;
  if (saturated)
    r = neg ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
  else
    r = neg ? (MUInt64)0 - v : v;
  return (MInt32)(MUInt32)r;
}

// One classified line: its type, its length with the line end, and name and value ranges.
struct LineInfo {
  MInt32 type;
  MInt32 length;
  const MChar *name;
  MInt32 nameLen;
  const MChar *value;
  MInt32 valueLen;
  MInt32 start;  // file offsets of the line
  MInt32 end;
};

// Classifies the line at p. Only the first `avail - 1` bytes are looked at unless `all` is set
// (the data then ends with a supplied line end), so that a line end cut by the buffer is never
// taken for a complete line.
MInt32 MGetLineType(const MChar *p, MInt32 avail, bool all, LineInfo *li) {
  MInt32 limit = all ? avail : avail - 1;
  MInt32 lf = -1;
  for (MInt32 i = 0; i < limit; i++) {
    if (p[i] == '\n') {
      lf = i;
      break;
    }
  }
  li->name = li->value = MNull;
  li->nameLen = li->valueLen = 0;
  if (lf < 0) return li->type = kLineIncomplete;
  li->length = lf + 1;
  MInt32 end = lf;  // content ends before the LF, or before CR LF
  if (end > 0 && p[end - 1] == '\r') end--;
  MInt32 i = 0;
  while (i < end && IsBlank(p[i])) i++;
  if (i == end) return li->type = kLineEmpty;
  MChar c = p[i];
  if (c == '#' || c == '*' || c == ';') return li->type = kLineComment;
  if (c == '[') {
    MInt32 close = -1;
    for (MInt32 k = end - 1; k > i; k--) {
      if (p[k] == ']') {
        close = k;
        break;
      }
    }
    if (close < 0) return li->type = kLineOther;
    for (MInt32 k = close + 1; k < end; k++)
      if (!IsBlank(p[k])) return li->type = kLineOther;
    MInt32 a = i + 1, b = close;  // name within [a, b)
    while (a < b && (IsBlank(p[a]) || p[a] == ']')) a++;
    while (b > a && (IsBlank(p[b - 1]) || p[b - 1] == ']')) b--;
    li->name = p + a;
    li->nameLen = b - a;
    return li->type = kLineCategory;
  }
  if (c == '=') return li->type = kLineOther;
  MInt32 eq = -1;
  for (MInt32 k = i; k < end; k++) {
    if (p[k] == '=') {
      eq = k;
      break;
    }
  }
  if (eq < 0) return li->type = kLineOther;
  MInt32 ne = eq;
  while (ne > i && IsBlank(p[ne - 1])) ne--;
  li->name = p + i;
  li->nameLen = ne - i;
  MInt32 vs = eq + 1, ve = end;
  while (vs < ve && IsBlank(p[vs])) vs++;
  while (ve > vs && IsBlank(p[ve - 1])) ve--;
  li->value = p + vs;
  li->valueLen = ve - vs;
  return li->type = kLineEntry;
}

// Reads a file line by line through the work buffer.
class LineReader {
 public:
  LineReader(MStream s, MChar *buf) : s_(s), buf_(buf) {
    MInt32 size = MStreamGetSize(s);
    size_ = size > 0 ? size : 0;
  }
  MInt32 FileSize() const { return size_; }
  // 1 and the next line; 0 at the end; -1 when a line is too long or the file cannot be read.
  int Next(LineInfo *li) {
    if (offset_ >= size_) return 0;
    for (;;) {
      MGetLineType(buf_ + pos_, len_ - pos_, terminated_, li);
      if (li->type != kLineIncomplete) break;
      if (!MGetNewData()) return -1;
    }
    li->start = offset_;
    li->end = offset_ + li->length;
    if (li->end > size_) li->end = size_;  // the supplied line end is not in the file
    pos_ += li->length;
    offset_ += li->length;
    return 1;
  }

 private:
  // Refills the buffer behind the bytes not parsed yet.
  bool MGetNewData() {
    MInt32 rest = len_ - pos_;
    if (rest >= kBufSize) return false;  // the line does not fit the buffer
    if (read_ >= size_) {
      // The rest of the file is in the buffer: end its last line.
      if (terminated_ || rest > kBufSize - 2) return false;
      if (pos_ + rest + 2 > kBufSize) Compact();
      buf_[len_++] = '\r';
      buf_[len_++] = '\n';
      terminated_ = true;
      return true;
    }
    Compact();
    MInt32 want = kBufSize - len_;
    if (want > size_ - read_) want = size_ - read_;
    MInt32 got = MStreamRead(s_, buf_ + len_, want);
    if (got <= 0) return false;
    len_ += got;
    read_ += got;
    return true;
  }
  void Compact() {
    MInt32 rest = len_ - pos_;
    if (pos_ > 0 && rest > 0) memmove(buf_, buf_ + pos_, (size_t)rest);
    pos_ = 0;
    len_ = rest;
  }

  MStream s_;
  MChar *buf_;
  MInt32 size_ = 0;
  MInt32 read_ = 0;
  MInt32 len_ = 0;
  MInt32 pos_ = 0;
  MInt32 offset_ = 0;
  bool terminated_ = false;
};

struct IniEntry {
  MChar *text;  // name, NUL, value, NUL
  MInt32 nameLen;
  MInt32 valueLen;
  MInt32 capacity;  // bytes of text
  MInt32 start;
  MInt32 end;
  MInt32 state;
  IniEntry *next;
};

struct IniCategory {
  MChar *name;
  MInt32 nameLen;
  MInt32 start;
  MInt32 end;  // 0 when the category is not in the file
  MInt32 state;
  IniEntry *entries;
  IniEntry *lastEntry;
  IniCategory *next;
};

template <typename T, int N>
struct NodeBlock {
  T nodes[N];
  int used;
  NodeBlock *next;
};

typedef NodeBlock<IniCategory, 8> CategoryBlock;
typedef NodeBlock<IniEntry, 128> EntryBlock;

struct IniFile {
  MStream stream;
  MChar *work;
  MChar *path;
  MChar *tmpPath;
  MInt32 fileSize;
  IniCategory *categories;
  IniCategory *lastCategory;
  IniCategory *cursor;
  CategoryBlock categoryBlock;  // first blocks of the node pools
  EntryBlock entryBlock;
  CategoryBlock *categoryTail;
  EntryBlock *entryTail;
  bool modified;
};

template <typename T, int N>
T *TakeNode(NodeBlock<T, N> **tail) {
  NodeBlock<T, N> *b = *tail;
  if (b->used == N) {
    NodeBlock<T, N> *nb = (NodeBlock<T, N> *)MMemAlloc(MNull, sizeof(NodeBlock<T, N>));
    if (!nb) return MNull;
    nb->used = 0;
    nb->next = MNull;
    b->next = nb;
    *tail = b = nb;
  }
  T *n = &b->nodes[b->used++];
  memset(n, 0, sizeof(T));
  return n;
}

template <typename T, int N>
void FreeBlocks(NodeBlock<T, N> *first) {
  for (NodeBlock<T, N> *b = first->next; b;) {
    NodeBlock<T, N> *next = b->next;
    MMemFree(MNull, b);
    b = next;
  }
}

MChar *CopyText(const MChar *s, MInt32 len) {
  MChar *t = (MChar *)MMemAlloc(MNull, (MDWord)len + 1);
  if (!t) return MNull;
  if (len) memcpy(t, s, (size_t)len);
  t[len] = 0;
  return t;
}

MChar *EntryText(const MChar *name, MInt32 nameLen, const MChar *value, MInt32 valueLen,
                 MInt32 *capacity) {
  MInt32 cap = nameLen + valueLen + 2;
  MChar *t = (MChar *)MMemAlloc(MNull, (MDWord)cap);
  if (!t) return MNull;
  if (nameLen) memcpy(t, name, (size_t)nameLen);
  t[nameLen] = 0;
  if (valueLen) memcpy(t + nameLen + 1, value, (size_t)valueLen);
  t[nameLen + 1 + valueLen] = 0;
  *capacity = cap;
  return t;
}

// Appends a category node; false when memory runs out (nothing is added then).
bool MAddCateListSingle(IniFile *f, const MChar *name, MInt32 nameLen, MInt32 start, MInt32 end,
                        MInt32 state) {
  MChar *copy = CopyText(name, nameLen);
  if (!copy) return false;
  IniCategory *c = TakeNode(&f->categoryTail);
  if (!c) {
    MMemFree(MNull, copy);
    return false;
  }
  c->name = copy;
  c->nameLen = nameLen;
  c->start = start;
  c->end = end;
  c->state = state;
  if (f->lastCategory)
    f->lastCategory->next = c;
  else
    f->categories = c;
  f->lastCategory = c;
  return true;
}

bool MAddNameListSingle(IniFile *f, IniCategory *cat, const MChar *name, MInt32 nameLen,
                        const MChar *value, MInt32 valueLen, MInt32 start, MInt32 end,
                        MInt32 state) {
  MInt32 cap;
  MChar *text = EntryText(name, nameLen, value, valueLen, &cap);
  if (!text) return false;
  IniEntry *e = TakeNode(&f->entryTail);
  if (!e) {
    MMemFree(MNull, text);
    return false;
  }
  e->text = text;
  e->nameLen = nameLen;
  e->valueLen = valueLen;
  e->capacity = cap;
  e->start = start;
  e->end = end;
  e->state = state;
  if (cat->lastEntry)
    cat->lastEntry->next = e;
  else
    cat->entries = e;
  cat->lastEntry = e;
  return true;
}

// Takes back the category just appended (its pool node stays unused until the handle goes).
void DropLastCategory(IniFile *f) {
  IniCategory *last = f->lastCategory, *prev = MNull;
  for (IniCategory *c = f->categories; c != last; c = c->next) prev = c;
  if (prev)
    prev->next = MNull;
  else
    f->categories = MNull;
  f->lastCategory = prev;
  MMemFree(MNull, last->name);
}

void FreeFile(IniFile *f) {
  for (IniCategory *c = f->categories; c; c = c->next) {
    for (IniEntry *e = c->entries; e; e = e->next) MMemFree(MNull, e->text);
    MMemFree(MNull, c->name);
  }
  FreeBlocks(&f->categoryBlock);
  FreeBlocks(&f->entryBlock);
  if (f->stream) MStreamClose(f->stream);
  MMemFree(MNull, f->work);
  MMemFree(MNull, f->path);
  MMemFree(MNull, f->tmpPath);
  MMemFree(MNull, f);
}

// A request with its names trimmed.
struct Request {
  const MChar *category;
  MInt32 categoryLen;
  const MChar *name;
  MInt32 nameLen;
};

const MChar *Trim(const MChar *s, MInt32 *len) {
  while (IsBlank(*s)) s++;
  size_t n = strlen(s);
  while (n > 0 && IsBlank(s[n - 1])) n--;
  *len = n > 0x7FFFFFFF ? 0x7FFFFFFF : (MInt32)n;
  return s;
}

void MParseString(const MChar *s, const MChar **out, MInt32 *len) {
  *out = Trim(s, len);
}

// Checks a read or write request and trims its names.
bool MParseIniPara(const MIniPara *para, Request *req) {
  if (!para || !para->value || !para->name || para->size == 0) return false;
  if (para->type != MINI_TYPE_INT && para->type != MINI_TYPE_STRING) return false;
  MParseString(para->category ? para->category : "default", &req->category, &req->categoryLen);
  MParseString(para->name, &req->name, &req->nameLen);
  return true;
}

bool IsRemoved(MInt32 state) {
  return state == kRemoved || state == kNewRemoved;
}

IniCategory *FindCategory(const Request &r, IniCategory *from, bool withRemoved) {
  for (IniCategory *c = from; c; c = c->next) {
    if (!withRemoved && IsRemoved(c->state)) continue;
    if (NameEquals(c->name, c->nameLen, r.category, r.categoryLen)) return c;
  }
  return MNull;
}

IniEntry *FindEntry(IniCategory *c, const MChar *name, MInt32 nameLen, bool withRemoved) {
  for (IniEntry *e = c->entries; e; e = e->next) {
    if (!withRemoved && IsRemoved(e->state)) continue;
    if (NameEquals(e->text, e->nameLen, name, nameLen)) return e;
  }
  return MNull;
}

// Stores an integer or copies a string value into the request; the string rule decides by
// `copyOnlyIfFits`: a handle read leaves the size alone when the value does not fit.
bool DeliverValue(MIniPara *para, const MChar *value, MInt32 valueLen, bool singleRead) {
  if (para->type == MINI_TYPE_INT) {
    MInt32 v = TextToInt(value);
    memcpy(para->value, &v, para->size < 4 ? para->size : 4);
    return true;
  }
  if ((MDWord)valueLen >= para->size) {
    if (singleRead) para->size = (MDWord)valueLen;
    return false;
  }
  memcpy(para->value, value, (size_t)valueLen);
  ((MChar *)para->value)[valueLen] = 0;
  para->size = (MDWord)valueLen;
  return true;
}

// The text of the value to write: the string itself, or the decimal text of the integer.
const MChar *ValueText(const MIniPara *para, MChar *numBuf, MDWord numSize, MInt32 *len) {
  if (para->type == MINI_TYPE_INT) {
    MInt32 v = 0;
    memcpy(&v, para->value, para->size < 4 ? para->size : 4);
    QvSNPrintf(numBuf, numSize, "%d", (int)v);
    *len = (MInt32)strlen(numBuf);
    return numBuf;
  }
  // A string value stops at its NUL but never reads past the buffer size.
  const MChar *s = (const MChar *)para->value;
  const void *nul = memchr(s, 0, para->size);
  MDWord n = nul ? (MDWord)((const MChar *)nul - s) : para->size;
  if (n > 0x7FFFFFFFu) return MNull;
  *len = (MInt32)n;
  return s;
}

// Writes the old file's bytes [c, to) into the temporary file, keeping c as the position of the
// old file; the last byte copied decides whether a line end must follow.
struct Copier {
  MStream old;
  MStream tmp;
  MChar *buf;
  MInt32 c;
  MInt32 status;

  void Write(const MChar *p, MInt32 n) {
    if (status) return;
    if (MStreamWrite(tmp, p, n) != n) status = kStatusShortWrite;
  }
  void CopyTo(MInt32 to) {
    if (status || to <= c) return;
    MChar last = 0;
    while (c < to) {
      MInt32 n = to - c < kBufSize ? to - c : kBufSize;
      if (MStreamRead(old, buf, n) != n) {
        status = kStatusOldFile;
        return;
      }
      last = buf[n - 1];
      Write(buf, n);
      if (status) return;
      c += n;
    }
    // Bytes that do not end a line get a line end; LF and CR LF both end one.
    if (last != '\n') Write("\r\n", 2);
  }
  void SkipTo(MInt32 to) {
    if (status || to <= c) return;
    if (MStreamSeek(old, MSTREAM_SEEK_BEGIN, to) != 0) {
      status = kStatusOldFile;
      return;
    }
    c = to;
  }
  void WriteCategory(const MChar *name) {
    if (status) return;
    MInt32 n = QvSNPrintf(buf, kBufSize, "[%s]\r\n", name);
    if (n < 0 || n - 4 >= kBufSize - 5) {  // names of 2,043 characters or more
      status = kStatusTooLong;
      return;
    }
    Write(buf, n);
  }
  void WriteEntry(const IniEntry *e) {
    if (status) return;
    MInt32 n = QvSNPrintf(buf, kBufSize, "%s=%s\r\n", e->text, e->text + e->nameLen + 1);
    if (n < 0 || n - 3 > kMaxEntryText) {
      status = kStatusTooLong;
      return;
    }
    if (MStreamWrite(tmp, buf, n) != n) status = kStatusOldFile;
  }
};

// Flushes a closed file to the disk before it replaces another; false when that failed (a file
// that cannot be synchronised at all, EINVAL, has nothing to flush).
bool SyncFile(const MChar *path) {
  if (QvTestFileStepShouldFail(QVTEST_FILE_SYNC)) return false;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

// Replaces `path` by the complete temporary file in one step: a crash leaves either file whole. A
// temporary file that may not be on the disk yet replaces nothing.
bool ReplaceWithTemp(const MChar *tmpPath, const MChar *path) {
  if (!SyncFile(tmpPath)) return false;
  if (QvTestFileStepShouldFail(QVTEST_FILE_RENAME)) return false;
  return rename(tmpPath, path) == 0;
}

MChar *TempPath(const MChar *path) {
  size_t n = strlen(path);
  MChar *t = (MChar *)MMemAlloc(MNull, (MDWord)(n + 5));
  if (!t) return MNull;
  memcpy(t, path, n);
  memcpy(t + n, "_tmp", 5);
  return t;
}

bool MSaveModified(IniFile *f) {
  Copier cp{f->stream, MNull, f->work, 0, kStatusOk};
  if (MStreamSeek(f->stream, MSTREAM_SEEK_BEGIN, 0) != 0) cp.status = kStatusOldFile;
  if (cp.status == kStatusOk) {
    cp.tmp = MStreamOpenFromFileS(f->tmpPath, MSTREAM_MODE_WRITE);
    if (!cp.tmp) cp.status = kStatusNoTemp;
  }
  bool appended = false;
  auto appendRest = [&]() {
    if (appended) return;
    cp.CopyTo(f->fileSize);
    appended = true;
  };
  for (IniCategory *cat = f->categories; cat && cp.status == kStatusOk; cat = cat->next) {
    if (cat->end == 0) {
      // MSaveNewCategory: new categories follow the old file's content.
      if (cat->state == kNew) {
        appendRest();
        cp.WriteCategory(cat->name);
      }
    } else if (cat->state == kRemoved) {
      cp.CopyTo(cat->start);
      cp.SkipTo(cat->end);
    }
    for (IniEntry *e = cat->entries; e && cp.status == kStatusOk; e = e->next) {
      if (e->state == kAsInFile) continue;
      if (e->end == 0) appendRest();
      cp.CopyTo(e->start);
      if (!IsRemoved(e->state)) cp.WriteEntry(e);
      if ((e->state == kChanged || e->state == kRemoved) && e->end != 0) cp.SkipTo(e->end);
    }
  }
  if (cp.status == kStatusOk) appendRest();
  if (cp.tmp && !MStreamClose(cp.tmp) && cp.status == kStatusOk) cp.status = kStatusShortWrite;
  MStreamClose(f->stream);
  f->stream = MNull;
  bool ok = cp.status == kStatusOk && ReplaceWithTemp(f->tmpPath, f->path);
  if (cp.tmp && !ok) MStreamFileDeleteS(f->tmpPath);
  return ok;
}

bool ParseFile(IniFile *f) {
  LineReader reader(f->stream, f->work);
  f->fileSize = reader.FileSize();
  LineInfo li;
  int rc;
  while ((rc = reader.Next(&li)) > 0) {
    if (li.type == kLineCategory) {
      if (!MAddCateListSingle(f, li.name, li.nameLen, li.start, li.end, kAsInFile)) return false;
    } else if (li.type == kLineEntry) {
      if (!f->lastCategory) return false;  // an entry before the first category
      if (!MAddNameListSingle(f, f->lastCategory, li.name, li.nameLen, li.value, li.valueLen,
                              li.start, li.end, kAsInFile))
        return false;
    }
  }
  return rc == 0;
}

bool FindCategoryName(IniFile *f, MChar *name, MDWord *size) {
  if (!name || !size) return false;
  while (f->cursor && (IsRemoved(f->cursor->state) || f->cursor->nameLen == 0))
    f->cursor = f->cursor->next;
  if (!f->cursor) {
    if (*size > 0) name[0] = 0;
    return false;
  }
  MDWord need = (MDWord)f->cursor->nameLen + 1;
  MDWord have = *size;
  *size = need;
  if (need > have) return false;  // the cursor stays on this category
  memcpy(name, f->cursor->name, need);
  f->cursor = f->cursor->next;
  return true;
}

}  // namespace

MIniHandle MIniStartS(const MChar *path) {
  if (!path) return MNull;
  IniFile *f = (IniFile *)MMemAlloc(MNull, sizeof(IniFile));
  if (!f) return MNull;
  memset(f, 0, sizeof(IniFile));
  f->categoryTail = &f->categoryBlock;
  f->entryTail = &f->entryBlock;
  f->work = (MChar *)MMemAlloc(MNull, kBufSize);
  f->path = CopyText(path, (MInt32)strlen(path));
  f->tmpPath = TempPath(path);
  if (!f->work || !f->path || !f->tmpPath) {
    FreeFile(f);
    return MNull;
  }
  // An existing file is only ever opened for reading: it must never be truncated here.
  struct stat st;
  if (stat(path, &st) == 0)
    f->stream = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
  else
    f->stream = MStreamOpenFromFileS(path, MSTREAM_MODE_WRITE);
  if (!f->stream || !ParseFile(f)) {
    FreeFile(f);
    return MNull;
  }
  return f;
}

MBool MIniEndS(MIniHandle handle) {
  if (!handle) return MFALSE;
  IniFile *f = (IniFile *)handle;
  bool ok = true;
  if (f->modified && f->stream) ok = MSaveModified(f);
  FreeFile(f);
  return ok ? MTRUE : MFALSE;
}

MBool MIniReadS(MIniHandle handle, MIniPara *para) {
  Request r;
  if (!handle || !((IniFile *)handle)->stream || !MParseIniPara(para, &r)) return MFALSE;
  IniFile *f = (IniFile *)handle;
  for (IniCategory *c = FindCategory(r, f->categories, false); c;
       c = FindCategory(r, c->next, false)) {
    IniEntry *e = FindEntry(c, r.name, r.nameLen, false);
    if (e) return DeliverValue(para, e->text + e->nameLen + 1, e->valueLen, false) ? MTRUE : MFALSE;
  }
  return MFALSE;
}

MBool MIniWriteS(MIniHandle handle, MIniPara *para) {
  Request r;
  if (!handle || !((IniFile *)handle)->stream || !MParseIniPara(para, &r)) return MFALSE;
  IniFile *f = (IniFile *)handle;
  MChar num[16];
  MInt32 valueLen;
  const MChar *value = ValueText(para, num, sizeof(num), &valueLen);
  if (!value || r.nameLen + valueLen > kMaxEntryText) return MFALSE;

  IniCategory *cat = FindCategory(r, f->categories, true);
  IniEntry *e = cat ? FindEntry(cat, r.name, r.nameLen, true) : MNull;
  if (e) {
    if (e->nameLen + valueLen + 2 > e->capacity) {
      MInt32 cap;
      MChar *text = EntryText(e->text, e->nameLen, value, valueLen, &cap);
      if (!text) return MFALSE;
      MMemFree(MNull, e->text);
      e->text = text;
      e->capacity = cap;
    } else {
      memcpy(e->text + e->nameLen + 1, value, (size_t)valueLen);
      e->text[e->nameLen + 1 + valueLen] = 0;
    }
    e->valueLen = valueLen;
    e->state = (e->state == kNew || e->state == kNewRemoved) ? kNew : kChanged;
  } else {
    bool newCategory = false;
    if (!cat) {
      if (!MAddCateListSingle(f, r.category, r.categoryLen, 0, 0, kNew)) return MFALSE;
      cat = f->lastCategory;
      newCategory = true;
    }
    // A new line goes right before the following category's line, or at the end of the file.
    MInt32 start = 0, end = 0;
    if (cat->next && cat->next->end != 0) {
      start = cat->next->start;
      end = cat->next->end;
    }
    if (!MAddNameListSingle(f, cat, r.name, r.nameLen, value, valueLen, start, end, kNew)) {
      if (newCategory) DropLastCategory(f);
      return MFALSE;
    }
  }
  if (cat->state == kRemoved) cat->state = kAsInFile;
  if (cat->state == kNewRemoved) cat->state = kNew;
  f->modified = true;
  return MTRUE;
}

MBool MIniRemoveS(MIniHandle handle, MIniPara *para) {
  if (!handle || !((IniFile *)handle)->stream || !para || !para->category) return MFALSE;
  IniFile *f = (IniFile *)handle;
  Request r;
  MParseString(para->category, &r.category, &r.categoryLen);
  r.name = MNull;
  r.nameLen = 0;
  if (para->name) MParseString(para->name, &r.name, &r.nameLen);
  IniCategory *cat = FindCategory(r, f->categories, true);
  if (!cat) return MFALSE;
  for (IniEntry *e = cat->entries; e; e = e->next) {
    if (r.name && !NameEquals(e->text, e->nameLen, r.name, r.nameLen)) continue;
    if (e->state == kAsInFile || e->state == kChanged) e->state = kRemoved;
    if (e->state == kNew) e->state = kNewRemoved;
  }
  if (!r.name) {
    if (cat->state == kAsInFile) cat->state = kRemoved;
    if (cat->state == kNew) cat->state = kNewRemoved;
  }
  f->modified = true;
  return MTRUE;
}

MBool MIniFindFirstCategoryS(MIniHandle handle, MChar *name, MDWord *size) {
  if (!handle) return MFALSE;
  IniFile *f = (IniFile *)handle;
  f->cursor = f->categories;
  return FindCategoryName(f, name, size) ? MTRUE : MFALSE;
}

MBool MIniFindNextCategoryS(MIniHandle handle, MChar *name, MDWord *size) {
  if (!handle) return MFALSE;
  return FindCategoryName((IniFile *)handle, name, size) ? MTRUE : MFALSE;
}

MBool MIniReadSingleS(const MChar *path, MIniPara *para) {
  Request r;
  if (!path || !MParseIniPara(para, &r)) return MFALSE;
  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
  if (!s) return MFALSE;
  MChar *buf = (MChar *)MMemAlloc(MNull, kBufSize);
  MBool result = MFALSE;
  if (buf) {
    LineReader reader(s, buf);
    LineInfo li;
    bool inCategory = false;
    while (reader.Next(&li) > 0) {
      if (li.type == kLineCategory) {
        inCategory = NameEquals(li.name, li.nameLen, r.category, r.categoryLen);
      } else if (li.type == kLineEntry && inCategory &&
                 NameEquals(li.name, li.nameLen, r.name, r.nameLen)) {
        // The value lies in the work buffer; give it its terminator for the conversion.
        MChar *v = (MChar *)li.value;
        MChar saved = v[li.valueLen];
        v[li.valueLen] = 0;
        result = DeliverValue(para, v, li.valueLen, true) ? MTRUE : MFALSE;
        v[li.valueLen] = saved;
        break;
      }
    }
    MMemFree(MNull, buf);
  }
  MStreamClose(s);
  return result;
}

MBool MIniWriteSingleS(const MChar *path, MIniPara *para) {
  Request r;
  if (!path || !MParseIniPara(para, &r)) return MFALSE;
  MChar num[16];
  MInt32 valueLen;
  const MChar *value = ValueText(para, num, sizeof(num), &valueLen);
  if (!value || r.nameLen + valueLen > kMaxEntryText || r.categoryLen > kBufSize - 6) return MFALSE;
  MChar *tmpPath = TempPath(path);
  MChar *buf = (MChar *)MMemAlloc(MNull, kBufSize);
  MChar *line = (MChar *)MMemAlloc(MNull, 2 * kBufSize);
  if (!tmpPath || !buf || !line) {
    MMemFree(MNull, tmpPath);
    MMemFree(MNull, buf);
    MMemFree(MNull, line);
    return MFALSE;
  }
  Copier cp{MNull, MStreamOpenFromFileS(tmpPath, MSTREAM_MODE_WRITE), buf, 0, kStatusOk};
  if (!cp.tmp) cp.status = kStatusNoTemp;
  MInt32 catLineLen = QvSNPrintf(line, kBufSize, "[%.*s]\r\n", (int)r.categoryLen, r.category);
  MChar *entryLine = line + kBufSize;
  MInt32 entryLineLen = QvSNPrintf(entryLine, kBufSize, "%.*s=%.*s\r\n", (int)r.nameLen, r.name,
                                   (int)valueLen, value);
  if (catLineLen < 0 || entryLineLen < 0) cp.status = kStatusTooLong;

  struct stat st;
  if (cp.status == kStatusOk && stat(path, &st) == 0) {
    cp.old = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
    if (!cp.old) cp.status = kStatusOldFile;
  }
  if (cp.status == kStatusOk && cp.old) {
    // Find where the entry goes: its old line, the category line after its category, or the end.
    MInt32 fileSize = 0, stopAt = -1, skipTo = -1;
    bool found = false, inCategory = false;
    {
      LineReader reader(cp.old, buf);
      fileSize = reader.FileSize();
      LineInfo li;
      int rc;
      while ((rc = reader.Next(&li)) > 0) {
        if (li.type == kLineCategory) {
          if (inCategory) {
            stopAt = li.start;
            break;
          }
          inCategory = NameEquals(li.name, li.nameLen, r.category, r.categoryLen);
          found = found || inCategory;
        } else if (li.type == kLineEntry && inCategory &&
                   NameEquals(li.name, li.nameLen, r.name, r.nameLen)) {
          stopAt = li.start;
          skipTo = li.end;
          break;
        }
      }
      if (rc < 0) cp.status = kStatusOldFile;
    }
    if (cp.status == kStatusOk && MStreamSeek(cp.old, MSTREAM_SEEK_BEGIN, 0) != 0)
      cp.status = kStatusOldFile;
    if (found && stopAt >= 0) {
      cp.CopyTo(stopAt);
      cp.Write(entryLine, entryLineLen);
      if (skipTo >= 0) cp.SkipTo(skipTo);
      cp.CopyTo(fileSize);
    } else {
      cp.CopyTo(fileSize);
      if (!found) cp.Write(line, catLineLen);
      cp.Write(entryLine, entryLineLen);
    }
  } else if (cp.status == kStatusOk) {
    cp.Write(line, catLineLen);
    cp.Write(entryLine, entryLineLen);
  }
  if (cp.old) MStreamClose(cp.old);
  if (cp.tmp && !MStreamClose(cp.tmp) && cp.status == kStatusOk) cp.status = kStatusShortWrite;
  bool ok = cp.status == kStatusOk && ReplaceWithTemp(tmpPath, path);
  if (cp.tmp && !ok) MStreamFileDeleteS(tmpPath);
  MMemFree(MNull, tmpPath);
  MMemFree(MNull, buf);
  MMemFree(MNull, line);
  return ok ? MTRUE : MFALSE;
}
