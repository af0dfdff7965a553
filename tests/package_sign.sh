#!/usr/bin/env bash
# The signing step: a package signed with a throw-away self-signed certificate made here, and
# every program in it checked with osslsigncode verify against that certificate: those in
# both zips, both setup programs, and the uninstaller a setup program writes (installed
# under wine in a prefix of its own to get it).
#   tests/package_sign.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Quarnel Node test signing" \
    -addext "extendedKeyUsage=codeSigning" -keyout key.pem -out cert.pem 2>/dev/null
echo "test password" >pass
openssl pkcs12 -export -inkey key.pem -in cert.pem -passout file:pass -out sign.pfx
"$root/scripts/package" --windows --no-build --build-dir "$build" --out "$work/dist" \
    --sign sign.pfx --sign-pass pass >/dev/null

for zip in dist/*.zip; do
    mkdir "unpacked-$(basename "$zip")"
    unzip -q "$zip" -d "unpacked-$(basename "$zip")"
done
wine wineboot --init
wineserver -w
setup=$(ls dist/*-demo-setup.exe)
wine "$setup" /S
wineserver -w
installed="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Quarnel Node"
[[ -f "$installed/uninstall.exe" ]] || fail "the setup installed no uninstaller"

checked=0
while read -r exe; do
    osslsigncode verify -CAfile cert.pem -in "$exe" >verify.log 2>&1 ||
        { cat verify.log >&2; fail "$exe is not signed as it should be"; }
    grep -q "Signature verification: ok" verify.log || { cat verify.log >&2; fail "$exe"; }
    echo "signed: ${exe#"$work"/}"
    checked=$((checked + 1))
done < <(find "$work"/unpacked-* "$work/dist" "$installed" -name '*.exe')
# Each zip's programs, the two setup programs, the installed programs and the uninstaller.
[[ $checked -eq 10 ]] || fail "$checked programs checked, 10 expected"
(cd dist && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the signed packages"
