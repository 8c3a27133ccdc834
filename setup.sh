#!/usr/bin/env bash
# Installs what is missing, builds, and then starts the mascot (run) or runs
# every test (test). Safe to run again: it installs and rebuilds only what is
# missing or changed.
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
build_dir=${BUILD_DIR:-build}

run_packages=(build-essential cmake qt6-base-dev libgl-dev qt6-qpa-plugins
              libxcb1-dev libxcb-xinput-dev libxcb-record0-dev fonts-ipafont-gothic)
test_packages=(xvfb xauth openbox xdotool x11-utils x11-xserver-utils imagemagick
               faketime python3 python3-xlib python3-pil)

case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

if [[ $mode == test ]]; then
  exec ctest --test-dir "$build_dir" --output-on-failure
else
  exec "$build_dir/app/marumi2"
fi
