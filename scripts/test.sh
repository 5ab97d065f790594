#!/usr/bin/env bash
# Builds the program and its tests with warnings as errors, installing what it needs first, and runs the
# whole CTest suite.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
ctest --preset ci --parallel "$jobs"
