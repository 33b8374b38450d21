// Directory and path utilities over POSIX.
#include "qvui/qvdir.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "qvui/qvstring.h"

namespace {

struct DirSearch {
  MInt32 filter;
  MChar dir[QV_MAX_PATH];  // ends with its separator when the search string gave one
  MChar *pattern;          // lower case; null matches every name
  DIR *stream;
  struct dirent *entry;
};

bool IsSeparator(MChar c) {
  return c == '/' || c == '\\';
}

MChar Lower(MChar c) {
  return (c >= 'A' && c <= 'Z') ? (MChar)(c + 32) : c;
}

// A name character matches a (lower-case) pattern character when they are equal, the pattern
// has "?", or the name has the upper-case form of the pattern's letter.
bool CharMatches(MChar n, MChar p) {
  return n == p || p == '?' || (n >= 'A' && n <= 'Z' && n + 32 == p);
}

// Backward pass: decides a match from the ends of name and pattern; false leaves the decision
// to the forward pass. Stars are resolved greedily, without backtracking.
bool MIsMatchingStringEx(const MChar *name, MInt32 nlen, const MChar *pat, MInt32 plen) {
  MInt32 i = nlen - 1, j = plen - 1;
  for (;;) {
    if (j < 0) return i < 0;
    if (pat[j] == '*') {
      if (j == 0) return true;
      MChar pc = pat[j - 1];
      while (i >= 0 && !CharMatches(name[i], pc)) i--;
      if (i < 0) return false;
      i--;
      j -= 2;
      continue;
    }
    if (i < 0) return false;
    if (!CharMatches(name[i], pat[j])) return false;
    i--;
    j--;
  }
}

// Forward pass: the same from the first characters on; its answer is final.
bool MIsMatchingString(const MChar *name, MInt32 nlen, const MChar *pat, MInt32 plen) {
  MInt32 i = 0, j = 0;
  for (;;) {
    if (j == plen) return i == nlen;
    if (pat[j] == '*') {
      if (j == plen - 1) return true;
      MChar pc = pat[j + 1];
      while (i < nlen && !CharMatches(name[i], pc)) i++;
      if (i == nlen) return false;
      i++;
      j += 2;
      continue;
    }
    if (i == nlen) return false;
    if (!CharMatches(name[i], pat[j])) return false;
    i++;
    j++;
  }
}

bool NameMatches(const MChar *name, const MChar *pattern) {
  MInt32 nlen = (MInt32)strlen(name), plen = (MInt32)strlen(pattern);
  return MIsMatchingStringEx(name, nlen, pattern, plen) ||
         MIsMatchingString(name, nlen, pattern, plen);
}

// The next entry that passes the filters: 1 with its full path and status; 0 at the end or when
// an entry cannot be examined.
bool NextMatch(DirSearch *s, MChar *name, struct stat *st) {
  if (!s || !name) return false;
  for (;;) {
    s->entry = readdir(s->stream);
    if (!s->entry) {
      name[0] = 0;
      return false;
    }
    size_t dlen = strlen(s->dir), nlen = strlen(s->entry->d_name);
    if (dlen + nlen >= QV_MAX_PATH) continue;  // the full path would not fit the caller's buffer
    MChar path[QV_MAX_PATH];
    memcpy(path, s->dir, dlen);
    memcpy(path + dlen, s->entry->d_name, nlen + 1);
    if (stat(path, st) != 0) {
      name[0] = 0;
      return false;
    }
    bool isDir = S_ISDIR(st->st_mode), isFile = S_ISREG(st->st_mode);
    if (!isDir && !isFile) continue;
    if (s->filter == MDIR_FIND_FILES && !isFile) continue;
    if (s->filter == MDIR_FIND_DIRS && !isDir) continue;
    if (s->pattern && !NameMatches(s->entry->d_name, s->pattern)) continue;
    memcpy(name, path, dlen + nlen + 1);
    return true;
  }
}

void FillInfo(MFileInfo *info, const struct stat &st) {
  info->attributes = S_ISDIR(st.st_mode)   ? MFILE_ATTR_DIRECTORY
                     : S_ISREG(st.st_mode) ? MFILE_ATTR_FILE
                                           : 0;
  info->size = (MDWord)st.st_size;
  info->changeTime = (MDWord)st.st_ctime;
  info->accessTime = (MDWord)st.st_atime;
  info->modifyTime = (MDWord)st.st_mtime;
}

}  // namespace

MBool MIsDirectoryS(const MChar *path) {
  if (!path) return MFALSE;
  DIR *d = opendir(path);
  if (!d) return MFALSE;
  closedir(d);
  return MTRUE;
}

MBool MDirectoryCreateS(const MChar *path) {
  return (path && mkdir(path, 0775) == 0) ? MTRUE : MFALSE;
}

