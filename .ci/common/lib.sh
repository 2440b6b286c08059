# What every CI job shares, and bench/run with it. A job starts with
#
#   source "$(dirname "$0")/common/lib.sh"
#   start_job
#
# and then has:
#
#   install_missing PACKAGE...     the Debian packages it needs: those not installed yet are
#                                  installed with apt-get (as root; otherwise it says what to
#                                  install and fails); PACKAGE:ARCH, another architecture's, adds
#                                  that architecture to dpkg's first
#   check DESCRIPTION COMMAND...   runs the command and says "ok" or "FAILED" with the description;
#                                  a failure is counted, the job goes on
#   left_out WHAT                  a part of the job that cannot run here: in CI a failure, counted
#                                  like a check's; elsewhere a warning
#   checks_passed JOB              the verdict on the job's checks: one line, and a non-zero status
#                                  when any failed (the job's last command)
#   install_terminal_matrix        what the terminal matrix of the tests needs beyond pyte and tmux
#                                  (tests/terminal/terminal_matrix_test.py): libvterm, and node
#                                  with the page's packages for xterm.js
#   install_page_packages          the page's npm packages, from web/package-lock.json (npm ci),
#                                  where web/node_modules is missing or older than the lock
#   build_reference_program        the GCC program that other builds' piped dialogue is compared with
#                                  (.ci/common/piped-sessions.sh): the README's build folder, or
#                                  CALCULATOR_LINUX_BUILD, configured where missing and brought up
#                                  to date; its path is then in $reference_program
#   in_ci                          true in CI (CI set to true, 1 or yes, as CI services and
#                                  start_job set it)

repository_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Strict bash, the repository's root as the working folder, and the run marked as CI: then a group of
# tests that cannot run on this machine fails the configure (tests/terminal/CMakeLists.txt) instead
# of dropping out with a warning. Nothing in CI reads the keyboard; wine and the tests get an empty
# input, also where CI gives none.
start_job() {
  set -euo pipefail
  cd "$repository_root"
  export CI=true
  exec </dev/null
}

in_ci() {
  local ci=${CI:-}
  [[ ${ci,,} == @(true|1|yes) ]]
}

install_missing() {
  local package missing=()
  if ! command -v dpkg-query >/dev/null; then
    echo "not a Debian system: make sure these are installed: $*" >&2
    return 0
  fi
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing: ${missing[*]} (as root: apt-get install ${missing[*]})" >&2
    return 1
  fi
  # A package of another architecture (libfoo-dev:arm64) comes from Debian's multiarch, once dpkg
  # takes that architecture; apt-get then reads its package lists too.
  for package in "${missing[@]}"; do
    local architecture=${package#*:}
    if [[ $package == *:* && $architecture != "$(dpkg --print-architecture)" ]] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      dpkg --add-architecture "$architecture"
    fi
  done
  echo "installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

failures=0
check() {
  local description=$1
  shift
  if "$@"; then
    echo "ok      $description"
  else
    echo "FAILED  $description"
    failures=$((failures + 1))
  fi
}

left_out() {
  if in_ci; then
    echo "FAILED  $1 (in CI nothing may be left out)"
    failures=$((failures + 1))
  else
    echo "warning: $1"
  fi
}

checks_passed() {
  if ((failures > 0)); then
    echo "$1: $failures check(s) failed"
    return 1
  fi
  echo "$1: every check passed"
}

install_page_packages() {
  # npm notes what it installed in node_modules/.package-lock.json; a lock changed since then is
  # installed anew.
  if ! [[ $repository_root/web/node_modules/.package-lock.json -nt $repository_root/web/package-lock.json ]]; then
    echo "== npm ci (web/package-lock.json)"
    (cd "$repository_root/web" && npm ci --no-audit --no-fund)
  fi
}

install_terminal_matrix() {
  local packages=(libvterm-dev pkg-config)
  command -v npm >/dev/null || packages+=(nodejs npm)
  install_missing "${packages[@]}"
  install_page_packages
}

build_reference_program() {
  local build=${CALCULATOR_LINUX_BUILD:-build}
  echo "== the GCC program to compare with: $build/calculator"
  [[ -f "$build/CMakeCache.txt" ]] || cmake -S "$repository_root" -B "$build" >/dev/null
  cmake --build "$build" -j2 --target calculator_program
  reference_program=$build/calculator
}
