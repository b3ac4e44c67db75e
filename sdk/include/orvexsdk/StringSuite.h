/* "ORVEXSDK StringSuite" version 1: host-owned UTF-16 strings. A string made by a plug-in for
 * a call is disposed by the plug-in after the call; a string returned to the host belongs to
 * the host; a string received from a host operation is read and then disposed by the plug-in. */
#ifndef ORVEXSDK_STRINGSUITE_H
#define ORVEXSDK_STRINGSUITE_H

#include "orvexsdk/OrvexTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOrvexStringSuite "ORVEXSDK StringSuite"
#define kOrvexStringSuiteVersion 1

typedef OrvexErr (*OrvexReservedFunction)(void);

typedef struct OrvexStringSuite1 {
    /* op 0. [any thread] Dispose the string held in *string and null the variable. */
    OrvexErr (*DisposeString)(OrvexString* string);
    OrvexReservedFunction reserved1; /* op 1 */
    OrvexReservedFunction reserved2; /* op 2 */
    /* op 3. [any thread] Make a new string from zero-terminated UTF-16 text; the caller owns
     * *outString. */
    OrvexErr (*NewStringFromUTF16)(const OrvexChar16* text, OrvexString* outString);
    /* op 4. [any thread] Copy the text of *string into buffer. *ioLength is the buffer size in
     * UTF-16 units on entry and the text length on return. When the buffer is too short the
     * answer is errStringBufferTooSmall with the needed length in *ioLength and nothing copied.
     * Whether the length counts a terminating zero is the host's business. */
    OrvexErr (*GetUTF16)(OrvexString* string, OrvexChar16* buffer, uint32_t* ioLength);
} OrvexStringSuite1;

#ifdef __cplusplus
}
#endif

#endif
