/*
 * Keeps the suite lists and suite registrations a plug-in makes through the suites suite, for
 * later inspection. List handles are numbers, and a freed list keeps its map entry marked false.
 * Every AddSuite call is recorded with its result, including rejected ones. Find uses these
 * records and the live flags to return the newest successful table. Failure settings can make
 * NewSuiteList fail or give a null list, and make AddSuite fail for a given name.
 */
#include "hostsim/SuiteRegistry.h"

#include <cstdio>

namespace hostsim {
namespace {

// Numbers, not addresses (see StringStore): a plug-in must not look inside a list.
constexpr std::uintptr_t kFirstList = static_cast<std::uintptr_t>(0x4C53000000000010ull);
// Suite references come from their own counter, stepping 0x10 like lists.
constexpr std::uintptr_t kFirstSuiteRef = static_cast<std::uintptr_t>(0x5352000000000010ull);

// Takes const void* so list handles of pointer type can be passed directly.
std::string HandleText(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

} // namespace

SuiteRegistry::SuiteRegistry(MisuseLog& misuseLog)
    : misuse(misuseLog), nextList(kFirstList), nextRef(kFirstSuiteRef) {}

std::vector<Registration> SuiteRegistry::Registrations() const {
    std::lock_guard lock(mutex);
    return registrations;
}

// Walks newest first, so the latest registration of a name and version wins. Rejected records and
// those whose list was freed are skipped. Returns nullptr when none match.
const void* SuiteRegistry::Find(const std::string& name, std::int32_t apiVersion) const {
    std::lock_guard lock(mutex);
    for (auto it = registrations.rbegin(); it != registrations.rend(); ++it) {
        if (it->result != errNone || it->name != name || it->apiVersion != apiVersion) continue;
        const auto list = lists.find(reinterpret_cast<std::uintptr_t>(it->list));
        if (list != lists.end() && list->second) return it->table;
    }
    return nullptr;
}

std::size_t SuiteRegistry::LiveLists() const {
    std::lock_guard lock(mutex);
    std::size_t live = 0;
    // Freed lists stay in the map as false, so only true entries count here, while ListsCreated
    // counts every entry.
    for (const auto& [handle, isLive] : lists) live += isLive ? 1 : 0;
    return live;
}

std::size_t SuiteRegistry::ListsCreated() const {
    std::lock_guard lock(mutex);
    return lists.size();
}

void SuiteRegistry::FailNewSuiteList(OrvexErr code) {
    std::lock_guard lock(mutex);
    newListFailure = code;
}

void SuiteRegistry::NewSuiteListGivesNull(bool on) {
    std::lock_guard lock(mutex);
    newListNull = on;
}

// errNone removes the name's injected failure; the name must match exactly.
void SuiteRegistry::FailAddSuite(const std::string& name, OrvexErr code) {
    std::lock_guard lock(mutex);
    if (code == errNone) {
        addFailures.erase(name);
    } else {
        addFailures[name] = code;
    }
}

void SuiteRegistry::ClearFailures() {
    std::lock_guard lock(mutex);
    newListFailure = errNone;
    newListNull = false;
    addFailures.clear();
}

OrvexErr SuiteRegistry::SuiteNewList(void* reserved1, void* reserved2, OrvexSuiteList* outList) {
    if (outList == nullptr) {
        misuse.Add("SuitesSuite.NewSuiteList with a null out list");
        return errBadParameter;
    }
    // Non-null reserved arguments are logged but do not stop the call.
    if (reserved1 != nullptr || reserved2 != nullptr) {
        misuse.Add("SuitesSuite.NewSuiteList with non-null reserved arguments");
    }
    std::lock_guard lock(mutex);
    // Both injected outcomes return before a handle is taken, so they consume no list number.
    if (newListFailure != errNone) return newListFailure;
    if (newListNull) {
        *outList = nullptr;
        return errNone;
    }
    const std::uintptr_t handle = nextList;
    nextList += 0x10;
    lists.emplace(handle, true);
    *outList = reinterpret_cast<OrvexSuiteList>(handle);
    return errNone;
}

OrvexErr SuiteRegistry::SuiteFreeList(OrvexSuiteList list) {
    std::lock_guard lock(mutex);
    const auto it = lists.find(reinterpret_cast<std::uintptr_t>(list));
    // Freeing only clears the flag, so a second free of the same handle is caught as misuse and
    // the handle is never handed out again.
    if (it == lists.end() || !it->second) {
        misuse.Add("SuitesSuite.FreeSuiteList of unknown or freed list " + HandleText(list));
        return errBadParameter;
    }
    it->second = false;
    return errNone;
}

OrvexErr SuiteRegistry::SuiteAdd(OrvexSuiteList list, void* hostReference, const char* name,
                                 std::int32_t apiVersion, std::int32_t internalVersion, const void* table,
                                 OrvexSuiteRef* outRef) {
    std::lock_guard lock(mutex);
    // The record is built before any check, so rejected calls still appear in Registrations with
    // their error. A null host reference is only noted, not rejected.
    Registration record;
    record.name = name != nullptr ? name : "";
    record.apiVersion = apiVersion;
    record.internalVersion = internalVersion;
    record.table = table;
    record.list = list;
    record.hostReferenceNull = hostReference == nullptr;
    const auto it = lists.find(reinterpret_cast<std::uintptr_t>(list));
    // Checks go in order: unknown or freed list, then null name or table, then an injected failure
    // for the name.
    if (it == lists.end() || !it->second) {
        misuse.Add("SuitesSuite.AddSuite to unknown or freed list " + HandleText(list));
        record.result = errBadParameter;
    } else if (name == nullptr || table == nullptr) {
        misuse.Add("SuitesSuite.AddSuite with a null name or table");
        record.result = errBadParameter;
    } else if (const auto failure = addFailures.find(record.name); failure != addFailures.end()) {
        record.result = failure->second;
    }
    const OrvexErr result = record.result;
    registrations.push_back(std::move(record));
    // A reference is issued and the counter advanced only on success with an out pointer; a null
    // outRef is not misuse.
    if (result == errNone && outRef != nullptr) {
        *outRef = reinterpret_cast<OrvexSuiteRef>(nextRef);
        nextRef += 0x10;
    }
    return result;
}

} // namespace hostsim
