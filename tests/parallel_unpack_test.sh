#!/usr/bin/env bash
# parallel_unpack_test.sh OUTDIR EXE CHILD [WINE INNOEXTRACT_EXE SEVENZIP_EXE]
# The GOG installer unpacked by several innoextract at once, the mod
# archive beside it. Under WINE with the player's zip: innoextract.exe and
# 7zr.exe beside tkr-setup.exe.
#  - Byte for byte: the installers of tests/data (the small ones split
#    whatever their size, TKR_SETUP_SHARES; once with a real .7z unpacking
#    beside), among them the two real installers of one stream per file
#    and of one solid stream: the installed game equals one innoextract's, the shares the
#    log names together unpack exactly what one innoextract writes, each
#    file once, and the solid installer is unpacked in one piece.
#  - The first failure ends everything: a real .7z with a byte flipped in
#    its packed data beside an innoextract that would take two minutes, and
#    a .bin part cut short beside a 7-Zip that would: the failure's own
#    line, exit code 1, the other program ended, the installation that was
#    there left exactly as it was, no scratch folder.
set -u
out=$(realpath -m "$1"); exe=$(realpath "$2"); child=$(realpath "$3"); wine=${4:-}
src=$(cd "$(dirname "$0")/.." && pwd)
data="$src/tests/data/real-installers"
. "$(dirname "$0")/install_check.sh"
rm -rf "$out"; mkdir -p "$out"/{app,slow-inno,slow-7z,pkg/bin,home,tmp,dl,game/Data/Maps} || exit 1
cd "$out"
for code in en de; do cp "$child" "pkg/bin/tkr-$code.exe"; done
echo sdl > pkg/bin/SDL2.dll
echo base > game/Data/base.rvk; echo map > game/Data/Maps/m.rvm
stem='setup_thrask_kovarra_classic_1.0_(11111)'
cp "$data/single-6.0.5/$stem.exe" dl/
# The tools of this test's setups still running (their paths name its folder).
marker=$(basename "$out")
tools_left() { pgrep -f "$marker[/\\\\](tmp[/\\\\]tkr-win64-work|slow-)" > /dev/null; }
export HOME="$out/home" USERPROFILE="$out/home" SDL_VIDEODRIVER=dummy
unset TKR_SETUP_AUTORUN TKR_SETUP_STEP TKR_SETUP_SCREENSHOT TKR_SETUP_GOG_PATH TKR_SETUP_MOD_PATH TKR_SETUP_PREFIX
unset LOCALAPPDATA XDG_DATA_HOME TKR_SETUP_SHARES

# Three setups: with the real tools, with an innoextract and with a 7-Zip
# that take two minutes (stand-ins; the other tool is the real one).
if [ -n "$wine" ]; then
  inno=$(realpath "$5") sevenzr=$(realpath "$6")
  for d in app slow-inno slow-7z; do cp "$exe" "$(dirname "$exe")/SDL2.dll" "$d/"; done
  cp "$inno" "$sevenzr" app/; cp "$sevenzr" slow-inno/; cp "$inno" slow-7z/
  cp "$child" slow-inno/innoextract.exe; cp "$child" slow-7z/7zr.exe
  . "$(dirname "$0")/wine_paths.sh"
  temp="$out/tmp"
  innoextract() { "$wine" "$(win "$out/app/innoextract.exe")" "$@"; }
else
  for d in app slow-inno slow-7z; do cp "$exe" "$d/"; done
  cp "$child" slow-inno/innoextract.exe; cp "$child" slow-7z/7z.exe
  win() { echo "$1"; }
  temp="$out/tmp"
