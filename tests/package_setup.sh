#!/usr/bin/env bash
# The demo setup program as a user meets it, under wine in a fresh prefix that sees nothing of
# this machine but a folder with the setup programs: an earlier version installed silently
# into a folder whose path holds a space and letters beyond ASCII, with a desktop shortcut;
# this version installed over it; packagecheck.exe, from the program folder, reads the
# shortcuts and the uninstall entry and runs the dashboard from its shortcut's working folder
# on a display of its own; then the silent uninstall removes the program and the shortcuts
# and keeps the node's data.
#   tests/package_setup.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d)
# No menu entries or icons on this machine for the shortcuts made inside the prefix.
export WINEPREFIX="$build/wineprefix-setup" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine reads the command line's letters beyond ASCII as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8
unset WINEPATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/scripts/package" --windows --no-build --build-dir "$build" --out "$work/dist" >/dev/null
"$root/scripts/package" --windows --no-build --build-dir "$build" --out "$work/old" \
    --version 0.0.1 >/dev/null
setup=$(ls "$work"/dist/*-demo-setup.exe)
old_setup=$(ls "$work"/old/*-demo-setup.exe)

rm -rf "$WINEPREFIX"
cd "$work"
wine wineboot --init
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wineserver -w
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
# Wine links the user's desktop to the home folder here: a folder of the prefix instead.
rm -f "$user_dir/Desktop"
mkdir -p "$user_dir/Desktop"
rm -f "$WINEPREFIX/dosdevices/z:"
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -w
ln -sfn "$work" "$WINEPREFIX/dosdevices/d:"

folder_win='C:\Programmes de test\Quarnel Nœud é'
folder="$WINEPREFIX/drive_c/Programmes de test/Quarnel Nœud é"
data="$user_dir/AppData/Roaming/Quarnel"
start_menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quarnel Node.lnk"
desktop="$user_dir/Desktop/Quarnel Node.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel Node'

# /D= must come last and unquoted: cmd hands the setup its command line as written.
wine cmd /c "D:\\old\\$(basename "$old_setup") /S /DESKTOP /D=$folder_win"
wineserver -w
[[ -f "$folder/quarnel-node.exe" && -f "$folder/uninstall.exe" ]] || fail "not installed into $folder_win"
[[ -f "$data/quarnel.conf" ]] || fail "no quarnel.conf in the data folder"
[[ -f "$start_menu" && -f "$desktop" ]] || fail "the shortcuts are missing"
# The user's own data, which no install or uninstall may touch.
echo "the user's own" >"$data/keep.dat"

# The upgrade: silent, with no folder given and no desktop shortcut asked for.
wine cmd /c "D:\\dist\\$(basename "$setup") /S"
wineserver -w
[[ -f "$desktop" ]] || fail "the upgrade removed the desktop shortcut"
[[ "$(cat "$data/keep.dat")" == "the user's own" ]] || fail "the upgrade changed the data folder"

# The node serves a free port: the test must not meet another node on the usual one.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -i "s/^rpcport=.*/rpcport=$port\r\nclient_rpcport=$port\r/" "$data/quarnel.conf"

# Every DLL and plugin the dashboard's own zip holds, the ones it must load.
shipped=$(unzip -Z1 "$(ls "$work"/dist/*-win64.zip)" | grep '\.dll$' | tr '\n' ' ')
cp "$build/tests/packagecheck.exe" "$("$root/scripts/qt-mingw" --prefix)/bin/Qt5Test.dll" \
    "$folder/"
status=0
(
    cd "$folder"
    PACKAGE_INSTALLED=1 PACKAGE_DLLS="${shipped% }" PACKAGE_SETUP="D:\\dist\\$(basename "$setup")" PACKAGE_SHOT='D:\shot.png' \
        WINEQT_FORCE_STDERR_LOGGING=1 PACKAGE_SCALE=1 \
        timeout 240 xvfb-run -a -s "-screen 0 1280x1024x24" wine packagecheck.exe
) || status=$?
[[ -f "$work/shot.png" ]] && cp "$work/shot.png" "$build/package-setup.png"
[[ $status -eq 0 ]] || exit "$status"
wineserver -w
rm "$folder/packagecheck.exe" "$folder/Qt5Test.dll"

# The silent uninstall: the program folder, the shortcuts and the entry go, the data stays.
wine "$folder/uninstall.exe" /S
wineserver -w
[[ ! -e "$folder" ]] || fail "the program folder is left: $(find "$folder" | head -5)"
[[ ! -e "$start_menu" && ! -e "$desktop" ]] || fail "a shortcut is left"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is left"
[[ -f "$data/quarnel.conf" && "$(cat "$data/keep.dat")" == "the user's own" ]] ||
    fail "the data folder lost its files"
echo "installed, upgraded, run and uninstalled"
