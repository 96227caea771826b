#!/usr/bin/env bash
# bench.sh [RUNS [real-installer|goals|parallel|frames|crash-safe|integrity]]: the measurements of
# docs/PERFORMANCE.md and the large-folder figures of docs/RELIABILITY.md,
# side by side in one run, printed as Markdown. RUNS (default 5)
# alternating runs of each pair; medians. With "real-installer", only the
# install from the real installer; with "goals", only the cases of the goal
# table, which every run prints last; with "parallel", only the cases of
# several programs at once (the real installers of tests/data); with
# "frames", only the frame loop; with "crash-safe", this build against
# TKR_BENCH_REF_EXE (one from before the files were staged), install and
# sync timed together; with "integrity", --verify, a reinstall and a repair. TKR_BENCH_EXE measures another build of tkr-setup
# (one built before a change) with the same data.
# Needs about 4 GiB of disk under build/bench. Not a test: numbers only.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bash scripts/install-packages.sh time
cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
exe="${TKR_BENCH_EXE:-$PWD/build/linux/tkr-setup}"; bench="$PWD/build/linux/tkr_bench"; child="$PWD/build/linux/tkr_test_child"
sevenzip=$(command -v 7zz || command -v 7z)
b="$PWD/build/bench"
umount "$b" 2>/dev/null || true
rm -rf "$b"; mkdir -p "$b"
# On a RAM disk where one can be mounted: a virtual machine's disk makes
# the same copy take from 5 to 11 s, which hides any 10% difference. Source
# and target share the filesystem either way.
# TKR_BENCH_DISK=1 measures on the disk instead.
if [ -z "${TKR_BENCH_DISK:-}" ] && mount -t tmpfs -o size=8G tmpfs "$b" 2>/dev/null; then
  trap 'cd /; umount "$b"' EXIT
fi
unset USERPROFILE LOCALAPPDATA TKR_SETUP_GOG_PATH TKR_SETUP_MOD_PATH
# The scratch folder (the unpacked mod) on the same filesystem as the rest.
export HOME="$b/home" SDL_VIDEODRIVER=dummy TMPDIR="$b/tmp"
mkdir -p "$HOME" "$TMPDIR"

