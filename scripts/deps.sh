#!/usr/bin/env bash
# The one place that installs the Debian packages Huecheck needs; installs
# only those missing, in groups:
#   scripts/deps.sh build   building the checker (./huecheck)
#   scripts/deps.sh test    that plus the test suite's tools and libraries (./run-tests)
#   scripts/deps.sh peers   the peer renderers and python3 (tools/compare-peers, bench/throughput)
#   scripts/deps.sh fuzz    the test group plus clang for libFuzzer builds
#   scripts/deps.sh tables  what tools/make-font-tables.py reads (not needed to build)
#   scripts/deps.sh package that plus the build group: building and checking the .deb
#                           (scripts/package-deb, the package test of ./run-tests)
#   scripts/deps.sh cluster Slurm (controller, node daemon, client), munge and GNU parallel
#                           for cluster/slurm/ and its one-node test cluster
# Prints one line when it installs; apt's own output goes to a log that is
# shown only when the install fails. Never asks for a password: as a user
# other than root it uses `sudo -n`, which fails at once when sudo would ask.
set -euo pipefail

build_pkgs=(cmake make g++ pkg-config zlib1g-dev libdeflate-dev libisal-dev nettle-dev libcairo2-dev
            libjpeg-dev libopenjp2-7-dev liblcms2-dev libfontconfig-dev libfreetype-dev
            fontconfig fonts-dejavu-core fonts-urw-base35 fonts-wqy-microhei poppler-data)
test_pkgs=(libgtest-dev libbenchmark-dev qpdf poppler-utils mupdf-tools libtiff-dev jbig2dec)
peers_pkgs=(python3 mupdf-tools poppler-utils ghostscript)
fuzz_pkgs=(clang libclang-rt-dev)
# Only for regenerating pdf/fonts/PDFEncodingTables.cpp (tools/make-font-tables.py).
tables_pkgs=(python3 aglfn fonts-urw-base35 ghostscript)
# CPack's .deb generator calls dpkg-shlibdeps (dpkg-dev) and file; the package
# test reads the manual pages with man and groff, lints them with mandoc and
# the package with lintian.
package_pkgs=(dpkg-dev file man-db groff-base mandoc lintian)
# cluster/slurm/local-cluster starts these daemons itself; the packages' own
# service scripts are not used.
cluster_pkgs=(slurm-wlm munge parallel)

group="${1:-build}"
case "$group" in
  build) want=("${build_pkgs[@]}") ;;
  test) want=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  peers) want=("${peers_pkgs[@]}") ;;
  fuzz) want=("${build_pkgs[@]}" "${test_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  tables) want=("${tables_pkgs[@]}") ;;
  package) want=("${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  cluster) want=("${cluster_pkgs[@]}") ;;
  *) echo "usage: scripts/deps.sh build|test|peers|fuzz|tables|package|cluster" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "huecheck: installing ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "huecheck: cannot install packages: not root and no sudo" >&2
    exit 1
  fi
  sudo=(sudo -n)
fi
log="$(mktemp "${TMPDIR:-/tmp}/huecheck-deps.XXXXXX")"
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo[@]}" apt-get update -qq &&
       "${sudo[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 \
         "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "huecheck: installing ${missing[*]} failed" >&2
  exit 1
fi
