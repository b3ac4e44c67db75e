/*
 * Tests of the host simulator's basic suite. Acquisitions are counted per suite name and version,
 * and a release is refused with errBadParameter and recorded as a misuse when nothing with that
 * exact name and version is outstanding. The acquire log can be bounded without touching the
 * counts. Failed acquisitions give a null table and leave nothing outstanding. An absent suite can
 * be allowed again, and only one Host may exist in the process at a time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace hostsim::test {
namespace {

// Two acquisitions of the same name and version count as 2 under that key, and the mixer suite
// adds a third. Releases then match name and version: after two good string releases the third
// finds nothing left, and the mixer release at version 2 misses the v1 entry. The total stays 1
// and both refused releases are misuses.
TEST(HostBasicSuite, CountsAcquisitionsSoThatUnbalancedReleasesShow) {
    Host host;
    const OrvexBasicSuite* basic = host.BasicSuite();
    const void* table = nullptr;
    ASSERT_EQ(errNone, basic->AcquireSuite(kOrvexStringSuite, 1, &table));
    ASSERT_EQ(errNone, basic->AcquireSuite(kOrvexStringSuite, 1, &table));
    ASSERT_EQ(errNone, basic->AcquireSuite(kOrvexControlSurfaceHostMixerSuite, 1, &table));
    EXPECT_EQ(2, host.Outstanding(kOrvexStringSuite, 1));
    EXPECT_EQ(3, host.OutstandingTotal());

    EXPECT_EQ(errNone, basic->ReleaseSuite(kOrvexStringSuite, 1));
    EXPECT_EQ(errNone, basic->ReleaseSuite(kOrvexStringSuite, 1));
    EXPECT_EQ(errBadParameter, basic->ReleaseSuite(kOrvexStringSuite, 1)) << "one release too many";
    EXPECT_EQ(errBadParameter, basic->ReleaseSuite(kOrvexControlSurfaceHostMixerSuite, 2)) << "wrong version";
    EXPECT_EQ(1, host.OutstandingTotal());
    EXPECT_EQ(2u, host.Misuses().size()) << Lines(host.Misuses());

    std::vector<std::string> log;
    for (const auto& e : host.AcquireLog()) log.push_back(e.ToString());
    // The log records refused releases too, each with its result, so seven entries appear although
    // only five calls succeeded.
    EXPECT_THAT(log, ::testing::ElementsAre("acquire \"ORVEXSDK StringSuite\" v1 -> 0",
                                            "acquire \"ORVEXSDK StringSuite\" v1 -> 0",
                                            "acquire \"ORVEXSDK ControlSurfaceHost Mixer Suite\" v1 -> 0",
                                            "release \"ORVEXSDK StringSuite\" v1 -> 0",
                                            "release \"ORVEXSDK StringSuite\" v1 -> 0",
                                            "release \"ORVEXSDK StringSuite\" v1 -> 'Parm'",
                                            "release \"ORVEXSDK ControlSurfaceHost Mixer Suite\" v2 -> 'Parm'"));
}

// A long run acquires and releases suites with every surface it creates; with a log limit the
// log keeps the newest events only, while the counts stay whole.
TEST(HostBasicSuite, ALogLimitBoundsTheAcquireLogButNotTheCounts) {
    Host host;
    // With a limit of 3, only the last three of the 101 events stay: acquisitions 99 and 100 and
    // the release. The count is still 100 - 1 = 99.
    host.SetLogLimit(3);
    const OrvexBasicSuite* basic = host.BasicSuite();
    const void* table = nullptr;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(errNone, basic->AcquireSuite(kOrvexStringSuite, 1, &table));
    ASSERT_EQ(errNone, basic->ReleaseSuite(kOrvexStringSuite, 1));
    EXPECT_EQ(99, host.Outstanding(kOrvexStringSuite, 1));
    std::vector<std::string> log;
    for (const auto& e : host.AcquireLog()) log.push_back(e.ToString());
    EXPECT_THAT(log, ::testing::ElementsAre("acquire \"ORVEXSDK StringSuite\" v1 -> 0",
                                            "acquire \"ORVEXSDK StringSuite\" v1 -> 0",
                                            "release \"ORVEXSDK StringSuite\" v1 -> 0"));
}

// Each way an acquisition can fail leaves a null table and counts nothing.
TEST(HostBasicSuite, FailedAcquisitionsGiveANullTableAndAreNotCounted) {
    struct Case {
        const char* what;
        std::function<void(Host&)> arrange;
        const char* name;
        std::int32_t version;
        OrvexErr result;
    };
    constexpr OrvexErr kDenied = 0x444E4544;
    // The null-table case answers errNone yet must still give a null table and count nothing, so a
    // success code alone does not make an acquisition outstanding.
    const std::vector<Case> cases = {
        {"absent", [](Host& h) { h.SetSuiteAbsent(kOrvexControlSurfaceHostMixerSuite); },
         kOrvexControlSurfaceHostMixerSuite, 1, errSuiteNotFound},
        {"failing", [&](Host& h) { h.FailAcquire(kOrvexStringSuite, kDenied); }, kOrvexStringSuite, 1, kDenied},
        {"null table", [](Host& h) { h.AcquireGivesNullTable(kOrvexSuitesSuite); }, kOrvexSuitesSuite, 2, errNone},
        {"wrong version", [](Host&) {}, kOrvexSuitesSuite, 1, errSuiteNotFound},
        {"unknown name", [](Host&) {}, "No Such Suite", 1, errSuiteNotFound},
    };
    for (const Case& c : cases) {
        Host host;
        c.arrange(host);
        // The table starts non-null so that the null check proves a failed AcquireSuite writes it
        // rather than leaving it as it was.
        const void* table = &host;  // must be overwritten
        EXPECT_EQ(c.result, host.BasicSuite()->AcquireSuite(c.name, c.version, &table)) << c.what;
        EXPECT_EQ(nullptr, table) << c.what;
        EXPECT_EQ(0, host.OutstandingTotal()) << c.what;
    }
}

TEST(HostBasicSuite, AbsentSuitesComeBackWhenAllowedAgain) {
    Host host;
    host.SetSuiteAbsent(kOrvexControlSurfaceHostTransportSuite);
    const void* table = nullptr;
    EXPECT_EQ(errSuiteNotFound, host.BasicSuite()->AcquireSuite(kOrvexControlSurfaceHostTransportSuite, 1, &table));
    // Passing false makes the suite available again, and the same name then acquires a non-null
    // table.
    host.SetSuiteAbsent(kOrvexControlSurfaceHostTransportSuite, false);
    EXPECT_EQ(errNone, host.BasicSuite()->AcquireSuite(kOrvexControlSurfaceHostTransportSuite, 1, &table));
    EXPECT_NE(nullptr, table);
    // Balances the acquisition so this host ends with nothing outstanding.
    host.BasicSuite()->ReleaseSuite(kOrvexControlSurfaceHostTransportSuite, 1);
}

TEST(HostBasicSuite, OnlyOneHostServesTheProcessAtATime) {
    {
        Host first;
        // A second Host while the first is alive throws std::logic_error.
        EXPECT_THROW(Host second, std::logic_error);
    }
    // The first Host was destroyed at the end of the block, so a new one may be built and serves
    // acquisitions.
    Host afterwards;
    const void* table = nullptr;
    EXPECT_EQ(errNone, afterwards.BasicSuite()->AcquireSuite(kOrvexStringSuite, 1, &table));
    afterwards.BasicSuite()->ReleaseSuite(kOrvexStringSuite, 1);
}

} // namespace
} // namespace hostsim::test
