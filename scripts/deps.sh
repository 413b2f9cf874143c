#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when
# any of them is missing.  Uses sudo when not run as root.  When another
# install holds the package lock, waits for it (GRIMVAST_LOCK_WAIT seconds,
# 900 unless set) instead of failing at once.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libfreetype-dev libenet-dev libpng-dev zlib1g-dev liblz4-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev lld
  xvfb xauth libx11-dev libxtst-dev
  fonts-dejavu-core fonts-liberation2 espeak-ng
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

wait_limit="${GRIMVAST_LOCK_WAIT:-900}"
case "$wait_limit" in ''|*[!0-9]*) echo "GRIMVAST_LOCK_WAIT must be a number of seconds" >&2; exit 2;; esac
deadline=$((SECONDS + wait_limit))

# Runs apt-get with its arguments; while another program holds a package
# lock, tries again until the deadline.  apt-get waits for the dpkg lock
# itself (DPkg::Lock::Timeout); the lists lock of "update" it does not.
apt_get() {
  local log rc said=0
  log=$(mktemp)
  while :; do
    local left=$((deadline - SECONDS))
    if [ "$left" -lt 0 ]; then left=0; fi
    # The lock complaints are kept for the last word, not repeated.
    set +e
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 | tee "$log" |
      grep -viE "could not get lock|unable to (acquire|lock)"
    rc=${PIPESTATUS[0]}
    set -e
    if [ "$rc" -eq 0 ] || ! grep -qiE "could not get lock|unable to (acquire|lock)" "$log"; then
      rm -f "$log"
      return "$rc"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$log" >&2
      rm -f "$log"
      echo "scripts/deps.sh: another program still holds the package lock after ${wait_limit} s;" \
           "let it finish (or raise GRIMVAST_LOCK_WAIT) and run this again" >&2
      return 1
    fi
    if [ "$said" -eq 0 ]; then
      echo "scripts/deps.sh: another program holds the package lock; waiting up to ${wait_limit} s"
      said=1
    fi
    sleep 3
  done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
