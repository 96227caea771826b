#!/usr/bin/env bash
# command_line_test.sh OUTDIR EXE CHILD [WINE INNOEXTRACT_EXE SEVENZIP_EXE]
# The command line as a script uses it, and the log every install run
# leaves. One table of command lines: --help and --version without a
# display, bad command lines refused with exit code 2 before anything is
# written, a whole --install with every option (a real GOG installer, a
# real .7z, paths with blanks, under Wine one in each spelling of the
# separators) and its log, kept in the installation and removed by the
# uninstaller; the log of a failure from a real broken input (a .7z cut
# short); a temporary folder where no file can be made. Under WINE the
# programs of the player's zip are used: tkr-setup.exe, SDL2.dll,
# innoextract.exe and 7zr.exe side by side.
set -u
out=$(realpath -m "$1"); exe=$(realpath "$2"); child=$(realpath "$3"); wine=${4:-}
data=$(cd "$(dirname "$0")/data/real-installers" && pwd)
. "$(dirname "$0")/install_check.sh"
rm -rf "$out"; mkdir -p "$out"/{app,pkg/bin,home/Desktop,tmp,"my downloads/mod src/Vestrova/Data-VA/Maps"} || exit 1
cd "$out"
for code in en de; do cp "$child" "pkg/bin/tkr-$code.exe"; done
echo sdl > pkg/bin/SDL2.dll
stem='setup_thrask_kovarra_classic_1.0_(11111)'
cp "$data/single-6.0.5/$stem.exe" "my downloads/"
echo "va map" > "my downloads/mod src/Vestrova/Data-VA/Maps/va.rvm"
(cd "my downloads/mod src" && 7zz a -bd -y ../SCI-7609-VA.7z Vestrova > /dev/null) || exit 1
head -c "$(($(stat -c %s "my downloads/SCI-7609-VA.7z") / 2))" "my downloads/SCI-7609-VA.7z" > "my downloads/cut.7z"
innoextract --gog --silent --output-dir unpacked "my downloads/$stem.exe" > /dev/null || exit 1
echo "not a folder" > tmp-file

if [ -n "$wine" ]; then
  cp "$exe" "$(dirname "$exe")/SDL2.dll" "$5" "$6" app/
  exe="$out/app/tkr-setup.exe"
  . "$(dirname "$0")/wine_paths.sh"
  # Each run goes through a batch file, the way a script on Windows starts
  # it; the temporary folder and the home folder are set inside it, since
  # Wine sets its own.
  run() {  # NAME TEMP ARGS...: exit code in rc, output in NAME.out and NAME.err
    local name=$1 temp=$2; shift 2
    local line="@\"$(win "$exe")\""
    for a in "$@"; do line+=" \"$a\""; done
    printf '@set TMP=%s\r\n@set TEMP=%s\r\n@set USERPROFILE=%s\r\n%s\r\n@exit /b %%errorlevel%%\r\n' \
      "$(win "$temp")" "$(win "$temp")" "$(win "$out/home")" "$line" > "$out/$name.bat"
    # (A start that Wine itself fails is tried again by the runner.)
    env -u DISPLAY -u WAYLAND_DISPLAY TKR_PKG_DIR="$(win "$out/pkg")" "$wine" cmd /c "$(win "$out/$name.bat")" \
      > "$name.out" 2> "$name.err"
    rc=$?
    sed -i 's/\r$//' "$name.out" "$name.err"
  }
  sevenzip="$(win "$out/app/7zr.exe")"
else
  win() { echo "$1"; }
  run() {
    local name=$1 temp=$2; shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$out/home" USERPROFILE= TMPDIR="$temp" \
      TKR_PKG_DIR="$out/pkg" "$exe" "$@" > "$name.out" 2> "$name.err"
    rc=$?
  }
  sevenzip=$(command -v 7zz)
fi
unset TKR_SETUP_AUTORUN TKR_SETUP_STEP TKR_SETUP_SCREENSHOT TKR_SETUP_GOG_PATH TKR_SETUP_MOD_PATH TKR_SETUP_PREFIX
unset LOCALAPPDATA XDG_DATA_HOME
fail=0
check() { if ! eval "$2"; then echo "FAIL [$1]: $2"; fail=1; fi; }
written() { find "$out/tmp" "$out/home" -mindepth 1 ! -path "$out/home/Desktop" | grep -v '/wine' | head -3; }
dl=$(win "$out/my downloads")
if [ -n "$wine" ]; then sep='\'; else sep=/; fi

