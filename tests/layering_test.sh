#!/usr/bin/env bash
# layering_test.sh SOURCE_DIR
# The folders are floors, from the ground up: platform/, discovery/,
# install/, state/, ui/, app/. A file (its tests included) includes only
# files of its own floor and of those below it. A shared test helper in
# tests/ stands on the highest floor of what it includes, so a test may
# include it only from that floor up.
# Exit 0 when the house is in order; 1 with every include that runs up
# named.
#   layering_test.sh --cases: the check itself, on small trees made here:
#   each row an include and whether it must pass.
set -u
if [ "${1:-}" = "--cases" ]; then
  self=$(realpath "$0")
  status=0
  while IFS='|' read -r file includes expect; do
    tree=$(mktemp -d)
    mkdir -p "$tree/$(dirname "$file")" "$tree/tests"
    printf '#include "app/frame.h"\n' > "$tree/tests/driver.h"
    printf '#include "platform/os.h"\n' > "$tree/tests/temp.h"
    printf '#include "%s"\n' "$includes" > "$tree/$file"
    if bash "$self" "$tree" > /dev/null; then got=pass; else got=fail; fi
    rm -rf "$tree"
    [ "$got" = "$expect" ] || { echo "$file including $includes: $got, not $expect"; status=1; }
  done <<'ROWS'
ui/pages.cpp|platform/os.h|pass
ui/pages.cpp|state/wizard_state.h|pass
platform/os_posix.cpp|discovery/seven_zip.h|fail
discovery/auto_detect.cpp|state/wizard_state.h|fail
install/base_game_test.cpp|ui/draw.h|fail
state/frame_input.cpp|ui/frame.h|fail
ui/pages.cpp|app/main.h|fail
install/x_test.cpp|tests/temp.h|pass
ui/pages_test.cpp|tests/driver.h|fail
app/keyboard_test.cpp|tests/driver.h|pass
ROWS
  [ $status = 0 ] && echo "every row as expected"
  exit $status
fi
cd "$1" || exit 1
exec python3 - <<'EOF'
import os, re, sys

FLOORS = ["platform", "discovery", "install", "state", "ui", "app"]
floor_of = {name: i for i, name in enumerate(FLOORS)}
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
sources = (".h", ".cpp", ".c")

def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return include.findall(f.read())

# A helper of tests/ stands as high as the highest file it includes.
helper_floor = {}
def helper(path, seen=()):
    if path in helper_floor:
        return helper_floor[path]
    if path in seen or not os.path.isfile(path):
        return 0
    top = 0
    for inc in includes(path):
        folder = inc.split("/")[0]
        if folder == "tests":
            top = max(top, helper(inc, seen + (path,)))
        elif folder in floor_of:
            top = max(top, floor_of[folder])
    helper_floor[path] = top
    return top

faults = []
checked = 0
for folder in FLOORS:
    if not os.path.isdir(folder):
        continue
    for name in sorted(os.listdir(folder)):
        if not name.endswith(sources):
            continue
        path = folder + "/" + name
        checked += 1
        mine = floor_of[folder]
        for inc in includes(path):
            top = inc.split("/")[0]
            if top in floor_of and floor_of[top] > mine:
                faults.append(f"{path} ({folder}/) includes {inc}, a floor above it")
            elif top == "tests" and inc.endswith(".h") and helper(inc) > mine:
                faults.append(f"{path} ({folder}/) includes {inc}, which includes {FLOORS[helper(inc)]}/, a floor above it")

if faults:
    print("Includes that run against the floors (" + " < ".join(FLOORS) + "):")
    for line in faults:
        print("  " + line)
    sys.exit(1)
print(f"{checked} files, every include at its own floor or below ({' < '.join(FLOORS)})")
EOF