fi
fail=0
check() { if ! eval "$2"; then echo "FAIL [$1]: $2"; fail=1; fi; }
until_true() { local i; for i in $(seq 1 1200); do eval "$1" && return 0; sleep 0.1; done; return 1; }
# An install by the setup in folder $2; its exit code in rc, its log in $1.setup.log.
install() {  # NAME SETUP_FOLDER GAME MOD PREFIX [env...]
  local name=$1 folder=$2 game=$3 mod=$4 prefix=$5; shift 5
  local modarg=(--no-mod); [ -n "$mod" ] && modarg=(--mod "$(win "$mod")")
  if [ -n "$wine" ]; then
    # Wine sets the temporary folder itself: it is given inside the start.
    env "$@" TKR_PKG_DIR="$(win "$out/pkg")" "$wine" cmd /c "set TMP=$(win "$temp")&& set TEMP=$(win "$temp")&& $(win "$out/$folder/tkr-setup.exe")" \
      --install --game "$(win "$game")" "${modarg[@]}" --dir "$(win "$prefix")" --log "$(win "$out/$name.setup.log")" \
      > "$name.out" 2>&1 &
  else
    env "$@" TMPDIR="$temp" TKR_PKG_DIR="$out/pkg" "$out/$folder/tkr-setup" --install --game "$game" "${modarg[@]}" \
      --dir "$prefix" --log "$out/$name.setup.log" > "$name.out" 2>&1 &
  fi
  local pid=$!
  until_true "! kill -0 $pid 2>/dev/null"
  wait "$pid"; rc=$?
  sed -i 's/\r$//' "$name.out"
}
flip() { python3 -c 'import sys; p=sys.argv[1]; b=bytearray(open(p,"rb").read()); b[len(b)//2]^=0xff; open(p,"wb").write(b)' "$1"; }
# The share commands the log names, each run again alone into a folder of its own.
rerun_shares() {  # NAME INSTALLER
  python3 - "$1.setup.log" > "$1.shares" <<'EOF'
import re, sys
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"\[ *[0-9.]+\] Run: (.*)$", line.rstrip("\n"))
    if m and " --include " in m.group(1) and " --test " not in m.group(1):
        args = [a or b for a, b in re.findall(r'"([^"]*)"|(\S+)', m.group(1))]
        print("\x1f".join(args[1:]))
EOF
  local k=0 line args out_at i
  while IFS= read -r line; do
    k=$((k + 1))
    IFS=$'\x1f' read -r -a args <<< "$line"
    for i in "${!args[@]}"; do [ "${args[$i]}" = --output-dir ] && args[$((i + 1))]=$(win "$out/$1-share-$k"); done
    innoextract "${args[@]}" > /dev/null 2>&1 || echo "  share $k failed when run again"
  done < "$1.shares"
  echo "$k"
}
files_in() { (cd "$1" && find . -type f | LC_ALL=C sort); }

# A real mod archive, made here by 7-Zip.
mkdir -p "mod src/Vestrova/Data-VA/Maps"
python3 -c 'import random; r=random.Random(7); open("mod src/Vestrova/Data-VA/Maps/big.rvm","wb").write(bytes(r.getrandbits(8) for _ in range(3*1024*1024)))'
echo va > "mod src/Vestrova/Data-VA/Maps/va.rvm"
(cd "mod src" && 7zz a -bd -y -mx1 ../SCI-7609-VA.7z Vestrova > /dev/null) || exit 1

# --- Byte for byte. name | installer | how it unpacks: split or whole | the mod | extra env
# The probe that tells the kinds apart is timed against the listing: on a
# busy machine a quick one can miss that allowance (and the installer is
# then unpacked whole, as it should), so the rows that must split give it
# a minute. A solid installer's probe is slow however idle the machine.
quick=TKR_SETUP_PROBE_SECONDS=60
rows=0
while IFS='|' read -r name setup how mod extra; do
  rows=$((rows + 1))
  innoextract --gog --silent --output-dir "$(win "$out/ref-$name")" "$(win "$setup")" > /dev/null 2>&1
  install "$name" app "$setup" "${mod:+$out/$mod}" "$out/p-$name" $extra
  check "$name" "[ $rc -eq 0 ] && grep -qF 'Installation completed successfully' $name.out"
  modroot=; [ -n "$mod" ] && modroot="$out/mod src/Vestrova"
  check "$name" "check_complete p-$name ref-$name/app/Data '$modroot' pkg \$(grep -q 'successfully (de)' $name.out && echo de || echo en)"
  # With the mod, its 7-Zip ran while the shares did.
  [ -n "$mod" ] && check "$name" "grep -qE 'Run: .*(7zz|7zr.exe|7z)\\\" x -y' $name.setup.log"
  if [ "$how" = split ]; then
    check "$name" "grep -qE 'streams of their own: [2-8] innoextract unpack it at once' $name.setup.log"
    shares=$(rerun_shares "$name" "$setup")
    check "$name" "[ $shares -ge 2 ]"
    mkdir -p "merged-$name"
    for k in $(seq 1 "$shares"); do cp -r "$name-share-$k"/. "merged-$name"/; done
    check "$name" "diff -r ref-$name merged-$name > /dev/null"
    # Each file in exactly one share.
    total=0; for k in $(seq 1 "$shares"); do total=$((total + $(files_in "$name-share-$k" | wc -l))); done
    check "$name" "[ $total -eq \$(files_in ref-$name | wc -l) ]"
  else
    check "$name" "grep -qF 'share one solid stream: one innoextract unpacks it' $name.setup.log"
    check "$name" "! grep -q 'Run: .* --include .*--output-dir\\|Run: .*--output-dir.* --include ' $name.setup.log"
  fi
