// surface-sim: runs the Mackie Control plug-in the way a host does, with emulated units on
// virtual MIDI devices. See surfacesim/Cli.h.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "surfacesim/Cli.h"

namespace {

// An interrupted animation must not leave the terminal without its cursor.
extern "C" void OnInterrupt(int) {
    static const char kRestore[] = "\x1b[?25h\n";
    (void)!write(STDOUT_FILENO, kRestore, sizeof kRestore - 1);
    _exit(130);
}

} // namespace

int main(int argc, char** argv) {
    const surfacesim::Terminal terminal = surfacesim::DetectTerminal();
    if (terminal.isTerminal) std::signal(SIGINT, OnInterrupt);
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = surfacesim::Main(args, std::cout, std::cerr, terminal);
    std::cout.flush();
    return code;
}
