# Sourced by the tests that run programs under Wine. Paths between the two
# systems, as the prefix's drives map them (C: is its drive_c, Z: the
# root), worked out here without starting a Wine program: a helper such as
# winepath can fail to start, and its complaint would become the path.
#   win PATH     the Windows path of a Unix path
#   unix PATH    the Unix path of a Windows path on C: or Z:
wine_drive_c=$(realpath -m "${WINEPREFIX:-$HOME/.wine}/drive_c")
win() {
  local p
  p=$(realpath -m "$1")
  case "$p/" in
    "$wine_drive_c"/*) p="C:${p#"$wine_drive_c"}" ;;
    *) p="Z:$p" ;;
  esac
  p=${p//\//\\}
  [ "${#p}" -gt 3 ] || p="${p:0:2}\\"
  printf '%s\n' "$p"
}
unix() {
  local p=${1//\\//}
  case "$p" in
    [Cc]:*) p="$wine_drive_c${p:2}" ;;
    [Zz]:*) p="${p:2}" ;;
  esac
  printf '%s\n' "${p:-/}"
}
