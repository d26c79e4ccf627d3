#!/usr/bin/env bash
# Installs what is missing, builds, creates the default database when missing, starts Kadrex21.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
bin="$top/build/bin"
if [ ! -e "$bin/KADREX21.FDB" ]; then
    "$bin/kadrelio-createdb" "$bin/KADREX21.FDB"
fi
exec "$bin/Kadrex21" "$@"
