// "KS Suites Suite" version 2: the suite lists a plug-in creates and the suites it adds to
// them. Every added suite is kept by name and version so a test can acquire what the plug-in
// published; the order and versions of registrations are recorded.
#ifndef HOSTSIM_SUITEREGISTRY_H
#define HOSTSIM_SUITEREGISTRY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/CallLog.h"
#include "orvexsdk/SuitesSuite.h"

namespace hostsim {

struct Registration {
    std::string name;
    std::int32_t apiVersion = 0;
    std::int32_t internalVersion = 0;
    const void* table = nullptr;
    OrvexSuiteList list = nullptr;
    bool hostReferenceNull = true;  // a plug-in's own suites are added with a null host reference
    OrvexErr result = errNone;      // what AddSuite answered (failed attempts are recorded too)
};

class SuiteRegistry {
public:
    explicit SuiteRegistry(MisuseLog& misuse);
    SuiteRegistry(const SuiteRegistry&) = delete;
    SuiteRegistry& operator=(const SuiteRegistry&) = delete;

    // Every AddSuite call in order, including failed ones.
    std::vector<Registration> Registrations() const;
    // Table of a suite published in a list that is still live; null when there is none. The
    // latest registration wins.
    const void* Find(const std::string& name, std::int32_t apiVersion) const;
    std::size_t LiveLists() const;
    std::size_t ListsCreated() const;

    // NewSuiteList answers `code`; with errNone it succeeds but writes a null list.
    void FailNewSuiteList(OrvexErr code);
    void NewSuiteListGivesNull(bool on = true);
    // AddSuite answers `code` for suite `name` (errNone clears).
    void FailAddSuite(const std::string& name, OrvexErr code);
    void ClearFailures();

    OrvexErr SuiteNewList(void* reserved1, void* reserved2, OrvexSuiteList* outList);
    OrvexErr SuiteFreeList(OrvexSuiteList list);
    OrvexErr SuiteAdd(OrvexSuiteList list, void* hostReference, const char* name, std::int32_t apiVersion,
                      std::int32_t internalVersion, const void* table, OrvexSuiteRef* outRef);

private:
    MisuseLog& misuse;
    mutable std::mutex mutex;
    std::map<std::uintptr_t, bool> lists;  // list handle -> live
    std::vector<Registration> registrations;
    std::uintptr_t nextList;
    std::uintptr_t nextRef;
    OrvexErr newListFailure = errNone;
    bool newListNull = false;
    std::map<std::string, OrvexErr> addFailures;
};

} // namespace hostsim

#endif
