#!/usr/bin/env bash
# The main job: install what is missing, build everything natively into build/, then play the
# simulator's demo: the plug-in loaded through EntryPoint as a host loads it, restoring saved
# settings and driving emulated Mackie Control units on virtual MIDI devices.
# Arguments go to the demo (for example --fast, --steps 5, --trace demo.trace, --host-kind 0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native
exec build/tools/surface-sim/surface-sim demo "$@"
