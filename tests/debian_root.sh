#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Runs `./setup.sh MODE` (test, by default) inside a Debian root of another
# release, so that one machine proves the program on the desktops that
# release ships:
#
#   tests/debian_root.sh RELEASE [MODE]      e.g. tests/debian_root.sh trixie
#   tests/debian_root.sh RELEASE -- CMD...   runs CMD there instead, offline,
#                                            in /src (a shell: -- bash)
#
# MARUMI2_ROOT_AS_IS=1 skips bringing an existing root up to date.
#
# The root is made with mmdebstrap the first time, from the mirror this
# machine's apt uses, and kept in $MARUMI2_ROOTS/RELEASE
# (/var/cache/marumi2-roots by default); later runs bring it up to date
# first. This source tree is bound into it at /src, read-only, and built in
# the root's own /build. Packages are installed with the network; the tests
# then run without it, in private mount and network namespaces with a fresh
# /tmp and /run, so that neither the host's X servers nor its buses meet the
# root's. Needs root, as unshare and chroot do.
set -euo pipefail

release=${1:?usage: $0 RELEASE [test | -- CMD...]}
mode=${2:-test}
command=()
if [[ $mode == -- ]]; then
  command=("${@:3}")
  ((${#command[@]})) || command=(bash)
elif [[ $mode != test ]]; then
  echo "$0: only 'test' runs in a root (the program needs a desktop)" >&2; exit 2
fi
[[ $release =~ ^[a-z]+$ ]] || { echo "$0: not a release name: $release" >&2; exit 2; }
if [[ $(id -u) -ne 0 ]]; then
  exec sudo --preserve-env=MARUMI2_ROOTS,MARUMI2_MIRROR,MARUMI2_ROOT_AS_IS,MARUMI2_E2E_REQUIRE_DESKTOPS,CI "$0" "$@"
fi

src=$(cd "$(dirname "$0")/.." && pwd)
roots=${MARUMI2_ROOTS:-/var/cache/marumi2-roots}
root=$roots/$release
say() { echo "== Debian $release: $*"; }

# The mirror this machine's apt reads, so the root comes from the same place.
mirror() {
  if [[ -n ${MARUMI2_MIRROR:-} ]]; then echo "$MARUMI2_MIRROR"; return; fi
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v -- '-security' | head -n1 || true)
  [[ -n $uri ]] || uri=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

for tool in mmdebstrap unshare chroot; do
  if ! command -v "$tool" >/dev/null; then
    say "installing mmdebstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap util-linux >/dev/null
    break
  fi
done

mkdir -p "$roots"
if [[ ! -f $root/etc/debian_version ]]; then
  say "making the root in $root"
  rm -rf "$root.new"
  # A snapshot mirror's Release files are past their Valid-Until date.
  mmdebstrap --variant=apt --include=git,ca-certificates,sudo,iproute2,locales \
             --aptopt='Acquire::Check-Valid-Until "false"' \
             "$release" "$root.new" "$(mirror)"
  mv "$root.new" "$root"
fi

# Mounts a root needs, inside a private mount namespace: the caller's
# `unshare -m` ends them all when it ends.
enter='
set -euo pipefail
root=$1 src=$2; shift 2
mount --make-rprivate /
mount --bind "$root" "$root"                # a mount point, for unshare -m inside
mount --bind /proc "$root/proc"
mount --rbind /sys "$root/sys"; mount --make-rslave "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -m 1777 "$root/tmp/.X11-unix"
mkdir -p "$root/src"
mount --bind "$src" "$root/src"
mount -o remount,bind,ro "$root/src"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
ip link set lo up 2>/dev/null || true
cd "$root/src"
exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
     PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
     CI="${CI:-}" MARUMI2_E2E_REQUIRE_DESKTOPS="${MARUMI2_E2E_REQUIRE_DESKTOPS:-}" "$@"
'
in_root() { unshare -m --propagation private bash -c "$enter" enter "$root" "$src" "$@"; }
in_root_offline() { unshare -m -n --propagation private bash -c "$enter" enter "$root" "$src" "$@"; }

if [[ -z ${MARUMI2_ROOT_AS_IS:-} ]]; then
  say "bringing the root up to date"
  in_root bash -c 'apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -qq >/dev/null &&
    /src/setup.sh test --deps-only'
fi

if ((${#command[@]})); then
  exec unshare -m -n --propagation private bash -c "$enter" enter "$root" "$src" \
       bash -c 'cd /src && exec "$@"' cmd "${command[@]}"
fi


say "$(in_root_offline sh -c '. /etc/os-release; echo "$PRETTY_NAME"'), running ./setup.sh test"
in_root_offline bash -c 'BUILD_DIR=/build exec /src/setup.sh test'
