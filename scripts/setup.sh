#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent: asks dpkg first and calls apt-get only for what is missing.
set -euo pipefail

packages=(
    build-essential g++ cmake ninja-build ccache pkg-config git clang-format python3
    # qt6-svg-dev: Qt's SVG module (the panes' toolbar icons) and, through libqt6svg6, the SVG image and icon
    # plug-ins that read the shared views' symbols.
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-multimedia-dev
    qt6-svg-dev libqt6svg6
    qt6-webengine-dev qt6-webchannel-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev ffmpeg
    libspdlog-dev libfmt-dev libcli11-dev libyaml-cpp-dev libjpeg62-turbo-dev qtkeychain-qt6-dev
    libarchive-dev liblog4cplus-dev libgtest-dev libgmock-dev googletest
    xvfb xauth xdotool fonts-dejavu-core fonts-noto-color-emoji locales mediainfo
    dbus-daemon at-spi2-core python3-pyatspi
    clang libclang-rt-dev
    mold
)

# One query for every package (a package dpkg does not know is missing too).
installed=" $(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>/dev/null |
    sed -n 's/^install ok installed //p' | tr '\n' ' ' || true) "
missing=()
for p in "${packages[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}" >&2
    SUDO=""
    [[ $(id -u) -eq 0 ]] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
