#!/usr/bin/env bash
# mod_archive_test.sh OUTDIR EXE CHILD [WINE SEVENZIP_EXE]
# Broken or wrong mod archives, made here from a real .7z, over an existing
# installation: each ends with its own ERROR line and exit code 1, leaves
# the installation's files as they were and no scratch folder. On Linux
# Debian's 7zz unpacks; under WINE only the zip's 7zr.exe beside the setup
# can (Wine has no tar.exe), and the good archive installs with it first.
set -u
out=$(realpath -m "$1"); exe=$(realpath "$2"); child=$(realpath "$3"); wine=${4:-}; seven=${5:-}
. "$(dirname "$0")/install_check.sh"
rm -rf "$out"; mkdir -p "$out"/{app,home,pkg/bin,src/Data/Maps,tmp,dl} || exit 1
cd "$out"
cp "$child" pkg/bin/tkr-en.exe; echo sdl > pkg/bin/SDL2.dll
cp "$exe" app/
setup="app/$(basename "$exe")"
export HOME="$out/home" USERPROFILE="$out/home" SDL_VIDEODRIVER=dummy TMPDIR="$out/tmp"
unset LOCALAPPDATA XDG_DATA_HOME TKR_SETUP_STEP TKR_SETUP_SCREENSHOT
if [ -n "$wine" ]; then
  cp "$(dirname "$exe")/SDL2.dll" "$seven" app/
  . "$(dirname "$0")/wine_paths.sh"
  temp="${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/Temp"
  rm -rf "$temp"/tkr-win64-work-*
else
  win() { echo "$1"; }
  temp="$out/tmp"
fi
sevenzz=$(command -v 7zz || command -v 7z) || { echo "no 7-Zip to make the archives with"; exit 1; }

fail=0
check() { if ! eval "$2"; then echo "FAIL [$1]: $2"; fail=1; fi; }
# Every file of the installation with its bytes' checksum.
tree_sums() { (cd prefix && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
install() {  # NAME MOD_PATH [extra env...]
  local name=$1 mod=$2; shift 2
  env TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$(win "$out/src")" TKR_SETUP_MOD_PATH="$mod" "$@" \
    TKR_SETUP_PREFIX="$(win "$out/prefix")" TKR_PKG_DIR="$(win "$out/pkg")" $wine "$setup" \
    > "$name.log" 2>&1
  rc=$?
}

# The game, and the mod as a real .7z: a file of random bytes makes a long
# packed stream to damage, the music and a tool the copy leaves out.
head -c 400000 /dev/urandom > src/Data/base.rvk; echo map > src/Data/Maps/m.rvm
mkdir -p mod/Vestrova/Data-VA/{Maps,Music} other/Data-XX
head -c 300000 /dev/urandom > mod/Vestrova/Data-VA/Maps/va.rvm
seq 1 20000 > mod/Vestrova/Data-VA/Maps/list.txt
echo theme > mod/Vestrova/Data-VA/Music/theme.ogg
echo tool > mod/Vestrova/Data-VA/tool.exe
echo other > other/Data-XX/x.rvk
make7z() { (cd "$1" && "$sevenzz" a -bd -y "${@:3}" "$out/dl/$2" . > /dev/null) || fail=1; }
make7z mod SCI-7609-VA.7z
make7z other other.7z
make7z mod locked.7z -pSecret
make7z mod locked-names.7z -pSecret -mhe=on
good="$out/dl/SCI-7609-VA.7z"
size=$(stat -c %s "$good")

# The good archive, unpacked by 7zz (Linux) or by the zip's 7zr.exe alone.
install good "$(win "$good")"
check good "[ $rc -eq 0 ] && grep -qF 'Unpacking Vestrova archive...' good.log"
check good "check_complete prefix src/Data mod/Vestrova pkg"
# Its record made an earlier Setup's (names only): nothing there counts as
# whole, so each broken archive below must be unpacked (over a complete
# installation from the same archive's listing nothing is, and a damaged
# stream is, rightly, never read).
sed -i -e '/^format /d' -e '/^sum /d' -e '/^changes /d' -e '/^source /d' -e '/^option /d' -e '/^end /d' \
  prefix/Uninstall/installed-files.txt
tree_sums > installed.sums

rows=0
while IFS='|' read -r name how line; do
  rows=$((rows + 1))
  archive="$out/dl/$name.7z"
  case $how in
    half) head -c $((size / 2)) "$good" > "$archive" ;;
    flip) cp "$good" "$archive"
          python3 -c 'import sys; p=sys.argv[1]; b=bytearray(open(p,"rb").read()); b[4096]^=0xff; open(p,"wb").write(b)' "$archive" ;;
    page) printf '<!DOCTYPE html>\n<html><head><title>Link expired</title></head><body>This download link has expired.</body></html>\n' > "$archive" ;;
    empty) : > "$archive" ;;
    other) cp dl/other.7z "$archive" ;;
    encrypted) cp dl/locked.7z "$archive" ;;
    encrypted-names) cp dl/locked-names.7z "$archive" ;;
    folder) archive="$out/other" ;;
  esac
  install "$name" "$(win "$archive")"
  case $line in
    damaged) line='ERROR: The mod archive "@A@" is damaged or incomplete (a download cut short?). Download it again, then run Setup again, or use Base Game.' ;;
    not-mod) line='ERROR: "@A@" is not the Vestrova mod archive: it has no Data-VA folder. Choose SCI-7609-VA.7z, or use Base Game.' ;;
    encrypted) line='ERROR: The mod archive "@A@" is encrypted: it needs a password. Choose SCI-7609-VA.7z as it was downloaded, or use Base Game.' ;;
  esac
  want="[TKR-Setup] ${line//@A@/$(win "$archive")}"
  last=$(tail -n 1 "$name.log" | tr -d '\r')
  check "$name" "[ $rc -eq 1 ]"
  check "$name" '[ "$last" = "$want" ]'
  [ "$last" = "$want" ] || echo "  the last line: $last"
  check "$name" "tree_sums | cmp -s - installed.sums"
  check "$name" "[ -z \"\$(ls -A '$temp' | grep '^tkr-win64-work-')\" ]"
  # Only a damage inside the packed data is found while unpacking; every
  # other row ends before the base game is touched.
  [ "$how" = flip ] || check "$name" "! grep -qF 'Locating GOG Classic base files...' $name.log"
done <<'ROWS'
cut-at-half|half|damaged
byte-flipped|flip|damaged
web-page|page|damaged
empty|empty|damaged
no-data-va|other|not-mod
encrypted|encrypted|encrypted
encrypted-names|encrypted-names|encrypted
folder-without-data-va|folder|not-mod
ROWS
check rows "[ $rows -eq 8 ]"

# With no program that can unpack (the 7zr.exe beside the setup taken away
# under Wine; no 7zz or tar on the search path on Linux) the good archive
# is refused at once.
rm -f app/7zr.exe
nothing=(); [ -z "$wine" ] && nothing=(PATH=/nonexistent)
install no-7-zip "$(win "$good")" "${nothing[@]}"
check no-7-zip "[ $rc -eq 1 ] && [ \"\$(tail -n 1 no-7-zip.log | tr -d '\\r')\" = '[TKR-Setup] ERROR: Installing .7z mod needs 7-Zip (7z.exe), or use Base Game.' ]"
check no-7-zip "tree_sums | cmp -s - installed.sums"
[ $fail -eq 0 ] && echo "mod archives: the good one installed; $rows broken or wrong ones named, the installation unchanged"
exit $fail
