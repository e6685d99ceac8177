#!/bin/sh
# Installs what is missing, builds, and runs every test twice: once in a plain
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# GTK reads these; without them its file chooser and accessibility bridge
# print warnings under a bare X server.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for build in build:-DQUORLITH_SANITIZE=OFF build-sanitize:-DQUORLITH_SANITIZE=ON; do
    folder=${build%%:*}
    "$root/scripts/build.sh" "$folder" "${build#*:}"
    echo "== tests in $folder"
    # One virtual X server for the whole run: keyscope's tests open real windows.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$root/$folder" --output-on-failure -j "$(nproc)"
done
