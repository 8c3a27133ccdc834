#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
# Packs the program built in BUILD with cpack and puts the .deb into OUT.
# The maintainer comes from DEBFULLNAME and DEBEMAIL, as Debian's own tools
# take it, else from MAINTAINER (-DMARUMI2_MAINTAINER); without one it stops.
# usage: pack_deb.sh MAINTAINER CPACK BUILD OUT
#        pack_deb.sh MAINTAINER            (only prints the one it takes)
set -eu
maintainer=$1

if [ -n "${DEBEMAIL:-}" ]; then
  case $DEBEMAIL in
    *'<'*'>') maintainer=$DEBEMAIL ;;                       # "Name <address>"
    *) [ -n "${DEBFULLNAME:-}" ] && maintainer="$DEBFULLNAME <$DEBEMAIL>" ;;
  esac
fi
case $maintainer in
  ?*' <'?*@?*'>') ;;
  *)
    echo "marumi2: the package needs a maintainer with an address: set DEBFULLNAME and DEBEMAIL, or configure with -DMARUMI2_MAINTAINER=\"Name <address>\"" >&2
    exit 1 ;;
esac
[ $# -gt 1 ] || { echo "$maintainer"; exit 0; }
cpack=$2 build=$3 out=$4

staging=$build/packing
rm -rf "$staging"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$staging" \
  -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=$maintainer"
mv -f "$staging"/*.deb "$out"/
rm -rf "$staging"
