#!/usr/bin/env bash
# kill_test.sh OUTDIR EXE CHILD [WINE INNOEXTRACT_EXE SEVENZIP_EXE]
# Setups killed outright at random moments (SIGKILL of Setup's process
# group; under WINE of the runner, which takes Setup with it) never damage
# an installation: killed before its renames a run leaves it byte for byte
# as it was, during them (its journal there) each file holds one version's
# whole bytes, after them every file is the new one. Five kills each of a
# reinstall and of a fresh install, from a game folder and from a real
# installer (real innoextract), with a real .7z (real 7-Zip); each reinstall
# changes every file. The next run after each kill ends complete with
# nothing staged left. Then runs ended during their renames (a hook) are
# finished by the next start of Setup in each mode: --install, the window,
# the uninstaller. TKR_KILL_SEED replays.
set -u
out=$(realpath -m "$1"); exe=$(realpath "$2"); child=$(realpath "$3"); wine=${4:-}
here=$(dirname "$(realpath "$0")")
. "$here/install_check.sh"
rm -rf "$out"; mkdir -p "$out"/{app,pkg/bin,home,tmp} && cd "$out" || exit 1
cp "$child" pkg/bin/tkr-en.exe; echo sdl > pkg/bin/SDL2.dll
installer="$here/data/real-installers/single-6.0.5/setup_thrask_kovarra_classic_1.0_(11111).exe"
innoextract --gog --silent --output-dir from-installer "$installer" > /dev/null || exit 1
# Two versions of the game folder and the mod (files of 1 B to 768 KiB, a
# few in one version only), and the digests of every version of a target.
python3 - <<'EOF' || exit 1
import hashlib, json, os, random
r, versions = random.Random(43), {}
def tree(root, names, v):
    for i, name in enumerate(names):
        os.makedirs(os.path.dirname(f"{root}/{name}"), exist_ok=True)
        open(f"{root}/{name}", "wb").write(bytes([v]) * 16 + r.randbytes(r.randrange(1, 768 << 10 if i % 3 == 0 else 96 << 10)))
for v in (1, 2):
    tree(f"src-v{v}", [f"Data/Big/d{i % 7}/f{i}.rvk" for i in range(90)] + [f"Data/Only/v{v}-{i}.rvk" for i in range(5)], v)
    tree(f"mod-v{v}/Vestrova", [f"Data-VA/Maps/va{i}.rvm" for i in range(30)] + ["Data/Big/d1/f8.rvk"], v)
for root, to, v in [("src-v1/Data", "game/Data", 1), ("src-v2/Data", "game/Data", 2), ("from-installer/app/Data", "game/Data", 0),
                    ("mod-v1/Vestrova", "game", 1), ("mod-v2/Vestrova", "game", 2)]:
    for d, _, files in os.walk(root):
        for name in files:
            digest = hashlib.sha1(open(os.path.join(d, name), "rb").read()).hexdigest()
            versions.setdefault(f"{to}/{os.path.relpath(os.path.join(d, name), root)}", {})[digest] = v
json.dump(versions, open("versions.json", "w"))
EOF
for v in 1 2; do (cd "mod-v$v" && 7zz a -bd -y -mx1 ../mod-v$v.7z Vestrova > /dev/null) || exit 1; done

if [ -n "$wine" ]; then
  cp "$exe" "$(dirname "$exe")/SDL2.dll" "$5" "$6" app/
  . "$here/wine_paths.sh"
  temp="${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/Temp"
  setup() { local log=$1; shift; env TKR_PKG_DIR="$(win "$out/pkg")" "$wine" "$out/app/tkr-setup.exe" "$@" > "$log" 2>&1 & pid=$!; }
  kill_setup() { kill -KILL "$pid"; }
else
  win() { echo "$1"; }
  temp="$out/tmp"
  setup() { local log=$1; shift; env TMPDIR="$temp" TKR_PKG_DIR="$out/pkg" setsid "$exe" "$@" > "$log" 2>&1 & pid=$!; }
  kill_setup() { kill -KILL -- "-$pid"; }
