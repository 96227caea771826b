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
lingering() { pgrep -f 'lingering-child\.exe' > /dev/null; }
text() { tr -d '\r ' < "$1" | tr '\n' ,; }

# cmd starts a child that sleeps ten minutes holding cmd's output, and
# ends; read through a pipe, as ctest and $(...) read. The capture ends
# with cmd while the child still runs.
got=$(TKR_CHILD_SLEEP_MS=600000 "$runner" cmd /c "start /b $(win "$out/lingering-child.exe")& echo cmd ended& exit 7" 2>&1)
check lingering "[ $? -eq 7 ] && [ \"\$(printf '%s' \"\$got\" | tr -d '\\r')\" = 'cmd ended' ] && lingering"
pkill -f 'lingering-child\.exe'
# Output, its order, the exit code and the input as the program gave them:
# through pipes (stdout and stderr apart, then as one) and into files.
two="echo out& echo err 1>&2& echo more& exit 3"
"$runner" cmd /c "$two" 2> err.txt | cat > out.txt; rc=${PIPESTATUS[0]}
check pipes "[ $rc -eq 3 ] && [ \$(text out.txt) = out,more, ] && [ \$(text err.txt) = err, ]"
"$runner" cmd /c "$two" 2>&1 | cat > out.txt
check together "[ \$(text out.txt) = out,err,more, ]"
"$runner" cmd /c "$two" > out.txt 2> err.txt
check files "[ $? -eq 3 ] && [ \$(text out.txt) = out,more, ] && [ \$(text err.txt) = err, ]"
printf 'typed\r\n' | "$runner" cmd /v:on /c 'set /p line=& echo got!line!' | cat > out.txt
check input "[ \$(text out.txt) = gottyped, ]"

# A stand-in for Wine's loader counts its starts; those in FAKE_FAIL print
# Wine's failure to start instead of running the program, FAKE_AFTER prints
# it after the program ran (as if a child of its had failed to start).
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
# Each row read through a pipe and into files. name | starts that fail |
# the failure's text | printed after running | the program's exit | starts
# | runs | exit code | lines in the runner's log (a second failed start
# also gives one on stderr)
while IFS='|' read -r name fails text after code starts runs want notes; do
  rows=$((rows + 1))
  for how in pipe files; do
    rm -f starts record "$name.log"
    fake=(env FAKE_DIR="$out" FAKE_FAIL="$fails" FAKE_TEXT="$text" FAKE_AFTER="$after" TKR_WINE="$out/fake-wine"
          TKR_WINE_RUN_LOG="$out/$name.log" TKR_CHILD_RECORD="$(win "$out/record")" TKR_CHILD_EXIT="$code"
          TKR_CHILD_STDOUT="ran")
    if [ $how = pipe ]; then "${fake[@]}" "$runner" "$out/tkr-child.exe" 2> "$name.err" | cat > "$name.out"
    else "${fake[@]}" "$runner" "$out/tkr-child.exe" > "$name.out" 2> "$name.err"; fi
    rc=${PIPESTATUS[0]}; ran=$(grep -c '^prog=tkr-child$' record 2>/dev/null)
    check "$name $how" "[ $rc -eq $want ] && [ \"\$(cat starts)\" = $starts ] && [ '${ran:-0}' = $runs ]"
    check "$name $how" "[ \$(cat $name.log 2>/dev/null | wc -l) -eq $notes ] && [ \$(grep -c 'Wine did not start' $name.err) -eq \$(( $notes / 2 )) ]"
    # A start made again leaves the output as if the first had not been.
    [ "$runs" = 1 ] && [ -z "$after" ] && check "$name $how" "[ \"\$(cat $name.out)\" = ran ] && [ ! -s $name.err ]"
  done
done <<'ROWS'
product-fails||||4|1|1|4|0
wine-fails-to-start-once|1|shell||0|2|1|0|1
shared-user-data-once|1|map||5|2|1|5|1
wine-fails-twice|1 2|shell||0|2|0|1|2
failure-after-it-ran||shell|yes|0|1|1|1|0
ROWS
check rows "[ $rows -eq 5 ]"
[ $fail -eq 0 ] && echo "wine runner: a lingering child holds no capture; output, order, exit code and input kept; $rows starts through a failing loader"
exit $fail
