#!/usr/bin/env bash
# Fails when the build found a library through a Debian package that scripts/setup.sh does not
# install (directly or as a dependency): such a package was installed by hand on this machine and
# a fresh one would not build. Runs after a build (it reads the configured build folder).
set -uo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
[ -f "$build/CMakeCache.txt" ] || { echo "packages: no configured $build/ (build first)"; exit 1; }
command -v dpkg-query >/dev/null || { echo "packages: not a Debian system, nothing checked"; exit 0; }

listed=$(sed -n '/^PKGS=(/,/^)/p' scripts/setup.sh | sed '1d;$d' | tr -s ' \t' '\n' | grep -v '^$')
[ -n "$listed" ] || { echo "packages: no PKGS list in scripts/setup.sh"; exit 1; }
# Everything those packages bring along (hard dependencies only, as --no-install-recommends does).
brought=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances $listed 2>/dev/null | grep -v '^ ' | sed 's/:any$//' | sort -u)

owner() { dpkg-query -S "$1" 2>/dev/null | head -1 | cut -d: -f1; }
used=()
# Config packages CMake found under the system prefix.
while IFS= read -r dir; do
    cfg=$(ls "$dir"/*Config.cmake "$dir"/*-config.cmake 2>/dev/null | head -1)
    [ -n "$cfg" ] && used+=("$(owner "$cfg")")
done < <(grep -E '^[A-Za-z0-9_]+_DIR:PATH=/usr/' "$build/CMakeCache.txt" | cut -d= -f2-)
# Modules found through pkg-config.
while IFS= read -r mod; do
    pc="$(pkg-config --variable=pcfiledir "$mod" 2>/dev/null)/$mod.pc"
    [ -f "$pc" ] && used+=("$(owner "$pc")")
done < <(grep -E '^[A-Za-z0-9_]+_MODULE_NAME:INTERNAL=' "$build/CMakeCache.txt" | cut -d= -f2- | sort -u)
missing=()
n=0
for p in $(printf '%s\n' "${used[@]}" | grep -v '^$' | sort -u); do
    n=$((n + 1))
    grep -qx "$p" <<<"$brought" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "packages: the build uses ${missing[*]}, which scripts/setup.sh does not install"
    exit 1
fi
echo "packages: all $n packages the build uses come with scripts/setup.sh"