done <<ROWS
single|$data/single-6.0.5/$stem.exe|split||TKR_SETUP_SHARES=2 $quick
slices|$data/slices-5.6.1/$stem.exe|split||TKR_SETUP_SHARES=3 $quick
single-with-the-mod|$data/single-6.0.5/$stem.exe|split|SCI-7609-VA.7z|TKR_SETUP_SHARES=2 $quick
mid-nonsolid|$data/mid-nonsolid-6.0.5/$stem.exe|split||$quick
mid-solid|$data/mid-solid-6.0.5/$stem.exe|whole||
ROWS

# --- The first failure ends everything, over an installation that was there.
cp SCI-7609-VA.7z damaged.7z; flip damaged.7z
mkdir -p cut; cp "$data/slices-5.6.1/$stem"* cut/; rm -f cut/expect; truncate -s 700000 "cut/$stem-2.bin"
install existing app "$out/game" "" "$out/p-kept"
check existing "[ $rc -eq 0 ]"
snapshot() { (cd "$out/p-kept" && find . -printf '%p %s %T@\n' | LC_ALL=C sort; find . -type f -exec md5sum {} + | LC_ALL=C sort); }
before=$(snapshot)
failures=0
while IFS='|' read -r name folder setup mod line; do
  failures=$((failures + 1))
  install "$name" "$folder" "$out/$setup" "$out/$mod" "$out/p-kept" TKR_CHILD_SLEEP_MS=120000 \
    TKR_CHILD_DATA_7z=Vestrova/Data-VA/Maps/va.rvm TKR_CHILD_DATA_7zr=Vestrova/Data-VA/Maps/va.rvm
  line=${line//@MOD@/$(win "$out/$mod")}; line=${line//@CUT@/$(win "$out/cut")}
  check "$name" "[ $rc -eq 1 ]"
  check "$name" '[[ "$(tail -n 1 $name.out)" == "[TKR-Setup] $line"* ]]'
  [[ "$(tail -n 1 "$name.out")" == "[TKR-Setup] $line"* ]] || echo "  the last line: $(tail -n 1 "$name.out")"
  check "$name" "grep -qE '^\[ *[0-9.]+\]   ended by Setup: another part failed' $name.setup.log"
  check "$name" "until_true '! tools_left'"
  check "$name" "[ \"\$(snapshot)\" = \"\$before\" ]"
  check "$name" "[ -z \"\$(ls -A '$temp' | grep '^tkr-win64-work-')\" ]"
done <<'ROWS'
damaged-mod|slow-inno|dl/setup_thrask_kovarra_classic_1.0_(11111).exe|damaged.7z|ERROR: The mod archive "@MOD@" is damaged or incomplete
part-cut-short|slow-7z|cut/setup_thrask_kovarra_classic_1.0_(11111).exe|SCI-7609-VA.7z|ERROR: The installer's part "@CUT@
ROWS

[ $fail -eq 0 ] && echo "parallel unpack: $rows installers byte for byte as one innoextract, $failures first failures end everything"
exit $fail
