#!/usr/bin/env bash
# The one list of Debian packages the project needs, and an installer that adds
# only what is missing (through sudo when not root).
#   tools/deps.sh build   what building and starting the game needs
#   tools/deps.sh test    everything the test suite needs (includes build and web)
#   tools/deps.sh web     what building, serving and testing the browser build needs
#   tools/deps.sh clean-root   what tests/desktop/clean_root_check.sh needs
set -euo pipefail

BUILD_PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libvorbis-dev libstb-dev
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool openbox fluxbox icewm i3-wm wmctrl x11-utils imagemagick libgl1-mesa-dri weston
  python3 python3-fonttools vorbis-tools opus-tools sox
  clang-14 libclang-rt-14-dev valgrind
  desktop-file-utils appstream dpkg-dev file lintian man-db
  less bsdextrautils
)

# The browser build: Debian's Emscripten, stb, the two browsers the tests run
# in (Chromium over DevTools, Firefox ESR over WebDriver BiDi, Xvfb for
# fullscreen on a display), the websocket client both drivers use, and gzip
# and brotli for the precompressed files beside the site's own.
# chromium-sandbox is the setuid helper a normal user's Chromium falls back to
# where it may not make user namespaces (a chroot, a locked-down kernel).
WEB_PACKAGES=(
  cmake make emscripten libstb-dev python3 chromium chromium-sandbox firefox-esr xvfb xauth
  python3-websocket gzip brotli
)

# The package check in a fresh Debian root (tests/desktop/clean_root_check.sh).
CLEAN_ROOT_PACKAGES=(debootstrap xvfb openbox xdotool x11-utils imagemagick)

want=("${BUILD_PACKAGES[@]}")
if [ "${1:-build}" = "test" ]; then
  want+=("${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}")
elif [ "${1:-build}" = "web" ]; then
  want=("${WEB_PACKAGES[@]}")
elif [ "${1:-build}" = "clean-root" ]; then
  want=("${CLEAN_ROOT_PACKAGES[@]}")
fi

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
