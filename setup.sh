#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Installs what is missing, builds, and then starts the mascot (run) or runs
# every test (test). `run` builds the program alone, in a folder of its own
# (build-run), so that a first start does not wait for the tests; `test`
# builds everything in build. Safe to run again: it installs and rebuilds only
# what is missing or changed. BUILD_DIR names another folder.
#
#   ./setup.sh test --on trixie   the same, inside a Debian 13 root (or any
#                                 other release: forky, sid...), made and
#                                 kept up to date by tests/debian_root.sh
#   ./setup.sh test --deps-only   installs what is missing, and stops there
set -euo pipefail
cd "$(dirname "$0")"

mode=run
release=
deps_only=false
while (($#)); do
  case "$1" in
    run|test) mode=$1 ;;
    --on) release=${2:?"--on needs a release name, e.g. --on trixie"}; shift ;;
    --on=*) release=${1#--on=} ;;
    --deps-only) deps_only=true ;;
    *) echo "usage: $0 [run|test] [--on RELEASE] [--deps-only]" >&2; exit 2 ;;
  esac
  shift
done
if [[ -n $release ]]; then
  exec tests/debian_root.sh "$release" "$mode"
fi

run_packages=(build-essential cmake pkgconf qt6-base-dev libgl-dev qt6-qpa-plugins
              libxcb1-dev libxcb-xinput-dev libxcb-record0-dev libxcb-shape0-dev fonts-ipafont-gothic
              qt6-tools-dev qt6-l10n-tools)   # lupdate and lrelease, for the English translation
test_packages=(xvfb xauth openbox xdotool x11-utils x11-xserver-utils imagemagick
               faketime python3 python3-xlib python3-pil
               i3-wm xfwm4 mutter xwayland dbus-daemon kwin-x11   # the e2e tests' other window managers
               kwin-wayland gnome-shell   # Wayland desktops, whose pointer the mascot follows
               plasma-wayland-protocols libwayland-dev   # KWin's fake input, to move its pointer
               python3-dbus python3-gi gir1.2-gtk-3.0   # the bus, and a native Wayland window
               dbus-bin libglib2.0-bin   # dbus-send and gsettings (GNOME), gdbus (the mascot's bus name)
               gjs                  # parses the GNOME Shell extension's forms
               desktop-file-utils   # desktop-file-validate, for the desktop entry
               dpkg-dev             # dpkg-shlibdeps, for the package's dependencies
               file                 # how CPack finds the programs to hand to dpkg-shlibdeps
               man-db               # formats the manual page to check it
               lintian              # checks the package as a distribution would
               reuse                # checks that every file states its licence
               locales              # the e2e tests' English and Japanese locales
               fonts-dejavu-core    # the font i3 sizes its title bars by
)

case "$mode" in
  run)
    packages=("${run_packages[@]}")
    build_dir=${BUILD_DIR:-build-run}
    configure=(-DBUILD_TESTING=OFF)
    targets=(--target marumi2)
    ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    build_dir=${BUILD_DIR:-build}
    configure=(-DBUILD_TESTING=ON)
    targets=()
    ;;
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
$deps_only && exit 0

# What this script builds runs here: the GNOME extension in the form this
# machine's GNOME Shell loads (CMake itself never asks the build machine).
if shell_version=$(gnome-shell --version 2>/dev/null) && [[ $shell_version =~ ([0-9]+)\. ]]; then
  configure+=(-DMARUMI2_TARGET_GNOME_SHELL="${BASH_REMATCH[1]}")
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"

if [[ $mode == test ]]; then
  exec ctest --test-dir "$build_dir" --output-on-failure
else
  exec "$build_dir/app/marumi2"
fi
