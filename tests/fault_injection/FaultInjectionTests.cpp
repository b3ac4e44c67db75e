// Fault injection by count, the way libraries with a name for robustness test their error
// paths: a scenario (a master and an extender configured from settings, driven from both
// sides, reconfigured, disposed) runs once to count every WinMM call, every host operation,
// every host string the host makes for the plug-in, and every allocation the plug-in's own
// code makes; then once more for each N with call N failing in its own way (a refused open, a
// buffer the driver keeps, a refused send, a host operation that answers an error, a string
// that cannot be made, an allocation that throws). Every time: no crash, no host misuse, no
// host string or suite acquisition left over, no device left open once the surface went and
// the host called again, nothing sent that the units reject, the settings as the result of
// SetSettings says, and the surface working again once the fault is gone.
//
// A call site is a WinMM function, a host operation, the String suite's make, or a place in the
// plug-in's code that allocates. By default the first two and the last call of every site fail
// in turn; MACKIE_FAULT_FULL=1 fails every call. MACKIE_FAULT_REPORT=FILE appends one line per
// call site (kind, site, calls failed, what was left) for scripts/reliability-report.py.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Rig.h"
#include "win32stub/VirtualMidi.h"

namespace {

// ---- allocations of the plug-in's own code ------------------------------------------------

std::atomic<bool> sCountAllocations{false};
std::atomic<std::uint64_t> sAllocations{0};
std::atomic<std::uint64_t> sFailAllocation{0};
// Out of memory: every allocation from sFailAllocation on fails, not that one alone.
std::atomic<bool> sFailFromThereOn{false};
std::atomic<const void*> sPluginBase{nullptr};
std::atomic<const void*> sFailedCaller{nullptr};
// The caller of every counted allocation of the reference run (no allocation while recording).
constexpr std::size_t kMaxRecorded = 1 << 18;
const void* sCallers[kMaxRecorded];
std::atomic<bool> sRecordCallers{false};

// An allocation is the plug-in's when the code that asked for it is the plug-in's (its calls to
// operator new resolve to the ones below); what the host, the stand-ins or the C++ library
// allocate on its behalf is theirs.
bool FromPlugin(const void* caller) {
    const void* base = sPluginBase.load(std::memory_order_relaxed);
    if (base == nullptr) return false;
    Dl_info info;
    return dladdr(caller, &info) != 0 && info.dli_fbase == base;
}

void* Allocate(std::size_t size, const void* caller) {
    if (sCountAllocations.load(std::memory_order_relaxed) && FromPlugin(caller)) {
        const std::uint64_t number = sAllocations.fetch_add(1) + 1;
        if (sRecordCallers.load(std::memory_order_relaxed) && number <= kMaxRecorded) sCallers[number - 1] = caller;
        const std::uint64_t fail = sFailAllocation.load();
        if (number == fail || (fail != 0 && number > fail && sFailFromThereOn.load())) {
            sFailedCaller = caller;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using mackietest::Bytes;
using mackietest::EmulatedUnit;
using mackietest::Rig;

constexpr OrvexErr kInjected = 0x46494E4A;   // 'FINJ'
constexpr std::uint8_t kTrim = 0x4C;         // runs a host command by default
constexpr std::uint8_t kBankRight = 0x2F;

enum class Kind { WinMM, HostOperation, HostString, Allocation };
const char* Name(Kind kind) {
    switch (kind) {
        case Kind::WinMM: return "winmm";
        case Kind::HostOperation: return "host-operation";
        case Kind::HostString: return "host-string";
        case Kind::Allocation: return "allocation";
    }
    return "?";
}

// Per kind, the site of each call of the reference run, in call order.
struct Counts {
    std::map<Kind, std::vector<std::string>> sites;
};

std::string Offset(const void* caller) {
    char text[32];
    std::snprintf(text, sizeof text, "+0x%zx",
                  static_cast<std::size_t>(static_cast<const char*>(caller) - static_cast<const char*>(sPluginBase.load())));
    return text;
}

std::string Devcnt(const std::u16string& text) {
    const std::u16string key = u"<key>devcnt</key><int type='i32' size='4'>";
    const std::size_t at = text.find(key);
    if (at == std::u16string::npos) return "none";
    std::string digits;
    for (std::size_t i = at + key.size(); i < text.size() && text[i] != u'<'; ++i) digits += static_cast<char>(text[i]);
    return digits;
}

// Findings left to the engine's owners (see fuzz/FuzzRig.cpp): not what this sweep looks for.
bool IsKnownFinding(const std::string& problem) {
    return problem.find("0F 7F F7: sysex for model 0x14") != std::string::npos &&
           problem.find("taken as go offline") != std::string::npos;
}

struct Outcome {
    std::string site;                 // what failed
    std::vector<std::string> left;    // what the run left behind; empty is good
};

class Scenario {
public:
    Scenario() {
        master = &rig.AddUnit(0x14);
        extender = &rig.AddUnit(0x15);
        tracks = rig.AddTracks(12);
        sPluginBase = PluginBase();
    }

    // The scenario proper, with the fault armed; then the checks, with it cleared.
    Outcome Run(Kind kind, std::uint64_t number, Counts* counts) {
        Arm(kind, number);
        if (counts != nullptr) {
            win32stub::RecordCallNames(true);
            sRecordCallers = true;
        }
        const OrvexErr first = rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({master, extender}));
        rig.Plugin().CreateSurface(rig.Instance());
        rig.Host().QueueCurrentState();
        rig.Pump();
        Ticks(2);
        master->Click(kBankRight);
        master->Send(master->Emulator().MoveFader(0, 9000));
        master->Click(kTrim);
        extender->Click(0x10);
        rig.Session().RenameTrack(tracks[9], u"Renamed");
        rig.Session().SetVolume(tracks[10], -6.5f);
        rig.Session().SetPlaying(true);
        Ticks(2);
        const hostsim::StringResult before = rig.Plugin().GetSettingsText(rig.Instance());
        const OrvexErr second = rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({master}));
        const hostsim::StringResult after = rig.Plugin().GetSettingsText(rig.Instance());
        Ticks(1);
        rig.Plugin().DisposeSurface(rig.Instance());
        if (counts != nullptr) Count(*counts);
        Outcome outcome;
        outcome.site = Disarm(kind);

        auto left = [&outcome](const std::string& what) { outcome.left.push_back(what); };
        // A host call after the fault: whatever was owed is done by now.
        const hostsim::StringResult settled = rig.Plugin().GetSettingsText(rig.Instance());
        if (settled.result != errNone) left("GetSettings fails after the fault");
        for (EmulatedUnit* unit : {master, extender})
            if (win32stub::IsInputOpen(unit->InputDevice()) || win32stub::IsOutputOpen(unit->OutputDevice()))
                left("a device open after the surface went");
        if (rig.Host().LiveStrings() != 0) left(std::to_string(rig.Host().LiveStrings()) + " host strings");
        if (rig.Host().OutstandingTotal() != 2)
            left(std::to_string(rig.Host().OutstandingTotal() - 2) + " suite acquisitions");
        for (const std::string& misuse : rig.Host().Misuses()) left("host misuse: " + misuse);
        for (EmulatedUnit* unit : {master, extender})
            for (const std::string& problem : unit->Problems())
                if (!IsKnownFinding(problem)) left("a unit rejected: " + problem);
        // The settings are what SetSettings answered: changed when it succeeded; when it failed,
        // as before, or changed when the failure came after the change was committed (applying
        // it to the running surface), never anything else.
        if (second == errNone) {
            if (Devcnt(settled.text) != "1") left("accepted settings were not kept (devcnt " + Devcnt(settled.text) + ")");
        } else if (before.result == errNone && first == errNone && Devcnt(settled.text) != Devcnt(before.text) &&
                   Devcnt(settled.text) != "1") {
            left("refused settings left a third chain (devcnt " + Devcnt(settled.text) + ")");
        }
        if (after.result == errNone && second == errNone && after.text != settled.text) left("settings changed by themselves");

        // Once the fault is gone the surface works again.
        if (rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({master, extender})) != errNone ||
            rig.Plugin().CreateSurface(rig.Instance()).result != errNone) {
            left("no surface once the fault is gone");
            return outcome;
        }
        rig.Host().QueueCurrentState();
        rig.Pump();
        Ticks(1);
        const std::size_t commands = rig.Session().CommandsRun().size();
        master->Click(kTrim);
        if (rig.Session().CommandsRun().size() != commands + 1) left("the master's key runs no command afterwards");
        if (!master->InputOpen() || !extender->OutputOpen()) left("a unit is not open afterwards");
        rig.Plugin().DisposeSurface(rig.Instance());
        return outcome;
    }

    // The chain running, then the host disposes of the surface while every allocation of the
    // plug-in fails (out of memory). What that leaves behind.
    std::vector<std::string> DisposeOutOfMemory() {
        std::vector<std::string> left;
        if (rig.Plugin().SetSettingsText(rig.Instance(), Rig::PortSettings({master, extender})) != errNone ||
            rig.Plugin().CreateSurface(rig.Instance()).result != errNone)
            return {"no surface to start with"};
        rig.Host().QueueCurrentState();
        rig.Pump();
        Ticks(2);
        sAllocations = 0;
        sFailAllocation = 1;
        sFailFromThereOn = true;
        sCountAllocations = true;
        rig.Plugin().DisposeSurface(rig.Instance());
        sCountAllocations = false;
        sFailFromThereOn = false;
        sFailAllocation = 0;
        rig.Plugin().GetSettingsText(rig.Instance());   // a host call after: whatever was owed is done
        for (EmulatedUnit* unit : {master, extender})
            if (win32stub::IsInputOpen(unit->InputDevice()) || win32stub::IsOutputOpen(unit->OutputDevice()))
                left.push_back("a device open after the surface went");
        if (rig.Host().OutstandingTotal() != 2)
            left.push_back(std::to_string(rig.Host().OutstandingTotal() - 2) + " suite acquisitions");
        for (const std::string& misuse : rig.Host().Misuses()) left.push_back("host misuse: " + misuse);
        return left;
    }

private:
    const void* PluginBase() {
        const OrvexPluginFunctions& functions = rig.Plugin().Functions();
        Dl_info info;
        if (dladdr(reinterpret_cast<const void*>(functions.PluginStartup), &info) == 0) return nullptr;
        return info.dli_fbase;
    }

    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            rig.AdvanceMs(10);
            rig.Tick();
            rig.Pump();
        }
    }

    void Arm(Kind kind, std::uint64_t number) {
        // Every counter starts at 0; only the chosen kind fails, at the chosen number.
        win32stub::SetCallFailure(kind == Kind::WinMM ? number : 0, 1);
        rig.Host().Log().FailCallNumber(kind == Kind::HostOperation ? number : 0, kInjected);
        rig.Host().Strings().FailMakeNumber(kind == Kind::HostString ? number : 0, kInjected);
        sFailedCaller = nullptr;
        sAllocations = 0;
        sFailAllocation = kind == Kind::Allocation ? number : 0;
        sCountAllocations = true;
    }

    void Count(Counts& counts) {
        sRecordCallers = false;
        counts.sites[Kind::WinMM] = win32stub::TakeCallNames();
        win32stub::RecordCallNames(false);
        std::vector<std::string>& operations = counts.sites[Kind::HostOperation];
        for (const hostsim::Call& call : rig.Host().Calls()) operations.push_back(call.suite + "." + call.name);
        operations.resize(rig.Host().Log().CallsCounted(), "?");
        counts.sites[Kind::HostString].assign(rig.Host().Strings().MakesCounted(), "StringSuite.NewStringFromUTF16");
        std::vector<std::string>& allocations = counts.sites[Kind::Allocation];
        const std::uint64_t made = std::min<std::uint64_t>(sAllocations.load(), kMaxRecorded);
        for (std::uint64_t i = 0; i < made; ++i) allocations.push_back(Offset(sCallers[i]));
    }

    // Clears every fault; names the call that failed.
    std::string Disarm(Kind kind) {
        sCountAllocations = false;
        sFailAllocation = 0;
        const std::vector<std::string> winmm = win32stub::TakeFailedCalls();
        win32stub::SetCallFailure(0);
        rig.Host().Log().FailCallNumber(0, errNone);
        rig.Host().Strings().FailMakeNumber(0, errNone);
        switch (kind) {
            case Kind::WinMM: return winmm.empty() ? "" : winmm.front();
            case Kind::HostOperation:
                for (const hostsim::Call& call : rig.Host().Calls())
                    if (call.result == kInjected) return call.suite + "." + call.name;
                return "";
            case Kind::HostString: return "StringSuite.NewStringFromUTF16";
            case Kind::Allocation: {
                const void* caller = sFailedCaller.load();
                return caller == nullptr ? "" : Offset(caller);
            }
        }
        return "";
    }

    Rig rig;
    EmulatedUnit* master = nullptr;
    EmulatedUnit* extender = nullptr;
    std::vector<OrvexTrackId> tracks;
};