real_installer() {
  # --- The real installer single-6.0.5 (made by the real compiler) through
  # Debian's real innoextract: the whole install against the extraction
  # alone, and the install's own work besides the extraction, from its log.
  local setup ri="$b/real-installer" own=()
  setup=$(ls "$PWD"/tests/data/real-installers/single-6.0.5/*.exe)
  mkdir -p "$ri/pkg/bin"; cp "$child" "$ri/pkg/bin/tkr-de.exe"; echo sdl > "$ri/pkg/bin/SDL2.dll"
  # Runs of some ten milliseconds: timed in milliseconds, not by time(1).
  ms_timed() { local out=$1 t0; shift; t0=$(date +%s%N); "$@" >/dev/null 2>&1; echo $(( ($(date +%s%N) - t0) / 1000000 )) >> "$out"; }
  : > "$ri/install.t"; : > "$ri/extract.t"
  for _ in $(seq 1 "$runs"); do
    rm -rf "$ri/p" "$ri/x"
    ms_timed "$ri/install.t" env TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$setup" TKR_SETUP_PREFIX="$ri/p" \
      TKR_PKG_DIR="$ri/pkg" "$exe"
    ms_timed "$ri/extract.t" innoextract --gog --silent --output-dir "$ri/x" "$setup"
  done
  for _ in $(seq 1 "$runs"); do
    rm -rf "$ri/p"
    TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$setup" TKR_SETUP_PREFIX="$ri/p" TKR_PKG_DIR="$ri/pkg" "$exe" |
      stamp > "$ri/install.log"
    own+=("$(awk 'NR == 1 {first = $1} /Extracting GOG/ {e = $1} /Copying GOG/ {c = $1} {last = $1} END {print int((last - first - (c - e)) * 1000)}' "$ri/install.log")")
  done
  local ti te
  ti=$(median < "$ri/install.t"); te=$(median < "$ri/extract.t")
  echo "## Install from a real installer (single-6.0.5, $(du -k "$setup" | cut -f1) KiB, Debian's innoextract $(innoextract --version | head -1 | awk '{print $2}'))"
  echo
  pair_table "median ms" "install from the installer" "$ti" "innoextract alone" "$te"
  goal "real installer: install / innoextract alone" "$(ratio "$ti" "$te")×" "≤ 1.02×"
  echo "The install's own work besides the extraction (first to last log line, less the time from the"
  echo "extraction's line to the copy's; $runs runs): $(printf '%s ms ' "${own[@]}")."
  echo
  # This installer unpacks in some thirty milliseconds, less than the fixed
  # cost of a run (process start, the listing, the engine's self-test): the
  # same work beside a 6.5 s extraction, as a GOG installer of 161 MB takes,
  # is printed as an estimate, not as a measurement.
  local whole=$(( ti - te ))
  echo "Estimate for an extraction of 6.5 s: the whole difference here ($whole ms) beside it gives" \
       "$(awk -v d="$whole" 'BEGIN {printf "%.3f", (6500 + d) / 6500}')×."
  echo
}

pair_table() {  # UNIT LABEL VALUE BASE_LABEL BASE_VALUE: a measurement against its base
  echo "| | $1 | ratio |"
  echo "|---|---|---|"
  echo "| $2 | $3 | $(ratio "$3" "$5") |"
  echo "| $4 | $5 | 1 |"
  echo
}
reference_head() {  # VALUE_HEADING: the head of a table of cases against their references
  echo "| case | $1 | reference | reference s | ratio |"
  echo "|---|---|---|---|---|"
}
reference_row() {  # CASE VALUE REFERENCE REFERENCE_VALUE
  echo "| $1 | $2 | $3 | $4 | $(ratio "$2" "$4") |"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# timed OUTFILE CMD...: appends "seconds maxrss_kib" of one run.
# A failing command (the damaged mod's install) is timed like any other.
timed() { local out=$1; shift; /usr/bin/time -q -f '%e %M' -a -o "$out" "$@" >/dev/null 2>&1 || true; }
# alternate OUT_A SCRIPT_A OUT_B SCRIPT_B: RUNS pairs of the two bash scripts, one after the other.
alternate() {
  : > "$1"; : > "$3"
  for _ in $(seq 1 "$runs"); do timed "$1" bash -c "$2"; timed "$3" bash -c "$4"; done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

stamp() { while IFS= read -r line; do echo "$(date +%s.%N) $line"; done; }
# The goal table: one row per goal, printed last.
goal_rows=()
goal() { goal_rows+=("| $1 | $2 | $3 |"); }  # CASE RATIO GOAL
print_goals() {
  echo "## Goals"
  echo
  echo "| case | measured | goal |"
  echo "|---|---|---|"
  printf '%s\n' "${goal_rows[@]}"
  echo
}
# own_peak OUTFILE CMD...: runs CMD, appends the peak resident set of that
# process alone in KiB (its VmHWM, sampled until it ends; time(1) would
# count its children's, 7-Zip's dictionary among them).
own_peak() {
  local out=$1 pid peak=0 v; shift
  "$@" > /dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
    sleep 0.005
  done
  wait "$pid" || true
  echo "$peak" >> "$out"
}

parallel_cases() {
  # --- Every core at work: the real installers of tests/data with one
  # stream per file and with one solid stream, through Debian's
  # innoextract; a mod .7z beside that takes about as long to unpack as
  # innoextract alone; a game folder whose copy takes about as long as the
  # unpack; a mod damaged in the middle of its packed data.
  local data="$PWD/tests/data/real-installers" pu="$b/parallel"
  mkdir -p "$pu/pkg/bin" "$pu/modsrc/Vestrova/Data-VA"
  cp "$child" "$pu/pkg/bin/tkr-en.exe"; cp "$child" "$pu/pkg/bin/tkr-de.exe"; echo sdl > "$pu/pkg/bin/SDL2.dll"
  nonsolid=$(ls "$data"/mid-nonsolid-6.0.5/*.exe); solid=$(ls "$data"/mid-solid-6.0.5/*.exe)
  innoextract --gog --silent --output-dir "$pu/ref" "$nonsolid"
  # The mod: three of the installer's four folders of data, as 7-Zip packs them by default.
  cp -r "$pu/ref/app/Data/Big/d00" "$pu/ref/app/Data/Big/d01" "$pu/ref/app/Data/Big/d02" "$pu/modsrc/Vestrova/Data-VA/"
  (cd "$pu/modsrc" && "$sevenzip" a -bd -y "$pu/mod.7z" Vestrova > /dev/null)
  cp "$pu/mod.7z" "$pu/damaged.7z"
  python3 -c 'import sys; p=sys.argv[1]; b=bytearray(open(p,"rb").read()); b[len(b)//2]^=0xff; open(p,"wb").write(b)' \
    "$pu/damaged.7z"
  export pu nonsolid solid sevenzip
  # install MOD_ARGS...: the install from the installer or folder in $src.
  run_install() { rm -rf "$pu/p" "$pu/tmp"; mkdir -p "$pu/tmp"; TMPDIR="$pu/tmp" TKR_PKG_DIR="$pu/pkg" "$exe" --install --game "$src" --dir "$pu/p" --log "$pu/last.log" "$@"; }
  export -f run_install
  local tn ti tsolid tis tmod tref tfold tfref tbad
  alternate "$pu/n.t" 'src=$nonsolid run_install --no-mod' \
    "$pu/ni.t" 'rm -rf "$pu/x"; innoextract --gog --silent --output-dir "$pu/x" "$nonsolid"'
  tn=$(awk '{print $1}' "$pu/n.t" | median); ti=$(awk '{print $1}' "$pu/ni.t" | median)
  alternate "$pu/s.t" 'src=$solid run_install --no-mod' \
    "$pu/si.t" 'rm -rf "$pu/x"; innoextract --gog --silent --output-dir "$pu/x" "$solid"'
  tsolid=$(awk '{print $1}' "$pu/s.t" | median); tis=$(awk '{print $1}' "$pu/si.t" | median)
  alternate "$pu/m.t" 'src=$nonsolid run_install --mod "$pu/mod.7z"' \
    "$pu/mi.t" 'rm -rf "$pu/x" "$pu/y"; innoextract --gog --silent --output-dir "$pu/x" "$nonsolid" && "$sevenzip" x -y -o"$pu/y" "$pu/mod.7z"'
  tmod=$(awk '{print $1}' "$pu/m.t" | median); tref=$(awk '{print $1}' "$pu/mi.t" | median)
  : > "$pu/unpack.t"
  for _ in $(seq 1 "$runs"); do timed "$pu/unpack.t" bash -c 'rm -rf "$pu/y"; "$sevenzip" x -y -o"$pu/y" "$pu/mod.7z"'; done
  alternate "$pu/f.t" 'src=$game run_install --mod "$pu/mod.7z"' \
    "$pu/fc.t" 'rm -rf "$pu/c" "$pu/y"; cp -r "$game" "$pu/c" && "$sevenzip" x -y -o"$pu/y" "$pu/mod.7z"'
  tfold=$(awk '{print $1}' "$pu/f.t" | median); tfref=$(awk '{print $1}' "$pu/fc.t" | median)
  : > "$pu/cp.t"
  for _ in $(seq 1 "$runs"); do timed "$pu/cp.t" bash -c 'rm -rf "$pu/c"; cp -r "$game" "$pu/c"'; done
  alternate "$pu/b.t" 'src=$nonsolid run_install --mod "$pu/damaged.7z"' \
    "$pu/g.t" 'src=$nonsolid run_install --mod "$pu/mod.7z"'
  tbad=$(awk '{print $1}' "$pu/b.t" | median); local tgood; tgood=$(awk '{print $1}' "$pu/g.t" | median)
  : > "$pu/rss"
  for args in "--no-mod" "--mod $pu/mod.7z"; do
    # shellcheck disable=SC2086
    own_peak "$pu/rss" bash -c 'exec env TMPDIR="$pu/tmp" TKR_PKG_DIR="$pu/pkg" "$0" --install --game "$nonsolid" --dir "$pu/p-rss" "$@"' "$exe" $args
    rm -rf "$pu/p-rss"
  done
  own_peak "$pu/rss" bash -c 'exec env TMPDIR="$pu/tmp" TKR_PKG_DIR="$pu/pkg" "$0" --install --game "$game" --mod "$pu/mod.7z" --dir "$pu/p-rss"' "$exe"
  rm -rf "$pu/p-rss"
  local rss; rss=$(sort -n "$pu/rss" | tail -1)
  echo "## Every core at work ($(nproc) cores; the real installers of tests/data, $(du -m "$nonsolid" | cut -f1) MB each; a mod .7z of $(du -m "$pu/mod.7z" | cut -f1) MB, $(du -sm "$pu/modsrc" | cut -f1) MiB unpacked; medians of $runs alternating pairs)"
  echo
  reference_head "install s"
  reference_row "one stream per file (mid-nonsolid)" "$tn" "innoextract alone" "$ti"
  reference_row "one solid stream (mid-solid)" "$tsolid" "innoextract alone" "$tis"
  reference_row "mid-nonsolid with the mod" "$tmod" "innoextract alone, then 7zz x alone" "$tref"
  reference_row "$data_mib MiB game folder with the mod" "$tfold" "cp -r, then 7zz x" "$tfref"
  reference_row "mid-nonsolid with the mod damaged in the middle" "$tbad" "the same install with the good mod" "$tgood"
  echo
  echo "7zz x of the mod alone: $(awk '{print $1}' "$pu/unpack.t" | median) s; cp -r of the game folder alone:" \
       "$(awk '{print $1}' "$pu/cp.t" | median) s. Peak resident set of the installs above (Setup itself, not the" \
       "programs it runs): $((rss / 1024)) MiB."
  echo
  goal "installer with one stream per file: install / innoextract alone" "$(ratio "$tn" "$ti")×" "≤ 0.65×"
  goal "solid installer: install / innoextract alone" "$(ratio "$tsolid" "$tis")×" "≤ 1.02×"
  goal "that installer and a mod: install / (innoextract + 7zz x)" "$(ratio "$tmod" "$tref")×" "≤ 0.65×"
  goal "game folder and a mod: install / (cp -r + 7zz x)" "$(ratio "$tfold" "$tfref")×" "≤ 0.75×"
  goal "mod damaged in the middle: failed install / good install" "$(ratio "$tbad" "$tgood")×" "≤ 0.6×"
  goal "peak RSS of Setup itself with several programs at once" "$((rss / 1024)) MiB" "≤ 32 MiB"
}

frame_loop() {
  # --- Frame loop: instructions per frame (callgrind), the wizard's frames
  # against a replay of exactly the same drawing calls.
  local page scale f20 f40 r20 r40 calls line wall allocs fi ri names
  mkdir -p "$b/browse"; for i in $(seq 1 40); do mkdir -p "$b/browse/Folder $i"; touch "$b/browse/file $i.7z"; done
  instructions() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'; }
  echo "## Frame loop (software renderer, instructions per frame by callgrind)"
  echo
  echo "| page | calls | wizard frame | bare replay | ratio | wall ms/frame (300 frames) | allocations per frame |"
  echo "|---|---|---|---|---|---|---|"
  names=(Welcome Source Options Installing Complete "Open browser")
  # frame_row PAGE LABEL: one row, the frames against their replay.
  frame_row() {
    local page=$1
    calls=$("$bench" frames "$page" 1 "$b/rec.bin" | sed -n 's/.*calls=\([0-9]*\).*/\1/p')
    f20=$(instructions "$bench" frames "$page" 20 "$b/rec.bin"); f40=$(instructions "$bench" frames "$page" 40 "$b/rec.bin")
    r20=$(instructions "$bench" replay "$b/rec.bin" 20); r40=$(instructions "$bench" replay "$b/rec.bin" 40)
    line=$("$bench" frames "$page" 300)
    wall=$(sed -n 's/.*ms_per_frame=\([0-9.]*\).*/\1/p' <<< "$line")
    allocs=$(sed -n 's/.*allocations_after_first=\([0-9]*\).*/\1/p' <<< "$line")
    fi=$(( (f40 - f20) / 20 )); ri=$(( (r40 - r20) / 20 ))
    echo "| $2 | $calls | $fi | $ri | $(ratio "$fi" "$ri") | $wall | $(( allocs / 299 )) |"
  }
  export TKR_BENCH_DIR="$b/browse"
  for page in 0 1 2 3 4 5; do frame_row "$page" "${names[$page]}"; done
  # The same frames in a window of 2x and 1.5x (the replay: the same calls
  # filled at the renderer's own scale, the bare fills of that picture).
  for scale in 2 1.5; do
    export TKR_BENCH_SCALE=$scale
    for page in 0 3; do frame_row "$page" "${names[$page]} at ${scale}x"; done
  done
  unset TKR_BENCH_SCALE
  echo
}

