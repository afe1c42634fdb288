#!/usr/bin/env bash
# Fails on an include that runs upward. A folder includes only itself and folders below it:
#   platform → core → toolkit → erp/masterdata → erp/workspace → erp/retail, erp/finance, erp/channel, erp/gifts,
#   erp/orders
#   → erp/reports → erp/analyses, crm, aftersales, shop → app
# (folders on one step do not include each other). server/ is included only by server, tests, bench
# and tools, and itself includes only platform and, in server/ClientDeclarations.cpp alone, the
# client's service declarations core/Kvo*Web.h (which include only platform). Inside platform, base includes only itself and the
# widget folders (dbctrls, ui) are included by no other platform folder and not by the server.
# A source folder the order does not know is an error too, so a new folder gets its place here.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.h' '*.cpp' '*.hpp' '*.cc' | xargs -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  awk '
BEGIN {
  split("platform=0 core=1 toolkit=2 erp/masterdata=3 erp/workspace=4 erp/retail=5 erp/finance=5 erp/channel=5 erp/gifts=5 erp/orders=5 " \
        "erp/reports=6 erp/analyses=7 crm=7 aftersales=7 shop=7 app=8", kv, " ")
  for (i in kv) { split(kv[i], p, "="); rank[p[1]] = p[2] }
  free["tests"] = free["bench"] = free["tools"] = 1
  errors = 0
}
function layer(path,   parts, n, l) {
  n = split(path, parts, "/")
  if (n < 2) return ""
  if (parts[1] == "platform") return "platform"
  l = parts[1] == "erp" ? "erp/" parts[2] : parts[1]
  if ((l in rank) || (l in free) || l == "server") return l
  return ""
}
function part(path,   parts) { split(path, parts, "/"); return parts[2] }
function fail(msg) { print "layers: " msg > "/dev/stderr"; errors++ }
{
  file = $0; sub(/:.*/, "", file)
  line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
  inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
  if (inc !~ /\//) next  # a file beside it
  from = layer(file); to = layer(inc)
  dir = file; sub(/\/[^\/]*$/, "", dir)
  if (from == "") {
    if (!(dir in unknown)) { unknown[dir] = 1; fail(file ": folder " dir " has no place in the layer order (scripts/check-layers.sh)") }
    next
  }
  if (to == "") next  # generated or outside headers
  where = file ":" line " includes " inc
  if (to == "server") {
    if (from != "server" && !(from in free)) fail(where ": only server, tests, bench and tools include server/")
    next
  }
  if (to in free) {
    if (!(from in free)) fail(where ": product code does not include " to "/")
    next
  }
  if (from == "server") {
    if (file == "server/ClientDeclarations.cpp" && inc ~ /^core\/Kvo(Erp|Crm|System)Web\.h$/) next
    if (to != "platform") { fail(where ": server/ includes only platform/"); next }
  } else if (!(from in free) && from != to && rank[to] >= rank[from]) {
    fail(where ": " to " is not below " from); next
  }
  if (to == "platform") {
    pt = part(inc)
    if (from == "platform" && part(file) != pt) {
      if (part(file) == "base") fail(where ": platform/base includes only itself")
      if (pt == "ui" || pt == "dbctrls") fail(where ": platform/" pt " is above the rest of platform")
    }
    if (from == "server" && (pt == "ui" || pt == "dbctrls")) fail(where ": the server has no widgets")
  }
}
END {
  if (errors) { print "layers: " errors " include(s) against the layer order (docs/style.md)" > "/dev/stderr"; exit 1 }
  print "layers: every include runs downward"
}'
