#!/usr/bin/env bash
# Installs the Debian packages that Huecheck needs, only those missing.
#   scripts/deps.sh build   what building the checker needs
#   scripts/deps.sh test    that plus the test suite's tools
set -euo pipefail

build_pkgs=(cmake make g++ pkg-config zlib1g-dev nettle-dev libcairo2-dev
            libjpeg62-turbo-dev libopenjp2-7-dev liblcms2-dev libfontconfig-dev
            fontconfig fonts-dejavu-core fonts-urw-base35 poppler-data)
test_pkgs=(libgtest-dev googletest libbenchmark-dev qpdf poppler-utils mupdf-tools
           ghostscript clang libclang-rt-14-dev)

want=("${build_pkgs[@]}")
if [ "${1:-build}" = test ]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "huecheck: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >&2
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
