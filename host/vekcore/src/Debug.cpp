/*
 * Records contract failure reports in a bounded, mutex-guarded queue for tests, and says whether a
 * debugger is attached. BreakAfterContractDialog appends under the lock and checks for a debugger
 * only after releasing it. TakeContractReports drains the queue under the same lock, so each
 * report is handed out exactly once.
 */
#include "vekcore/Debug.h"

#include <deque>
#include <mutex>

#if defined(_WIN32)
#  include <windows.h>
#elif defined(__linux__)
#  include <fstream>
#endif

namespace vekcore::debug {
namespace {

std::mutex sReportMutex;
std::deque<ContractReport> sReports;

std::string OrEmpty(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

bool BreakAfterContractDialog(const char* expression, const char* file, const char* function, int line)
{
    // Null texts become empty strings, so no std::string is ever built from a null pointer.
    ContractReport report{OrEmpty(expression), OrEmpty(file), OrEmpty(function), line};
    {
        std::lock_guard<std::mutex> lock(sReportMutex);
        // Bounded: a failure that repeats with nobody taking the reports must not grow
        // the record without end.
        if (sReports.size() >= MaxContractReports) {
            sReports.pop_front();
        }
        sReports.push_back(std::move(report));
    }
    // Checked outside the lock, so reading /proc on Linux does not hold up other reporters.
    return IsDebuggerAttached();
}

bool IsDebuggerAttached()
{
#if defined(_WIN32)
    return ::IsDebuggerPresent() != FALSE;
#elif defined(__linux__)
    // A tracing debugger shows as a non-zero TracerPid.
    std::ifstream status("/proc/self/status");
    std::string word;
    // Reads whitespace-separated words until the TracerPid field; a file that cannot be read, or
    // one without that field, gives false.
    while (status >> word) {
        if (word == "TracerPid:") {
            long pid = 0;
            status >> pid;
            return pid != 0;
        }
    }
    return false;
#else
    return false;
#endif
}

std::vector<ContractReport> TakeContractReports()
{
    std::lock_guard<std::mutex> lock(sReportMutex);
    std::vector<ContractReport> taken(std::make_move_iterator(sReports.begin()),
                                      std::make_move_iterator(sReports.end()));
    sReports.clear();
    return taken;
}

}  // namespace vekcore::debug
