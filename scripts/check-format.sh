#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (.clang-format at the root) makes
# of it, and names the files. Usage: bash scripts/check-format.sh [files...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check-format: clang-format is not installed" >&2; exit 2; }
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
status=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | diff -q "$file" - >/dev/null; then
    echo "check-format: $file is not formatted" >&2
    status=1
  fi
done
exit "$status"
