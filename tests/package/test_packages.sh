#!/usr/bin/env bash
# Builds the packages of konvtal, the .deb, the Windows zip or both, and
# checks what they hold:
#
#   the .deb, from a native Release build with the hardening flags of
#   dpkg-buildflags: checked with lintian -I, which must report no error,
#   no warning and no hardening tag; unpacked with dpkg -x into a scratch
#   root, its control fields read, its copyright and changelog read, its
#   konvtal run on its own examples in a scratch folder (console bytes, exit
#   status, output and error log compared byte for byte) and on the whole
#   end-to-end table, its manual page rendered with man -l; as root with
#   CI=true or KONVTAL_DPKG_INSTALL=1 also really installed with dpkg -i,
#   run, and removed with dpkg -r, which must leave nothing;
#
#   the .zip, from the Windows build: listed with unzip, which must show
#   KONVTAL.exe, README.md, CHANGELOG.md, LICENSE.txt, WINDOWS.txt and
#   examples/ at its top level and nothing else; unpacked and compared with
#   the sources; its KONVTAL.exe run on its examples under wine.
#
#   tests/package/test_packages.sh [deb|zip] [--native-build DIR] [--windows-build DIR]
#
# deb checks the .deb alone, zip the zip alone; without either it checks
# both.  scripts/package installs the tools each needs and runs this.  The
# native build is build-pkg/, the Windows build build-pkg-win/ (made with
# cmake/mingw-w64-x86_64.cmake); given --windows-build, that folder must
# already be a configured Windows build.  The packages stay in the two
# build folders.
set -uo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
native_build=$src/build-pkg
windows_build=
check_deb=true
check_zip=true
usage="usage: $0 [deb|zip] [--native-build DIR] [--windows-build DIR]"
while [ $# -gt 0 ]; do
  case $1 in
    deb) check_zip=false; shift ;;
    zip) check_deb=false; shift ;;
    --native-build) native_build=$2; shift 2 ;;
    --windows-build) windows_build=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
$check_deb || $check_zip || { echo "$usage" >&2; exit 2; }

