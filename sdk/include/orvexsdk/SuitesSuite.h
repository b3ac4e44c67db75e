/* "KS Suites Suite" version 2: the host's suite registry. A plug-in creates a suite list,
 * adds the suites it publishes and hands the list to the host (GetSuiteList). */
#ifndef ORVEXSDK_SUITESSUITE_H
#define ORVEXSDK_SUITESSUITE_H

#include "orvexsdk/OrvexTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOrvexSuitesSuite "KS Suites Suite"
#define kOrvexSuitesSuiteVersion 2

typedef struct OrvexSuiteListOpaque* OrvexSuiteList;
typedef struct OrvexSuiteRefOpaque* OrvexSuiteRef;

typedef struct OrvexSuitesSuite2 {
    /* op 0. Create an empty suite list, owned by the caller until FreeSuiteList. Both
     * reserved arguments are null. */
    OrvexErr (*NewSuiteList)(void* reserved1, void* reserved2, OrvexSuiteList* outList);
    /* op 1. Free a list made by NewSuiteList; its suites are no longer published. */
    OrvexErr (*FreeSuiteList)(OrvexSuiteList list);
    /* op 2. Publish `table` as suite `name` with its API and internal version. The table
     * must live as long as the list; `hostReference` is null for a plug-in's suites.
     * *outRef identifies the entry (callers may ignore it). */
    OrvexErr (*AddSuite)(OrvexSuiteList list, void* hostReference, const char* name, int32_t apiVersion,
                         int32_t internalVersion, const void* table, OrvexSuiteRef* outRef);
} OrvexSuitesSuite2;

#ifdef __cplusplus
}
#endif

#endif
