#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need (the
# list is in scripts/packages.sh). Only installs: it builds nothing, so
# running it as root leaves nothing in the checkout. Does nothing when every
# package is already present; must run as root when one is missing.
set -euo pipefail
source "$(dirname "$0")/packages.sh"

find_missing_packages
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this script once as root" \
    "(su -c 'bash scripts/setup.sh' or sudo bash scripts/setup.sh)" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
