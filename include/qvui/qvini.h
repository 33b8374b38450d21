/* INI files: categories ("[name]") holding entries ("name=value"). A handle keeps the file in
 * memory; changes are written back on MIniEndS through a temporary file that replaces the
 * original only when it was written completely. Names compare without regard to ASCII case.
 * Functions report success as 1 and failure as 0. */
#ifndef QVUI_QVINI_H
#define QVUI_QVINI_H

#include "qvtypes.h"

typedef MVoid *MIniHandle;

/* Value types of a request. */
#define MINI_TYPE_INT 1    /* a 32-bit integer */
#define MINI_TYPE_STRING 2 /* a NUL-terminated string */

/* A request: category (null means "default"), entry name, value buffer, value type and the
 * buffer size in bytes; the string reads return the value's length in `size`. Names are used
 * without their leading and trailing blanks. */
typedef struct _tag_MIniPara {
  const MChar *category;
  const MChar *name;
  MVoid *value;
  MInt32 type;
  MDWord size;
} MIniPara;

QV_BEGIN_DECLS

/* Opens (or creates) the file; null when it cannot be parsed: a line longer than 2,047 bytes,
 * a last line longer than 2,046 bytes, or an entry before the first category. */
QV_API MIniHandle MIniStartS(const MChar *path);
/* Writes the changes back (if any), closes the file and frees the handle. 1 when the file is up
 * to date; 0 when the rewrite failed, in which case the original file is left untouched. */
QV_API MBool MIniEndS(MIniHandle handle);
QV_API MBool MIniReadS(MIniHandle handle, MIniPara *para);
QV_API MBool MIniWriteS(MIniHandle handle, MIniPara *para);
/* The category is required; a null entry name removes the whole category. */
QV_API MBool MIniRemoveS(MIniHandle handle, MIniPara *para);
/* Category names in file order; `size` receives the name length + 1 whether or not it fits. */
QV_API MBool MIniFindFirstCategoryS(MIniHandle handle, MChar *name, MDWord *size);
QV_API MBool MIniFindNextCategoryS(MIniHandle handle, MChar *name, MDWord *size);
/* One read or one write without a handle; the write rewrites the file at once. */
QV_API MBool MIniReadSingleS(const MChar *path, MIniPara *para);
QV_API MBool MIniWriteSingleS(const MChar *path, MIniPara *para);

QV_END_DECLS

#endif
