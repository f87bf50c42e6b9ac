#!/usr/bin/env bash
# Builds the stream codec's benchmark corpus from files every Debian 12 machine with the
# project's packages has: programs and libraries, documentation text and C headers, PNG
# images and already-compressed .gz files, about 80 MB in all.
#
# usage: scripts/make-codec-corpus.sh OUTDIR
#
# The choice is reproducible: each class lists its candidate files in byte order of their
# paths, samples them with a fixed stride (taking every k-th file, then the ones after those,
# and so on, so that the whole list is covered) until the class budget is reached, and copies
# at most a fixed number of bytes of each. The same installed packages give the same corpus.
set -euo pipefail
export LC_ALL=C

out=${1:?usage: $0 OUTDIR}
rm -rf "$out"
mkdir -p "$out"

MB=$((1024 * 1024))

# add_class NAME BUDGET_BYTES MAX_BYTES_PER_FILE < "size<TAB>path" lines
add_class() {
  local name=$1 budget=$2 cap=$3
  mkdir -p "$out/$name"
  sort -t $'\t' -k2 -u |
    awk -F'\t' -v budget="$budget" -v cap="$cap" '
      $1 >= 512 { n++; size[n] = ($1 < cap ? $1 : cap); path[n] = $2; total += size[n] }
      END {
        stride = int(total / budget); if (stride < 1) stride = 1
        for (off = 1; off <= stride && taken < budget; off++)
          for (i = off; i <= n && taken < budget; i += stride) {
            taken += size[i]; print size[i] "\t" path[i]
          }
      }' |
    {
      i=0
      while IFS=$'\t' read -r n f; do
        head -c "$n" "$f" >"$out/$name/$(printf '%04d' "$i")_${f##*/}"
        i=$((i + 1))
      done
    }
  summary "$name" "$out/$name"
}

summary() {
  find "$2" -type f -printf '%s\n' | awk -v name="$1" '{ n++; s += $1 }
    END { printf "%-12s %5d files %10d bytes\n", name, n, s }'
}

# Regular, readable files only; symbolic links would count the same file twice.
list() { find "$@" -type f -readable -printf '%s\t%p\n'; }

list /usr/bin -perm -u+x | while IFS=$'\t' read -r s f; do
  magic=
  IFS= read -r -d '' -n 4 magic <"$f" || true
  if [[ "$magic" == $'\x7fELF' ]]; then printf '%s\t%s\n' "$s" "$f"; fi
done | add_class programs $((16 * MB)) $((2 * MB))

list /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' | add_class libraries $((16 * MB)) $((2 * MB))

list /usr/share/doc ! -name '*.gz' ! -name '*.png' ! -name '*.jpg' ! -name '*.gif' |
  add_class text $((16 * MB)) $((1 * MB))

list /usr/include -name '*.h' | add_class headers $((8 * MB)) $((1 * MB))

list /usr/share \( -name '*.png' -o -name '*.jpg' -o -name '*.jpeg' \) |
  add_class images $((6 * MB)) $((2 * MB))

list /usr/share/man /usr/share/doc -name '*.gz' | add_class compressed $((12 * MB)) $((1 * MB))

summary total "$out"
