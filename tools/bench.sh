#!/usr/bin/env bash
# Runs the benchmarks of a build folder ($1): every benchmark program found in its bin folder
# (names containing "bench", any case), then the workbook filler against libxlsxwriter last, so
# that the run ends with its summary lines. Extra arguments go to the filler benchmark (sizes).
set -uo pipefail
build="${1:?usage: tools/bench.sh BUILD_DIR [N...]}"
shift || true
bin="$build/bin"
status=0
while IFS= read -r prog; do
  name="$(basename "$prog")"
  [ "$name" = "bench_filler" ] && continue
  echo "== $name"
  "$prog" || { echo "== $name failed" >&2; status=1; }
done < <(find "$bin" -maxdepth 1 -type f -perm -u+x -iname '*bench*' | sort)
if [ -x "$bin/bench_filler" ]; then
  echo "== bench_filler"
  "$bin/bench_filler" "$@" || status=1
else
  echo "bench_filler was not built (libxlsxwriter-dev missing?)" >&2
  status=1
fi
exit $status