Counts Reference() {
    Counts counts;
    Scenario scenario;
    const Outcome outcome = scenario.Run(Kind::WinMM, 0, &counts);
    for (const std::string& what : outcome.left) ADD_FAILURE() << "without any fault: " << what;
    return counts;
}

// The calls of one kind fail in turn: the first two and the last of each site, or every call
// with MACKIE_FAULT_FULL=1. Each site is reported once with the number of its calls that failed.
void Sweep(Kind kind, const std::vector<std::string>& sitesOfCalls) {
    ASSERT_FALSE(sitesOfCalls.empty()) << "the scenario makes no such call";
    const bool full = std::getenv("MACKIE_FAULT_FULL") != nullptr && std::string(std::getenv("MACKIE_FAULT_FULL")) == "1";
    std::map<std::string, std::vector<std::uint64_t>> callsOfSite;
    for (std::uint64_t n = 1; n <= sitesOfCalls.size(); ++n) callsOfSite[sitesOfCalls[n - 1]].push_back(n);
    std::set<std::uint64_t> chosen;
    for (const auto& [site, calls] : callsOfSite) {
        if (full) {
            chosen.insert(calls.begin(), calls.end());
            continue;
        }
        chosen.insert(calls.front());
        if (calls.size() > 1) chosen.insert(calls[1]);
        chosen.insert(calls.back());
    }
    struct Site {
        std::uint64_t runs = 0;
        std::set<std::string> left;
    };
    std::map<std::string, Site> sites;
    for (std::uint64_t n : chosen) {
        Scenario scenario;
        const Outcome outcome = scenario.Run(kind, n, nullptr);
        // A run takes its own path after the failure; the site is the one the reference run had.
        Site& site = sites[sitesOfCalls[n - 1]];
        ++site.runs;
        for (const std::string& what : outcome.left) {
            site.left.insert(what);
            ADD_FAILURE() << Name(kind) << " call " << n << " (" << outcome.site << ") failing left: " << what;
        }
    }
    if (const char* report = std::getenv("MACKIE_FAULT_REPORT")) {
        std::ofstream out(report, std::ios::app);
        for (const auto& [name, site] : sites) {
            out << Name(kind) << '\t' << name << '\t' << callsOfSite[name].size() << '\t' << site.runs << '\t';
            if (site.left.empty()) out << "nothing";
            for (const std::string& what : site.left) out << what << "; ";
            out << '\n';
        }
    }
}

