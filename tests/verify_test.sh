#!/usr/bin/env bash
# verify_test.sh OUTDIR EXE CHILD [WINE INNOEXTRACT_EXE SEVENZIP_EXE]
# --verify and --repair of an installation made by --install, as a player
# would meet it: tables of rows, each a copy of the same complete
# installation with one thing done to it, the exit code and the lines it
# must print; a reinstall that writes only what differs and one with a
# newer mod.
set -u
out=$(realpath -m "$1"); exe=$(realpath "$2"); child=$(realpath "$3"); wine=${4:-}; here=$(dirname "$(realpath "$0")")
rm -rf "$out"; mkdir -p "$out"/{home,pkg/bin,src/Data/Maps,mod/Vestrova/Data-VA} && cd "$out" || exit 1
cp "$child" pkg/bin/tkr-en.exe; echo sdl > pkg/bin/SDL2.dll
head -c 300000 /dev/urandom > src/Data/big.rvk; echo m > src/Data/Maps/m.rvm; echo v > mod/Vestrova/Data-VA/va.rvm
export HOME="$out/home" USERPROFILE="$out/home" SDL_VIDEODRIVER=dummy
unset LOCALAPPDATA XDG_DATA_HOME TKR_SETUP_AUTORUN TKR_SETUP_STEP TKR_SETUP_SCREENSHOT TKR_SETUP_GOG_PATH TKR_SETUP_MOD_PATH TKR_SETUP_PREFIX
if [ -n "$wine" ]; then
  . "$here/wine_paths.sh"
  mkdir -p zip; cp "$exe" "$(dirname "$exe")/SDL2.dll" "$5" "$6" zip/; exe="$out/zip/$(basename "$exe")"
else
  win() { echo "$1"; }
fi
setup() { env TMPDIR="$out" TKR_PKG_DIR="$(win "$out/pkg")" $wine "$exe" "$@"; }
args() { echo --install --game "$(win "$out/src")" --mod "$(win "$out/mod")" --dir "$(win "$1")" --language en --no-shortcuts; }
setup $(args "$out/complete") > install.log 2>&1 || { echo "FAIL: the install: $(tail -1 install.log)"; exit 1; }
fail=0
# The log counts what each step placed while it still lay staged.
grep -q 'Placed by the step for the mod: 1 file(s), 2 bytes' complete/Uninstall/setup.log ||
  { echo "FAIL: the install's log: $(grep 'Placed by the step for the mod' complete/Uninstall/setup.log)"; fail=1; }
