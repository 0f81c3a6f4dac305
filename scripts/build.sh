#!/usr/bin/env bash
# Configures and builds Moyuan in ./build (warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOYUAN_WERROR=ON -DMOYUAN_BUILD_RECORDER=ON -DMOYUAN_BUILD_TESTS=ON "$@" >/dev/null
cmake --build build
