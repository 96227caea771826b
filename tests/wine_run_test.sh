#!/usr/bin/env bash
# wine_run_test.sh OUTDIR RUNNER CHILD
# The runner through which every test starts a program under Wine. A
# program that starts a child which outlives it, holding its output: the
# capture ends when the program ends, with its output and exit code, while
# the child still runs. Output, exit code and input as the program gave
# them. Then a table of starts through a stand-in for Wine's loader that
# fails as Wine does ("ShellExecuteEx failed: Internal error"): a start
# that never ran is tried once more; a program that ran is never run again,
# whatever it printed; a program that fails still fails.
set -u
out=$(realpath -m "$1"); runner=$(realpath "$2"); child=$(realpath "$3"); here=$(dirname "$(realpath "$0")")
rm -rf "$out"; mkdir -p "$out" || exit 1
cd "$out"
cp "$child" lingering-child.exe; cp "$child" tkr-child.exe
. "$here/wine_paths.sh"
fail=0
check() { if ! eval "$2"; then echo "FAIL [$1]: $2"; fail=1; fi; }
until_true() { local i; for i in $(seq 1 600); do eval "$1" && return 0; sleep 0.1; done; return 1; }
lingering() { pgrep -f 'lingering-child\.exe' > /dev/null; }

# The lingering helper: cmd starts a child that sleeps ten minutes with
# cmd's output, and ends. Read through a pipe, as ctest and $(...) read.
got=$(TKR_CHILD_SLEEP_MS=600000 "$runner" cmd /c "start /b $(win "$out/lingering-child.exe")& echo cmd ended& exit 7" 2>&1)
rc=$?
check lingering "[ $rc -eq 7 ] && [ \"\$(printf '%s' \"\$got\" | tr -d '\\r')\" = 'cmd ended' ]"
check lingering "lingering"  # the capture did not wait for it
pkill -f 'lingering-child\.exe'
check lingering "until_true '! lingering'"

# Output, exit code and input as the program gave them.
got=$("$runner" cmd /c "echo to out& echo to err 1>&2& exit 3" 2> err.txt); rc=$?
check streams "[ $rc -eq 3 ] && [ \"\$(printf '%s' \"\$got\" | tr -d '\\r ')\" = 'toout' ]"
check streams "[ \"\$(tr -d '\\r ' < err.txt)\" = toerr ]"
got=$("$runner" cmd /c "echo first& echo second 1>&2& echo third" 2>&1 | tr -d '\r ' | tr '\n' ,)
check together "[ '$got' = first,second,third, ]"
got=$(printf 'typed\r\n' | "$runner" cmd /v:on /c 'set /p line=& echo got !line!' | tr -d '\r')
check input "[ '$got' = 'got typed' ]"
# Into files, as a test that reads a log while the program runs: the
# program writes straight into them.
"$runner" cmd /c "echo to out& echo to err 1>&2& exit 5" > out.txt 2> err.txt; rc=$?
check files "[ $rc -eq 5 ] && [ \"\$(tr -d '\r ' < out.txt)\" = toout ] && [ \"\$(tr -d '\r ' < err.txt)\" = toerr ]"

# A stand-in for Wine's loader: each start is counted; the ones listed in
# FAKE_FAIL (start numbers) print Wine's failure to start instead of
# running the program; FAKE_AFTER prints that failure after the program
# ran (as if a child of its had failed to start).
cat > fake-wine <<'EOF'
#!/usr/bin/env bash
n=$(( $(cat "$FAKE_DIR/starts" 2>/dev/null || echo 0) + 1 )); echo $n > "$FAKE_DIR/starts"
failure() {
  if [ "$FAKE_TEXT" = map ]; then echo "wine: failed to map the shared user data: c0000018" >&2
  else printf 'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n\r\n' >&2
  fi
}
case " $FAKE_FAIL " in *" $n "*) failure; exit 1 ;; esac
/usr/lib/wine/wine64 "$@"; rc=$?
[ -n "${FAKE_AFTER:-}" ] && { failure; exit 1; }
exit $rc
EOF
chmod +x fake-wine
rows=0
# name | starts that fail | which text | fails after running | the program's exit | starts | runs | exit code | notes on stderr
while IFS='|' read -r name fails text after code starts runs want notes; do
  rows=$((rows + 1))
  rm -f starts record
  # Each row twice: read through a pipe, and into files.
  for how in pipe files; do
    rm -f starts record "$name.log"
    fake=(env FAKE_DIR="$out" FAKE_FAIL="$fails" FAKE_TEXT="$text" FAKE_AFTER="$after" TKR_WINE="$out/fake-wine"
          TKR_WINE_RUN_LOG="$out/$name.log" TKR_CHILD_RECORD="$(win "$out/record")" TKR_CHILD_EXIT="$code"
          TKR_CHILD_STDOUT="ran")
    if [ $how = pipe ]; then
      got=$("${fake[@]}" "$runner" "$out/tkr-child.exe" an-argument 2> "$name.err"); rc=$?
    else
      "${fake[@]}" "$runner" "$out/tkr-child.exe" an-argument > "$name.out" 2> "$name.err"; rc=$?
      got=$(cat "$name.out")
    fi
    ran=$(grep -c '^prog=tkr-child$' record 2>/dev/null)
    check "$name $how" "[ $rc -eq $want ] && [ \"\$(cat starts)\" = $starts ] && [ '${ran:-0}' = $runs ]"
    [ "$runs" -gt 0 ] && check "$name $how" "[ '$got' = ran ]"
    # Started again: noted in the log; on standard error only when that
    # failed too (the first start's complaint is gone).
    check "$name $how" "[ \$(cat $name.log 2>/dev/null | wc -l) -eq $notes ]"
    check "$name $how" "[ \$(grep -c 'wine-run.sh: Wine did not start' $name.err) -eq \$(( $notes / 2 )) ]"
    [ "$runs" -gt 0 ] && [ "$after" != yes ] && check "$name $how" "[ ! -s $name.err ]"
  done
done <<'ROWS'
starts-at-once||||0|1|1|0|0
product-fails||||4|1|1|4|0
wine-fails-to-start-once|1|shell||0|2|1|0|1
shared-user-data-once|1|map||5|2|1|5|1
wine-fails-twice|1 2|shell||0|2|0|1|2
failure-after-it-ran||shell|yes|0|1|1|1|0
ROWS
check rows "[ $rows -eq 6 ]"

[ $fail -eq 0 ] && echo "wine runner: a lingering child holds no capture, output, exit code and input kept, $rows starts through a failing loader"
exit $fail
