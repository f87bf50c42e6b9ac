#!/usr/bin/env bash
# Runs each GoogleTest executable of a build once as one whole process, its cases in a shuffled
# order. CTest starts every case in a process of its own, which hides state that one case leaves
# behind for the next (a global not put back, a working folder left changed, a process-wide
# flag); here such a case fails, or makes a later one fail.
#
# usage: scripts/run-whole-binaries.sh BUILD_DIR
#
# The executables, their environment and working folders come from the build's CTest listing.
# They run at most WHOLE_BINARY_JOBS at once (default: the number of cores), each with
# --gtest_shuffle --gtest_random_seed=WHOLE_BINARY_SEED (default 1; any of 1..99999) and, as
# CTest runs them, --gtest_also_run_disabled_tests. The seed is printed, and the command printed
# for a failure replays the same order. One line per executable; a failure also shows its failed
# cases and where its whole output is. Fails if one executable fails.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
build=$(cd "$build" && pwd)
seed=${WHOLE_BINARY_SEED:-1}
jobs=${WHOLE_BINARY_JOBS:-$(nproc)}
# A whole executable takes as long as its cases together; this only stops a hung one.
timeout_seconds=${WHOLE_BINARY_TIMEOUT:-900}
gtest_options=(--gtest_shuffle --gtest_random_seed="$seed" --gtest_also_run_disabled_tests)

# Left to CTest's process per case, by file name: the window tests. Their cases drive a real
# window in a child process on a private display with xdotool and AT-SPI, so what a case leaves
# behind lives in that child and its servers, not in the test process; a second, whole run would
# repeat about 40 s of window driving that is sensitive to a loaded machine, and check little.
#   ui_window_test           the built launcher's window on Xvfb (a session bus, AT-SPI) and on
#                            weston, including the game start from the window
#   ui_login_window_test     the login harness's window and its browser on Xvfb
#   ui_settings_dialog_test  the settings harness's dialogs on Xvfb
# Suites that only start a private Xvfb for a plain X window or a display query
# (startup_platform_test, startup_app_test, ui_window_unit_test, ui_settings_modes_test) run.
excluded=" ui_window_test ui_login_window_test ui_settings_dialog_test "
# Split into shards (GoogleTest's GTEST_TOTAL_SHARDS), each one process of its share of the
# cases, shuffled: the session suite's cases install whole games (a 1 GiB file, a 64 MiB resume)
# and take minutes one after another, several times that under the sanitizers.
#   patch_session_test       4 shards
sharded=" patch_session_test:4 "

logs="$build/whole-binaries"
rm -rf "$logs"
mkdir -p "$logs"

# One line per executable: its path, its working folder, then its environment settings, each
# field after a tab. CTest lists each discovered case with the executable and --gtest_filter.
listing=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if not any(a.startswith("--gtest_filter=") for a in command[1:]):
        continue
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    seen.setdefault(command[0], [properties.get("WORKING_DIRECTORY", "."),
                                 *properties.get("ENVIRONMENT", [])])
for executable, rest in sorted(seen.items()):
    print("\t".join([executable, *rest]))
')

# Runs one executable and prints its verdict line (and, on failure, the failed cases).
run_one() {
  local executable=$1 folder=$2
  shift 2
  local name log start status
  name=$(basename "$executable")
  # A shard's settings come first in the environment: "GTEST_SHARD_INDEX=i", then the total.
  if [[ "${1:-}" == GTEST_SHARD_INDEX=* ]]; then
    name="$name.shard${1#GTEST_SHARD_INDEX=}of${2#GTEST_TOTAL_SHARDS=}"
  fi
  log="$logs/$name.log"
  start=$(date +%s.%N)
  status=0
  (cd "$folder" && env "$@" timeout "$timeout_seconds" "$executable" "${gtest_options[@]}") \
    >"$log" 2>&1 || status=$?
  local seconds cases
  seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  cases=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log" | tail -1)
  if ((status == 0)); then
    echo "ok    $name (${cases:-?} cases, $seconds s)"
    return 0
  fi
  # The failed cases as the summary at the end of the output lists them (without their times);
  # none when the process crashed or hung.
  local cases_failed
  cases_failed=$(grep '^\[  FAILED  \] [^ ]*\.' "$log" | grep -v ' ms)$' | sed 's/^/        /' ||
    echo "        no summary: the process crashed or was stopped")
  # One block, so that parallel runs do not interleave it.
  printf '%s\n' "FAIL  $name (exit $status, $seconds s)" "$cases_failed" \
    "        output: $log" \
    "        again:  (cd $folder && env $* $executable ${gtest_options[*]})"
  return 1
}

echo "whole binaries in $build, shuffled with seed $seed (WHOLE_BINARY_SEED), $jobs at once"
start=$(date +%s)
started=0
failed=0
running=0
while IFS=$'\t' read -r -a fields; do
  base=$(basename "${fields[0]}")
  [[ "$excluded" == *" $base "* ]] && continue
  shards=1
  [[ "$sharded" =~ \ $base:([0-9]+)\  ]] && shards=${BASH_REMATCH[1]}
  for ((shard = 0; shard < shards; shard++)); do
    if ((running >= jobs)); then
      wait -n || failed=$((failed + 1))
      running=$((running - 1))
    fi
    if ((shards > 1)); then
      run_one "${fields[0]}" "${fields[1]}" "GTEST_SHARD_INDEX=$shard" \
        "GTEST_TOTAL_SHARDS=$shards" "${fields[@]:2}" &
    else
      run_one "${fields[@]}" &
    fi
    started=$((started + 1))
    running=$((running + 1))
  done
done <<<"$listing"
while ((running > 0)); do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done

echo "whole binaries: $started run, $failed failed, $(($(date +%s) - start)) s"
((failed == 0))
