#!/usr/bin/env bash
# Shared set-up of tools/compare-peers and bench/throughput (sourced, not run):
# installs python3 and the peer renderers when missing (scripts/deps.sh
# peers), builds the checker and its two helper programs into build/, and
# exports their paths.

peers_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

peers_setup() {
  "$peers_root/scripts/deps.sh" peers || return 1
  # Programs built elsewhere (for example from a clean export of one commit)
  # can be named in HUECHECK_BIN, HUECHECK_RENDER and HUECHECK_CLASSIFY.
  if [ -n "${HUECHECK_BIN:-}" ] && [ -n "${HUECHECK_RENDER:-}" ] && [ -n "${HUECHECK_CLASSIFY:-}" ]; then
    return 0
  fi
  # ./huecheck builds the checker when a source is newer than it (and prints
  # its help screen, exit status 46, when called without arguments).
  local rc=0 out
  out="$("$peers_root/huecheck" 2>&1)" || rc=$?
  if [ "$rc" -ne 46 ]; then
    printf '%s\n' "$out" >&2
    echo "huecheck: building the checker failed" >&2
    return 1
  fi
  local log="$peers_root/build/build-tools.log"
  # Under the lock ./huecheck takes, so that no other call builds into build/ meanwhile.
  if ! flock "$peers_root/build/.lock" \
       cmake --build "$peers_root/build" --target huecheck-render huecheck-classify -j"$(nproc)" \
       >"$log" 2>&1; then
    cat "$log" >&2
    echo "huecheck: building huecheck-render and huecheck-classify failed (log: $log)" >&2
    return 1
  fi
  export HUECHECK_BIN="$peers_root/build/huecheck"
  export HUECHECK_RENDER="$peers_root/build/huecheck-render"
  export HUECHECK_CLASSIFY="$peers_root/build/huecheck-classify"
}
