#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; quiet when all are there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  libdb5.3++-dev libsqlite3-dev libcurl4-openssl-dev libgumbo-dev liblitehtml-dev
  duktape-dev libxml2-dev libzip-dev libgsf-1-dev libgsf-bin libcairo2-dev libpango1.0-dev
  libsdl2-dev libgraphicsmagick++1-dev binutils-mingw-w64-x86-64 xdg-utils
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev poppler-utils xvfb xauth libx11-dev libxtst-dev
  fonts-dejavu-core media-types locales libxml2-utils unzip
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui graphicsmagick
  libchm-dev fp-utils-3.2.2 tango-icon-theme
  chromium nlohmann-json3-dev openbox wget
  zip valgrind libxslt1-dev nodejs
  libsecret-1-dev lighttpd lighttpd-mod-webdav python3-pyftpdlib openssl libssl-dev
  cups cups-client libcups2-dev libglib2.0-dev libglib2.0-bin shared-mime-info desktop-file-utils xclip libxfixes-dev
  debian-reference-en python3-doc python3-websockets x11-xkb-utils
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}"
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