# Help and version: exit 0, no window, no display needed; one line per option.
for arg in --help -h /?; do
  run help tmp "$arg"
  check "$arg" "[ $rc -eq 0 ] && [ ! -s help.err ] && head -n 1 help.out | grep -qx 'Usage: tkr-setup \[options\]'"
  for opt in --install --game --mod --no-mod --dir --language --no-coop --adult --no-shortcuts --log --uninstall \
             --version --help; do
    check "$arg $opt" "[ \$(grep -cE '^  (-h, )?$opt( |,)' help.out) -eq 1 ]"
  done
done
run version tmp --version
check --version "[ $rc -eq 0 ] && [ \"\$(cat version.out)\" = 'TKR Setup 1.0.4' ] && [ ! -s version.err ]"
# A run from the command line opens no window: SDL2 (and the libraries it
# brings) is not loaded at all (Linux; the Windows build links it).
if [ -z "$wine" ]; then
  check "no window, no SDL2" "! LD_DEBUG=files '$exe' --version 2>&1 | grep -q 'libSDL2'"
fi

# Bad command lines: one line on standard error naming the option, exit 2,
# nothing looked at or written (not even the log the line names).
rows=0
while IFS='|' read -r name said args; do
  rows=$((rows + 1))
  eval "set -- $args"
  said=${said//\$out/$out}
  run "bad-$name" tmp "$@"
  check "bad $name" "[ $rc -eq 2 ] && [ ! -s bad-$name.out ] && [ \$(wc -l < bad-$name.err) -eq 1 ]"
  check "bad $name" "grep -qF -- '$said' bad-$name.err && grep -qF '(see --help)' bad-$name.err"
  check "bad $name" "[ -z \"\$(written)\" ] && [ ! -e '$out/never.log' ] && [ ! -e '$out/never' ]"
done <<'ROWS'
unknown|unknown option "--frobnicate"|--log "$out/never.log" --frobnicate
missing-value|--game needs a path|--install --dir "$out/never" --game
value-is-an-option|--mod needs a path|--mod --install --dir "$out/never"
unknown-language|--language takes auto, en, de, fr, pl or ru, not "xx"|--install --language xx --dir "$out/never"
mod-and-no-mod|--mod and --no-mod cannot go together|--install --mod "$out/my downloads/cut.7z" --no-mod --dir "$out/never"
flag-with-value|--adult takes no value|--install --adult=yes --dir "$out/never"
stray-argument|unexpected argument "$out/my downloads"|"$out/my downloads"
ROWS
check bad-rows "[ $rows -eq 7 ]"

# A whole install with every option, from a real installer and a real
# .7z, into a folder with blanks; under Wine the folder and the log are
# given with "/", the sources with "\".
dir="$out/Tkr Games/TKR Native"
log="$out/logs here/install run.log"; mkdir -p "$out/logs here"
if [ -n "$wine" ]; then wdir=$(win "$dir" | tr '\\' '/'); wlog=$(win "$log" | tr '\\' '/'); else wdir=$dir wlog=$log; fi
run install tmp --install --game "$dl$sep$stem.exe" --mod "$dl${sep}SCI-7609-VA.7z" --dir "$wdir" \
  --language de --no-coop --adult --no-shortcuts --log "$wlog"
check install "[ $rc -eq 0 ] && grep -qxF '[TKR-Setup] Installation completed successfully (de)!' install.out"
check install "check_complete '$dir' unpacked/app/Data '$out/my downloads/mod src/Vestrova' pkg de"
check install "grep -qF 'adult_content = 1' '$dir/game/Tkr.ini' && grep -qF 'coop = 0' '$dir/game/Tkr.ini'"
check install "[ -z \"\$(ls -A home/Desktop)\" ]"  # --no-shortcuts
check install "cmp -s '$log' '$dir/Uninstall/setup.log'"
check install "[ -z \"\$(ls -A tmp)\" ]"  # the log went where --log said, the scratch folder is gone
for line in 'TKR Setup 1.0.4 (' 'System: ' 'Started: ' "Log file: \"$(win "$out/logs here")" \
            "Game source: installer \"$dl" "Mod: archive \"$dl" "Installation folder: \"$(win "$dir")\" (chosen)" \
            'Language: Deutsch (de)' 'Options: co-op off, adult content on, shortcuts off' 'Tool: innoextract "' \
            'Tool: 7-Zip "' 'Room: the installation needs ' "Run: \"$sevenzip\" x -y" ' --gog --silent --output-dir ' \
            'exit code 0, after ' 'Placed by the step for the base game: ' \
            '[TKR-Setup] Installation completed successfully (de)!' 'Result: the installation succeeded.'; do
  check "install log" "grep -qF -- '$line' '$log'"
done
[ -n "$wine" ] && check "install log" "grep -qE 'System: Windows [0-9.]+ \(build [0-9]+\), Wine [0-9]' '$log'"
check "install log" "[ \$(grep -c '^\[ *[0-9]*\.[0-9]\{3\}\] ' '$log') -eq \$(wc -l < '$log') ]"
check "install log" "[ \$(wc -l < '$log') -lt 80 ]"  # counts, not a line per file
# innoextract is asked while the installation is read; the log tells its
# runs where the base game's step takes them: version, tool, listing.
order() { awk '/Run: .*innoextract[^ ]*" --version/{printf "V"} /Tool: innoextract/{printf "T"} /exit code/{printf "x"}
  /Run: .*innoextract[^ ]*" --list --list-sizes/{printf "L"} /Extracting GOG installer/{printf "E"}' "$1"; }
check "install log" "order '$log' | grep -q 'VxTLxE'"
if [ -n "$wine" ]; then run uninstall tmp --uninstall /S "$(win "$dir")"; else run uninstall tmp --uninstall "$dir"; fi
check uninstall "[ $rc -eq 0 ] && [ ! -e '$dir/Uninstall/setup.log' ] && [ ! -e '$dir/game' ]"

# A failure from a real broken input, with no --log: the log is a new
# TKR-Setup-<date>-<time>.log in the temporary folder, and it tells the
# whole story of the failure: the ERROR line, the listing's command line,
# its exit code and what 7-Zip printed.
run cut tmp --install --game "$(win "$out/unpacked/app")" --mod "$dl${sep}cut.7z" --dir "$(win "$out/p-cut")"
logs=(tmp/TKR-Setup-*.log)
want="ERROR: The mod archive \"$dl${sep}cut.7z\" is damaged or incomplete"
check cut "[ $rc -eq 1 ] && grep -qF '[TKR-Setup] $want' cut.out && [ \${#logs[@]} -eq 1 ] && [ -f \"\${logs[0]}\" ]"
check cut "[[ \"\$(basename \"\${logs[0]}\")\" =~ ^TKR-Setup-20[0-9]{2}-[01][0-9]-[0-3][0-9]-[0-9]{6}\.log$ ]]"
for line in "Run: \"$sevenzip\" l -slt -sccUTF-8 -p \"$dl${sep}cut.7z\"" '  exit code 2, after ' \
            '  its last lines:' '  | ' "[TKR-Setup] $want" 'Result: the installation failed.'; do
  check "cut log" "grep -qF -- '$line' \"\${logs[0]}\""
done
check "cut log" "grep -qiE '^\[ *[0-9.]+\]   \| .*(unexpected end|cannot open|can not open)' \"\${logs[0]}\""
check cut "[ ! -e '$out/p-cut/game/Data' ]"
# A second run never writes into the first run's log.
first=$(cat "${logs[0]}")
run cut-again tmp --install --game "$(win "$out/unpacked/app")" --mod "$dl${sep}cut.7z" --dir "$(win "$out/p-cut")"
firstlog=${logs[0]}
logs=(tmp/TKR-Setup-*.log)
check cut-again "[ $rc -eq 1 ] && [ \${#logs[@]} -eq 2 ] && [ \"\$(cat '$firstlog')\" = \"\$first\" ]"

# A temporary folder where no file can be made costs the log, never the
# install: one line says so. (The options win over the automation
# variables, which name sources that are not there.)
TKR_SETUP_GOG_PATH="$(win "$out/nothing")" TKR_SETUP_MOD_PATH="$(win "$out/nothing.7z")" \
  run no-temp tmp-file --install --game "$(win "$out/unpacked/app")" --no-mod --dir "$(win "$out/p-no-temp")"
check no-temp "[ $rc -eq 0 ] && grep -qxF '[TKR-Setup] Installation completed successfully (de)!' no-temp.out"
check no-temp "[ \$(grep -c 'this run keeps no log' no-temp.out) -eq 1 ] && [ ! -e '$out/p-no-temp/Uninstall/setup.log' ]"
check no-temp "check_complete '$out/p-no-temp' unpacked/app/Data '' pkg de"

[ $fail -eq 0 ] && echo "command line: help, version, $rows bad command lines, an install with every option and its log, a failure's log, no temporary folder"
exit $fail