mode=${2:-all}
if [ "$mode" = frames ]; then
  frame_loop
  exit 0
fi
if [ "$mode" = real-installer ]; then
  real_installer
  print_goals
  exit 0
fi

echo "# Benchmark run $(date -u +%Y-%m-%d)"
echo
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores," \
     "$(free -g | awk '/Mem:/ {print $2}') GiB RAM, kernel $(uname -r)," \
     "filesystem $(stat -f -c %T "$b") for build/bench."
echo

# --- Data: a game of 40 x 20 MiB and 6,000 files of 1-64 KiB in nested
# folders, and a mod of 3,000 small files.
game="$b/game"; mod="$b/mod/Vestrova"
mkdir -p "$game/Data" "$mod/Data-VA"
for i in $(seq 1 40); do head -c $((20 << 20)) /dev/urandom > "$game/Data/big$i.rvk"; done
python3 - "$game/Data" "$mod/Data-VA" <<'EOF'
import os, random, sys
random.seed(7)
def tree(root, count, lo, hi, prefix):
    for i in range(count):
        d = os.path.join(root, "%s%d" % (prefix, i % 25), "sub%d" % (i % 7))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%05d.rvm" % i), "wb") as f:
            f.write(os.urandom(random.randint(lo, hi)))
tree(sys.argv[1], 6000, 1024, 64 * 1024, "maps")
tree(sys.argv[2], 3000, 200, 8 * 1024, "layer")
EOF
pkg="$b/pkg"; mkdir -p "$pkg/bin"; cp "$child" "$pkg/bin/tkr-en.exe"; echo sdl > "$pkg/bin/SDL2.dll"
data_mib=$(du -sm "$game" | cut -f1); mod_files=$(find "$mod" -type f | wc -l)

