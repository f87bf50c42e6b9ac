#!/usr/bin/env bash
# The main job on an embedded default: builds the launcher and the publisher, generates a demo
# game, publishes it to a patch server tree served by nginx on 127.0.0.1, and lets the launcher
# bring an empty install up to date; then starts it again (nothing to fetch), changes one
# published file and starts it once more (only that file is fetched). Prints a summary.
set -euo pipefail
cd "$(dirname "$0")"
repo=$(pwd)
scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target launcher patch-publish >/dev/null

work=$(mktemp -d /tmp/launcher-demo-XXXXXX)
game=$work/game          # what the studio ships
server=$work/server      # the patch server's document root
install=$work/install    # the player's install folder, empty but for the launcher
nginxdir=$work/nginx
publish="$repo/build/release/tools/patch-publish/patch-publish"
launcher="$repo/build/release/launcher/Launcher.exe"

nginx_pid=
cleanup() {
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "== generating the demo game"
python3 scripts/make-demo-game.py "$game"

echo "== publishing it"
"$publish" --game "$game" --out "$server" --launcher "$launcher" --jobs "$(nproc)"

echo "== serving it with nginx on 127.0.0.1"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$nginxdir/temp"
cat > "$nginxdir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
user root;
pid $nginxdir/nginx.pid;
error_log $nginxdir/error.log warn;
events { worker_connections 512; }
http {
  default_type application/octet-stream;
  sendfile on;
  log_format sent '\$body_bytes_sent \$status \$request';
  access_log $nginxdir/access.log sent;
  client_body_temp_path $nginxdir/temp/body;
  proxy_temp_path $nginxdir/temp/proxy;
  fastcgi_temp_path $nginxdir/temp/fastcgi;
  uwsgi_temp_path $nginxdir/temp/uwsgi;
  scgi_temp_path $nginxdir/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $server;
  }
}
CONF
nginx -p "$nginxdir" -c "$nginxdir/nginx.conf" -e "$nginxdir/error.log" &
nginx_pid=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

echo "== preparing an empty install"
mkdir -p "$install"
cp "$launcher" "$install/Launcher.exe"
"$publish" server-record --server "127.0.0.1:$port" --remote-folder release --pack-mode 1 \
  --out "$install/UpgradeClient.bin"
# Only an HTTP server runs here: fetch over HTTP from the first attempt.
printf 'Connect_Mode=1\r\nOPT_CONNECTTIMEOUT=2\r\n' > "$install/LauncherMod.ini"

summary=()
run_launcher() {
  local title=$1
  : > "$nginxdir/access.log.mark"
  local before
  before=$(wc -l < "$nginxdir/access.log" 2>/dev/null || echo 0)
  echo "== $title"
  local start end
  start=$(date +%s.%N)
  local log=$work/launcher-${#summary[@]}.log
  # The launcher registers the install folder and its URL handler in the user's XDG folders;
  # the demo's install is temporary, so it registers in the work folder instead.
  if ! (cd "$install" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
        XDG_DATA_HOME="$work/home/data" ./Launcher.exe --headless > "$log" 2>&1); then
    cat "$log"
    echo "the launcher failed (exit status above)" >&2
    exit 1
  fi
  grep -v '^Checking file' "$log" | tail -n 3
  end=$(date +%s.%N)
  # Packages fetched: requests for "_"-prefixed game files, lists excepted.
  local stats
  stats=$(tail -n +"$((before + 1))" "$nginxdir/access.log" | awk '
    $2 == 200 { bytes += $1; if ($4 ~ /\/_[^\/]*$/ && $4 !~ /FileList/) files++ }
    END { printf "%d %d", files, bytes }')
  local files=${stats% *} bytes=${stats#* }
  summary+=("$(awk -v t="$title" -v f="$files" -v b="$bytes" -v s="$start" -v e="$end" 'BEGIN {
    secs = e - s; mb = b / 1e6
    printf "%-34s %5d packages %8.1f MB %7.2f s %8.1f MB/s", t, f, mb, secs, (secs > 0 ? mb / secs : 0) }')")
}

run_launcher "first start, empty install"
run_launcher "second start, nothing changed"

echo "== changing one published file"
printf 'patched\r\n' >> "$game/data/db/table_007.tbl"
"$publish" --game "$game" --out "$server" --launcher "$launcher"
run_launcher "third start, one file changed"

echo
echo "Summary (game: $(find "$game" -type f | wc -l) files, $(du -sm "$game" | cut -f1) MB)"
printf '%s\n' "${summary[@]}"
echo "Install folder: $(find "$install" -mindepth 1 -maxdepth 1 -printf '%f ' | tr ' ' '\n' | sort | tr '\n' ' ')"
