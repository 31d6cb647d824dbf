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
#   end-to-end table (with the test libraries of the native build, so that
#   it runs every row the native build runs), its manual page rendered with
#   man -l; as root also installed with dpkg -i into a root of its own
#   (dpkg --root, with the machine's packages as installed there), run from
#   there, and removed with dpkg -r, which must leave nothing: an install
#   of konvtal on the machine itself is never touched;
#
#   the .zip, from the Windows build: listed with unzip, which must show
#   KONVTAL.exe, README.md, CHANGELOG.md, LICENSE.txt, WINDOWS.txt and
#   examples/ at its top level and nothing else; unpacked and compared with
#   the sources, its batch file's lines ending in CR LF; its KONVTAL.exe
#   run on its examples under wine.
#
#   tests/package/test_packages.sh [deb|zip] [--native-build DIR] [--windows-build DIR]
#                                  [--same-program-as DEB]
#
# deb checks the .deb alone, zip the zip alone; without either it checks
# both.  scripts/package installs the tools each needs and runs this.  The
# native build is build-pkg/, the Windows build build-pkg-win/ (made with
# cmake/mingw-w64-x86_64.cmake); given --windows-build, that folder must
# already be a configured Windows build.  The packages stay in the two
# build folders.  Given --same-program-as, the end-to-end table is not run
# again on a konvtal that is the same bytes as the one of the .deb DEB,
# which another run of this test checked.
set -uo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
native_build=$src/build-pkg
windows_build=
check_deb=true
check_zip=true
same_program_as=
usage="usage: $0 [deb|zip] [--native-build DIR] [--windows-build DIR] [--same-program-as DEB]"
while [ $# -gt 0 ]; do
  case $1 in
    deb) check_zip=false; shift ;;
    zip) check_deb=false; shift ;;
    --native-build) native_build=$2; shift 2 ;;
    --windows-build) windows_build=$2; shift 2 ;;
    --same-program-as) same_program_as=$2; shift 2 ;;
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

