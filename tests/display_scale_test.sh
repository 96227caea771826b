#!/usr/bin/env bash
# display_scale_test.sh OUTDIR [RUNNER] EXE
# The window at the display's scale, on a real X server (Xvfb): every page
# at 2x is the 1x picture with each pixel doubled, 1.5x is 1290x780, a
# click on a doubled button presses it, and a screen too small for 2x gets
# the largest window that fits. The Linux build takes the scale from
# TKR_SETUP_SCALE; the Windows build under Wine from the system's DPI set
# in the prefix (LogPixels), as a player's Windows sets it.
set -u
out=$(realpath -m "$1"); shift
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
. "$(dirname "$0")/screenshot_env.sh"
screenshot_sandbox "$out"
unset SDL_VIDEODRIVER TKR_SETUP_SCALE TKR_SETUP_STEP
run=("$@")
windows=0; [ $# -gt 1 ] && windows=1
fail=0
servers=()
# Wine's desktop process belongs to the X display it started on: the
# prefix's server is ended before each screen and after the last, and held
# up again afterwards (as test-all.sh holds it) without a display.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
restart_wine() {
  [ $windows = 1 ] || return 0
  "$wineserver" -k </dev/null >/dev/null 2>&1; "$wineserver" -w </dev/null >/dev/null 2>&1
}
cleanup() {
  if [ $windows = 1 ]; then
    set_dpi 96
    restart_wine
    # Their output must not hold the test's own open.
    env -u DISPLAY "$wineserver" -p </dev/null >/dev/null 2>&1
    env -u DISPLAY "${run[0]}" cmd /c exit 0 </dev/null >/dev/null 2>&1
  fi
  [ ${#servers[@]} -gt 0 ] && kill "${servers[@]}" 2>/dev/null
}
trap cleanup EXIT

# start_screen WxH: an X server of that size; sets DISPLAY.
start_screen() {
  local fd_file="$out/display-$1"
  # -noreset: the pointer stays where it is put when the last client goes.
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$fd_file" 2>/dev/null &
  servers+=($!)
  local n
  for n in $(seq 1 200); do [ -s "$fd_file" ] && break; sleep 0.05; done
  restart_wine
  export DISPLAY=":$(head -n1 "$fd_file")"
  # The pointer starts in the middle of the screen, where the window opens:
  # it goes to the corner, so only the clicks the test makes land.
  python3 -c "import ctypes as c; x = c.CDLL('libX11.so.6'); x.XOpenDisplay.restype = c.c_void_p
x.XDefaultRootWindow.restype = c.c_ulong; d = c.c_void_p(x.XOpenDisplay(None))
x.XWarpPointer(d, c.c_ulong(0), c.c_ulong(x.XDefaultRootWindow(d)), 0, 0, 0, 0, 0, 0); x.XCloseDisplay(d)"
}
# set_dpi N: the Windows system's DPI in the Wine prefix (96 is 100 %).
set_dpi() {
  "${run[0]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
# shot NAME [VAR=VALUE...] [ARG...]: a screenshot into NAME.bmp, standard
# error kept.
shot() {
  local name=$1 vars=(); shift
  while [ $# -gt 0 ] && [[ $1 == *=* ]]; do vars+=("$1"); shift; done
  env "${vars[@]}" TKR_SETUP_SCREENSHOT="$out/$name.bmp" "${run[@]}" "$@" >/dev/null 2>"$out/$name.err"
}
size_is() {  # size_is NAME "W H"
  local got; got=$(bmp_size "$out/$1.bmp" 2>/dev/null)
  [ "$got" = "$2" ] || { echo "$1: the picture is '$got', wanted '$2'"; fail=1; }
}
doubled() {  # doubled ONE TWO [TOP:BOTTOM]: TWO is ONE with every pixel a 2x2 block (but those rows of ONE)
  python3 - "$out/$1.bmp" "$out/$2.bmp" "${3:-0:0}" <<'EOF' || { echo "$2 is not $1 doubled"; fail=1; }
import struct, sys
def rows(path):
    d = open(path, 'rb').read()
    off, (w, h) = struct.unpack('<I', d[10:14])[0], struct.unpack('<ii', d[18:26])
    r = [d[off + i * w * 4: off + (i + 1) * w * 4] for i in range(abs(h))]
    return w, r[::-1] if h > 0 else r
w1, one = rows(sys.argv[1]); w2, two = rows(sys.argv[2])
top, bottom = map(int, sys.argv[3].split(':'))
if w2 != 2 * w1 or len(two) != 2 * len(one): sys.exit(1)
for y, row in enumerate(two):
    if top <= y // 2 < bottom: continue
    small = one[y // 2]
    if row != b''.join(small[4 * x: 4 * x + 4] * 2 for x in range(w1)): sys.exit(1)
EOF
}
# scaled VALUE: how the scale is set on this build.
scaled() {
  if [ $windows = 1 ]; then set_dpi "$(python3 -c "print(round(96 * $1))")"; else export TKR_SETUP_SCALE=$1; fi
}
unscaled() { if [ $windows = 1 ]; then set_dpi 96; else unset TKR_SETUP_SCALE; fi; }

start_screen 1920x1200
# Every page, and a click at Next's middle (687, 492) in window pixels.
unscaled
for step in 0 1 2 3 4; do shot "one-$step" TKR_SETUP_STEP=$step; done
shot one-click TKR_SETUP_KEYS=Click@687,492
mkdir -p TKR-Native-Port/Uninstall
printf 'file Play.bat\nfile Uninstall/installed-files.txt\n' > TKR-Native-Port/Uninstall/installed-files.txt
shot one-uninstall TKR_SETUP_PREFIX=TKR-Native-Port --uninstall
scaled 2
for step in 0 1 2 3 4; do
  shot "two-$step" TKR_SETUP_STEP=$step
  size_is "two-$step" "1720 1040"
  # The Options page's room line names the free space, which may move
  # between two runs: that band alone is left out there.
  band=; [ $step = 2 ] && band=314:328
  doubled "one-$step" "two-$step" $band
done
shot two-click TKR_SETUP_KEYS=Click@1374,984
doubled one-click two-click
cmp -s "$out/one-0.bmp" "$out/one-click.bmp" && { echo "the click on Next did nothing"; fail=1; }
shot two-uninstall TKR_SETUP_PREFIX=TKR-Native-Port --uninstall
doubled one-uninstall two-uninstall
scaled 1.5
shot half-0 TKR_SETUP_STEP=0
size_is half-0 "1290 780"
unscaled
if [ $windows = 1 ]; then
  # The variable sets the scale on Windows too, over the system's.
  shot var-0 TKR_SETUP_STEP=0 TKR_SETUP_SCALE=2
  doubled one-0 var-0
  set_dpi 192
  shot var-1 TKR_SETUP_STEP=0 TKR_SETUP_SCALE=1
  size_is var-1 "860 520"
  set_dpi 96
fi
kill "${servers[@]}" 2>/dev/null; servers=()

# A screen too small for 2x.
start_screen 1280x800
scaled 2
shot small-0 TKR_SETUP_STEP=0
read -r w h < <(bmp_size "$out/small-0.bmp")
if [ $windows = 1 ]; then
  # The system asks for 2: the largest window that fits, in proportion.
  if ! [ "$w" -gt 860 ] || ! [ "$w" -le 1280 ] || ! [ "$h" -le 800 ] || [ $(( (w * 520 + 430) / 860 )) != "$h" ]; then
    echo "small screen at 192 DPI: a ${w}x${h} window"; fail=1
  fi
else
  # A value too big for the screen is ignored with one line.
  size_is small-0 "860 520"
  [ "$(wc -l < "$out/small-0.err")" = 1 ] && grep -q '^tkr-setup: TKR_SETUP_SCALE=2 is ignored' "$out/small-0.err" ||
    { echo "small screen: standard error said '$(cat "$out/small-0.err")'"; fail=1; }
fi
unscaled
shot bad-0 TKR_SETUP_STEP=0 TKR_SETUP_SCALE=abc
size_is bad-0 "860 520"
grep -q '^tkr-setup: TKR_SETUP_SCALE=abc is ignored: it must be a number of 1 or more' "$out/bad-0.err" ||
  { echo "a bad value: standard error said '$(cat "$out/bad-0.err")'"; fail=1; }

[ $fail = 0 ] && echo "every page and the uninstaller doubled at 2x, 1290x780 at 1.5x, a click on a doubled Next, a small screen and a bad value: as they should be"
exit $fail
