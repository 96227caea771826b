#!/usr/bin/env bash
# layering_test.sh SOURCE_DIR
# The install job is a part of its own: no file of install/ (its tests
# included) includes anything of the window, app/ or ui/.
set -u
cd "$1" || exit 1
found=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](app|ui)/' install/* 2>/dev/null)
if [ -n "$found" ]; then
  echo "install/ includes the window's code:"
  echo "$found"
  exit 1
fi
echo "install/ includes nothing of app/ or ui/ ($(ls install | wc -l) files)"
