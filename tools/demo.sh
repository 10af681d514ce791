#!/usr/bin/env bash
# The demo: creates the embedded demo database, loads the plug-in into the console host, lists what
# the console sees, then runs every report the plug-in implements with its default parameters over
# the last month of the demo data and saves one workbook per report into Reports/ at the
# repository root, printing the run's summary.
set -euo pipefail
build="$1"; shift
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$build/bin"

# ./run demo postgres [PRESET]: the same demo on a PostgreSQL server, a throwaway local cluster
# loaded with the preset (default demo) by hubdbgen, stopped and removed at the end.
if [ "${1:-}" = "postgres" ]; then
  export HUB_PG_PRESET="${2:-demo}"
  echo "== starting a local PostgreSQL cluster with the $HUB_PG_PRESET preset" >&2
  exec "$here/tests/pg/with_pg_cluster.sh" "$bin/hubdbgen" bash -c '
    set -euo pipefail
    echo "== the service window on $HUB_PG_URI"
    "$0/hubconsole" --db "$HUB_PG_URI" --user ADMIN open
    echo
    echo "== running the reports into $1"
    mkdir -p "$1"
    "$0/hubconsole" --db "$HUB_PG_URI" --user ADMIN run --report implemented \
      --question 10=1:1 --question 17=1:1 --question 20=1:1 \
      --from 2026-11-01 --to 2026-11-30 --folder "$1" --overwrite' "$bin" "$here/Reports"
fi

preset="${1:-demo}"
db="$build/hub-$preset.sqlite"
reports="$here/Reports"

if [ ! -f "$db" ] || [ "$bin/hubdbgen" -nt "$db" ]; then
  echo "== creating the $preset database: $db" >&2
  "$bin/hubdbgen" --preset "$preset" --seed 1 --out "$db.tmp"
  mv -f "$db.tmp" "$db"
fi

echo "== the plug-in as the console sees it"
"$bin/hubconsole" info

echo
echo "== the service window on $db"
"$bin/hubconsole" --db "$db" --user ADMIN open

echo
echo "== running the reports into $reports"
mkdir -p "$reports"
# The demo data ends on 2026-11-30; its last month is the period of every report that has one.
"$bin/hubconsole" --db "$db" --user ADMIN run --report implemented \
  --question 10=1:1 --question 17=1:1 --question 20=1:1 \
  --from 2026-11-01 --to 2026-11-30 --folder "$reports" --overwrite
