#!/usr/bin/env bash
# Fails on a public data-set member in a header: a module's client data sets (Cds…) and data sources
# (Ds…) are private members (m_cds…, m_ds…) reached through accessors (CdsX()), so nobody outside
# replaces them or their handlers. Access is tracked per class body: a class starts private, a
# struct public, and every public:/protected:/private: label switches it.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.h' | xargs -r awk '
FNR == 1 { depth = 0; top = 0 }
{
  line = $0
  sub(/\/\/.*/, "", line)
  if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[^;]*\{/)) {
    kind = line; sub(/^[ \t]*/, "", kind); sub(/[ \t].*/, "", kind)
    top++; stack[top] = depth; access[top] = (kind == "struct") ? "public" : "private"
  }
  if (top > 0 && match(line, /^[ \t]*(public|protected|private)[ \t]*:/)) {
    label = line; sub(/^[ \t]*/, "", label); sub(/[ \t]*:.*/, "", label); access[top] = label
  }
  if (top > 0 && access[top] == "public" && depth == stack[top] + 1 &&
      line ~ /^[ \t]*(std::unique_ptr<)?(TClientDataSet|TDataSource)>?[ \t]*\*?[ \t]*(Cds|Ds)[A-Za-z0-9_]*[ \t]*(=[^;(]*)?;/) {
    printf "members: %s:%d: public data-set member (make it a private m_… with an accessor)\n", FILENAME, FNR > "/dev/stderr"
    errors++
  }
  n = gsub(/\{/, "{", line); m = gsub(/\}/, "}", line)
  depth += n - m
  while (top > 0 && depth <= stack[top]) top--
}
END { exit errors > 0 }
' && echo "members: no public data-set member in any header"
