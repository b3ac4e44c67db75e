#!/usr/bin/env bash
# Runs a command with address-space randomisation off when the machine allows it.
# GCC 12's ThreadSanitizer maps its shadow memory at fixed addresses; with the kernel's
# wider mmap randomisation a run now and then finds them taken and dies before main
# ("ThreadSanitizer failed to allocate ..."), which says nothing about our code.
# Children inherit the setting, so ctest can be run through this as a whole.
set -euo pipefail
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
