#!/usr/bin/env bash
# Installs what is missing, builds, runs every test.
#   --sanitize  the same built into build-sanitize/ under AddressSanitizer and UndefinedBehaviorSanitizer
#               (KADRELIO_SANITIZE; the runtime options and leak suppressions are in tests/sanitizer/).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
"") sanitize=0 ;;
--sanitize) sanitize=1 ;;
*)
    echo "usage: $0 [--sanitize]" >&2
    exit 2
    ;;
esac
"$top/scripts/setup.sh"
if [ "$sanitize" = 0 ]; then
    "$top/scripts/build.sh"
    cd "$top/build"
else
    cmake -S "$top" -B "$top/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADRELIO_SANITIZE=ON >/dev/null
    cmake --build "$top/build-sanitize" --parallel "$(nproc)"
    cd "$top/build-sanitize"
fi
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