class FaultInjection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { counts = Reference(); }
    static Counts counts;
};
Counts FaultInjection::counts;

TEST_F(FaultInjection, EachWinMMCallFailingInTurnLeavesNothingBehind) { Sweep(Kind::WinMM, counts.sites[Kind::WinMM]); }

TEST_F(FaultInjection, EachHostOperationFailingInTurnLeavesNothingBehind) {
    Sweep(Kind::HostOperation, counts.sites[Kind::HostOperation]);
}

TEST_F(FaultInjection, EachHostStringThatCannotBeMadeLeavesNothingBehind) {
    Sweep(Kind::HostString, counts.sites[Kind::HostString]);
}

TEST_F(FaultInjection, EachAllocationOfThePluginFailingInTurnLeavesNothingBehind) {
    Sweep(Kind::Allocation, counts.sites[Kind::Allocation]);
}

// Not one failure but all of them: the surface's farewell to its units fails half-way, and its
// destruction must neither end the process nor leave a device open.
TEST(OutOfMemory, DisposingTheSurfaceWhileEveryAllocationOfThePluginFailsLeavesNothingBehind) {
    Scenario scenario;
    const std::vector<std::string> left = scenario.DisposeOutOfMemory();
    std::string text;
    for (const std::string& what : left) text += what + "\n";
    EXPECT_TRUE(left.empty()) << text;
}

} // namespace