n=$(grep -c '^file ' complete/Uninstall/installed-files.txt)  # the Windows build adds its uninstaller
flip() { python3 -c 'import sys; p=sys.argv[1]; b=bytearray(open(p,"rb").read()); b[len(b)//2]^=1; open(p,"wb").write(b)' "$1"; }
# name | exit | what is done to the copy in $p | a line it prints ("" for none)
while IFS='|' read -r name code what line; do
  p="$out/p-$name"; rm -rf "$p"; cp -a "$out/complete" "$p"
  (cd "$p" && eval "$what")
  target=$p; [ "$name" = no-installation ] && target=$out/src
  setup --verify "$(win "$target")" --log "$(win "$out/$name.verify.log")" > "$name.log" 2>&1; rc=$?
  line=${line//@N@/$n}; line=${line//@M@/$((n - 1))}
  [ "$rc" -eq "$code" ] || { echo "FAIL [$name]: exit $rc, not $code: $(tail -2 "$name.log" | tr -d '\r')"; fail=1; }
  if [ -n "$line" ] && ! grep -qF -- "$line" <(tr -d '\r' < "$name.log") "$out/$name.verify.log"; then
    echo "FAIL [$name]: no line \"$line\" in: $(tail -3 "$name.log" | tr -d '\r')"; fail=1
  fi
done <<'ROWS'
whole|0|:|@N@ files checked: @N@ whole, 0 changed, 0 missing.
missing|1|rm game/Data/Maps/m.rvm|missing: game/Data/Maps/m.rvm
cut-short|1|truncate -s 1000 game/Data/big.rvk|changed: game/Data/big.rvk
byte-flipped|1|flip game/Data/big.rvk|changed: game/Data/big.rvk
engine-gone|1|rm bin/tkr-en.exe|@N@ files checked: @M@ whole, 0 changed, 1 missing.
player-config|0|echo '[Mine]' >> game/Tkr.ini|changed by the player (kept): game/Tkr.ini
player-file|0|echo save > game/my.sav|not installed by Setup (kept): game/my.sav
record-cut|1|sed -i '12,$d' Uninstall/installed-files.txt|is damaged: it ends early (cut short).
record-garbled|1|sed -i 's/^sum /sun /' Uninstall/installed-files.txt|is damaged: line
record-outside|1|sed -i 's#^file Play.bat#file ../Play.bat#' Uninstall/installed-files.txt|which is not inside the installation
earlier-record|0|sed -i -e '/^format /d' -e '/^sum /d' -e '/^end /d' -e '/^changes /d' Uninstall/installed-files.txt|kept no sizes or checksums
no-installation|1|:|holds no list of installed files
ROWS
# --repair: name | exit | what is done to the copy in $p | options | a line it prints | a check afterwards
mv_src() { mv "$out/src" "$out/src-moved"; }
# The mod folder's copy of a file changed since the install (its date kept
# aside to be put back).
newer_mod() { cp -p "$out/mod/Vestrova/Data-VA/va.rvm" "$out/va.saved"; echo newer > "$out/mod/Vestrova/Data-VA/va.rvm"; }
while IFS='|' read -r name code what options line after; do
  p="$out/p-$name"; rm -rf "$p"; cp -a "$out/complete" "$p"; inode=$(stat -c %i "$p/game/Data-VA/va.rvm")
  (cd "$p" && eval "$what")
  line=${line//@N@/$n}
  eval "setup --repair \"\$(win \"\$p\")\" $options" > "$name.log" 2>&1; rc=$?
  [ -d "$out/src-moved" ] && mv "$out/src-moved" "$out/src"
  [ -f "$out/va.saved" ] && mv "$out/va.saved" "$out/mod/Vestrova/Data-VA/va.rvm"
  [ "$rc" -eq "$code" ] || { echo "FAIL [$name]: exit $rc, not $code: $(tail -2 "$name.log" | tr -d '\r')"; fail=1; }
  grep -qF -- "$line" <(tr -d '\r' < "$name.log") || { echo "FAIL [$name]: no line \"$line\": $(tail -3 "$name.log" | tr -d '\r')"; fail=1; }
  (cd "$p" && eval "$after") || { echo "FAIL [$name]: afterwards: $after"; fail=1; }
done <<'ROWS'
repair-whole|0|:||nothing to repair|:
repair-damaged|0|rm game/Data/Maps/m.rvm; truncate -s 10 game/Data/big.rvk; echo '[Mine]' >> game/Tkr.ini||files checked: @N@ whole, 0 changed, 0 missing|cmp -s "$out/src/Data/big.rvk" game/Data/big.rvk && grep -q Mine game/Tkr.ini && [ "$(stat -c %i game/Data-VA/va.rvm)" = "$inode" ]
repair-source-gone|1|rm game/Data/Maps/m.rvm; mv_src||is not there any more. Download it again|[ ! -e game/Data/Maps/m.rvm ]
repair-source-moved|0|rm game/Data/Maps/m.rvm; mv_src|--game "$(win "$out/src-moved")"|files checked: @N@ whole, 0 changed, 0 missing|[ -f game/Data/Maps/m.rvm ]
repair-keeps-whole|0|rm game/Data/Maps/m.rvm; newer_mod||files checked: @N@ whole, 0 changed, 0 missing|[ -f game/Data/Maps/m.rvm ] && [ "$(cat game/Data-VA/va.rvm)" = v ] && [ "$(stat -c %i game/Data-VA/va.rvm)" = "$inode" ] && [ "$(wc -l < Uninstall/source-sums.txt)" = "$(wc -l < "$out/complete/Uninstall/source-sums.txt")" ]
repair-record-cut|1|sed -i '12,$d' Uninstall/installed-files.txt||cannot tell what this installation was made from|:
repair-record-rebuilt|0|sed -i '12,$d' Uninstall/installed-files.txt|--game "$(win "$out/src")" --mod "$(win "$out/mod")"|files checked: @N@ whole, 0 changed, 0 missing|grep -q '^end ' Uninstall/installed-files.txt
ROWS
# From a real GOG installer (the real innoextract): a reinstall over the
# complete installation unpacks nothing, one over a damaged file unpacks
# that file alone (innoextract's calls in the log show it), a repair of a
# missing file works from it; then it is replaced by another file of its name.
cp "$here/data/real-installers/single-6.0.5/"*.exe inst.exe
inst() { setup --install --game "$(win "$out/inst.exe")" --no-mod --dir "$(win "$out/p-inst")" --language en --no-shortcuts --log "$(win "$out/$1")"; }
inst inst.log > /dev/null 2>&1; inst inst-again.log > /dev/null 2>&1
flip p-inst/game/Data/German.rvk; inst inst-damaged.log > /dev/null 2>&1
rm p-inst/game/Data/English.rvk; setup --repair "$(win "$out/p-inst")" > inst-repaired.log 2>&1; rc=$?
unpacks() { tr -d '\r' < "$1" | grep -E 'Run: .*innoextract.*--output-dir' | grep -oE -- '--include "[^"]*"' | tr '\\' '/' | tr '\n' ' '; }
[ -z "$(tr -d '\r' < inst-again.log | grep -E 'Run: .*innoextract.*--output-dir')" ] &&
  [ "$(unpacks inst-damaged.log)" = '--include "/app/Data/German.rvk" ' ] && [ "$rc" -eq 0 ] ||
  { echo "FAIL [installer-reinstall]: repair exit $rc; unpacked again: $(unpacks inst-again.log); after a damaged file: $(unpacks inst-damaged.log)"; fail=1; }
setup --verify "$(win "$out/p-inst")" > inst-verify.log 2>&1 || { echo "FAIL [installer-reinstall]: not whole: $(tail -2 inst-verify.log)"; fail=1; }
# A copy of the installer with another date is still the one (its listing
# says so).
rm p-inst/game/Data/English.rvk; touch -d '2001-02-03 04:05' inst.exe
setup --repair "$(win "$out/p-inst")" > inst-copied.log 2>&1; rc=$?
[ "$rc" -eq 0 ] && [ -f p-inst/game/Data/English.rvk ] ||
  { echo "FAIL [repair-installer-copied]: exit $rc: $(tail -2 inst-copied.log | tr -d '\r')"; fail=1; }
rm p-inst/game/Data/English.rvk; echo more >> inst.exe
setup --repair "$(win "$out/p-inst")" > inst-repair.log 2>&1; rc=$?
[ "$rc" -eq 1 ] && grep -q "is no longer the one that made this installation" inst-repair.log && [ ! -e p-inst/game/Data/English.rvk ] ||
  { echo "FAIL [repair-installer-replaced]: exit $rc: $(tail -2 inst-repair.log | tr -d '\r')"; fail=1; }
# A download in parts: a part that is gone is named before anything changes.
stem='setup_thrask_kovarra_classic_1.0_(11111)'
mkdir -p sl; cp "$here/data/real-installers/slices-5.6.1/$stem"* sl/
setup --install --game "$(win "$out/sl/$stem.exe")" --no-mod --dir "$(win "$out/p-sl")" --language en --no-shortcuts > sl.log 2>&1
rm p-sl/game/Data/English.rvk "sl/$stem-2.bin"
setup --repair "$(win "$out/p-sl")" > sl-repair.log 2>&1; rc=$?
[ "$rc" -eq 1 ] && grep -q "of the GOG download that made this installation is not there any more" sl-repair.log &&
  [ ! -e p-sl/game/Data/English.rvk ] && [ -f p-sl/game/Data/German.rvk ] ||
  { echo "FAIL [repair-part-gone]: exit $rc: $(tail -2 sl-repair.log | tr -d '\r')"; fail=1; }

# A reinstall over the complete installation writes only what differs:
# a whole file keeps its inode (the configuration Setup writes the same
# too), a damaged one is written again.
p="$out/p-reinstall"; rm -rf "$p"; cp -a "$out/complete" "$p"; flip "$p/game/Data/Maps/m.rvm"
inode=$(stat -c %i "$p/game/Data/big.rvk"); ini=$(stat -c %i "$p/game/Tkr.ini")
setup $(args "$p") > reinstall.log 2>&1; rc=$?
setup --verify "$(win "$p")" > reinstall.verify.log 2>&1
[ "$rc" -eq 0 ] && [ "$(stat -c %i "$p/game/Data/big.rvk")" = "$inode" ] && [ "$(stat -c %i "$p/game/Tkr.ini")" = "$ini" ] &&
  cmp -s src/Data/Maps/m.rvm "$p/game/Data/Maps/m.rvm" &&
  grep -q "whole, 0 changed, 0 missing" reinstall.verify.log || { echo "FAIL [reinstall]: exit $rc: $(tail -2 reinstall.log)"; fail=1; }

# The mod as a real .7z archive: a reinstall from the same archive unpacks
# only what is not whole in place (by name; nothing at all when every file
# is) and moves in only what differs (a whole file keeps its inode); one
# from another archive unpacks it all, and still moves in only what differs.
(cd mod && 7zz a -bd -y -mx1 ../mod.7z Vestrova > /dev/null) && echo w > mod/Vestrova/Data-VA/w.rvm &&
  (cd mod && 7zz a -bd -y -mx1 ../mod.7z Vestrova/Data-VA/w.rvm > /dev/null) || { echo "FAIL: 7zz"; fail=1; }
p="$out/p-archive"; rm -rf "$p"
archive() { setup --install --game "$(win "$out/src")" --mod "$(win "$out/$2")" --dir "$(win "$p")" --language en --no-shortcuts --log "$(win "$out/$1")"; }
unpacked() { tr -d '\r' < "$1" | grep -E 'Run: .*7z.*" x -y' | grep -oE -- '-scsUTF-8|x -y' | tail -1; }
archive archive.log mod.7z > /dev/null 2>&1; inode=$(stat -c %i "$p/game/Data-VA/va.rvm"); flip "$p/game/Data-VA/w.rvm"
archive archive-again.log mod.7z > /dev/null 2>&1; rc=$?
archive archive-whole.log mod.7z > /dev/null 2>&1
cp mod.7z mod-copy.7z; (cd mod && 7zz a -bd -y -mx1 ../mod-copy.7z Vestrova/Data-VA/va.rvm > /dev/null)  # another archive
flip "$p/game/Data-VA/w.rvm"; archive archive-other.log mod-copy.7z > /dev/null 2>&1
setup --verify "$(win "$p")" > archive.verify.log 2>&1
[ "$rc" -eq 0 ] && [ "$(stat -c %i "$p/game/Data-VA/va.rvm")" = "$inode" ] && [ "$(cat "$p/game/Data-VA/w.rvm")" = w ] &&
  grep -q "whole, 0 changed, 0 missing" archive.verify.log && [ "$(unpacked archive-again.log)" = -scsUTF-8 ] &&
  grep -q "are in place and whole already: 1 of its files are unpacked" archive-again.log &&
  [ -z "$(unpacked archive-whole.log)" ] && [ "$(unpacked archive-other.log)" = "x -y" ] ||
  { echo "FAIL [reinstall-archive]: exit $rc: $(tail -2 archive-again.log | tr -d '\r'); unpacked: $(unpacked archive-again.log) / $(unpacked archive-whole.log) / $(unpacked archive-other.log)"; fail=1; }
# A repair with a copy of that archive of another date: the same listing.
rm "$p/game/Data-VA/w.rvm"; touch -d '2001-02-03 04:05' mod-copy.7z
setup --repair "$(win "$p")" > archive-repair.log 2>&1; rc=$?
[ "$rc" -eq 0 ] && [ "$(cat "$p/game/Data-VA/w.rvm")" = w ] ||
  { echo "FAIL [repair-archive-copied]: exit $rc: $(tail -2 archive-repair.log | tr -d '\r')"; fail=1; }
rm mod/Vestrova/Data-VA/w.rvm

# A newer mod that drops va.rvm and adds va2.rvm, installed over the
# complete installation: the dropped file goes in the same commit (kept
# where the player changed it), the player's own file beside it stays.
mkdir -p mod2/Vestrova/Data-VA; echo v2 > mod2/Vestrova/Data-VA/va2.rvm
for row in update:removed update-kept:kept; do
  name=${row%%:*}; p="$out/p-$name"; rm -rf "$p"; cp -a "$out/complete" "$p"
  echo mine > "$p/game/Data-VA/mine.rvm"
  [ "${row#*:}" = kept ] && echo changed >> "$p/game/Data-VA/va.rvm"
  setup --install --game "$(win "$out/src")" --mod "$(win "$out/mod2")" --dir "$(win "$p")" --language en --no-shortcuts > "$name.log" 2>&1
  setup --verify "$(win "$p")" > "$name.verify.log" 2>&1; rc=$?
  want="1 removed, 0 kept"; gone="[ ! -e '$p/game/Data-VA/va.rvm' ]"
  [ "${row#*:}" = kept ] && { want="0 removed, 1 kept"; gone="grep -q 'not installed by Setup (kept): game/Data-VA/va.rvm' $name.verify.log"; }
  grep -q "no longer has: $want (changed by the player)" "$name.log" && eval "$gone" && [ "$rc" -eq 0 ] &&
    [ -f "$p/game/Data-VA/va2.rvm" ] && [ "$(cat "$p/game/Data-VA/mine.rvm")" = mine ] &&
    ! grep -q "va.rvm" "$p/Uninstall/installed-files.txt" ||
    { echo "FAIL [$name]: exit $rc: $(tr -d '\r' < "$name.log" | tail -2) / $(tr -d '\r' < "$name.verify.log" | tail -2)"; fail=1; }
done

# A bad command line; a run ended during its renames, which --verify
# finishes first: the new installation is then whole.
setup --verify --game x > bad.log 2>&1; rc=$?
[ "$rc" -eq 2 ] || { echo "FAIL [bad-command-line]: exit $rc"; fail=1; }
echo m2 > src/Data/Maps/m.rvm
TKR_SETUP_END_AFTER_RENAMES=2 setup $(args "$out/complete") > ended.log 2>&1
[ -f complete/setup-renames.txt ] || { echo "FAIL [ended]: no journal left"; fail=1; }
setup --verify "$(win "$out/complete")" > after-ended.log 2>&1; rc=$?
grep -q "Finished the installation that a Setup ended midway" after-ended.log && [ "$rc" -eq 0 ] &&
  [ "$(cat complete/game/Data/Maps/m.rvm)" = m2 ] ||
  { echo "FAIL [ended]: exit $rc: $(tr -d '\r' < after-ended.log | tail -3)"; fail=1; }
[ $fail -eq 0 ] && echo "verify: every row as the player needs it"
exit $fail
