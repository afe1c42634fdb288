#!/usr/bin/env bash
# Fails on a public data-set member or a public widget member in a header.
# - A module's client data sets (Cds…) and data sources (Ds…) are private members (m_cds…, m_ds…)
#   reached through accessors (CdsX()), so nobody outside replaces them or their handlers.
# - A form's or page's components (buttons, edits, grids, menus …) are private members (m_…) with
#   their system names as object names: tests find them by name, other classes go through the
#   form's operations (a struct is a plain record and may hold widgets). The files listed in
#   scripts/public-widgets.txt are older ones that still have such members; nothing is added to it.
# Access is tracked per class body: a class starts private, a struct public, and every
# public:/protected:/private: label switches it.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.h' | xargs -r awk -v legacy="$(cat scripts/public-widgets.txt 2>/dev/null | grep -v '^#' | tr '\n' ' ')" '
BEGIN {
  n = split(legacy, l, " ")
  for (i = 1; i <= n; i++) allowed[l[i]] = 1
  widget = "^[ \t]*(Q(Widget|Frame|Label|LineEdit|PlainTextEdit|TextEdit|TextBrowser|PushButton|ToolButton|RadioButton|CheckBox|ComboBox|DateEdit|DateTimeEdit|SpinBox|DoubleSpinBox|TableWidget|TreeWidget|ListWidget|TabWidget|GroupBox|Menu|Action|ToolBar|Splitter|ScrollArea|StackedWidget|ProgressBar)|T(SumDBGrid|DB[A-Za-z]+|DateTimePicker|Frame[A-Za-z]+|Form[A-Za-z]+))[ \t]*\\*[ \t]*[A-Z][A-Za-z0-9_]*[ \t]*(=[^;(]*)?;"
}
FNR == 1 { depth = 0; top = 0 }
{
  line = $0
  sub(/\/\/.*/, "", line)
  if (match(line, /^[ \t]*(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[^;]*\{/)) {
    kind = line; sub(/^[ \t]*/, "", kind); sub(/[ \t].*/, "", kind)
    top++; stack[top] = depth; access[top] = (kind == "struct") ? "public" : "private"; record[top] = (kind == "struct")
  }
  if (top > 0 && match(line, /^[ \t]*(public|protected|private)[ \t]*:/)) {
    label = line; sub(/^[ \t]*/, "", label); sub(/[ \t]*:.*/, "", label); access[top] = label
  }
  if (top > 0 && access[top] == "public" && depth == stack[top] + 1) {
    if (line ~ /^[ \t]*(std::unique_ptr<)?(TClientDataSet|TDataSource)>?[ \t]*\*?[ \t]*(Cds|Ds)[A-Za-z0-9_]*[ \t]*(=[^;(]*)?;/) {
      printf "members: %s:%d: public data-set member (make it a private m_… with an accessor)\n", FILENAME, FNR > "/dev/stderr"
      errors++
    } else if (!record[top] && !(FILENAME in allowed) && line ~ widget) {
      printf "members: %s:%d: public widget member (make it a private m_… named by its objectName)\n", FILENAME, FNR > "/dev/stderr"
      errors++
    }
  }
  n = gsub(/\{/, "{", line); m = gsub(/\}/, "}", line)
  depth += n - m
  while (top > 0 && depth <= stack[top]) top--
}
END { exit errors > 0 }
' && echo "members: no public data-set member and no new public widget member in any header"
