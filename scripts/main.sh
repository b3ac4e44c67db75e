#!/usr/bin/env bash
# The main job: install what is missing, build natively into build/ what the demo needs (the
# plug-in, the libraries it loads and the simulator; the tests are left to scripts/test.sh),
# then play the simulator's demo: the plug-in loaded through EntryPoint as a host loads it,
# restoring saved settings and driving emulated Mackie Control units on virtual MIDI devices.
# Arguments go to the demo (for example --fast, --steps 5, --trace demo.trace, --host-kind 0).
# `serve` first plays the demo in a browser page instead of the terminal picture: it prints
# the page's address (http://127.0.0.1:PORT/) and runs until Ctrl-C; the arguments after it
# go to `surface-sim serve` (for example --port 8080, --idle, --script FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native surface-sim
if [ "${1:-}" = serve ]; then
  shift
  exec build/tools/surface-sim/surface-sim serve "$@"
fi
exec build/tools/surface-sim/surface-sim demo "$@"
