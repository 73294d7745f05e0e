#!/usr/bin/env bash
# The installed editor started by a new user, as a desktop would start it:
#   1. `cmake --install` into a temporary prefix puts the editor, its data, the desktop entry, the
#      icon and the document types in place; the desktop entry names the installed editor by its
#      path; the prefix is then made read-only;
#   2. the installed editor starts from the desktop entry's Exec line, with a PATH that lacks the
#      prefix's bin folder, in a real X server (this script runs under xvfb-run) with an empty
#      HOME: no message box appears, the page takes typing at once;
#   3. the user's files are in the user's folders; nothing was written outside HOME;
#   4. installed as the README installs it (prefix ~/.local) and installed again over that: the
#      shipped files and the user's files share no folder, a file the user changed is kept, and
#      the README's last install line works on a machine without desktop-file-utils;
#   5. the README's Uninstall lines remove every installed file and leave the user's folders.
# Usage: fresh_user.sh <cmake> <build folder> [README]
set -euo pipefail
cmake=$1
build=$2
readme=${3:-}
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A blank in the prefix: the desktop entry quotes the path.
prefix="$work/the prefix"
home=$work/home
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# 1. What the installation puts in place.
for f in bin/korvalis share/korvalis/MnSymFt.dat share/korvalis/Macros.zqm share/korvalis/TipsText.txt \
  share/korvalis/docs/license.txt share/korvalis/help/index.html share/korvalis/fonts/ZQVSerif.TTF \
  share/korvalis/fonts/RelMath.TTF share/applications/korvalis.desktop share/mime/packages/korvalis.xml \
  share/icons/hicolor/48x48/apps/korvalis.png share/icons/hicolor/256x256/apps/korvalis.png; do
  [ -s "$prefix/$f" ] || fail "the installation lacks $f"
