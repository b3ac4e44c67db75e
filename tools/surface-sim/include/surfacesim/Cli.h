// The command line of surface-sim: subcommands demo (the default), run SCRIPT and configure
// [SCRIPT], their options and help texts. main() only hands its arguments over, so tests run
// the very same code in process.
#ifndef SURFACESIM_CLI_H
#define SURFACESIM_CLI_H

#include <ostream>
#include <string>
#include <vector>

namespace surfacesim {

struct Terminal {
    bool isTerminal = false;  // stdout is a terminal: animate in place, pause in real time
    std::size_t columns = 100;
    std::size_t rows = 0;  // 0: unknown
};

// Runs the program with `args` (without the program name). Returns the exit code: 0 ok,
// 1 a failed expectation, 2 a usage, script or set-up error.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Terminal terminal = {});

// What stdout is.
Terminal DetectTerminal();

// The built-in scripts (tools/surface-sim/scripts/demo.sim and configure.sim).
extern const char* const kDemoScript;
extern const char* const kConfigureScript;
// The layouts of the plug-in's two dialogs, as built with it (plugins/Mackie/Dialogs).
extern const char* const kUnitListLayout;
extern const char* const kUnitSettingsLayout;

} // namespace surfacesim

#endif