MBool MDirectoryRemoveS(const MChar *path) {
  return (path && rmdir(path) == 0) ? MTRUE : MFALSE;
}

MBool MIsSameFileS(const MChar *a, const MChar *b) {
  if (!a || !b) return MFALSE;
  for (; *a && *b; a++, b++)
    if (Lower(*a) != Lower(*b)) return MFALSE;
  return *a == *b ? MTRUE : MFALSE;
}

MBool MGetFileInfoS(MFileInfo *info, const MChar *path) {
  struct stat st;
  if (!info || !path || stat(path, &st) != 0) return MFALSE;
  FillInfo(info, st);
  return MTRUE;
}

MInt32 MGetModuleFileName(MHandle module, MChar *buffer) {
  if (module || !buffer) return 0;
  ssize_t n = readlink("/proc/self/exe", buffer, QV_MAX_PATH);
  if (n <= 0 || n >= QV_MAX_PATH) return 0;
  buffer[n] = 0;
  return (MInt32)n;
}

MRESULT MGetModulePathS(MChar *buffer, MDWord size) {
  if (!buffer) return MERR_INVALID_PARAM;
  MChar *path = (MChar *)MMemAlloc(MNull, QV_MAX_PATH);
  if (!path) return MERR_NO_MEMORY;
  MRESULT res = MERR_UNKNOWN;
  MInt32 n = MGetModuleFileName(MNull, path);
  while (n > 0 && !IsSeparator(path[n - 1])) n--;
  if (n > 0 && (MDWord)n + 1 <= size) {
    memcpy(buffer, path, (size_t)n);
    buffer[n] = 0;
    res = MERR_NONE;
  }
  MMemFree(MNull, path);
  return res;
}

MRESULT MGetModulePathW(MWChar *buffer, MDWord size) {
  if (!buffer) return MERR_INVALID_PARAM;
  MChar path[QV_MAX_PATH];
  MRESULT res = MGetModulePathS(path, sizeof(path));
  if (res != MERR_NONE) return res;
  MInt32 units = MUTF8ToUnicode(path, MNull, 0);
  if (units <= 0 || (MDWord)units + 1 > size) return MERR_UNKNOWN;
  if (MUTF8ToUnicode(path, buffer, (MInt32)size) != units) return MERR_UNKNOWN;
  return MERR_NONE;
}

MDirHandle MDirStartFindS(const MChar *search, const MInt32 *typeFilter) {
  if (!search) return MNull;
  size_t len = strlen(search);
  if (len >= QV_MAX_PATH) return MNull;
  DirSearch *s = (DirSearch *)MMemAlloc(MNull, sizeof(DirSearch));
  if (!s) return MNull;
  memset(s, 0, sizeof(DirSearch));
  s->filter = typeFilter ? *typeFilter : MDIR_FIND_ALL;
  memcpy(s->dir, search, len + 1);
  // The last component is a pattern when it holds a wildcard.
  size_t last = len;
  while (last > 0 && !IsSeparator(search[last - 1])) last--;
  const MChar *comp = search + last;
  if (last < len && (strchr(comp, '*') || strchr(comp, '?'))) {
    s->dir[last] = 0;
    if (strcmp(comp, "*") != 0 && strcmp(comp, "*.*") != 0) {
      size_t plen = len - last;
      s->pattern = (MChar *)MMemAlloc(MNull, (MDWord)plen + 1);
      if (!s->pattern) {
        MMemFree(MNull, s);
        return MNull;
      }
      for (size_t i = 0; i <= plen; i++) s->pattern[i] = Lower(comp[i]);
    }
  }
  // An empty directory path (a bare pattern) cannot be opened.
  s->stream = s->dir[0] ? opendir(s->dir) : MNull;
  if (!s->stream) {
    MMemFree(MNull, s->pattern);
    MMemFree(MNull, s);
    return MNull;
  }
  return s;
}

MDirHandle MDirStartFindExS(const MChar *search, const MInt32 *typeFilter) {
  return MDirStartFindS(search, typeFilter);
}

MBool MDirFindNextS(MDirHandle handle, MChar *name, MBool *isDirectory) {
  struct stat st;
  if (!NextMatch((DirSearch *)handle, name, &st)) return MFALSE;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode) ? MTRUE : MFALSE;
  return MTRUE;
}

MBool MDirFindNextExS(MDirHandle handle, MChar *name, MFileInfo *info) {
  struct stat st;
  if (!NextMatch((DirSearch *)handle, name, &st)) return MFALSE;
  if (info) FillInfo(info, st);
  return MTRUE;
}

MVoid MDirEndFind(MDirHandle handle) {
  DirSearch *s = (DirSearch *)handle;
  if (!s) return;
  if (s->stream) closedir(s->stream);
  MMemFree(MNull, s->pattern);
  MMemFree(MNull, s);
}

MVoid MDirEndFindEx(MDirHandle handle) {
  MDirEndFind(handle);
}
