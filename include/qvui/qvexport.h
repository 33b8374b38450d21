/* Export control: libqvui.so is built with hidden visibility; QV_API marks the public functions. */
#ifndef QVUI_QVEXPORT_H
#define QVUI_QVEXPORT_H

#define QV_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QV_BEGIN_DECLS extern "C" {
#define QV_END_DECLS }
#else
#define QV_BEGIN_DECLS
#define QV_END_DECLS
#endif

#endif
