#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config mold
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  mariadb-server mariadb-client libmariadb-dev
  unixodbc-dev odbcinst odbc-mariadb
  libcurl4-openssl-dev libc-ares-dev libpsl-dev publicsuffix libzip-dev libqrencode-dev
  libxml2-dev libxmlsec1-dev libxml2-utils libxlsxwriter-dev
  libssl-dev liboping-dev clang-format clang
  googletest libgtest-dev libgmock-dev
  xvfb xauth fonts-dejavu-core poppler-utils zbar-tools
  python3-pyftpdlib python3-aiosmtpd dnsmasq-base python3-cryptography python3-xmlsec python3-lxml
  python3-jsonschema python3-openpyxl iproute2
  smokeping
  # The shells the template scripts are run by in the tests, besides bash.
  dash busybox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  # The server package must not start a system-wide instance: we run our own.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Cacti's own schema, into which the test of the Cacti export loads the file:
# taken from Debian's package without installing the web application.
CACTI_SCHEMA=/usr/local/share/orlix6/cacti.sql
if [ ! -s "$CACTI_SCHEMA" ]; then
  echo "Fetching Cacti's schema (package cacti)"
  tmp=$(mktemp -d)
  fetch() { (cd "$tmp" && apt-get download -qq -o APT::Sandbox::User=root cacti >/dev/null); }
  fetch || { $SUDO apt-get update -qq && fetch; }
  dpkg -x "$tmp"/cacti_*.deb "$tmp/root"
  $SUDO install -D -m 644 "$tmp/root/usr/share/cacti/conf_templates/cacti.sql" "$CACTI_SCHEMA"
  rm -rf "$tmp"
fi
