#!/usr/bin/env bash
# Installs the build into a staging directory and packages it as a .deb, and checks
# both: every file the desktop needs is there, the programs run from the staging
# tree, the package holds the same files and its Depends names the runtime pieces.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR="$work/stage" cmake --install "$build" >"$work/install.log" || fail "cmake --install failed"
stage="$work/stage$prefix"

# What must be installed, relative to the prefix.
expected=(
    bin/tessaviro bin/tessaviro-pkg bin/tessaviro-effects bin/tessaviro-export
    share/man/man1/tessaviro.1.gz share/man/man1/tessaviro-pkg.1.gz share/man/man1/tessaviro-effects.1.gz
    share/man/man1/tessaviro-export.1.gz
    share/applications/tessaviro.desktop
    share/mime/packages/tessaviro.xml
    share/thumbnailers/tessaviro.thumbnailer
    share/icons/hicolor/scalable/apps/tessaviro.svg
    share/tessaviro/demo/tessaviro-demo.scr
    share/doc/tessaviro/README.md share/doc/tessaviro/usage.md
)
if grep -q '^TESSAVIRO_FLASH:BOOL=ON' "$build/CMakeCache.txt" && [ -d "$build/ruffle" ]; then
    expected+=(share/tessaviro/ruffle/ruffle.js)
fi
for f in "${expected[@]}"; do
    [ -f "$stage/$f" ] || fail "not installed: $f"
done
for p in tessaviro tessaviro-pkg tessaviro-effects tessaviro-export; do
    [ -x "$stage/bin/$p" ] || fail "$p is not executable"
    zcat "$stage/share/man/man1/$p.1.gz" | grep -q "^\.SH NAME" || fail "$p(1) is not a manual page"
done
[ ! -x "$stage/share/tessaviro/demo/tessaviro-demo.scr" ] || fail "the demo saver is installed executable"
"$stage/bin/tessaviro-pkg" verify "$stage/share/tessaviro/demo/tessaviro-demo.scr" >/dev/null ||
    fail "the installed demo saver does not verify"
grep -q '^Exec=tessaviro --package %f --windowed$' "$stage/share/applications/tessaviro.desktop" ||
    fail "the desktop entry does not play in a window"
grep -q 'glob pattern="\*\.scr"' "$stage/share/mime/packages/tessaviro.xml" || fail "no *.scr glob"
! grep -q 'pattern="\*\.exe"' "$stage/share/mime/packages/tessaviro.xml" || fail "the MIME type claims .exe files"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$stage/share/applications/tessaviro.desktop" || fail "the desktop entry is not valid"
fi

# The package: the same files under the same prefix, and what it depends on.
(cd "$work" && cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/deb/tessaviro_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/deb-files"
for f in "${expected[@]}"; do
    grep -qx "${prefix#/}/$f" "$work/deb-files" || fail "not in the package: $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6widgets6 libgstreamer1.0-0 libjpeg62-turbo qt6-qpa-plugins gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad timgm6mb-soundfont fonts-dejavu-core; do
    case ", $depends," in *", $d"[\ ,]*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done
echo "check-install: $(wc -l <"$work/deb-files") paths, $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
