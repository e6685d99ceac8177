#!/bin/sh
# Configures and builds one build folder: build.sh FOLDER [cmake options...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
shift
cmake -S "$root" -B "$root/$folder" "$@" >/dev/null
cmake --build "$root/$folder" -j "$(nproc)"
