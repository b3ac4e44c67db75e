// Running the simulator's command line in process, with scratch files for scripts.
#ifndef SURFACESIM_TESTS_SIMTESTSUPPORT_H
#define SURFACESIM_TESTS_SIMTESTSUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "surfacesim/Cli.h"

namespace simtest {

// code stays -1 until Main returns.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the command line in this process, with its output and error text captured in memory instead
// of the console.
inline Result RunMain(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Result result;
    result.code = surfacesim::Main(args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A file in the test's own scratch folder (tests run in parallel processes).
inline std::string ScratchFile(const std::string& name, const std::string& content) {
    // Must run inside a test, since the folder is named after the current test's suite and name.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "surface_sim_tests" /
                                (std::string(test->test_suite_name()) + "." + test->name());
    // Creating the folders is a no-op when they already exist, so several files can share one
    // folder.
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    // Any earlier file of that name is replaced. Empty content still creates the file, which the
    // tests use as a path for output.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

inline std::string ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Counts occurrences that do not overlap, since each search resumes after the match: "aa"
    // occurs twice in "aaaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

} // namespace simtest

#endif
