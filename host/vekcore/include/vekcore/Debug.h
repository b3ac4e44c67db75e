#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vekcore/Export.h"

namespace vekcore::debug {

// Records a contract failure report where tests can read it and answers whether the
// caller should break into a debugger: true only when one is attached. Never blocks and
// never prints. The record keeps the most recent MaxContractReports reports.
VEKCORE_API bool BreakAfterContractDialog(const char* expression, const char* file, const char* function, int line);
VEKCORE_API bool IsDebuggerAttached();

struct ContractReport {
    std::string expression, file, function;
    int line = 0;
};

inline constexpr std::size_t MaxContractReports = 1024;

// Test control: returns the recorded reports, oldest first, and clears the record.
VEKCORE_API std::vector<ContractReport> TakeContractReports();

}  // namespace vekcore::debug
