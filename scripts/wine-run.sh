#!/usr/bin/env bash
# wine-run.sh PROGRAM [ARGS...]
# Runs one Windows program under Wine for a test, as the test would run it
# directly: same arguments, same standard input, its output on standard
# output and standard error, its exit code as this script's. The tests'
# CMake runner and every Wine call of the scripts go through it.
#
# Wine leaves helpers running after a program (a headless conhost.exe, a
# program the test's program started), and each holds the program's
# output handles. Where those are a pipe, whoever reads it (ctest, a
# script's $(...)) waits until the last helper lets go. So the program
# writes into files of this script's own, this script waits for the
# program alone, and then hands the files' text on: the test ends when the
# program ends, whatever Wine keeps running. Where the output already goes
# to files (a test that reads a log while the program runs), the program
# writes straight into them: a file that a helper holds keeps no one
# waiting.
#
# Wine now and then fails to start a program at all ("ShellExecuteEx
# failed: Internal error", "failed to map the shared user data"). When that
# failure is all a run printed, the program never ran and nothing was done:
# it is started once more, its output then as if the first start had not
# been. A program that ran is never started again. Each such start is noted
# in TKR_WINE_RUN_LOG (when set), and on standard error where the second
# start fails as well.
#
# INT, TERM and HUP are handed on to the program (Wine gives INT to it as
# the console's Ctrl+C); when this script is killed outright, the program
# is killed with it. TKR_WINE names the Wine loader (default: Debian's).
set -u
# Started in the background of a script, this script ignores INT and QUIT
# and could not hand them on: it starts anew with them as they should be.
ignored=0
while read -r key value; do [ "$key" = SigIgn: ] && ignored=$((0x$value)); done < /proc/$$/status
if [ -z "${WINE_RUN_SIGNALS_BACK:-}" ] && (( ignored & 6 )); then
  WINE_RUN_SIGNALS_BACK=1 exec env --default-signal=INT,QUIT bash "$0" "$@"
fi
unset WINE_RUN_SIGNALS_BACK
wine=${TKR_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || [ -n "${TKR_WINE:-}" ] || wine=$(command -v wine64 || command -v wine || echo wine)

# Not in TMPDIR: tests point that at folders whose contents they check.
scratch=$(mktemp -d /tmp/wine-run.XXXXXX) || exit 125
trap 'rm -rf "$scratch"' EXIT
together=0; [ /proc/$$/fd/1 -ef /proc/$$/fd/2 ] && together=1
live=0; [ -f /proc/$$/fd/1 ] && [ -f /proc/$$/fd/2 ] && live=1

# Lines by which Wine, not the program, says that the program did not start.
wine_start_failure='^(Application could not be started, or no application associated with the specified file\.|ShellExecuteEx failed: .*|(wine: )?.*failed to map the shared user data.*)$'
size_of() { stat -L -c %s "/proc/$$/fd/$1"; }  # $$: the caller's output, also inside $(...)
output_of_run() {  # what the last run printed
  if [ $live -eq 1 ]; then
    tail -c "+$((out_before + 1))" /proc/$$/fd/1
    [ $together -eq 1 ] || tail -c "+$((err_before + 1))" /proc/$$/fd/2
  else
    cat "$scratch/out" "$scratch/err" 2>/dev/null
  fi
}

pid=
forward() { [ -n "$pid" ] && kill -s "$1" "$pid" 2>/dev/null; }
for sig in INT TERM HUP; do trap "forward $sig" "$sig"; done

run_once() {  # the program's exit code in rc
  local loader=(env --default-signal=INT,QUIT setpriv --pdeathsig KILL "$wine")
  # A program started in the background of a script ignores INT and QUIT:
  # env gives them back. --pdeathsig: a kill of this script outright ends
  # the program too.
  if [ $live -eq 1 ]; then
    out_before=$(size_of 1); err_before=$(size_of 2)
    "${loader[@]}" "$@" <&0 &
  elif [ $together -eq 1 ]; then
    "${loader[@]}" "$@" <&0 >"$scratch/out" 2>&1 &
  else
    "${loader[@]}" "$@" <&0 >"$scratch/out" 2>"$scratch/err" &
  fi
  pid=$!
  while :; do
    wait "$pid"; rc=$?
    # A wait broken by a signal (handed on above) is waited again.
    [ $rc -gt 128 ] && kill -0 "$pid" 2>/dev/null && continue
    break
  done
  pid=
}
start_failed() {  # true when the last run printed Wine's start failure and nothing else, kept in said
  said=$(output_of_run | tr -d '\r' | grep -v '^[[:space:]]*$')
  [ -n "$said" ] && ! grep -qvE "$wine_start_failure" <<<"$said"
}
note() { [ -n "${TKR_WINE_RUN_LOG:-}" ] && printf '%s %s\n' "$(date '+%F %T')" "$*" 2>/dev/null >> "$TKR_WINE_RUN_LOG"; }

run_once "$@"
if [ $rc -ne 0 ] && start_failed; then
  said=${said//$'\n'/ }
  note "Wine did not start $* (exit code $rc: $said); started once more"
  if [ $live -eq 1 ]; then
    # The files as they were before the first start; from here on written
    # at their (new) end.
    truncate -s "$out_before" /proc/$$/fd/1
    if [ $together -eq 1 ]; then exec 1>>/proc/$$/fd/1 2>&1; else
      truncate -s "$err_before" /proc/$$/fd/2; exec 1>>/proc/$$/fd/1 2>>/proc/$$/fd/2
    fi
  fi
  run_once "$@"
  if [ $rc -ne 0 ] && start_failed; then
    note "Wine did not start $* the second time either (exit code $rc)"
    echo "wine-run.sh: Wine did not start $1, twice; the program never ran (exit code $rc). Wine said: ${said//$'\n'/ }" >&2
  fi
fi
if [ $live -eq 0 ]; then
  cat "$scratch/out"
  [ $together -eq 1 ] || cat "$scratch/err" >&2
fi
exit $rc
