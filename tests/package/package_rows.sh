#!/usr/bin/env bash
# The package test of scripts/test: each row runs scripts/package as a user
# would, and passes when it ends with status 0.
#
#   both packages                      scripts/package
#   the .deb without the Windows tools scripts/package deb, with every
#                                      mingw-w64 and wine program out of PATH
#                                      and a build folder of its own; the
#                                      end-to-end table is not run again
#                                      when its konvtal is the same bytes as
#                                      the first row's
#
# With KONVTAL_SKIP_WINDOWS=1 (never in CI) the first row builds the .deb
# alone and says so.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()

# Seconds a row may take: many times what one takes, and less than the
# limits of what runs the test.
ROW_LIMIT=${KONVTAL_PACKAGE_ROW_LIMIT:-1800}

# row LABEL COMMAND...: runs the row, in a process group of its own that a
# watchdog ends when it runs past ROW_LIMIT.
row() {
  local label=$1 pid watchdog status=0
  shift
  printf '\n=== package row: %s\n' "$label"
  set -m
  "$@" &
  pid=$!
  (sleep "$ROW_LIMIT" && echo "FAIL: the row ran past $ROW_LIMIT s" &&
    kill -KILL -- -"$pid") 2>/dev/null &
  watchdog=$!
  set +m
  wait "$pid" || status=$?
  kill -- -"$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  [ "$status" -eq 0 ] && return 0
  failed+=("$label")
  return 1
}

# A PATH that leads to every program of the current one but those of
# mingw-w64 and wine, each folder's programs linked into one folder.  Made
# when the row starts, after the first row has installed what it needs.
bin=$scratch/bin
link_path_without_windows_tools() {
  mkdir "$bin" || return 1
  local folder program name
  IFS=: read -r -a path_folders <<<"$PATH"
  for folder in "${path_folders[@]}"; do
    [ -d "$folder" ] || continue
    for program in "$folder"/*; do
      name=${program##*/}
      case $name in
        *-w64-mingw32-* | wine*) continue ;;
      esac
      if [ -x "$program" ] && [ ! -d "$program" ] && [ ! -e "$bin/$name" ]; then
        ln -s "$program" "$bin/$name" || return 1
      fi
    done
  done
}

# The second row: no mingw-w64 or wine program can be found, and the .deb
# is built and checked all the same.
deb_without_windows_tools() {
  local program same=()
  link_path_without_windows_tools || { echo "FAIL: cannot link the row's PATH"; return 1; }
  for program in x86_64-w64-mingw32-g++ wine wine64 wineserver; do
    if PATH=$bin command -v "$program" >/dev/null; then
      echo "FAIL: $program is still on the PATH of the row"
      return 1
    fi
  done
  # The first row's .deb, whose konvtal ran the whole table.
  first=("$src"/build-pkg/konvtal_*.deb)
  [ "${first_row_passed:-}" = true ] && [ -f "${first[0]}" ] &&
    same=(--same-program-as "${first[0]}")
  PATH=$bin "$src/scripts/package" deb --native-build "$scratch/build-deb" "${same[@]}"
}

first_row_passed=true
if [ "${KONVTAL_SKIP_WINDOWS:-}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "SKIPPED: the Windows zip (KONVTAL_SKIP_WINDOWS=1)"
  row "the .deb" "$src/scripts/package" deb || first_row_passed=false
else
  row "both packages" "$src/scripts/package" || first_row_passed=false
fi
row "the .deb without mingw-w64 and wine" deb_without_windows_tools

printf '\n=== package rows\n'
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "every package row passed"
