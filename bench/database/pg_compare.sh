#!/usr/bin/env bash
# Loads a generated processing-centre file into a throwaway PostgreSQL cluster, times the load, then
# times every report procedure on both databases with hubdb_bench (the month of the demo run).
#   bench/database/pg_compare.sh BUILD_DIR FILE [USER [REPEATS [NAME...]]]
# Make FILE with "hubdbgen --preset large --out FILE" (the figures in database/README.md); on the
# server "cpu ms" is the console's own share of a call (libpq and the driver), "best ms" the call.
set -euo pipefail
build="$(cd "${1:?usage: pg_compare.sh BUILD_DIR FILE [USER [REPEATS [NAME...]]]}" && pwd)"
file="$(cd "$(dirname "${2:?the generated database file}")" && pwd)/$(basename "$2")"
shift 2
here="$(cd "$(dirname "$0")/../.." && pwd)"
export HUB_BENCH_FILE="$file" HUB_BENCH_BIN="$build/bin"
exec "$here/tests/pg/with_pg_cluster.sh" "$build/bin/hubdbgen" bash -c '
  set -euo pipefail
  "$HUB_PG_BINDIR/psql" -X -q -h "$HUB_PG_SOCKET" -U postgres -d postgres -c "CREATE DATABASE hubbench TEMPLATE template0"
  "$HUB_BENCH_BIN/hubdbgen" --from "$HUB_BENCH_FILE" --out "postgresql:///hubbench?host=$HUB_PG_SOCKET&user=postgres" --grant admin --grant operator
  echo "== SQLite"
  "$HUB_BENCH_BIN/hubdb_bench" "$HUB_BENCH_FILE" "$@"
  echo "== PostgreSQL"
  "$HUB_BENCH_BIN/hubdb_bench" "postgresql:///hubbench?host=$HUB_PG_SOCKET" "$@"
' bash "${@:-ADMIN}"
