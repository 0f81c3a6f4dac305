#!/usr/bin/env bash
# Installs what is missing, builds, and starts the recorder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/host/moyuan ]; then
  exec build/host/moyuan "$@"
fi
exec build/cli/moyuan-gif --help
