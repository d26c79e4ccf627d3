#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12. Idempotent, non-interactive.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
    googletest libgtest-dev
    firebird3.0-server firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2 libib-util
    locales qtkeychain-qt6-dev fonts-wine fonts-dejavu-core adwaita-icon-theme qt6-translations-l10n
    python3-xlrd poppler-utils libqscintilla2-qt6-dev
)
# The administrator password preseeded for the Firebird package (the programs' default setting).
fb_admin_password="${KADRELIO_ADMIN_PASSWORD:-masterke}"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $fb_admin_password" |
        "${sudo_cmd[@]}" debconf-set-selections
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" \
        >/dev/null
fi

# Locales the date tests run under.
for loc in fr_FR.UTF-8 en_US.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qi "^${loc%%.*}\.utf-\?8$"; then
        "${sudo_cmd[@]}" sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
        grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
        need_locale_gen=1
    fi
done
if [ "${need_locale_gen:-0}" = 1 ]; then "${sudo_cmd[@]}" locale-gen >/dev/null; fi

# An embedded run as root would otherwise create the engine log root-owned, and a server could no longer log.
log=/var/log/firebird/firebird3.0.log
if [ -d /var/log/firebird ] && [ ! -e "$log" ] && id firebird >/dev/null 2>&1; then
    "${sudo_cmd[@]}" install -o firebird -g firebird -m 0660 /dev/null "$log"
fi
