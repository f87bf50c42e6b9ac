#!/usr/bin/env bash
# Checks that every tracked C++ source and header is formatted as the committed .clang-format
# says, with clang-format 14 (another major version formats some constructs differently, so it
# is refused). Changes nothing; prints each file that differs and fails if there is one.
# `clang-format-14 -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -q 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [[ -z "$formatter" ]]; then
  echo "check-format: clang-format 14 not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# One formatter process per file, as many at once as there are cores; each prints the name of a
# file that differs.
mapfile -t drifting < <(
  git ls-files -z -- '*.cc' '*.h' |
    xargs -0 -r -n1 -P"$(nproc)" sh -c \
      '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' "$formatter" |
    LC_ALL=C sort)

if ((${#drifting[@]})); then
  echo "check-format: ${#drifting[@]} file(s) differ from $formatter's layout:" >&2
  printf '  %s\n' "${drifting[@]}" >&2
  exit 1
fi
echo "check-format: every tracked .cc/.h file is formatted"
