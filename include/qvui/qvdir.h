/* Directories and paths: tests, creation and removal, file information, the running module's
 * path and a directory search with a wildcard pattern. "/" and "\\" both separate components.
 * Buffers that receive paths hold QV_MAX_PATH bytes; longer paths are refused. */
#ifndef QVUI_QVDIR_H
#define QVUI_QVDIR_H

#include "qvtypes.h"

#define QV_MAX_PATH 256

/* File attributes. */
#define MFILE_ATTR_DIRECTORY 8
#define MFILE_ATTR_FILE 16

/* Search type filters. */
#define MDIR_FIND_FILES 0
#define MDIR_FIND_DIRS 1
#define MDIR_FIND_ALL 2

/* Times are seconds since 1970-01-01 UTC. */
typedef struct _tag_MFileInfo {
  MDWord attributes;
  MDWord size;
  MDWord changeTime;
  MDWord accessTime;
  MDWord modifyTime;
} MFileInfo;

typedef MVoid *MDirHandle;

QV_BEGIN_DECLS

QV_API MBool MIsDirectoryS(const MChar *path);
QV_API MBool MDirectoryCreateS(const MChar *path);
QV_API MBool MDirectoryRemoveS(const MChar *path);
QV_API MBool MIsSameFileS(const MChar *a, const MChar *b);
QV_API MBool MGetFileInfoS(MFileInfo *info, const MChar *path);
/* The executable's path into a buffer of QV_MAX_PATH bytes; its length, or 0. */
QV_API MInt32 MGetModuleFileName(MHandle module, MChar *buffer);
/* The executable's directory with its trailing separator: 0; 1 not found or too small; 4. */
QV_API MRESULT MGetModulePathS(MChar *buffer, MDWord size);
QV_API MRESULT MGetModulePathW(MWChar *buffer, MDWord size);

/* `search` is a directory ending with a separator, or a directory and a pattern with "*" and
 * "?"; the filter (MDIR_FIND_*) defaults to both kinds when its address is null. */
QV_API MDirHandle MDirStartFindS(const MChar *search, const MInt32 *typeFilter);
QV_API MDirHandle MDirStartFindExS(const MChar *search, const MInt32 *typeFilter);
/* The next match's full path into a buffer of QV_MAX_PATH bytes; matches whose path would not
 * fit are skipped. 0 at the end. */
QV_API MBool MDirFindNextS(MDirHandle handle, MChar *name, MBool *isDirectory);
QV_API MBool MDirFindNextExS(MDirHandle handle, MChar *name, MFileInfo *info);
QV_API MVoid MDirEndFind(MDirHandle handle);
QV_API MVoid MDirEndFindEx(MDirHandle handle);

QV_END_DECLS

#endif
