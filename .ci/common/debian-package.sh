# Sourced by the CI jobs that check a Debian package as a user meets it (.ci/package for this
# machine's, .ci/arm for arm64 and armhf): the package's fields and files, its program run on a
# piped session, its manual page, and lintian's verdict. They use check from lib.sh and expect
# $version, the project's version.
#
#   check_package DEB PROGRAM_FILE       the fields, the files, the licence and the changelog; the
#                                        program as built (static or not) decides the dependencies
#   check_program WHERE COMMAND...       a piped run of the program (COMMAND: the program, or an
#                                        emulator and the program)
#   check_manual_page PAGE WHERE         the gzipped manual page renders and names $version
#   check_lintian DEB                    lintian has nothing to say

contains() { [[ $1 == *"$2"* ]]; }
lacks() { [[ $1 != *"$2"* ]]; }
ends_with() { [[ $1 == *"$2" ]]; }

# A piped session: Ann skips the intro, divides 7 by 2 and leaves.
session=$'Ann\ns\n4\n7 2\nn\n'

check_program() {
  local where=$1 output status
  shift
  output=$(printf '%s' "$session" | "$@") && status=0 || status=$?
  check "$where: a piped session ends with status 0" test "$status" -eq 0
  check "$where: the piped session divides 7 by 2" contains "$output" \
    $'You chose the operation: Division\nYour first number: 7\nYour second number: 2\nThe result is = 3.5\n'
  check "$where: the session ends with the closing key wait" ends_with "$output" $'\n''Enter an option from above: Press any key to continue . . . '
  check "$where: piped output has no escape sequence" lacks "$output" $'\x1b'
  check "$where: arguments are ignored" \
    test "$(printf '%s' "$session" | "$@" --help --version extra)" = "$output"
  check "$where: input that ends at once ends the program with status 0" \
    bash -c '"$@" </dev/null >/dev/null' _ "$@"
  check "$where: output that cannot be written gives status 1" \
    bash -c 'printf "%s" "$1" | "${@:2}" >/dev/full; test $? -eq 1' _ "$session" "$@"
}

# The manual page at $1 (gzipped, as Debian installs it) renders without a warning and names this
# version.
check_manual_page() {
  local page=$1 where=$2 rendered
  check "$where: the manual page is there" test -f "$page"
  check "$where: groff renders the manual page without a warning" \
    bash -c 'test -z "$(zcat "$1" | groff -t -ww -man -Tutf8 2>&1 >/dev/null)"' _ "$page"
  rendered=$(MANWIDTH=80 man -P cat -l "$page" 2>&1) || true
  check "$where: man -l shows the manual page" grep -q '^ *calculator - a colourful menu calculator' <<<"$rendered"
  check "$where: the manual page names version $version" grep -q "calculator $version" <<<"$rendered"
}

check_package() {
  local deb=$1 program=$2
  field() { dpkg-deb --field "$deb" "$1"; }
  check "the package is named calculator" test "$(field Package)" = calculator
  check "the package version is the project's ($version)" test "$(field Version)" = "$version"
  check "the package has a section" test "$(field Section)" = math
  check "the package has a maintainer" grep -q '<.*@.*>' <<<"$(field Maintainer)"
  check "the package has a summary and a long description" test "$(field Description | wc -l)" -gt 1
  if file -L "$program" | grep -qE 'statically linked|static-pie linked'; then
    check "a static program depends on nothing" test -z "$(field Depends)"
  else
    check "a dynamic program depends on the C library" grep -q 'libc6' <<<"$(field Depends)"
  fi
  check "the package holds the program, its manual page, licence, changelog and lintian override" test \
    "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }')" = \
    "$(printf './usr/%s\n' bin/calculator share/doc/calculator/changelog.gz share/doc/calculator/copyright \
      share/lintian/overrides/calculator share/man/man1/calculator.1.gz)"
  check "the synopsis does not start with an article" grep -qvE '^(A|An|The) ' <<<"$(field Description | head -n 1)"

  local unpacked
  unpacked=$(mktemp -d)
  dpkg-deb -x "$deb" "$unpacked"
  local doc="$unpacked/usr/share/doc/calculator"
  check_manual_page "$unpacked/usr/share/man/man1/calculator.1.gz" "package"
  check "the copyright file is machine-readable and carries the licence" \
    bash -c 'head -n 1 "$1" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
             grep -q "^License: Expat" "$1" && grep -q "^ Permission is hereby granted" "$1"' _ "$doc/copyright"
  check "the changelog's latest entry is version $version" \
    bash -c 'zcat "$1" | head -n 1 | grep -q "^calculator ($2) "' _ "$doc/changelog.gz" "$version"
  rm -rf "$unpacked"
}

# Root is how CI runs; lintian only warns about it. Any error or warning (also of a tag that the
# package does not override) fails the job.
check_lintian() {
  local lintian_status=0 lintian_output lintian_report
  lintian_output=$(lintian --fail-on error,warning "$1" 2>&1) || lintian_status=$?
  lintian_report=$(grep -v '^running with root privileges' <<<"$lintian_output" || true)
  [[ -z "$lintian_report" ]] || echo "$lintian_report"
  check "lintian finds no error and no warning" test "$lintian_status" -eq 0
  check "lintian reports nothing at its default level" test -z "$lintian_report"
}
