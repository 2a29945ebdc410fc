#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet. Another apt or dpkg
# run holding the package locks (an unattended upgrade, a second build) is waited for, not failed.
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

# apt waits for the dpkg locks by itself (Lock::Timeout); the package lists' lock it does not wait
# for, so a run that failed on a lock is tried again for up to ten minutes.
apt_get() {
  local log tries=0 status
  log=$(mktemp)
  while :; do
    status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@" </dev/null 2>&1 \
      | tee "$log" || status=${PIPESTATUS[0]}
    if ((status == 0)); then break; fi
    if ! grep -q -e "Could not get lock" -e "Unable to lock" -e "Unable to acquire" "$log" || ((++tries >= 60)); then
      rm -f "$log"
      return "$status"
    fi
    echo "packages.sh: another package manager holds the lock; trying again in 10 s"
    sleep 10
  done
  rm -f "$log"
}
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