# The package's version, its changelog.gz (unpacked as $1) and CHANGELOG.md
# agree: CHANGELOG.md's newest version is the package's, nothing waits
# under "## Unreleased", and changelog.gz holds the same versions in the
# same order, each with its date and the same words (code marks aside).
check_changelog_agrees() {
  local problems
  problems=$(python3 - "$src/CHANGELOG.md" "$1" "$2" <<'EOF_PY'
import email.utils, re, sys
markdown, debian, version = sys.argv[1:4]
def words(lines):
    text = " ".join(re.sub(r"^\s*[-*] ", "", line) for line in lines)
    return text.replace("`", "").split()
ours, section, unreleased = [], None, []
for line in open(markdown, encoding="utf-8").read().splitlines():
    heading = re.match(r"## (\S+) \((\d+-\d+-\d+)", line)
    if heading:
        section = []
        ours.append((heading.group(1), heading.group(2), section))
    elif line == "## Unreleased":
        section = unreleased
    elif section is not None:
        section.append(line)
theirs, entry = [], None
for line in open(debian, encoding="utf-8").read().splitlines():
    heading = re.match(r"konvtal \((\S+)\) ", line)
    if heading:
        entry = [heading.group(1), None, []]
        theirs.append(entry)
    elif line.startswith(" -- ") and entry:
        date = email.utils.parsedate_to_datetime(line.split("  ")[-1])
        entry[1] = date.strftime("%Y-%m-%d")
    elif entry:
        entry[2].append(line)
if words(unreleased):
    print("CHANGELOG.md lists changes under Unreleased that no version holds")
if not ours or ours[0][0] != version:
    print("the newest version of CHANGELOG.md is not the package's", version)
if [v for v, _, _ in ours] != [v for v, _, _ in theirs]:
    print("changelog.gz holds versions %s, CHANGELOG.md %s"
          % ([v for v, _, _ in theirs], [v for v, _, _ in ours]))
for (v, date, lines), (_, their_date, their_lines) in zip(ours, theirs):
    if date != their_date:
        print("changelog.gz dates %s %s, CHANGELOG.md %s" % (v, their_date, date))
    if words(lines) != words(their_lines):
        print("changelog.gz's entry of %s is not CHANGELOG.md's" % v)
EOF_PY
) || problems="cannot compare changelog.gz with CHANGELOG.md"
  [ -z "$problems" ] || fail "$(echo "$problems" | tr '\n' ';')"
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
# The build folder's path is mapped too, so that two builds of the same
# sources in two folders give the same program, byte for byte.
if cmake -S "$src" -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DKONVTAL_TESTS=OFF \
     -DCMAKE_CXX_FLAGS="$(debian_flags CPPFLAGS) $(debian_flags CXXFLAGS) -ffile-prefix-map=$native_build=build" \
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
  if ! command -v lintian >/dev/null; then
    fail "lintian is missing: scripts/package deb installs it"
  else
    lintian_status=0
    TMPDIR=$scratch/lintian-tmp lintian -I "$deb" >"$scratch/lintian" \
      2>"$scratch/lintian.err" || lintian_status=$?
    grep -v 'running with root privileges' "$scratch/lintian.err" >&2
    [ "$lintian_status" -eq 0 ] || fail "lintian exited with status $lintian_status"
    if grep -q '^[EW]: \|hardening' "$scratch/lintian"; then
      fail "lintian: $(grep '^[EW]: \|hardening' "$scratch/lintian" | tr '\n' ' ')"
    fi
    grep -q '^[EWI]: ' "$scratch/lintian" && cat "$scratch/lintian"
  fi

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
    check_changelog_agrees "$scratch/changelog" "$version"
  else
    fail "no changelog.gz in the package"
  fi
  run_examples "unpacked .deb" "$scratch/run-deb" "$docs/examples" "$root/usr/bin/konvtal"
  # The hardening flags must not change a byte the program writes: every
  # row the native build runs, the test libraries taken from the package's
  # own build (the package has none), at the real clock and at the fixed
  # clocks of the native build's ctest.
  if [ -n "$same_program_as" ] && dpkg-deb --fsys-tarfile "$same_program_as" |
       tar -xO ./usr/bin/konvtal | cmp -s - "$root/usr/bin/konvtal"; then
    notes+=("end-to-end table not run again: konvtal is the same bytes as in $same_program_as")
  else
    clocks=("" "2004-03-05 09:07:03" "2019-12-31 23:59:59" "2000-01-01 00:00:00")
    tables=()
    for number in "${!clocks[@]}"; do
      clock=()
      [ -n "${clocks[$number]}" ] && clock=(--clock "${clocks[$number]}")
      python3 "$src/tests/e2e/run_cases.py" --binary "$root/usr/bin/konvtal" \
        --test-libraries "$native_build" "${clock[@]}" >"$scratch/e2e-$number" 2>&1 &
      tables+=($!)
    done
    for number in "${!clocks[@]}"; do
      status=0
      wait "${tables[$number]}" || status=$?
      if [ "$status" -ne 0 ]; then
        grep -A12 '^FAIL' "$scratch/e2e-$number" || tail -5 "$scratch/e2e-$number"
        fail "the packaged konvtal fails the end-to-end table${clocks[$number]:+ at ${clocks[$number]}} (status $status): $(tail -1 "$scratch/e2e-$number")"
      else
        echo "end-to-end table${clocks[$number]:+ at ${clocks[$number]}}: $(tail -1 "$scratch/e2e-$number")"
      fi
    done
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

  if [ "$(id -u)" -eq 0 ]; then
    check_dpkg_install
  else
    notes+=("dpkg -i not tried: it needs root")
  fi
fi
}

