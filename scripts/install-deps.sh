#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent and quiet
# when everything is already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  clang-14 libclang-rt-14-dev            # sanitizer and fuzzer build
  clang-format-14                        # the format check (scripts/check-format.sh)
  libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libglib2.0-dev-bin      # GResource for embedded resources
  gsettings-desktop-schemas              # the desktop's pointer speed (settings tests)
  librsvg2-dev fonts-adf-tribun          # the window art, rendered from SVG at build time
  libcurl4-openssl-dev rapidjson-dev libssl-dev libsodium-dev
  libzstd-dev zstd                       # file deltas; the zstd tool is the delta benchmark's peer
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxres-dev
  libxrandr-dev xdotool python3-pyatspi  # display modes; the settings dialog tests
  zlib1g-dev libdeflate-dev              # peers for codec tests and benchmarks only
  nginx vsftpd python3-pyftpdlib curl rsync
  xvfb xauth imagemagick desktop-file-utils xdg-utils
  fonts-liberation2                      # "Arial" of the status line (metric-compatible)
  fonts-droid-fallback                   # the full-width "ＯＮ"/"ＯＦＦ" of the graphics dialog
  patchelf                               # Launcher.exe loads GTK and WebKitGTK only for its window
  xdotool python3-pyatspi python3-gi at-spi2-core dbus  # window tests: input, AT-SPI, a bus
  weston x11-xserver-utils optipng       # Wayland smoke test, root colour, README screenshot
  x11-utils                              # xmessage: a window that covers the launcher in a test
  help2man                               # man pages made from the programs' --help
  btrfs-progs                            # the power-cut loop: reflink copies of a loop disk
  vde2                                   # the far-link benchmark: a delayed link between namespaces
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
