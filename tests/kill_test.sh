#!/usr/bin/env bash
# kill_test.sh OUTDIR EXE CHILD [WINE INNOEXTRACT_EXE SEVENZIP_EXE]
# A setup ended outright at a random moment, as a power cut or the task
# manager ends it (SIGKILL of Setup and its children; under WINE its
# programs go with it), never leaves a file of the installation cut short
# or empty: each is its old content or its new one. Four rows of five kills:
# a reinstall over a complete installation and a fresh install, from a game
# folder and from a real GOG installer (the real innoextract), each with a
# real .7z mod (the real 7-Zip); every reinstall changes the mod's files
# and, from the folder, the game's. After each kill the next run ends
# complete and byte-exact, with nothing half-written left anywhere.
# TKR_KILL_SEED replays the moments of an earlier run.
set -u
out=$(realpath -m "$1"); exe=$(realpath "$2"); child=$(realpath "$3"); wine=${4:-}
here=$(dirname "$(realpath "$0")")
. "$here/install_check.sh"
rm -rf "$out"; mkdir -p "$out"/{app,pkg/bin,home,tmp} || exit 1
cd "$out"
cp "$child" pkg/bin/tkr-en.exe; echo sdl > pkg/bin/SDL2.dll
installer="$here/data/real-installers/single-6.0.5/setup_thrask_kovarra_classic_1.0_(11111).exe"
innoextract --gog --silent --output-dir from-installer "$installer" > /dev/null || exit 1

# Two versions of a game folder and of the mod, every file of one unlike
# the other's (sizes too), some files in one version only.
python3 - <<'EOF' || exit 1
import os, random
r = random.Random(43)
def tree(root, names, version):
    for i, name in enumerate(names):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        size = r.randrange(1, 96 * 1024) if i % 3 else r.randrange(256 * 1024, 768 * 1024)
        with open(path, "wb") as f:
            f.write(bytes([version]) * 16 + r.randbytes(size))
base = [f"Data/Big/d{i % 7}/f{i}.rvk" for i in range(90)]
for v in (1, 2):
    tree(f"src-v{v}", base + [f"Data/Only/v{v}-{i}.rvk" for i in range(5)], v)
    tree(f"mod-v{v}/Vestrova", [f"Data-VA/Maps/va{i}.rvm" for i in range(30)] + ["Data/Big/d1/f8.rvk"], v)
EOF
for v in 1 2; do (cd "mod-v$v" && 7zz a -bd -y -mx1 ../mod-v$v.7z Vestrova > /dev/null) || exit 1; done

if [ -n "$wine" ]; then
  cp "$exe" "$(dirname "$exe")/SDL2.dll" "$5" "$6" app/
  . "$here/wine_paths.sh"
  # The prefix's own temporary folder: Setup runs directly under the
  # runner, so that killing the runner kills Setup.
  temp="${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/Temp"
  setup() {  # LOG ARGS...: in the background; its process in pid
    local log=$1; shift
    env TKR_PKG_DIR="$(win "$out/pkg")" "$wine" "$out/app/tkr-setup.exe" "$@" > "$log" 2>&1 &
    pid=$!
  }
  kill_setup() { kill -KILL "$pid"; }  # the runner's program dies with it, its tools with their job
else
  win() { echo "$1"; }
  temp="$out/tmp"
  setup() {
    local log=$1; shift
    env TMPDIR="$temp" TKR_PKG_DIR="$out/pkg" setsid "$exe" "$@" > "$log" 2>&1 &
    pid=$!
  }
  kill_setup() { kill -KILL -- "-$pid"; }  # Setup and its tools: its own process group
fi
export HOME="$out/home" USERPROFILE="$out/home" SDL_VIDEODRIVER=dummy
unset TKR_SETUP_AUTORUN TKR_SETUP_STEP TKR_SETUP_SCREENSHOT TKR_SETUP_GOG_PATH TKR_SETUP_MOD_PATH TKR_SETUP_PREFIX
unset LOCALAPPDATA XDG_DATA_HOME
fail=0
check() { if ! eval "$2"; then echo "FAIL [$1]: $2"; fail=1; fi; }
until_true() { local i; for i in $(seq 1 1200); do eval "$1" && return 0; sleep 0.1; done; return 1; }
marker=$(basename "$out")
# Setup's programs: its tools, and the engine it tests (in an installation).
programs="$marker[/\\\\](app|tmp|p-[a-z-]*[/\\\\]bin)[/\\\\]"
tools_left() { pgrep -f "$programs" > /dev/null; }
seed=${TKR_KILL_SEED:-$RANDOM}; RANDOM=$seed

