#!/usr/bin/env bash
# The demo package as a user gets it: the demo zip unpacked into an empty folder whose path
# holds a space, run under wine on a display of its own, in a wine prefix that sees nothing
# of this machine but that folder, and driven by packagecheck.exe from inside the folder.
# A DLL or plugin missing from the zip fails it. With a scale, the display is 1920x1080 and
# Windows's scaling that many percent, as a laptop's usually is.
#   tests/package_demo.sh BUILD_DIR [SCALE_PERCENT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
scale=${2:-}
work=$(mktemp -d)
export WINEPREFIX="$build/wineprefix-package${scale:+-$scale}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

"$root/scripts/package" --windows --no-build --build-dir "$build" --out "$work/dist" >/dev/null
folder="$work/Quarnel demo"
mkdir "$folder"
unzip -q "$work"/dist/*-demo.zip -d "$folder"
shipped=$(unzip -Z1 "$(ls "$work"/dist/*-win64.zip)" | grep '\.dll$' | tr '\n' ' ')
cp "$build/tests/packagecheck.exe" "$("$root/scripts/qt-mingw" --prefix)/bin/Qt5Test.dll" \
    "$folder/"
# The node serves a free port: the test must not meet another node on the usual one.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The dashboard tells its client 25173, which the client then leaves for that port too.
sed -i "s/^rpcport=.*/rpcport=$port\r\nclient_rpcport=$port\r/" "$folder/quarnel.conf"

# Drive C: and the folder's parent as D:, and no Z: that would show the Qt build. A crash
# prints its trace instead of waiting on a dialog.
if [[ ! -d "$WINEPREFIX/drive_c" ]]; then
    wine wineboot --init
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
fi
if [[ -n "$scale" ]]; then
    # Where Windows keeps the display's scaling, in dots per inch (96 is 100 %).
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $((96 * scale / 100)) /f >/dev/null
fi
wineserver -w
rm -f "$WINEPREFIX/dosdevices/z:"
# Wine registers the machine's fonts under their Z: paths. The first process after that drive
# is gone registers them anew, and would itself draw no text, so a throw-away one goes first.
wine cmd /c exit >/dev/null 2>&1 || true
wineserver -w
ln -sfn "$work" "$WINEPREFIX/dosdevices/d:"

cd "$folder"
# Wine hands a program WINEQT_* variables under their QT_* names. None chooses a font engine:
# under wine the dashboard picks FreeType by itself, as a user starts it.
screen=1280x1024
[[ -n "$scale" ]] && screen=1920x1080
PACKAGE_DLLS="${shipped% }" PACKAGE_SHOT='D:\shot.png' WINEQT_FORCE_STDERR_LOGGING=1 \
    PACKAGE_SCALE=$(python3 -c "print(${scale:-100} / 100)") \
    timeout 240 xvfb-run -a -s "-screen 0 ${screen}x24" wine packagecheck.exe || status=$?
[[ -f "$work/shot.png" ]] && cp "$work/shot.png" "$build/package-demo${scale:+-$scale}.png"
exit "${status:-0}"