failures=()
notes=()
fail() { failures+=("$*"); echo "FAIL: $*"; }
step() { printf '\n=== %s\n' "$*"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The console line of a completed run on the examples, in Windows-1252.
completion_line=$'KONVTAL f\xe6rdig med output skrevet til UD.CMD. Tjek evt. FEJL.LST for fejl.\r\n'

# run_examples LABEL FOLDER EXAMPLES COMMAND...: copies the example data
# file and name file from EXAMPLES into the empty FOLDER, runs COMMAND there
# as `COMMAND ud.cmd data.asb navne.txt`, and compares the console, the exit
# status and every file in the folder with examples/expected of the sources.
run_examples() {
  local label=$1 folder=$2 examples=$3
  shift 3
  mkdir -p "$folder"
  cp "$examples/data.asb" "$examples/navne.txt" "$folder/" ||
    { fail "$label: no example files in $examples"; return; }
  local status=0
  (cd "$folder" && "$@" ud.cmd data.asb navne.txt >"$scratch/console" 2>"$scratch/errors") ||
    status=$?
  [ "$status" -eq 0 ] || fail "$label: exit status $status, not 0"
  printf '%s' "$completion_line" | cmp -s - "$scratch/console" ||
    fail "$label: console shows $(printf '%q' "$(cat "$scratch/console")")"
  [ -s "$scratch/errors" ] && fail "$label: wrote to standard error: $(head -3 "$scratch/errors")"
  cmp -s "$src/examples/expected/ud.cmd" "$folder/ud.cmd" ||
    fail "$label: ud.cmd differs from examples/expected/ud.cmd"
  cmp -s "$src/examples/expected/Fejl.lst" "$folder/Fejl.lst" ||
    fail "$label: Fejl.lst differs from examples/expected/Fejl.lst"
  local files
  files=$(cd "$folder" && LC_ALL=C ls -A | tr '\n' ' ')
  [ "$files" = "Fejl.lst data.asb navne.txt ud.cmd " ] ||
    fail "$label: the folder holds $files"
}

# check_manual LABEL PAGE VERSION: the page renders without a warning,
# shows the version and the Danish letters.
check_manual() {
  local label=$1 page=$2 version=$3
  [ -f "$page" ] || { fail "$label: no manual page $page"; return; }
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" >"$scratch/man.txt" 2>"$scratch/man.err"; then
    fail "$label: man -l $page failed"
  fi
  [ -s "$scratch/man.err" ] && fail "$label: man -l warns: $(head -3 "$scratch/man.err")"
  zcat -f "$page" | groff -man -ww -z 2>"$scratch/groff.err"
  [ -s "$scratch/groff.err" ] && fail "$label: groff warns: $(head -3 "$scratch/groff.err")"
  grep -q "konvtal $version" "$scratch/man.txt" ||
    fail "$label: the manual page does not show version $version"
  grep -q "Kunne ikke omdøbe: NAME" "$scratch/man.txt" ||
    fail "$label: the manual page does not show its Danish letters"
  # Dated as its version's section in CHANGELOG.md.
  local date
  date=$(sed -n "s/^## ${version//./\\.} (\([0-9-]*\).*/\1/p" "$src/CHANGELOG.md")
  [ -n "$date" ] && grep -q "konvtal $version  *$date  *KONVTAL(1)" "$scratch/man.txt" ||
    fail "$label: the manual page's footer is not dated $date: $(tail -1 "$scratch/man.txt")"
}

# The version the build gives its packages (from project() in CMakeLists.txt).
package_version() {
  sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"
}

# ---------------------------------------------------------------- .deb
check_deb_package() {
  step "Debian package (native build in $native_build)"
  # The flags Debian builds its packages with: fortified functions, a stack
  # protector, read-only relocations bound at start-up.  Taken in the sources,
  # so that their file prefix map makes the build's paths relative.
  debian_flags() {
    (cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1")
}
if cmake -S "$src" -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DKONVTAL_TESTS=OFF \
     -DCMAKE_CXX_FLAGS="$(debian_flags CPPFLAGS) $(debian_flags CXXFLAGS)" \
     -DCMAKE_EXE_LINKER_FLAGS="$(debian_flags LDFLAGS)" >/dev/null &&
   cmake --build "$native_build" -j"$(nproc)" >/dev/null; then
  rm -f "$native_build"/konvtal_*.deb
  (cd "$native_build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
  debs=("$native_build"/konvtal_*.deb)
  if [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; then
    deb=${debs[0]}
  else
    fail "cpack made no single konvtal_*.deb: ${debs[*]}"
  fi
else
  fail "the native build failed"
fi

if [ -n "$deb" ]; then
  version=$(package_version "$native_build")
  echo "package: $deb"
  [ "$(basename "$deb")" = "konvtal_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "package file name $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Package)" = konvtal ] || fail "Package is not konvtal"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "Version is $(dpkg-deb -f "$deb" Version), not $version"
  [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "Section is not utils"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' ||
    fail "Depends does not name libc6: $(dpkg-deb -f "$deb" Depends)"

  # The one lintian override, that nothing is fortified, holds only for a
  # program built with fortification.
  grep -q -- '-D_FORTIFY_SOURCE=[1-9]' "$native_build/compile_commands.json" ||
    fail "the package's program is not built with _FORTIFY_SOURCE"
  # lintian's tags are "E: konvtal: tag ..."; information (I:) may stay,
  # unless it is about hardening.
  # lintian leaves files of its own in TMPDIR: give it one that goes with
  # the scratch folder.
  mkdir -p "$scratch/lintian-tmp"
  TMPDIR=$scratch/lintian-tmp lintian -I "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err"
  grep -v 'running with root privileges' "$scratch/lintian.err" >&2
  if grep -q '^[EW]: \|hardening' "$scratch/lintian"; then
    fail "lintian: $(grep '^[EW]: \|hardening' "$scratch/lintian" | tr '\n' ' ')"
  fi
  grep -q '^[EWI]: ' "$scratch/lintian" && cat "$scratch/lintian"

  root=$scratch/root
  dpkg -x "$deb" "$root" || fail "dpkg -x failed"
  [ -x "$root/usr/bin/konvtal" ] || fail "no /usr/bin/konvtal in the package"
  docs=$root/usr/share/doc/konvtal
  grep -qF "$(sed -n '/^Permission/{p;q}' "$src/LICENSE")" "$docs/copyright" 2>/dev/null ||
    fail "the package's copyright does not hold the licence"
  if zcat "$docs/changelog.gz" >"$scratch/changelog" 2>/dev/null; then
    [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)" = "$version" ] ||
      fail "changelog.gz does not start with version $version"
    grep -q '`' "$scratch/changelog" && fail "changelog.gz holds Markdown's code marks"
    awk 'length > 79 { exit 1 }' "$scratch/changelog" ||
      fail "changelog.gz has lines longer than 79 characters"
  else
    fail "no changelog.gz in the package"
  fi
  run_examples "unpacked .deb" "$scratch/run-deb" "$docs/examples" "$root/usr/bin/konvtal"
  # The hardening flags must not change a byte the program writes.
  if ! python3 "$src/tests/e2e/run_cases.py" --binary "$root/usr/bin/konvtal" \
      >"$scratch/e2e" 2>&1; then
    grep -A3 '^FAIL' "$scratch/e2e"
    fail "the packaged konvtal fails the end-to-end table: $(tail -1 "$scratch/e2e")"
  fi
  check_manual "unpacked .deb" "$root/usr/share/man/man1/konvtal.1.gz" "$version"
  [ -f "$root/usr/share/lintian/overrides/konvtal" ] ||
    fail "the package lacks its lintian override"
  # The notes for developers are no user documentation.
  [ -n "$(find "$root" -iname 'DEVELOPING*')" ] &&
    fail "the package installs the developers' notes"

  # An install from source to a prefix of its own is no Debian package: it
  # gets no lintian override.
  DESTDIR=$scratch/opt-install cmake --install "$native_build" --prefix /opt/konvtal \
    >/dev/null || fail "cmake --install --prefix /opt/konvtal failed"
  [ -x "$scratch/opt-install/opt/konvtal/bin/konvtal" ] ||
    fail "cmake --install put no bin/konvtal under /opt/konvtal"
  [ -e "$scratch/opt-install/opt/konvtal/share/lintian" ] &&
    fail "cmake --install --prefix /opt/konvtal installs a lintian override"

  if [ "$(id -u)" -eq 0 ] && { [ "${CI:-}" = true ] || [ "${KONVTAL_DPKG_INSTALL:-}" = 1 ]; }; then
    step "dpkg -i, run, dpkg -r"
    if dpkg-query -W -f='${Status}' konvtal 2>/dev/null | grep -q 'ok installed'; then
      fail "konvtal is installed already: not replacing it"
    elif ! dpkg -i "$deb" >/dev/null; then
      fail "dpkg -i failed"
    else
      # Where PATH is a folder of links (the row without the Windows tools),
      # the link must lead to the installed program.
      [ "$(readlink -f "$(command -v konvtal)")" = /usr/bin/konvtal ] ||
        fail "konvtal on PATH is $(command -v konvtal), not /usr/bin/konvtal"
      run_examples "installed .deb" "$scratch/run-installed" "$src/examples" konvtal
      # A system that keeps manual pages out (dpkg path-exclude) has none.
      if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
        notes+=("man konvtal not checked: dpkg excludes /usr/share/man here")
      else
        [ "$(man -w konvtal 2>/dev/null)" = /usr/share/man/man1/konvtal.1.gz ] ||
          fail "man -w konvtal finds '$(man -w konvtal 2>&1)'"
      fi
      dpkg -r konvtal >/dev/null || fail "dpkg -r konvtal failed"
      dpkg-query -W -f='${Status}' konvtal 2>/dev/null | grep -q 'ok installed' &&
        fail "konvtal is still installed after dpkg -r"
      while read -r path; do
        path=${path#.}
        [ -z "$path" ] || [ -d "$path" ] && continue
        [ -e "$path" ] && fail "$path is left after dpkg -r"
      done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
      [ -e /usr/share/doc/konvtal ] && fail "/usr/share/doc/konvtal is left after dpkg -r"
    fi
  else
    notes+=("dpkg -i not tried (needs root and CI=true or KONVTAL_DPKG_INSTALL=1)")
  fi
fi
}

# ---------------------------------------------------------------- .zip
check_zip_package() {
  step "Windows zip"
  zip_build=
  if [ -n "$windows_build" ]; then
    zip_build=$windows_build
  elif command -v x86_64-w64-mingw32-g++ >/dev/null; then
    zip_build=$src/build-pkg-win
    cmake -S "$src" -B "$zip_build" -DCMAKE_BUILD_TYPE=Release -DKONVTAL_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" >/dev/null ||
      { fail "configuring the Windows build failed"; zip_build=; }
  else
    fail "mingw-w64 is missing: scripts/package zip installs it"
  fi

  if [ -n "$zip_build" ]; then
    echo "Windows build: $zip_build"
    if cmake --build "$zip_build" -j"$(nproc)" >/dev/null; then
      rm -f "$zip_build"/konvtal-*.zip
      (cd "$zip_build" && cpack -G ZIP >/dev/null) || fail "cpack -G ZIP failed"
      zips=("$zip_build"/konvtal-*.zip)
      if [ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ]; then
        zip=${zips[0]}
      else
        fail "cpack made no single konvtal-*.zip: ${zips[*]}"
      fi
    else
      fail "the Windows build failed"
    fi
  fi

  if [ -n "$zip" ]; then
    version=$(package_version "$zip_build")
    echo "package: $zip"
    [ "$(basename "$zip")" = "konvtal-$version-win64.zip" ] ||
      fail "zip file name $(basename "$zip")"
    unzip -l "$zip"
    entries=$(unzip -Z1 "$zip")
    for wanted in KONVTAL.exe README.md CHANGELOG.md LICENSE.txt WINDOWS.txt \
                  examples/data.asb examples/navne.txt examples/konvtal-eksempel.bat; do
      grep -qxF "$wanted" <<<"$entries" || fail "the zip lacks $wanted"
    done
    stray=$(grep -vxE 'KONVTAL\.exe|README\.md|CHANGELOG\.md|LICENSE\.txt|WINDOWS\.txt|examples/.*' \
            <<<"$entries")
    if [ -n "$stray" ]; then fail "the zip holds more at its top: $stray"; fi

    unpacked=$scratch/zip
    unzip -q "$zip" -d "$unpacked" || fail "unzip failed"
    # Each file of the zip beside the one of the sources it comes from.
    for pair in README.md:README.md CHANGELOG.md:CHANGELOG.md LICENSE.txt:LICENSE \
                WINDOWS.txt:doc/WINDOWS.txt examples/data.asb:examples/data.asb \
                examples/navne.txt:examples/navne.txt \
                examples/konvtal-eksempel.bat:examples/konvtal-eksempel.bat; do
      cmp -s "$src/${pair#*:}" "$unpacked/${pair%%:*}" || fail "${pair%%:*} in the zip differs"
    done
    if command -v wine >/dev/null; then
      launcher=wine
      [ -x "$src/tests/e2e/wine-run" ] && launcher=$src/tests/e2e/wine-run
      WINEDEBUG=-all run_examples "KONVTAL.exe from the zip" "$scratch/run-zip" \
        "$unpacked/examples" "$launcher" "$unpacked/KONVTAL.exe"
    else
      fail "wine is missing, so KONVTAL.exe from the zip was not run: scripts/package zip installs it"
    fi
  fi
}

deb=
zip=
$check_deb && check_deb_package
$check_zip && check_zip_package

# ---------------------------------------------------------------- result
step "result"
for note in "${notes[@]+"${notes[@]}"}"; do echo "note: $note"; done
[ -n "$deb" ] && echo "built: $deb"
[ -n "$zip" ] && echo "built: $zip"
if [ ${#failures[@]} -gt 0 ]; then
  echo "PACKAGE TESTS FAILED: ${#failures[@]} check(s)"
  exit 1
fi
echo "PACKAGE TESTS PASSED"
