/* Result codes. 0 is success; the generic codes 1 to 13 have fixed texts. */
#ifndef QVUI_QVERROR_H
#define QVUI_QVERROR_H

#include "qvtypes.h"

#define MERR_NONE 0
#define MERR_UNKNOWN 1
#define MERR_INVALID_PARAM 2
#define MERR_UNSUPPORTED 3
#define MERR_NO_MEMORY 4
#define MERR_BAD_STATE 5
#define MERR_USER_CANCEL 6
#define MERR_EXPIRED 7
#define MERR_USER_PAUSE 8
#define MERR_BUFFER_OVERFLOW 9
#define MERR_BUFFER_UNDERFLOW 10
#define MERR_NO_DISKSPACE 11
#define MERR_COMPONENT_NOT_EXIST 12
#define MERR_GLOBAL_DATA_NOT_EXIST 13

/* Code bases of the areas. */
#define MERR_FILE_BASE 0x1000u
/* File codes. */
#define MERR_FILE_NOT_EXIST 0x1001u
#define MERR_FILE_FULL 0x1004u
#define MERR_FILE_SEEK 0x1005u  /* a seek failed */
#define MERR_FILE_READ 0x1006u  /* a read came back short, or bad data */
#define MERR_FILE_WRITE 0x1007u /* a write failed */
#define MERR_FILE_OPEN 0x1008u  /* a file cannot be opened or created */
#define MERR_KERNEL_BASE 0x2000u
#define QVUI_ERR_BASE 0x80000000u
#define QVUI_ERR_DISPLAY_BASE 0x80010000u
#define QVUI_ERR_MESSAGE_BASE 0x80020000u
#define QVUI_ERR_ANIMATION_BASE 0x80030000u
#define QVUI_ERR_XUL_BASE 0x80040000u
#define QVUI_ERR_SYNC_BASE 0x80050000u

/* A file or stream that cannot be opened (or is missing). */
#define MERR_FILE_OPEN 0x1008u

/* A widget property's value of the wrong size. */
#define QVUI_ERR_PROP_SIZE 0x80000006u

/* UI library files that cannot be opened: "xul.xbl", the image resource file, the string file of
 * the language, the 3D resource package. */
#define QVUI_ERR_XBL_NOT_EXIST 0x8000000Cu
#define QVUI_ERR_RESOURCE_NOT_EXIST 0x8000000Du
#define QVUI_ERR_TEXT_NOT_EXIST 0x8000000Eu
#define QVUI_ERR_3DC_NOT_EXIST 0x8000000Fu

/* UI library file: a widget tree, and a layout, nested beyond what can be loaded. */
#define QVUI_ERR_XUL_WIDGET 0x80040002u
#define QVUI_ERR_XUL_LAYOUT 0x80040006u

#endif
