/* Streams over stdio files and memory (a caller's block or a chain of 16 KiB chunks), and
 * file operations by path. File and stream operations report success as 1 and failure as 0. */
#ifndef QVUI_QVSTREAM_H
#define QVUI_QVSTREAM_H

#include "qvtypes.h"

typedef MVoid *MStream;

/* Open modes. Any other value reads. */
#define MSTREAM_MODE_READ 1        /* "rb" */
#define MSTREAM_MODE_WRITE 2       /* "wb" */
#define MSTREAM_MODE_APPEND 3      /* "ab" */
#define MSTREAM_MODE_READWRITE 4   /* "rb+" */
#define MSTREAM_MODE_CREATE_RW 5   /* "wb+" */
#define MSTREAM_MODE_READ_APPEND 6 /* "ab+" */

/* Seek origins. */
#define MSTREAM_SEEK_BEGIN 0
#define MSTREAM_SEEK_END 1
#define MSTREAM_SEEK_CUR 2

QV_BEGIN_DECLS

QV_API MStream MStreamOpenFromFileS(const MChar *path, MInt32 mode);
QV_API MStream MStreamOpenFromFileW(const MWChar *path, MInt32 mode);
QV_API MStream MStreamFileCreateS(const MChar *path);
QV_API MStream MStreamFileCreateW(const MWChar *path);
QV_API MStream MStreamOpenFromMemoryBlock(MVoid *block, MInt32 size);
QV_API MBool MStreamClose(MStream stream);
QV_API MInt32 MStreamRead(MStream stream, MVoid *buffer, MInt32 count);
QV_API MInt32 MStreamWrite(MStream stream, const MVoid *data, MInt32 count);
QV_API MInt32 MStreamSeek(MStream stream, MInt32 origin, MInt32 offset);
QV_API MInt32 MStreamTell(MStream stream);
QV_API MInt32 MStreamGetSize(MStream stream);
QV_API MInt32 MStreamSetSize(MStream stream, MInt32 size);
QV_API MBool MStreamFlush(MStream stream);
QV_API MInt32 MStreamCopy(MStream source, MStream destination, MInt32 count);

QV_API MBool MStreamFileExistsS(const MChar *path);
QV_API MBool MStreamFileExistsW(const MWChar *path);
QV_API MBool MStreamFileCopyS(const MChar *destination, const MChar *source);
QV_API MBool MStreamFileMoveS(const MChar *destination, const MChar *source);
QV_API MBool MStreamFileRenameS(const MChar *source, const MChar *destination);
QV_API MBool MStreamFileDeleteS(const MChar *path);
QV_API MInt32 MStreamFileGetSizeS(const MChar *path);

QV_END_DECLS

#endif
