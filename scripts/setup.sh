#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and non-interactive.
set -euo pipefail
PKGS=(
  git cmake ninja-build ccache g++ clang clang-format lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  zlib1g-dev libjpeg62-turbo-dev libcurl4-openssl-dev libpugixml-dev libzip-dev
  libqrencode-dev libcpp-httplib-dev libsqlite3-dev libssl-dev libbrotli-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n qt6-image-formats-plugins
  fonts-noto-cjk xvfb xauth libreoffice-calc-nogui libreoffice-writer-nogui qt6-pdf-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
