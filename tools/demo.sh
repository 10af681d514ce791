#!/usr/bin/env bash
# The demo: creates the embedded demo database (when the generator is built), loads the plug-in into
# the console host, lists what the console sees and opens the service window.
set -euo pipefail
build="$1"; shift
preset="${1:-demo}"
bin="$build/bin"
db="$build/hub-$preset.sqlite"

if [ -x "$bin/hubdbgen" ]; then
  if [ ! -f "$db" ] || [ "$bin/hubdbgen" -nt "$db" ]; then
    echo "== creating the $preset database: $db" >&2
    "$bin/hubdbgen" --preset "$preset" --seed 1 --out "$db.tmp"
    mv -f "$db.tmp" "$db"
  fi
fi

echo "== the plug-in as the console sees it"
"$bin/hubconsole" info

if [ -f "$db" ]; then
  echo
  echo "== the service window on $db"
  "$bin/hubconsole" --db "$db" --user ADMIN open
fi
