/* The host's basic suite: the one table handed to EntryPoint, from which every other suite
 * is acquired by name and version. */
#ifndef ORVEXSDK_BASICSUITE_H
#define ORVEXSDK_BASICSUITE_H

#include "orvexsdk/OrvexTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrvexBasicSuite {
    /* op 0. [any thread] Acquire suite `name` at `version`. *outSuite is the host's table and
     * stays valid until the matching Release; a null table with errNone counts as failure. */
    OrvexErr (*AcquireSuite)(const char* name, int32_t version, const void** outSuite);
    /* op 1. [any thread] Release one acquisition of `name` at `version`. */
    OrvexErr (*ReleaseSuite)(const char* name, int32_t version);
} OrvexBasicSuite;

#ifdef __cplusplus
}
#endif

#endif
