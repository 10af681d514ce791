#!/usr/bin/env bash
# Runs a command against a throwaway PostgreSQL cluster: initdb into a temporary folder, a server
# listening only on a Unix socket there, the test preset loaded by hubdbgen (roles admin and operator
# as console users, pwuser with a password), then the command with HUB_PG_* set; the cluster is
# stopped and removed afterwards, whatever the command's outcome. HUB_PG_PRESET chooses the preset
# (default test); the demo runs on it too (./run demo postgres).
#   with_pg_cluster.sh HUBDBGEN COMMAND [ARGS...]
set -euo pipefail
hubdbgen="$1"; shift

bindir="$(pg_config --bindir 2>/dev/null || true)"
if [ ! -x "$bindir/initdb" ]; then
  bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
fi
if [ ! -x "$bindir/initdb" ]; then
  echo "with_pg_cluster: initdb not found (Debian package postgresql)" >&2
  exit 1
fi

dir="$(mktemp -d /tmp/hubpg.XXXXXX)"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root: the cluster belongs to the postgres user.
  chown postgres "$dir"
  as_owner=(runuser -u postgres --)
fi
cleanup() {
  "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

"${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust --encoding=UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
# pwuser must give its password; everyone else on the socket is trusted.
sed -i '1i local all pwuser scram-sha-256' "$dir/data/pg_hba.conf"
"${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -w -l "$dir/server.log" \
  -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c full_page_writes=off" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }

psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -U postgres)
"${psql[@]}" -d postgres -c "CREATE ROLE admin LOGIN" -c "CREATE ROLE operator LOGIN" \
  -c "CREATE ROLE stranger LOGIN" -c "CREATE DATABASE hubtest TEMPLATE template0" \
  -c "CREATE DATABASE hubempty TEMPLATE template0" -c "CREATE DATABASE hubfresh TEMPLATE template0"
"${psql[@]}" -d postgres -c "CREATE ROLE pwuser LOGIN PASSWORD 'right-password'"
"$hubdbgen" --preset "${HUB_PG_PRESET:-test}" --seed 1 --out "postgresql:///hubtest?host=$dir&user=postgres" \
  --grant admin --grant operator --grant pwuser --grant stranger >"$dir/load.log" \
  || { cat "$dir/load.log" >&2; exit 1; }
"$hubdbgen" --schema-only --out "postgresql:///hubfresh?host=$dir&user=postgres" --grant admin >>"$dir/load.log" \
  || { cat "$dir/load.log" >&2; exit 1; }
# A copy of the centre that the bad-input tests may break.
"${psql[@]}" -d postgres -c "CREATE DATABASE hubbroken TEMPLATE hubtest"

export HUB_PG_SOCKET="$dir"
export HUB_PG_URI="postgresql:///hubtest?host=$dir"
export HUB_PG_BINDIR="$bindir"
export HUB_PG_DATA="$dir/data"
export HUB_PG_OWNER="${as_owner[*]}"
"$@"