done
# The command of a desktop entry's Exec line as a desktop runs it without a file, into the array
# cmd: the string value's escapes read, the value split at blanks outside double quotes (inside
# them a backslash takes the next character as it is), the field codes dropped ("%%" is a "%").
desktop_command() {
  local raw value="" arg="" c n i quoted=0 have=0
  raw=$(sed -n 's/^Exec=//p' "$1" | head -n 1)
  for ((i = 0; i < ${#raw}; i++)); do
    c=${raw:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      n=${raw:i:1}
      case $n in s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; *) c=$n ;; esac
    fi
    value+=$c
  done
  cmd=()
  for ((i = 0; i < ${#value}; i++)); do
    c=${value:i:1}
    if [ "$quoted" = 1 ]; then
      if [ "$c" = '\' ]; then
        i=$((i + 1))
        arg+=${value:i:1}
      elif [ "$c" = '"' ]; then
        quoted=0
      else
        arg+=$c
      fi
    elif [ "$c" = '"' ]; then
      quoted=1
      have=1
    elif [ "$c" = ' ' ]; then
      if [ "$have" = 1 ]; then cmd+=("$arg"); fi
      arg=""
      have=0
    elif [ "$c" = '%' ]; then
      i=$((i + 1))
      if [ "${value:i:1}" = '%' ]; then
        arg+=%
        have=1
      fi
    else
      arg+=$c
      have=1
    fi
  done
  if [ "$have" = 1 ]; then cmd+=("$arg"); fi
  return 0
}
desktop=$prefix/share/applications/korvalis.desktop
grep -q '^Exec=.* %f$' "$desktop" || fail "the desktop entry does not start the editor with a file"
# Started from the menu, the editor is found by its path, not through PATH (~/.local/bin is on PATH
# from the next login, if at all).
desktop_command "$desktop"
[ "${#cmd[@]}" = 1 ] && [ "${cmd[0]}" = "$prefix/bin/korvalis" ] ||
  fail "the desktop entry does not name the installed editor: $(grep '^Exec=' "$desktop")"
grep -qx 'Icon=korvalis' "$desktop" || fail "the desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry"; fi
# Each document type is known by its extension and opened by the editor.
mimes=$work/mime
cp -r "$prefix/share/mime" "$mimes"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$mimes" >/dev/null 2>&1 || fail "update-mime-database refused the types"
fi
for pair in zqv:application/x-korvalis-document zqs:application/x-korvalis-shapes \
  zqm:application/x-korvalis-macros zqg:image/x-korvalis-zqg; do
  ext=${pair%%:*}
  type=${pair#*:}
  if [ -f "$mimes/globs2" ]; then
    grep -q ":$type:\*\.$ext$" "$mimes/globs2" || fail "*.$ext is not $type"
  fi
  grep -q "^MimeType=.*$type;" "$desktop" || fail "the editor does not open $type"
done

# 2. A new user starts the installed editor. The installation is read-only; every folder the
# program may write to (settings, data, temporary files) is under HOME.
chmod -R a-w "$prefix"
mkdir -p "$home/tmp" "$home/run" "$work/cwd"
chmod 700 "$home/run"
touch "$work/started"
sleep 1

# The titles the tip window takes: the first sentence of each tip.
sed -n 's/^[A-Za-z0-9_]*=\([^.]*\.\).*/\1/p' "$prefix/share/korvalis/TipsText.txt" >"$work/tip-titles"
[ -s "$work/tip-titles" ] || fail "no tips"

# One run of the installed editor, started from its desktop entry as the menu starts it, with a
# PATH that does not hold the installation's bin folder: the first windows, typing, the request to
# end.
run_editor() {
  desktop_command "$entry"
  (cd "$work/cwd" && exec env -i HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/run" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
    LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 "${cmd[@]}") >"$work/out.txt" 2>&1 &
  pid=$!

  # The windows of the editor, "id<TAB>title" per line.
  windows() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
      printf '%s\t%s\n' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
    done
  }
  # At the first start the tip of the day comes up after the splash, titled by its tip.
  for _ in $(seq 1 120); do
    windows | cut -f2 | grep -Fxq -f "$work/tip-titles" && break
    kill -0 "$pid" 2>/dev/null || fail "the editor ended at start: $(cat "$work/out.txt")"
    sleep 0.5
  done
  sleep 2  # time for anything else that would come up
  list=$(windows)
  echo "$list"
  tips=$(printf '%s\n' "$list" | while IFS=$'\t' read -r id title; do
    printf '%s\n' "$title" | grep -Fxq -f "$work/tip-titles" && echo "$id"
  done)
  main=$(printf '%s\n' "$list" | awk -F'\t' '$2 == "Korvalis V" {print $1}')
  [ -n "$tips" ] || fail "no tip of the day"
  [ "$(printf '%s\n' "$main" | grep -c .)" = 1 ] || fail "a message box came up at start: $list"
  [ "$(printf '%s\n' "$list" | grep -c .)" = 2 ] || fail "other windows came up at start: $list"

  # The tip closed, the page takes typing without a click.
  xdotool windowfocus --sync "$tips" key Escape
  sleep 1
  xdotool windowfocus --sync "$main"
  sleep 0.5
  import -window "$main" "$work/before.png"
  xdotool type --delay 50 'WWWW'
  sleep 1
  import -window "$main" "$work/after.png"
  changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
  changed=${changed%% *}
  [ "${changed%.*}" -gt 100 ] 2>/dev/null || fail "typing did not reach the page ($changed pixels changed)"
  list=$(windows)
  [ "$(printf '%s\n' "$list" | grep -c .)" = 1 ] || fail "a message box came up while typing: $list"

  # The request to end ends the run without questions.
  kill -TERM "$pid"
  for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$pid" 2>/dev/null && fail "the editor did not end"
  pid=""
  # The typed page was not saved: the run kept a recovery copy of it, which the next start would
  # offer. Taken away here, so that every run starts as quietly as the first.
  recovered=$(find "$home/.local/share/korvalis/user/Recovery" -name Page.zqv -size +0 2>/dev/null || true)
  [ -n "$recovered" ] || fail "the request to end kept no recovery copy of the typed page"
  rm -rf "$home/.local/share/korvalis/user/Recovery"
}

entry=$desktop
run_editor
# 3. The user's files are the user's; the installation and the folder it was started in are
# untouched.
config=$home/.config/korvalis
data=$home/.local/share/korvalis/user
[ -s "$config/MnSymFt.dat" ] || fail "the symbol-font list was not copied for the user"
[ -s "$data/Macros.zqm" ] || fail "the default macro file was not copied for the user"
[ -s "$config/ChildFms.ini" ] || fail "the window's settings were not kept for the user"
# Emptied settings and data folders start as quietly as a new user's.
find "$config" "$data" -mindepth 1 -delete
run_editor
changed=$(find "$prefix" "$work/cwd" -newer "$work/started" -print || true)
[ -z "$changed" ] || fail "written outside HOME: $changed"
stray=$(find "$home" -mindepth 1 -newer "$work/started" -print | grep -v -e "^$home/.config" -e "^$home/.local" -e "^$home/tmp" \
  -e "^$home/run" -e "^$home/.cache" || true)
[ -z "$stray" ] || fail "written elsewhere in HOME: $stray"

# 4. Installed with the README's prefix, the user's macro file edited, installed again.
local_prefix=$home/.local
chmod -R u+w "$prefix"
"$cmake" --install "$build" --prefix "$local_prefix" >/dev/null
entry=$local_prefix/share/applications/korvalis.desktop
run_editor
[ -s "$data/Macros.zqm" ] || fail "the user has no macro file of their own"
printf 'the user was here\n' >>"$data/Macros.zqm"
edited=$(sha256sum <"$data/Macros.zqm")
"$cmake" --install "$build" --prefix "$local_prefix" >"$work/second-install.txt"
[ "$(sha256sum <"$data/Macros.zqm")" = "$edited" ] || fail "installing again changed the user's macro file"
# No installed file lies in a folder of the user's files.
installed=$(sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$work/second-install.txt")
[ -n "$installed" ] || fail "the second installation listed no file"
while IFS= read -r f; do
  folder=$(dirname "$f")
  case "$folder/" in
    "$data"/* | "$config"/*) fail "the installation writes $f among the user's files" ;;
  esac
done <<<"$installed"
# The user's copy is the one the editor keeps: a second run leaves it as the user made it.
run_editor
[ "$(sha256sum <"$data/Macros.zqm")" = "$edited" ] || fail "the editor replaced the user's macro file"

# The README's Install lines: the editor alone is built, and the desktop-database line runs on a
# machine without desktop-file-utils (only what a fresh Debian 12 has on PATH).
if [ -n "$readme" ]; then
  install_lines=$(sed -n '/^## Install/,/^## /p' "$readme" | sed -n 's/^    //p')
  printf '%s\n' "$install_lines" | grep -q -- '-DKV_BUILD_TESTS=OFF' || fail "the README's Install lines build the tests"
  last=$(printf '%s\n' "$install_lines" | grep 'update-mime-database')
  [ -n "$last" ] || fail "no desktop-database line in the README"
  mkdir -p "$work/fresh-bin"
  for tool in update-mime-database sh dirname; do
    p=$(command -v "$tool" || true)
    [ -n "$p" ] && ln -sf "$p" "$work/fresh-bin/$tool"
  done
  (export HOME="$home" PATH="$work/fresh-bin"; eval "$last") >"$work/readme-line.txt" 2>&1 ||
    fail "the README's last install line failed on a fresh machine: $(cat "$work/readme-line.txt")"
fi
# 5. The README's Uninstall lines, run in a folder whose "build" is the build folder: every file the
# installation into ~/.local put in place is gone, the user's folders keep what they held.
if [ -n "$readme" ]; then
  uninstall_lines=$(sed -n '/^## Uninstall/,/^## /p' "$readme" | sed -n 's/^    //p')
  [ -n "$uninstall_lines" ] || fail "the README has no Uninstall lines"
  manifest=$build/install_manifest.txt
  grep -qx "$local_prefix/share/applications/korvalis.desktop" "$manifest" ||
    fail "the install manifest does not list the desktop entry"
  cp "$manifest" "$work/installed.txt"
  mkdir -p "$work/project"
  ln -s "$build" "$work/project/build"
  (cd "$work/project" && export HOME="$home" && eval "$uninstall_lines") >"$work/uninstall.txt" 2>&1 ||
    fail "the README's Uninstall lines failed: $(cat "$work/uninstall.txt")"
  while IFS= read -r f; do
    [ ! -e "$f" ] || fail "the uninstallation left $f"
  done <"$work/installed.txt"
  [ "$(sha256sum <"$data/Macros.zqm")" = "$edited" ] || fail "the uninstallation changed the user's macro file"
  [ -s "$config/ChildFms.ini" ] || fail "the uninstallation took the user's settings"
  if [ -f "$local_prefix/share/mime/globs2" ]; then
    ! grep -q 'korvalis' "$local_prefix/share/mime/globs2" || fail "the document types are still known after the uninstallation"
  fi
fi
echo "The installed editor started cleanly for a new user."
