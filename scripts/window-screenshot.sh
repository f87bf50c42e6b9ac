#!/usr/bin/env bash
# Takes the README's pictures of the launcher window: publishes the demo game to nginx on
# 127.0.0.1 with a small local news page, each response held to 512 KB/s, lets the launcher
# patch an empty install in a private Xvfb, and saves the window's area with the see-through
# parts transparent: mid-download (docs/window-downloading.png, once a third of the game's
# packages have arrived) and after the session completed (docs/window.png). No network beyond 127.0.0.1. BUILD_DIR (default build/release)
# is the build folder used.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=${BUILD_DIR:-build/release}
[[ "$build" == /* ]] || build="$repo/$build"  # relative to the repository, or absolute
scripts/install-deps.sh

[[ -f "$build/CMakeCache.txt" ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target launcher patch-publish >/dev/null
publish="$build/tools/patch-publish/patch-publish"
launcher="$build/launcher/Launcher.exe"

work=$(mktemp -d /tmp/window-screenshot-XXXXXX)
nginx_pid= xvfb_pid= launcher_pid=
cleanup() {
  for pid in $launcher_pid $nginx_pid $xvfb_pid; do
    { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

python3 scripts/make-demo-game.py "$work/game" >/dev/null
"$publish" --game "$work/game" --out "$work/server" --launcher "$launcher" --jobs 2 >/dev/null

# The news page the window shows, served beside the patch tree.
mkdir -p "$work/server/news"
cat >"$work/server/news/index.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>News</title></head>
<body style="background:#1b2230;color:#dde3ee;font-family:'Liberation Sans',sans-serif;margin:28px">
<h1 style="color:#e8c476;font-weight:normal">Patch notes</h1>
<p>The Moonridge expedition opens its gates this week: new dungeons, a revised crafting
system and the winter festival.</p>
<ul>
<li>Frostveil Caverns: a new dungeon for level 60</li>
<li>Crafting: quality tiers for every recipe</li>
<li>Festival of Lanterns from December 18</li>
</ul>
</body></html>
HTML

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx/temp"
cat >"$work/nginx/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1; user root;
pid $work/nginx/nginx.pid; error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  default_type application/octet-stream; sendfile on; access_log off;
  client_body_temp_path $work/nginx/temp/body; proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi; uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server { listen 127.0.0.1:$port; root $work/server; limit_rate 512k;
           location /news/ { default_type text/html; } }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" \
  >/dev/null 2>&1 &
nginx_pid=$!

install=$work/install
mkdir -p "$install"
cp "$launcher" "$install/Launcher.exe"
"$publish" server-record --server "127.0.0.1:$port" --remote-folder release --pack-mode 1 \
  --out "$install/UpgradeClient.bin" >/dev/null
printf 'Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n' >"$install/LauncherMod.ini"
news="http://127.0.0.1:$port/news/index.html"
printf 'Notice %s\r\nPage %s\r\nSteam %s\r\n' "$news" "$news" "$news" >"$install/Banner.ini"

# A private X server; magenta marks what the window lets through.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -noreset -nolisten tcp -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$displayfd" display
export DISPLAY=":$display"
xsetroot -solid '#ff00ff'

home=$work/home
(cd "$install" && HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
  XDG_CACHE_HOME=$home/cache NO_AT_BRIDGE=1 exec ./Launcher.exe >"$work/launcher.out" 2>&1) &
launcher_pid=$!

# The window's area, see-through parts transparent, as docs/$1.
save_window() {
  import -window root -crop 1154x711+0+0 +repage "$work/$1.png"
  convert "$work/$1.png" -transparent '#ff00ff' -strip "$work/$1-clear.png"
  optipng -quiet -o2 -out "$repo/docs/$1.png" "$work/$1-clear.png" 2>/dev/null ||
    cp "$work/$1-clear.png" "$repo/docs/$1.png"
  echo "docs/$1.png: $(stat -c %s "$repo/docs/$1.png") bytes"
}

# Mid-download: a third of the packages are in (the report names each fetched package).
packages=$(find "$work/game" -type f | wc -l)
for _ in $(seq 600); do
  fetched=$(grep -c '^.*HTTP http.*/_' "$install/UpgradeErrorReport.txt" 2>/dev/null || true)
  ((${fetched:-0} * 3 >= packages)) && break
  kill -0 "$launcher_pid" 2>/dev/null || { cat "$work/launcher.out"; exit 1; }
  sleep 0.2
done
save_window window-downloading

# The session is complete when the start button comes up; then the page settles.
for _ in $(seq 600); do
  grep -q "Patch OK Start Button UP" "$install/UpgradeErrorReport.txt" 2>/dev/null && break
  kill -0 "$launcher_pid" 2>/dev/null || { cat "$work/launcher.out"; exit 1; }
  sleep 0.5
done
grep -q "Patch OK Start Button UP" "$install/UpgradeErrorReport.txt" ||
  { echo "the session did not complete"; exit 1; }
sleep 2

save_window window
