#!/usr/bin/env bash
# Installs a built tree under a fresh prefix and builds a consumer against
# it, the way users do.
#   check_install.sh install <build-dir> <work-dir>
#   check_install.sh find_package <work-dir> <consumer-source> <c-compiler>
#   check_install.sh pkg-config <work-dir> <consumer-source> <c-compiler>
set -euo pipefail
step=$1
case $step in
  install)
    build=$2 work=$3
    rm -rf "$work"
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    prefix=$work/prefix
    for f in bin/tessaloc include/tessaloc.h include/tessaloc_array.h \
             share/tessaloc/epsg-transformations.csv share/doc/Tessaloc/epsg.md; do
      [[ -e $prefix/$f ]] || { echo "missing $f" >&2; exit 1; }
    done
    ls "$prefix"/lib*/libTessaloc.so.1 "$prefix"/lib*/pkgconfig/tessaloc.pc \
       "$prefix"/lib*/libTessalocArray.so.1 "$prefix"/lib*/pkgconfig/tessaloc-array.pc \
       "$prefix"/lib*/cmake/Tessaloc/TessalocConfig.cmake >/dev/null
    # The installed command finds the installed library.
    "$prefix/bin/tessaloc" --version
    ;;
  find_package)
    work=$2 source=$3 cc=$4
    cmake -S "$source" -B "$work/find_package" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$work/find_package" >/dev/null
    "$work/find_package/consumer"
    "$work/find_package/consumer_array"
    ;;
  pkg-config)
    work=$2 source=$3 cc=$4
    export PKG_CONFIG_PATH=$(echo "$work"/prefix/lib*/pkgconfig)
    libdir=$(pkg-config --variable=libdir tessaloc)
    mkdir -p "$work/pkg-config"
    # shellcheck disable=SC2046
    "$cc" "$source/consumer.c" -o "$work/pkg-config/consumer" \
      $(pkg-config --cflags --libs tessaloc) -lm -Wl,-rpath,"$libdir"
    "$work/pkg-config/consumer"
    "$cc" "$source/consumer_array.c" -o "$work/pkg-config/consumer_array" \
      $(pkg-config --cflags --libs tessaloc-array) -lm -Wl,-rpath,"$libdir"
    "$work/pkg-config/consumer_array"
    ;;
  *) echo "unknown step $step" >&2; exit 2 ;;
esac
