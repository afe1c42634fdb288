#!/usr/bin/env bash
# Runs the benchmark programs of bench/ (building what is out of date first), each with three
# repetitions in one run, and prints every headline ratio as the median of the repetitions beside
# its target, marking those over it. A benchmark reports both: the ratio as a counter and its
# target as the counter "<ratio>_target" (bench/targets.h); a counter named "ratio" without a
# target is printed for reference. Not run by CI: run it before a change to a hot path lands.
#
#   bash scripts/bench.sh                  every program (data_scale alone takes minutes)
#   bash scripts/bench.sh till crm_list    bench_till and bench_crm_list only
#
# REPS sets the repetitions (3), CPUS pins the runs to some cores (taskset -c, e.g. CPUS=2-5) on a
# shared machine, BUILD_DIR the build folder (build). The JSON of each run stays in OUT_DIR
# (a fresh temporary folder unless set). Exits 1 when a ratio is over its target or a run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
REPS="${REPS:-3}"
OUT_DIR="${OUT_DIR:-$(mktemp -d)}"
mkdir -p "$OUT_DIR"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in bench/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi
targets=()
for n in "${names[@]}"; do
  [ -f "bench/$n.cpp" ] || { echo "no benchmark bench/$n.cpp" >&2; exit 2; }
  targets+=("bench_$n")
done

# scripts/test.sh builds without the benchmarks; their targets come back here.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DKVO_BUILD_BENCH=ON
else
  cmake -S . -B "$BUILD_DIR" -DKVO_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$BUILD_DIR" --target "${targets[@]}"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

status=0
for n in "${names[@]}"; do
  json="$OUT_DIR/bench_$n.json"
  if ! "${pin[@]}" "$BUILD_DIR/bench/bench_$n" --benchmark_repetitions="$REPS" \
    --benchmark_out="$json" --benchmark_out_format=json >"$OUT_DIR/bench_$n.log" 2>&1; then
    echo "bench_$n: the program failed (see $OUT_DIR/bench_$n.log)"
    status=1
    continue
  fi
  # The JSON writer puts one key a line; the runs of each benchmark (not their aggregates) give
  # "name|counter|value|target" lines, errors "name|!error|message".
  awk '
    function unquote(v) { sub(/^"/, "", v); sub(/"$/, "", v); return v }
    /\{ *$/ { depth++; if (depth == 2) { delete kv; run = ""; type = ""; err = "" }; next }
    /^ *\},? *$/ {
      if (depth == 2 && type == "iteration") {
        if (err != "") { print run "|!error|" err }
        else for (k in kv) if (k ~ /_target$/) {
          r = substr(k, 1, length(k) - 7)
          if (r in kv) print run "|" r "|" kv[r] "|" kv[k]
        }
        if (err == "" && ("ratio" in kv) && !("ratio_target" in kv)) print run "|ratio|" kv["ratio"] "|"
      }
      depth--; next
    }
    /[\[\]] *,? *$/ { next }
    depth == 2 {
      line = $0; sub(/^ *"/, "", line)
      key = line; sub(/".*/, "", key)
      val = line; sub(/^[^:]*: */, "", val); sub(/, *$/, "", val)
      if (key == "run_name") run = unquote(val)
      else if (key == "run_type") type = unquote(val)
      else if (key == "error_message") err = unquote(val)
      else kv[key] = val
    }
  ' "$json" >"$OUT_DIR/bench_$n.ratios"
  # Per benchmark and ratio, in the order met: the runs, their median, the target.
  if ! awk -F'|' -v prog="bench_$n" '
    function short(name) {
      gsub(/\/(iterations|min_time|repeats):[^\/]*/, "", name); gsub(/\/(manual|real)_time/, "", name)
      return name
    }
    function median(list,   v, m, i, j, t) {
      m = split(list, v, " ")
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
      return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    {
      id = short($1) SUBSEP $2
      if (!(id in seen)) { seen[id] = 1; order[++count] = id }
      if ($2 == "!error") { runs[id] = $3; next }
      runs[id] = runs[id] (runs[id] == "" ? "" : " ") sprintf("%.3g", $3); target[id] = $4
    }
    END {
      over = 0
      printf "%s\n", prog
      for (i = 1; i <= count; i++) {
        split(order[i], p, SUBSEP)
        if (p[2] == "!error") { printf "  %-48s %s\n", p[1], "error: " runs[order[i]]; over = 1; continue }
        m = median(runs[order[i]])
        t = target[order[i]]
        mark = (t != "" && m + 0 > t + 0) ? "OVER" : ""
        if (mark != "") over = 1
        printf "  %-48s %-14s %7.3g  (%s)  %s %s\n", p[1], p[2], m, runs[order[i]],
               (t == "" ? "no target" : "target <= " sprintf("%g", t)), mark
      }
      exit over
    }
  ' "$OUT_DIR/bench_$n.ratios"; then
    status=1
  fi
done
echo "(runs kept in $OUT_DIR)" >&2
exit $status
