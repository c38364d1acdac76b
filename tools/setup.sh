#!/usr/bin/env bash
# Installs what building, running and testing Zorv needs on Debian 12, and fetches the pinned
# screen font into third_party/vazirmatn/. Safe to run again: it skips what is already there.
set -euo pipefail

# Debian packages the project needs. Add new ones here, one list for everything.
PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-wayland libgl-dev libxkbcommon-dev qt6-l10n-tools
    libsqlite3-dev sqlite3 libsodium-dev libfontconfig-dev
    libxlsxwriter-dev libreadstat-dev readstat python3-openpyxl
    postgresql libpq-dev openssl libssl-dev
    libsecret-1-dev gnome-keyring
    libbenchmark-dev libgtest-dev
    xvfb xauth x11-apps x11-utils imagemagick xdotool openbox
    at-spi2-core python3-gi gir1.2-atspi-2.0 dbus-x11 orca
    fonts-noto-core fonts-dejavu-core poppler-utils
    libcairo2-dev libpango1.0-dev
    nginx-light curl ca-certificates
    nodejs npm
    dpkg-dev fakeroot file lintian appstream librsvg2-bin
    qt6-httpserver-dev qt6-websockets-dev libqrencode-dev zbar-tools chromium chromium-driver libnss3-tools
)

# The screen font, pinned: package, version, and the files taken from its tarball with their
# SHA-256 sums.
FONT_PACKAGE=vazirmatn
FONT_VERSION=33.0.3
FONT_FILES=(
    "fonts/ttf/Vazirmatn-Regular.ttf b69fd4c680b8f3f225feabcc655a2c585d97627b8f5f5c0f9985e894069f3a56"
    "fonts/ttf/Vazirmatn-Bold.ttf f635fdbea28f265de395ba83b4b1570dcf2f58d13c65469e61903b1c2d2ae723"
    "OFL.txt -"
)

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FONT_DIR="$REPO/third_party/vazirmatn"

if [[ $EUID -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo bash "$0" "$@"
    fi
    echo "setup.sh: run this as root (or install sudo)." >&2
    exit 1
fi

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${PACKAGES[@]}"; do
    # A Node.js taken from elsewhere than Debian brings its own npm, which Debian's npm
    # package would conflict with.
    if [[ $package == npm ]] && command -v npm >/dev/null 2>&1; then
        continue
    fi
    installed "$package" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "setup.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "setup.sh: all Debian packages are installed."
fi

font_ok() {
    local entry path sum
    for entry in "${FONT_FILES[@]}"; do
        path=${entry% *}
        sum=${entry##* }
        [[ -f "$FONT_DIR/$(basename "$path")" ]] || return 1
        if [[ $sum != - ]]; then
            echo "$sum  $FONT_DIR/$(basename "$path")" | sha256sum --check --status || return 1
        fi
    done
}

if font_ok; then
    echo "setup.sh: $FONT_PACKAGE $FONT_VERSION is in third_party/vazirmatn."
else
    echo "setup.sh: fetching $FONT_PACKAGE@$FONT_VERSION from the npm registry"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && npm pack --silent --cache "$work/cache" "$FONT_PACKAGE@$FONT_VERSION" >/dev/null)
    tarball="$work/$FONT_PACKAGE-$FONT_VERSION.tgz"
    members=()
    for entry in "${FONT_FILES[@]}"; do
        members+=("package/${entry% *}")
    done
    tar -xzf "$tarball" -C "$work" "${members[@]}"
    mkdir -p "$FONT_DIR"
    for entry in "${FONT_FILES[@]}"; do
        path=${entry% *}
        sum=${entry##* }
        if [[ $sum != - ]] && ! echo "$sum  $work/package/$path" | sha256sum --check --status; then
            echo "setup.sh: $path from $FONT_PACKAGE@$FONT_VERSION does not match its pinned checksum." >&2
            exit 1
        fi
        install -m 0644 "$work/package/$path" "$FONT_DIR/$(basename "$path")"
    done
    echo "setup.sh: font files are in third_party/vazirmatn."
fi
