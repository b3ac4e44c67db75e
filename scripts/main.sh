#!/usr/bin/env bash
# The main job: install what is missing, build natively into build/ what the demo needs (the
# plug-in, the libraries it loads and the simulator; the tests are left to scripts/test.sh),
# then play the simulator's demo: the plug-in loaded through EntryPoint as a host loads it,
# restoring saved settings and driving emulated Mackie Control units on virtual MIDI devices.
# Arguments go to the demo (for example --fast, --steps 5, --trace demo.trace, --host-kind 0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native surface-sim
exec build/tools/surface-sim/surface-sim demo "$@"
