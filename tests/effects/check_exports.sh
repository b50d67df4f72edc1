#!/usr/bin/env bash
# Each effect library given must define exactly the two factory functions in
# its dynamic symbol table, and nothing else.
set -euo pipefail
status=0
for lib in "$@"; do
  symbols=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort | tr '\n' ' ')
  if [ "$symbols" != "DataFactory RTFactory " ]; then
    echo "$lib exports: $symbols"
    status=1
  fi
done
exit $status
