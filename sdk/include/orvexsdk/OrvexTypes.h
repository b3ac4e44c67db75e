/* Types shared by every suite of the host's suite architecture.
 *
 * A suite is a named, versioned table of plain C functions. Both sides publish and acquire
 * suites; nothing but these tables crosses between the host and a plug-in. */
#ifndef ORVEXSDK_ORVEXTYPES_H
#define ORVEXSDK_ORVEXTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every suite function. The host reads it as four big-endian characters
 * ('Parm' = 0x5061726D). 0 is success; codes other than these come from the host and are
 * passed on unchanged. */
typedef int32_t OrvexErr;
enum {
    errNone = 0,
    errBadParameter = 0x5061726D,         /* 'Parm' a required argument is missing or invalid */
    errNotImplemented = 0x21494D50,       /* '!IMP' the operation is not provided */
    errStringBufferTooSmall = 0x73627473  /* 'sbts' String suite: the caller's buffer is too short */
};

/* Booleans cross the boundary as one byte; receivers treat any non-zero byte as true. */
typedef uint8_t OrvexBool;

/* A host string: an opaque handle of the String suite. Functions take the ADDRESS of the
 * variable that holds the handle, for input and output alike; a null address means "none". */
typedef struct OrvexStringOpaque* OrvexString;

/* UTF-16 code unit as the host stores text (Windows WCHAR). */
typedef char16_t OrvexChar16;

#ifdef __cplusplus
}
#endif

#endif