install_once() {  # PREFIX [MOD]
  rm -rf "$1"
  env TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$game" TKR_SETUP_MOD_PATH="${2:-}" TKR_SETUP_PREFIX="$1" \
      TKR_PKG_DIR="$pkg" "$exe"
}
cp_once() { rm -rf "$1"; mkdir -p "$1"; cp -r "$game/Data" "$1/Data" && cp -r "$mod" "$1/mod"; }
export -f install_once cp_once; export game mod pkg exe
if [ "$mode" = parallel ]; then
  parallel_cases
  print_goals
  exit 0
fi

crash_safe() {
  # --- Crash-safe writes: this build against TKR_BENCH_REF_EXE (one built
  # before the files were staged and flushed), each install followed by
  # sync and timed with it, from a cold cache where one can be dropped;
  # alternating pairs. A fresh install and a reinstall over a complete one
  # of the game folder with the mod, and the real installer mid-nonsolid.
  local ref=${TKR_BENCH_REF_EXE:?set TKR_BENCH_REF_EXE to a build from before}
  local nonsolid; nonsolid=$(ls "$PWD"/tests/data/real-installers/mid-nonsolid-6.0.5/*.exe)
  export ref nonsolid b
  cold() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }
  run_with() {  # EXE PREFIX GAME [MOD]
    env TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$3" TKR_SETUP_MOD_PATH="${4:-}" TKR_SETUP_PREFIX="$2" TKR_PKG_DIR="$pkg" "$1" > /dev/null && sync
  }
  export -f cold run_with
  local rows=() name setup_a setup_b
  while IFS='|' read -r name setup_a; do
    : > "$b/cs-new.t"; : > "$b/cs-ref.t"
    for _ in $(seq 1 "$runs"); do
      for which in new ref; do
        exe_now=$exe; [ "$which" = ref ] && exe_now=$ref
        export exe_now
        bash -c "$setup_a"; cold
        timed "$b/cs-$which.t" bash -c 'case "$0" in
          fresh) run_with "$exe_now" "$b/cs" "$game" "$b/mod" ;;
          over) run_with "$exe_now" "$b/cs" "$game" "$b/mod" ;;
          installer) run_with "$exe_now" "$b/cs" "$nonsolid" ;; esac' "$name"
      done
    done
    local tn tr; tn=$(awk '{print $1}' "$b/cs-new.t" | median); tr=$(awk '{print $1}' "$b/cs-ref.t" | median)
    rows+=("| $name | $tn | $tr | $(ratio "$tn" "$tr") |")
    goal "crash-safe writes, $name: this build / the build before" "$(ratio "$tn" "$tr")×" "≤ 1.10×"
  done <<'ROWS'
fresh|rm -rf "$b/cs"
over|rm -rf "$b/cs"; run_with "$exe_now" "$b/cs" "$game" "$b/mod"
installer|rm -rf "$b/cs"
ROWS
  echo "## Crash-safe writes ($data_mib MiB game folder with the mod of $mod_files files, and mid-nonsolid-6.0.5; install + sync, cold cache; medians of $runs alternating pairs; filesystem $(stat -f -c %T "$b"))"
  echo
  echo "| case | this build s | the build before s | ratio |"
  echo "|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
}
integrity() {
  # --- Checksums: --verify of the installation of the game folder with the
  # mod against sha1sum over its files one after another and against cat of
  # them all; a reinstall over a complete installation from mid-nonsolid
  # with the mod, and a repair of it with 5 files deleted and 1 cut short,
  # against a fresh install. Cold cache before every run; medians of
  # alternating pairs.
  local nonsolid; nonsolid=$(ls "$PWD"/tests/data/real-installers/mid-nonsolid-6.0.5/*.exe)
  export nonsolid b
  cp "$child" "$pkg/bin/tkr-de.exe"  # the installer's game is German
  cold() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }
  export -f cold
  install_once "$b/iv" "$b/mod" > /dev/null
  local files; files=$(find "$b/iv" -type f | wc -l)
  : > "$b/iv.t"; : > "$b/is.t"; : > "$b/ic.t"
  for _ in $(seq 1 "$runs"); do
    cold; timed "$b/iv.t" "$exe" --verify "$b/iv"
    cold; timed "$b/is.t" bash -c 'find "$b/iv" -type f -print0 | xargs -0 sha1sum'
    cold; timed "$b/ic.t" bash -c 'find "$b/iv" -type f -print0 | xargs -0 cat'
  done
  local tv ts tc; tv=$(awk '{print $1}' "$b/iv.t" | median); ts=$(awk '{print $1}' "$b/is.t" | median); tc=$(awk '{print $1}' "$b/ic.t" | median)
  : > "$b/if.t"; : > "$b/ia.t"; : > "$b/ip.t"
  for _ in $(seq 1 "$runs"); do
    # The earlier installation goes before the cache is dropped: the
    # fresh install's time is the install's alone.
    rm -rf "$b/ir"
    cold; timed "$b/if.t" env TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$nonsolid" TKR_SETUP_MOD_PATH="$b/mod" TKR_SETUP_PREFIX="$b/ir" TKR_PKG_DIR="$pkg" "$exe"
    cold; timed "$b/ia.t" env TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$nonsolid" TKR_SETUP_MOD_PATH="$b/mod" TKR_SETUP_PREFIX="$b/ir" TKR_PKG_DIR="$pkg" "$exe"
    find "$b/ir/game" -type f -name '*.rv?' | sort | sed -n 1,6p > "$b/damage.list"
    head -5 "$b/damage.list" | xargs rm -f; truncate -s 100 "$(tail -1 "$b/damage.list")"
    cold; timed "$b/ip.t" env TKR_PKG_DIR="$pkg" "$exe" --repair "$b/ir"
  done
  local tf ta tp; tf=$(awk '{print $1}' "$b/if.t" | median); ta=$(awk '{print $1}' "$b/ia.t" | median); tp=$(awk '{print $1}' "$b/ip.t" | median)
  echo "## Checksums ($data_mib MiB game folder with the mod, $files files; mid-nonsolid-6.0.5 with the mod; cold cache; medians of $runs; filesystem $(stat -f -c %T "$b"))"
  echo
  reference_head s
  reference_row "--verify of the installation" "$tv" "sha1sum of its files one after another" "$ts"
  reference_row "the same" "$tv" "cat of its files" "$tc"
  reference_row "reinstall over a complete installation (mid-nonsolid, mod)" "$ta" "fresh install" "$tf"
  reference_row "--repair of it, 5 files deleted and 1 cut short" "$tp" "fresh install" "$tf"
  echo
  goal "--verify / sha1sum one after another" "$(ratio "$tv" "$ts")×" "≤ 0.6×"
  goal "--verify / cat" "$(ratio "$tv" "$tc")×" "≤ 1.3×"
  goal "reinstall over a complete installation / fresh install" "$(ratio "$ta" "$tf")×" "≤ 0.25×"
  goal "--repair (5 deleted, 1 cut short) / fresh install" "$(ratio "$tp" "$tf")×" "≤ 0.2×"
}
if [ "$mode" = integrity ]; then
  integrity
  print_goals
  exit 0
fi
if [ "$mode" = crash-safe ]; then
  crash_safe
  print_goals
  exit 0
fi

: > "$b/install.t"; : > "$b/cp.t"
install_once "$b/warm" "$b/mod" >/dev/null; cp_once "$b/warm-cp"; rm -rf "$b/warm" "$b/warm-cp"  # warm the cache
for _ in $(seq 1 "$runs"); do
  timed "$b/install.t" bash -c 'install_once "$0" "$1"' "$b/p-install" "$b/mod"
  sync
  timed "$b/cp.t" bash -c 'cp_once "$0"' "$b/p-cp"
  sync
done
ti=$(awk '{print $1}' "$b/install.t" | median); tc=$(awk '{print $1}' "$b/cp.t" | median)
rss=$(awk '{print $2}' "$b/install.t" | sort -n | tail -1)
echo "## Install against cp -r ($data_mib MiB game, $mod_files mod files, $runs runs each, alternating)"
echo
echo "| | median s | ratio |"
echo "|---|---|---|"
echo "| install (unattended, fresh prefix) | $ti | $(ratio "$ti" "$tc") |"
echo "| cp -r of the same trees | $tc | 1 |"
echo
echo "Peak resident set of the install: $((rss / 1024)) MiB ($rss KiB)."
echo
goal "1 GiB game folder: install / cp -r" "$(ratio "$ti" "$tc")×" "≤ 0.8×"

# --- An installer source: the stand-in innoextract copies the game's tree
# into its output folder; the install moves what it wrote. Against the
# stand-in's extraction alone; and the disk the run takes at its peak
# (prefix + scratch folder, sampled every 10 ms) against the game's size.
inst="$b/installer"; mkdir -p "$inst/tools"
cp "$child" "$inst/tools/innoextract"; cp "$child" "$inst/setup_tk.exe"
export b inst TKR_CHILD_PAYLOAD_innoextract="$game"
used_kib() { df --output=used "$b" | tail -n 1; }
: > "$b/inst-install.t"; : > "$b/inst-extract.t"
# A fresh GiB on a tmpfs in a virtual machine takes anything from 0.6 to
# 4 s to write, for the stand-in as for the install: twice the runs here,
# and the install's own work beyond its extraction timed from its log.
for _ in $(seq 1 $(( runs * 2 ))); do
  timed "$b/inst-install.t" bash -c 'rm -rf "$b/pi"; PATH="$inst/tools:$PATH" TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$inst/setup_tk.exe" TKR_SETUP_PREFIX="$b/pi" TKR_PKG_DIR="$pkg" "$exe"'
  timed "$b/inst-extract.t" bash -c 'rm -rf "$b/xi"; "$inst/tools/innoextract" --gog --silent --output-dir "$b/xi" "$inst/setup_tk.exe"'
done
own=()
for _ in 1 2 3; do
  rm -rf "$b/pi"
  PATH="$inst/tools:$PATH" TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$inst/setup_tk.exe" TKR_SETUP_PREFIX="$b/pi" \
    TKR_PKG_DIR="$pkg" "$exe" | stamp > "$b/inst.log"
  own+=("$(awk 'NR == 1 {first = $1} /Extracting GOG/ {e = $1} /Copying GOG/ {c = $1} {last = $1} END {print int((last - first - (c - e)) * 1000)}' "$b/inst.log")")
done
rm -rf "$b/pi" "$b/xi"; sync
before=$(used_kib); peak=$before
PATH="$inst/tools:$PATH" TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$inst/setup_tk.exe" TKR_SETUP_PREFIX="$b/pi" \
  TKR_PKG_DIR="$pkg" "$exe" > /dev/null &
ipid=$!
while kill -0 $ipid 2>/dev/null; do u=$(used_kib); [ "$u" -gt "$peak" ] && peak=$u; sleep 0.01; done
wait $ipid
game_kib=$(du -sk "$game" | cut -f1)
tinst=$(awk '{print $1}' "$b/inst-install.t" | median); text=$(awk '{print $1}' "$b/inst-extract.t" | median)
echo "## Install from an installer (stand-in innoextract, the same game)"
echo
pair_table "median s" "install from the installer" "$tinst" "the stand-in's extraction alone" "$text"
echo "The install's own work besides the extraction (from its first to its last log line, less the time from the"
echo "extraction's line to the copy's; three runs): $(printf '%s ms ' "${own[@]}")."
echo
goal "installer with a cp -r stand-in extraction: install / extraction alone" "$(ratio "$tinst" "$text")×" "≤ 1.05×"
if [ "$(stat -f -c %T "$b")" = tmpfs ]; then
  echo "Peak disk use of the run: $(( (peak - before) / 1024 )) MiB for a game of $(( game_kib / 1024 )) MiB:" \
       "$(ratio $(( peak - before )) "$game_kib")× (sampled every 10 ms)."
  echo
  goal "peak disk of that install / the game" "$(ratio $(( peak - before )) "$game_kib")×" "≤ 1.05×"
fi
unset TKR_CHILD_PAYLOAD_innoextract
real_installer

hundred_thousand() {
  # --- A game of 100,000 files of 64 bytes in 500 folders against cp -r.
  big="$b/game100k"
  python3 - "$big/Data" <<'EOF2'
import os, sys
for i in range(100000):
    d = os.path.join(sys.argv[1], "d%03d" % (i % 500))
    if i < 500: os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%06d.rvm" % i), "wb") as f: f.write(b"m" * 64)
EOF2
  mkdir -p "$b/home100k"  # a home without the downloads of the large-folder case: no mod
  export big
  alternate "$b/100k.t" 'rm -rf "$b/p100k"; HOME="$b/home100k" TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$big" TKR_SETUP_PREFIX="$b/p100k" TKR_PKG_DIR="$pkg" "$exe" > "$b/100k.log"' \
    "$b/100kcp.t" 'rm -rf "$b/c100k"; cp -r "$big/Data" "$b/c100k"'
  t100=$(awk '{print $1}' "$b/100k.t" | median); c100=$(awk '{print $1}' "$b/100kcp.t" | median)
  rss100=$(( $(awk '{print $2}' "$b/100k.t" | sort -n | tail -1) / 1024 ))
  echo "Game folder of 100,000 files of 64 bytes: $(grep -o 'Copied [0-9]* base' "$b/100k.log"), install $t100 s" \
       "against cp -r $c100 s ($(ratio "$t100" "$c100")×; medians of $runs alternating runs)," \
       "peak RSS $rss100 MiB."
  echo
  goal "100,000 files of 64 bytes: install / cp -r" "$(ratio "$t100" "$c100")×" "≤ 1.0×"
  local worst=$(( rss100 > rss / 1024 ? rss100 : rss / 1024 ))
  goal "peak RSS of the installs" "$worst MiB" "≤ 32 MiB"
}
if [ "$mode" = goals ]; then
  echo "## A game of 100,000 files"
  echo
  hundred_thousand
  parallel_cases
  print_goals
  exit 0
fi

# --- The mod from a .7z: install (small game) against 7z x + cp -r.
small="$b/small-game"; mkdir -p "$small/Data"; echo x > "$small/Data/a.rvk"
(cd "$b/mod" && "$sevenzip" a -bd -y -mx=1 "$b/mod.7z" Vestrova >/dev/null)
export small sevenzip b
alternate "$b/7z-install.t" 'rm -rf "$b/p7"; TKR_SETUP_AUTORUN=1 TKR_SETUP_GOG_PATH="$small" TKR_SETUP_MOD_PATH="$b/mod.7z" TKR_SETUP_PREFIX="$b/p7" TKR_PKG_DIR="$pkg" "$exe"' \
  "$b/7z-manual.t" 'rm -rf "$b/x7" "$b/c7"; "$sevenzip" x -y -o"$b/x7" "$b/mod.7z" && cp -r "$b/x7/Vestrova" "$b/c7"'
t7=$(awk '{print $1}' "$b/7z-install.t" | median); m7=$(awk '{print $1}' "$b/7z-manual.t" | median)
echo "## Mod from a .7z ($mod_files files)"
echo
echo "| | median s | ratio |"
echo "|---|---|---|"
echo "| install from the .7z (1-file game) | $t7 | $(ratio "$t7" "$m7") |"
echo "| 7z x, then cp -r of the result | $m7 | 1 |"
echo

# --- Face archive: 300 MiB, 20,000 entries, twenty portraits.
python3 - "$b/Faces.rvk" <<'EOF'
import struct, sys
n, size = 20000, 15 * 1024 + 400
with open(sys.argv[1], "wb") as f:
    header = bytearray(532); struct.pack_into("<iH", header, 512, n, 0); header[522:524] = b"\x00\x02"
    f.write(header)
    block = bytes(range(256)) * (size // 256) + bytes(size % 256)
    table = bytearray()
    for i in range(n):
        name = ("BigFaces\\%d.rvi" % (200 + i // 1000)) if i % 1000 == 7 else "Other\\face%d.rvi" % i
        rec = bytearray(280); rec[:len(name)] = name.encode()
        struct.pack_into("<II", rec, 256, 532 + i * size, size)
        table += rec
        f.write(block)
    f.write(table)
EOF
echo "## Face archive ($(du -m "$b/Faces.rvk" | cut -f1) MiB, 20,000 entries)"
echo
for _ in 1 2 3; do "$bench" faces "$b/Faces.rvk" "$b/faces-out"; done | tail -1 | awk '
  {for (i = 1; i <= NF; i++) {split($i, kv, "="); v[kv[1]] = kv[2]}}
  END {printf "Extracting the 20 portraits: %s ms; reading the whole file (cached): %s ms; ratio %.4f.\n", v["extract_ms"], v["read_all_ms"], v["extract_ms"] / v["read_all_ms"]}'
echo "Bytes read: counted by the test FaceArchiveReads.OnlyTheHeaderTheTableAndTheTwentyEntries."
echo

frame_loop


# --- Large folders: a Downloads folder of 50,000 entries, a game of 100,000 files.
dl="$HOME/Downloads"; mkdir -p "$dl"
(cd "$dl" && seq -f 'download %05g.zip' 1 49998 | xargs -d '\n' touch)
touch "$dl/setup_thrask_kovarra_classic_6.08dlc_(67213).exe" "$dl/SCI-7609-VA.7z"
echo "## Large folders"
echo
echo "Downloads with $(ls "$dl" | wc -l) entries:"
echo
"$bench" detect | sed 's/^/- auto-detection: /'
"$bench" browser "$dl" | sed 's/^/- browser: /'
: > "$b/start.t"
for _ in $(seq 1 "$runs"); do
  timed "$b/start.t" env TKR_SETUP_SCREENSHOT="$b/start.bmp" "$exe"
done
echo "- start-up to the fifth presented frame (screenshot mode, includes four 16 ms waits), median of $runs: $(awk '{print $1}' "$b/start.t" | median) s"
echo
hundred_thousand
parallel_cases
print_goals
