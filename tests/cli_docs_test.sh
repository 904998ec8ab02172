#!/usr/bin/env bash
# The manual pages and the bash completion against the program they describe:
# every command and option vantoro-cli accepts is documented in both manual
# pages and offered by the completion; the pages render without warnings; the
# completion completes; the version and the exit codes are the documented ones.
# Usage: cli_docs_test.sh VANTORO_CLI MAN_FOLDER COMPLETION VERSION [VANTORO]
set -u
cli=$1 man=$2 completion=$3 version=$4 window=${5:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- every command and option in the pages and the completion
options_of() {  # the options a --help lists, one per line
  "$cli" "$@" --help | sed -n '/^Options:/,/^[A-Z]/p' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u
}
commands=$("$cli" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF {print $1}')
[ -n "$commands" ] || fail "no commands in vantoro-cli --help"
for page in "$man"/en/vantoro-cli.1 "$man"/zh_CN/vantoro-cli.1; do
  [ -f "$page" ] || fail "missing $page"
done
check() {  # check WORD WHAT
  for page in "$man"/en/vantoro-cli.1 "$man"/zh_CN/vantoro-cli.1; do
    sed 's/\\-/-/g' "$page" | grep -qE -- "(^|[^a-z-])$1([^a-z-]|$)" || fail "$2 $1 is not in $page"
  done
  grep -qE -- "(^|[^a-z-])$1([^a-z-]|$)" "$completion" || fail "$2 $1 is not offered by the completion"
}
for option in $(options_of); do check "$option" "option"; done
for command in $commands; do
  check "$command" "command"
  for option in $(options_of "$command"); do check "$option" "option of $command"; done
done

# ---- the pages render cleanly
if command -v groff >/dev/null; then
  for page in "$man"/*/*.1; do
    out=$(groff -man -Kutf8 -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on $page"
    [ -z "$out" ] || fail "groff warns on $page: $out"
  done
else
  echo "groff not installed: pages not rendered"
fi

# ---- version and exit codes
[ "$("$cli" --version)" = "vantoro-cli $version" ] || fail "vantoro-cli --version: $("$cli" --version)"
if [ -n "$window" ]; then
  [ "$("$window" --version)" = "vantoro $version" ] || fail "vantoro --version: $("$window" --version)"
  grep -q "Vantoro $version" "$man"/en/vantoro.1 || fail "vantoro.1 does not carry version $version"
fi
expect_code() {  # expect_code CODE ARGS...
  local want=$1
  shift
  "$cli" "$@" >/dev/null 2>&1
  local got=$?
  [ "$got" = "$want" ] || fail "vantoro-cli $* ended with $got, not $want"
}
expect_code 0 --help
expect_code 0 convert --help
expect_code 2
expect_code 2 --bogus
expect_code 2 convert a.mp4
expect_code 2 convert --preset 200 --threads 20 a.mp4
expect_code 2 convert --preset 99999 a.mp4
expect_code 2 convert --preset 200 --start 1:60 a.mp4
expect_code 2 convert --preset 200 --length 1 --end 2 a.mp4
expect_code 2 convert --preset 200 --out --dry-run a.mp4
expect_code 1 probe /nonexistent/a.mp4

# ---- the completion completes
if [ -f /usr/share/bash-completion/bash_completion ]; then
  complete_line() {  # complete_line WORDS... -> the candidates, one per line
    bash -c '
      source /usr/share/bash-completion/bash_completion
      source "$1"
      shift
      COMP_WORDS=("$@")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}"
      COMP_POINT=${#COMP_LINE}
      _vantoro_cli vantoro-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}"
    ' completion "$completion" "$@"
  }
  expect_completion() {  # expect_completion "EXPECTED" WORDS...
    local want=$1
    shift
    local got
    got=$(complete_line "$@" | sort | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
  }
  expect_completion "convert" "$cli" con
  expect_completion "presets probe" "$cli" p
  expect_completion "--json" "$cli" presets --j
  expect_completion "--priority" "$cli" convert --pri
  expect_completion "lower lowest" "$cli" convert --priority lo
  expect_completion "--dry-run" "$cli" convert --dr
  expect_completion "" "$cli" convert --start ""
  # The numbers as the plain listing shows them, not as the completion reads them.
  twenties=$("$cli" presets | awk '$1 ~ /^20[0-9]*$/ && NF >= 2 {print $1}' | sort | tr '\n' ' ' | sed 's/ $//')
  [ -n "$twenties" ] || fail "no presets numbered 20... in the listing"
  expect_completion "$twenties" "$cli" convert --preset 20
  all=$(complete_line "$cli" convert --preset "" | wc -l)
  catalogue=$("$cli" presets --json | grep -c '"number":')
  [ "$all" = "$catalogue" ] || fail "the completion offers $all preset numbers, the catalogue has $catalogue"
else
  echo "bash-completion not installed: completion not exercised"
fi

[ "$failures" = 0 ] && echo "all checks passed"
exit $((failures > 0))