install_args() {  # ROAD VERSION PREFIX
  local game="$out/src-v$2"; [ "$1" = installer ] && game=$installer
  echo --install --game "$(win "$game")" --mod "$(win "$out/mod-v$2.7z")" --dir "$(win "$3")" --language en --no-shortcuts
}
# Every file of the installation that a source names holds one source's
# bytes whole (their digests are taken once); half-written files
# (".~tkr<n>") are passed over: the next run removes them.
python3 - "$out" <<'EOF' || exit 1
import hashlib, json, os, sys
out = sys.argv[1]
versions = {}
for root, to in [("src-v1/Data", "game/Data"), ("src-v2/Data", "game/Data"), ("from-installer/app/Data", "game/Data"),
                 ("mod-v1/Vestrova", "game"), ("mod-v2/Vestrova", "game")]:
    root = os.path.join(out, root)
    for d, _, files in os.walk(root):
        for name in files:
            path = os.path.join(d, name)
            target = to + "/" + os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, "rb") as f:
                versions.setdefault(target, []).append(hashlib.sha1(f.read()).hexdigest())
json.dump(versions, open(os.path.join(out, "versions.json"), "w"))
EOF
judge() {  # PREFIX: prints each file that is no version's whole content
  python3 - "$1" "$out/versions.json" <<'EOF'
import hashlib, json, os, re, sys
prefix, known = sys.argv[1:3]
versions = json.load(open(known))
for d, _, files in os.walk(prefix):
    for name in files:
        rel = os.path.relpath(os.path.join(d, name), prefix).replace(os.sep, "/")
        if rel in versions and not re.search(r"[.]~tkr[0-9]+$", name):
            with open(os.path.join(d, name), "rb") as f:
                data = f.read()
            if hashlib.sha1(data).hexdigest() not in versions[rel]:
                print(f"  {rel}: {len(data)} bytes, no version's whole content")
EOF
}
half_written() { find "$1" -name '*.~tkr[0-9]*' | head -3; }

kills=0; moments=()
# road | fresh or over a complete installation
while IFS='|' read -r road how; do
  prefix="$out/p-$road-$how"
  # The first, whole install, timed: the kills fall within its time.
  started=$(date +%s%N)
  setup "$road-$how-first.log" $(install_args "$road" 1 "$prefix")
  wait "$pid"; rc=$?
  took=$(( ($(date +%s%N) - started) / 1000000 ))
  check "$road-$how first" "[ $rc -eq 0 ]"
  version=1
  for k in 1 2 3 4 5; do
    name="$road-$how-$k"
    [ "$how" = fresh ] && rm -rf "$prefix"
    version=$((3 - version))
    data="$out/src-v$version/Data"; [ "$road" = installer ] && data="$out/from-installer/app/Data"
    mapfile -t args < <(install_args "$road" "$version" "$prefix" | tr ' ' '\n')
    setup "$name-killed.log" "${args[@]}"
    moment=$(( RANDOM % (took + 1) )); moments+=("$moment")
    sleep "$(printf '%d.%03d' $((moment / 1000)) $((moment % 1000)))"
    kill_setup 2>/dev/null; wait "$pid" 2>/dev/null
    # Its programs end too, as they do in a power cut (on Windows the job
    # they run in ends them, but for one killed between its start and its
    # job, which would hold its file).
    pkill -KILL -f "$programs"
    kills=$((kills + 1))
    check "$name" "until_true '! tools_left'"
    faults=$(judge "$prefix")
    [ -z "$faults" ] || { echo "FAIL [$name]: killed after $moment ms of $took, cut files:"; echo "$faults" | head -5; fail=1; }
    # The next run completes it, and nothing half-written stays.
    setup "$name-next.log" "${args[@]}"
    wait "$pid"; rc=$?
    check "$name next" "[ $rc -eq 0 ] && check_complete '$prefix' '$data' '$out/mod-v$version/Vestrova' pkg"
    check "$name next" "[ -z \"\$(half_written '$prefix')\" ]"
    check "$name next" "[ -z \"\$(ls -A '$temp' | grep '^tkr-win64-work-')\" ]"
  done
done <<'ROWS'
folder|over
folder|fresh
installer|over
installer|fresh
ROWS

check kills "[ $kills -eq 20 ]"
[ $fail -eq 0 ] || echo "the moments (ms): ${moments[*]}; TKR_KILL_SEED=$seed replays them"
[ $fail -eq 0 ] && echo "kills: $kills setups ended outright at random moments left no file cut short, and the next run completed each"
exit $fail
