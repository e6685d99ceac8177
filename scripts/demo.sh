#!/bin/sh
# Installs what is missing, builds, renders the worked example (key 2361,
# 3 x 2 cells, 4 colours) and encodes the picture back into its key.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DQUORLITH_SANITIZE=OFF
mkdir -p "$root/out"
cd "$root/out"
"$root/build/keyrender/keyrender" -i=example.png -w=3 -h=2 -c=4 -p=2361
echo "Wrote $root/out/example.png"
echo "Encoded back, with its place on a 4 x 2 axis grid:"
"$root/build/keyencode/keyencode" -i=example.png -x=4 -y=2