# dpkg -i, run, dpkg -r, in a root of the test's own: its dpkg database is
# the machine's, without konvtal, so that the package's dependencies are
# met as they are on the machine, and nothing the machine holds (konvtal
# installed by its user, say) is replaced or removed, whatever happens to
# the test.  Nothing of the machine's own hooks its package (man-db's
# trigger) runs there.
check_dpkg_install() {
  step "dpkg -i, run, dpkg -r (in a root of its own)"
  local dpkg_root=$scratch/dpkg-root admin
  admin=$dpkg_root/var/lib/dpkg
  mkdir -p "$admin/updates" "$admin/info" "$admin/triggers" || { fail "no dpkg root"; return; }
  awk -v RS= -v ORS='\n\n' '!/(^|\n)Package: konvtal\n/' /var/lib/dpkg/status \
    >"$admin/status" || { fail "cannot copy the dpkg database"; return; }
  if ! dpkg --root="$dpkg_root" -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    fail "dpkg -i failed: $(tail -3 "$scratch/dpkg.log")"
    return
  fi
  local program=$dpkg_root/usr/bin/konvtal
  [ -x "$program" ] || fail "dpkg -i put no /usr/bin/konvtal"
  # Found by its name on a PATH that leads there.
  [ "$(PATH=$dpkg_root/usr/bin:$PATH command -v konvtal)" = "$program" ] ||
    fail "konvtal on PATH is not $program"
  PATH=$dpkg_root/usr/bin:$PATH run_examples "installed .deb" \
    "$scratch/run-installed" "$src/examples" konvtal
  # A system that keeps manual pages out (dpkg path-exclude) has none.
  if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d; then
    notes+=("man konvtal not checked: dpkg excludes /usr/share/man here")
  else
    [ "$(man -M "$dpkg_root/usr/share/man" -w konvtal 2>/dev/null)" = \
      "$dpkg_root/usr/share/man/man1/konvtal.1.gz" ] ||
      fail "man -w konvtal finds '$(man -M "$dpkg_root/usr/share/man" -w konvtal 2>&1)'"
  fi
  dpkg --root="$dpkg_root" -r konvtal >>"$scratch/dpkg.log" 2>&1 ||
    fail "dpkg -r konvtal failed: $(tail -3 "$scratch/dpkg.log")"
  dpkg-query --root="$dpkg_root" -W -f='${Status}' konvtal 2>/dev/null | grep -q 'ok installed' &&
    fail "konvtal is still installed after dpkg -r"
  if ! dpkg-deb --fsys-tarfile "$deb" | tar -t >"$scratch/deb-files"; then
    fail "cannot list the files of $deb"
  elif [ ! -s "$scratch/deb-files" ]; then
    fail "$deb lists no files"
  else
    local path
    while read -r path; do
      path=${path#.}
      [ -z "$path" ] || [ -d "$dpkg_root$path" ] && continue
      [ -e "$dpkg_root$path" ] || [ -L "$dpkg_root$path" ] && fail "$path is left after dpkg -r"
    done <"$scratch/deb-files"
  fi
  [ -e "$dpkg_root/usr/share/doc/konvtal" ] && fail "/usr/share/doc/konvtal is left after dpkg -r"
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
    # cmd misreads the labels of a batch file whose lines end in LF alone.
    LC_ALL=C grep -qv $'\r$' "$unpacked/examples/konvtal-eksempel.bat" &&
      fail "examples/konvtal-eksempel.bat in the zip has lines that do not end in CR LF"
    if command -v wine >/dev/null; then
      # A wine prefix and a server of this test's own, both gone afterwards
      # with the server's folder.
      if "$src/tests/e2e/wine-server" start "$scratch/wine-prefix" "$unpacked/KONVTAL.exe"; then
        WINEPREFIX=$scratch/wine-prefix WINEDEBUG=-all run_examples "KONVTAL.exe from the zip" \
          "$scratch/run-zip" "$unpacked/examples" "$src/tests/e2e/wine-run" "$unpacked/KONVTAL.exe"
        "$src/tests/e2e/wine-server" stop "$scratch/wine-prefix" ||
          fail "the wine server of the zip's KONVTAL.exe did not last its runs"
      else
        fail "no wine server could be started for the zip's KONVTAL.exe"
      fi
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