fi
export HOME="$out/home" USERPROFILE="$out/home" SDL_VIDEODRIVER=dummy
unset TKR_SETUP_AUTORUN TKR_SETUP_STEP TKR_SETUP_SCREENSHOT TKR_SETUP_GOG_PATH TKR_SETUP_MOD_PATH TKR_SETUP_PREFIX
unset LOCALAPPDATA XDG_DATA_HOME
fail=0
check() { if ! eval "$2"; then echo "FAIL [$1]: $2"; fail=1; fi; }
until_true() { local i; for i in $(seq 1 1200); do eval "$1" && return 0; sleep 0.1; done; return 1; }
# Setup's programs: its tools, and the engine it tests.
# (The whole test folder in the pattern: another test's kills never reach these.)
programs="$(printf '%s' "${out#/}" | sed 's|/|[/\\\\]|g')[/\\\\](app|tmp|p-[a-z-]*[/\\\\]bin)[/\\\\]"
state() {  # PREFIX BEFORE.json VERSION [WANTED]: before, during or after the renames, then each fault
  python3 - "$@" <<'EOF'
import hashlib, json, os, re, sys
prefix, before, version = sys.argv[1], json.load(open(sys.argv[2])), int(sys.argv[3])
versions, now = json.load(open("versions.json")), {}
for d, _, files in os.walk(prefix):
    for name in files:
        rel = os.path.relpath(os.path.join(d, name), prefix).replace(os.sep, "/")
        if not re.search(r"\.~tkr[0-9]+$", rel):  # staged, not yet the installation's
            now[rel] = hashlib.sha1(open(os.path.join(d, name), "rb").read()).hexdigest()
state = "during" if "setup-renames.txt" in now else "before" if now == before else "after"
faults = [f"  {rel}: no version's whole content" for rel, h in now.items() if rel in versions and h not in versions[rel]]
if state == "after":  # what the run writes holds its version
    faults += [f"  {rel}: not version {version}" for rel, h in now.items()
               if version in versions.get(rel, {}).values() and versions[rel].get(h) not in (0, version)]
if len(sys.argv) > 4 and state != sys.argv[4]: faults.append(f"  {state} the renames, not {sys.argv[4]}")
print(state); print("\n".join(faults[:5]), end="")
EOF
}
snapshot() { python3 -c 'import hashlib, json, os, sys
p = sys.argv[1]; json.dump({os.path.relpath(os.path.join(d, n), p).replace(os.sep, "/"): hashlib.sha1(open(os.path.join(d, n), "rb").read()).hexdigest()
    for d, _, fs in os.walk(p) for n in fs}, open(sys.argv[2], "w"))' "$1" "$2"; }
seed=${TKR_KILL_SEED:-$RANDOM}; RANDOM=$seed; kills=0; moments=(); declare -A states=()
while IFS='|' read -r road how; do
  prefix="$out/p-$road-$how"
  args() { local game="$out/src-v$1"; [ "$road" = installer ] && game=$installer
    echo --install --game "$(win "$game")" --mod "$(win "$out/mod-v$1.7z")" --dir "$(win "$prefix")" --language en --no-shortcuts; }
  started=$(date +%s%N); setup "$road-$how-first.log" $(args 1); wait "$pid"; rc=$?
  took=$(( ($(date +%s%N) - started) / 1000000 ))  # the kills fall within the first install's time
  check "$road-$how first" "[ $rc -eq 0 ]"
  for version in 2 1 2 1 2; do
    name="$road-$how-$((kills % 5 + 1))"
    [ "$how" = fresh ] && rm -rf "$prefix"
    mkdir -p "$prefix"; snapshot "$prefix" before.json
    setup "$name-killed.log" $(args $version)
    moment=$(( RANDOM % (took + 1) )); moments+=("$moment")
    sleep "$(printf '%d.%03d' $((moment / 1000)) $((moment % 1000)))"
    kill_setup 2>/dev/null; wait "$pid" 2>/dev/null
    pkill -KILL -f "$programs"  # as in a power cut, also a program killed between its start and its job
    kills=$((kills + 1))
    check "$name" "until_true '! pgrep -f \"\$programs\" > /dev/null'"
    faults=$(state "$prefix" before.json "$version"); found=${faults%%$'\n'*}; faults=${faults#"$found"}
    states[$found]=$(( ${states[$found]:-0} + 1 ))
    [ -z "$faults" ] || { echo "FAIL [$name]: killed after $moment ms of $took, $found the renames:$faults"; fail=1; }
    setup "$name-next.log" $(args $version); wait "$pid"; rc=$?
    data="$out/src-v$version/Data"; [ "$road" = installer ] && data="$out/from-installer/app/Data"
    check "$name next" "[ $rc -eq 0 ] && check_complete '$prefix' '$data' '$out/mod-v$version/Vestrova' pkg"
    check "$name next: staged" "[ -z \"\$(find '$prefix' -name '*.~tkr[0-9]*')\" ] && [ ! -e '$prefix/setup-renames.txt' ]"
    check "$name next: scratch" "[ -z \"\$(ls -A '$temp' | grep '^tkr-win64-work-')\" ]"
  done
done <<'ROWS'
folder|over
folder|fresh
installer|over
installer|fresh
ROWS
check kills "[ $kills -eq 20 ]"
[ $fail -eq 0 ] || echo "the moments (ms): ${moments[*]}; TKR_KILL_SEED=$seed replays them"

# Ended during the renames: the next start in each mode finishes them, and
# its log says so. (The record is the earlier run's until the next install.)
for mode in install window uninstall; do
  prefix="$out/r-$mode"
  setup "r-$mode-first.log" $(road=folder; args 1); wait "$pid"; snapshot "$prefix" before.json
  TKR_SETUP_END_AFTER_RENAMES=40 setup "r-$mode-ended.log" $(road=folder; args 2); wait "$pid"
  check "r-$mode ended" "[ -z \"\$(state '$prefix' before.json 2 during | tail -n +2)\" ]"
  case $mode in
    install) setup "r-$mode-next.log" $(road=folder; args 2); wait "$pid"
             check "r-$mode next" "check_complete '$prefix' '$out/src-v2/Data' '$out/mod-v2/Vestrova' pkg" ;;
    window) TKR_SETUP_PREFIX="$(win "$prefix")" TKR_SETUP_SCREENSHOT="$(win "$out/window.bmp")" setup "r-$mode-next.log"; wait "$pid"
            check "r-$mode next" "[ -z \"\$(state '$prefix' before.json 2 after | tail -n +2)\" ]" ;;
    uninstall) setup "r-$mode-next.log" --uninstall /S "$(win "$prefix")"; wait "$pid"
               check "r-$mode next" "[ ! -e '$prefix/game' ]" ;;
  esac
  check "r-$mode next" "grep -q 'Finished the installation that a Setup ended midway left in' r-$mode-next.log"
  check "r-$mode next" "[ ! -e '$prefix/setup-renames.txt' ] && [ -z \"\$(find '$prefix' -name '*.~tkr[0-9]*' 2>/dev/null)\" ]"
done
[ $fail -eq 0 ] && echo "kills: $kills setups ended outright at random moments (${states[before]:-0} before their renames, ${states[during]:-0} during, ${states[after]:-0} after) left the installation as it was or whole, the next run completed each; runs ended during their renames were finished by --install, the window and the uninstaller"
exit $fail
