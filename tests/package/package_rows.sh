#!/usr/bin/env bash
# The package test of scripts/test: each row runs scripts/package as a user
# would, and passes when it ends with status 0.
#
#   both packages                      scripts/package
#   the .deb without the Windows tools scripts/package deb, with every
#                                      mingw-w64 and wine program out of PATH
#                                      and a build folder of its own
#
# With KONVTAL_SKIP_WINDOWS=1 (never in CI) the first row builds the .deb
# alone and says so.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()

row() {
  local label=$1
  shift
  printf '\n=== package row: %s\n' "$label"
  "$@" || failed+=("$label")
}

# A PATH that leads to every program of the current one but those of
# mingw-w64 and wine, each folder's programs linked into one folder.
bin=$scratch/bin
mkdir "$bin"
IFS=: read -r -a path_folders <<<"$PATH"
for folder in "${path_folders[@]}"; do
  [ -d "$folder" ] || continue
  for program in "$folder"/*; do
    name=${program##*/}
    case $name in
      *-w64-mingw32-* | wine*) continue ;;
    esac
    [ -x "$program" ] && [ ! -d "$program" ] && [ ! -e "$bin/$name" ] &&
      ln -s "$program" "$bin/$name"
  done
done
# The package installs its program after this folder is made: lead to where
# it goes, as the PATH of the user who installs it does.
[ -e "$bin/konvtal" ] || ln -s /usr/bin/konvtal "$bin/konvtal"

# The second row: no mingw-w64 or wine program can be found, and the .deb
# is built and checked all the same.
deb_without_windows_tools() {
  local program
  for program in x86_64-w64-mingw32-g++ wine wine64 wineserver; do
    if PATH=$bin command -v "$program" >/dev/null; then
      echo "FAIL: $program is still on the PATH of the row"
      return 1
    fi
  done
  PATH=$bin "$src/scripts/package" deb --native-build "$scratch/build-deb"
}

if [ "${KONVTAL_SKIP_WINDOWS:-}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "SKIPPED: the Windows zip (KONVTAL_SKIP_WINDOWS=1)"
  row "the .deb" "$src/scripts/package" deb
else
  row "both packages" "$src/scripts/package"
fi
row "the .deb without mingw-w64 and wine" deb_without_windows_tools

printf '\n=== package rows\n'
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "every package row passed"
