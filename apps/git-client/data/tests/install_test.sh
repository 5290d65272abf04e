#!/usr/bin/env bash
# A staged install (DESTDIR) holds both programs, a valid desktop entry, the icons and valid
# AppStream metadata; the installed program opens the repository above a PATH argument under Xvfb;
# uninstall removes every file again.
set -euo pipefail
build=$1
source_dir=$2
version=$3

stage=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr/local >/dev/null
prefix="$stage/root/usr/local"
for file in bin/git-client bin/git-client-cli \
  share/applications/org.varo.gitclient.desktop share/metainfo/org.varo.gitclient.metainfo.xml \
  share/icons/hicolor/scalable/apps/org.varo.gitclient.svg \
  share/icons/hicolor/16x16/apps/org.varo.gitclient.png \
  share/icons/hicolor/48x48/apps/org.varo.gitclient.png \
  share/icons/hicolor/256x256/apps/org.varo.gitclient.png; do
  [ -f "$prefix/$file" ] || fail "missing $file"
done
[ -x "$prefix/bin/git-client" ] || fail "git-client is not executable"
desktop-file-validate "$prefix/share/applications/org.varo.gitclient.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.varo.gitclient.metainfo.xml" >/dev/null
grep -qx 'Categories=Development;RevisionControl;' \
  "$prefix/share/applications/org.varo.gitclient.desktop" || fail "desktop categories"
[ "$("$prefix/bin/git-client" --version)" = "git-client $version" ] || fail "--version"

# The installed program, started on a folder inside a repository, opens that repository.
repo="$stage/work/tidy-project"
mkdir -p "$repo/docs/notes"
git -C "$repo" init -q -b main
git -C "$repo" -c user.name=T -c user.email=t@example.com commit -q --allow-empty -m first
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset 3>"$stage/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$stage/display" ] && break; sleep 0.1; done
[ -s "$stage/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$stage/display")"
# No session bus: without an address libdbus forks dbus-launch from SDL's start-up, which can
# hang under the address sanitizer.
export DBUS_SESSION_BUS_ADDRESS=disabled:
env -u GIT_CLIENT_REPO -u GIT_CLIENT_SAMPLE XDG_CONFIG_HOME="$stage/config" \
  "$prefix/bin/git-client" "$repo/docs/notes" >"$stage/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --classname '^git-client$' | head -n 1) ||
  fail "no window ($(cat "$stage/app.log"))"
title=
for _ in $(seq 100); do
  title=$(xprop -id "$window" _NET_WM_NAME)
  [ "$title" = '_NET_WM_NAME(UTF8_STRING) = "tidy-project — Git Client"' ] && break
  sleep 0.1
done
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "tidy-project — Git Client"' ] ||
  fail "window title: $title"

# Uninstall from the same stage leaves no file behind.
DESTDIR="$stage/root" "$source_dir/scripts/uninstall" "$build" /usr/local >/dev/null
left=$(find "$stage/root" -type f | head -n 3)
[ -z "$left" ] || fail "uninstall left $left"
echo "install test passed"
