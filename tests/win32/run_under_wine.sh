#!/usr/bin/env bash
# Builds the Win32 test programs with mingw-w64 into $1 and runs each under Wine, in a private
# Wine prefix inside that folder (booted once and kept for later runs of the same build). $2 is the
# app build's folder of generated headers (the version resource reads its version there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_under_wine.sh BUILD_FOLDER GENERATED_FOLDER}
generated=${2:?usage: run_under_wine.sh BUILD_FOLDER GENERATED_FOLDER}
generated=$(cd "$generated" && pwd)

missing=()
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineboot wineserver cmake ninja; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "win32: missing ${missing[*]} (scripts/setup installs them)" >&2
  exit 1
fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" -DTALVIX_GENERATED_DIR="$generated" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build"

export WINEPREFIX="$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer at boot: nothing here needs them and there is no network for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows exist but are drawn nowhere: Wine's null display driver, no X server needed.
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.talvix-ready" ]; then
  rm -rf "$WINEPREFIX"
  echo "win32: booting a Wine prefix in $WINEPREFIX"
  wineboot -i >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$build/wineboot.log" 2>&1
  # The driver is chosen when Wine's desktop process starts: let this one end first.
  wineserver -k || true
  wineserver -w
  touch "$WINEPREFIX/.talvix-ready"
fi

passed=0
failed=()
cd "$build"
while read -r test; do
  [ -n "$test" ] || continue
  echo "== $test"
  code=0
  timeout 300 wine "./$test.exe" || code=$?
  if [ "$code" -eq 0 ]; then
    passed=$((passed + 1))
  else
    echo "win32: $test ended with exit code $code"
    failed+=("$test")
  fi
done <"$build/tests.txt"
# Nothing of this prefix stays behind (helper processes of a failed case included).
wineserver -k || true
wineserver -w || true

echo "win32: ${passed} passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "win32: failed: ${failed[*]}"
  exit 1
fi
