#!/usr/bin/env bash
# Installs the build into a staging directory and packages it as .debs, and checks
# both: every file the desktop needs is there, the programs run from the staging
# tree, the packages hold the same files between them (the Flash part in
# tessaviro-flash alone), and their Depends name the runtime pieces: the web engine
# for tessaviro-flash only.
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
    bin/tessaviro bin/tessaviro-pkg bin/tessaviro-effects bin/tessaviro-export bin/tessaviro-idle
    bin/tessaviro-studio
    share/man/man1/tessaviro.1.gz share/man/man1/tessaviro-pkg.1.gz share/man/man1/tessaviro-effects.1.gz
    share/man/man1/tessaviro-export.1.gz share/man/man1/tessaviro-idle.1.gz share/man/man1/tessaviro-studio.1.gz
    lib/systemd/user/tessaviro-idle.service
    share/applications/tessaviro.desktop share/applications/tessaviro-studio.desktop
    share/mime/packages/tessaviro.xml
    share/thumbnailers/tessaviro.thumbnailer
    share/icons/hicolor/scalable/apps/tessaviro.svg
    share/tessaviro/demo/tessaviro-demo.scr
    share/doc/tessaviro/README.md share/doc/tessaviro/usage.md share/doc/tessaviro/studio.md
)
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
flash_expected=()
if grep -q '^TESSAVIRO_FLASH:BOOL=ON' "$build/CMakeCache.txt"; then
    flash_expected+=("$libdir/tessaviro/libtessaviro-flash.so")
    if [ -d "$build/ruffle" ]; then flash_expected+=(share/tessaviro/ruffle/ruffle.js); fi
fi
for f in "${expected[@]}" "${flash_expected[@]}"; do
    [ -f "$stage/$f" ] || fail "not installed: $f"
done
grep -q "^ExecStart=$prefix/bin/tessaviro-idle$" "$stage/lib/systemd/user/tessaviro-idle.service" ||
    fail "the user unit does not start the installed tessaviro-idle"
for p in tessaviro tessaviro-pkg tessaviro-effects tessaviro-export tessaviro-idle tessaviro-studio; do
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
grep -q '^Name=Tessaviro Studio$' "$stage/share/applications/tessaviro-studio.desktop" &&
    grep -q '^Categories=Graphics;' "$stage/share/applications/tessaviro-studio.desktop" ||
    fail "the studio's desktop entry is not Tessaviro Studio in Graphics"
# The maker loads the Flash part at run time, as the player does: it never links it.
! ldd "$stage/bin/tessaviro-studio" | grep -qi webengine || fail "tessaviro-studio links the web engine"
if command -v desktop-file-validate >/dev/null 2>&1; then
    for entry in tessaviro tessaviro-studio; do
        desktop-file-validate "$stage/share/applications/$entry.desktop" || fail "$entry.desktop is not valid"
    done
fi

# The packages: the same files under the same prefix, and what they depend on.
(cd "$work" && cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/deb/tessaviro_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/deb-files"
for f in "${expected[@]}"; do
    grep -qx "${prefix#/}/$f" "$work/deb-files" || fail "not in the package: $f"
done
! grep -qi "webengine\|ruffle\|libtessaviro-flash" "$work/deb-files" || fail "tessaviro holds a part of Flash"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *webengine*) fail "tessaviro depends on the web engine: $depends" ;; esac
dpkg-deb -f "$deb" Suggests | grep -q "tessaviro-flash" || fail "tessaviro does not suggest tessaviro-flash"
if [ ${#flash_expected[@]} -gt 0 ]; then
    flash_deb=$(ls "$work"/deb/tessaviro-flash_*.deb)
    dpkg-deb -c "$flash_deb" | awk '{print $6}' | sed 's|^\./||' >"$work/flash-files"
    for f in "${flash_expected[@]}"; do
        grep -qx "${prefix#/}/$f" "$work/flash-files" || fail "not in tessaviro-flash: $f"
    done
    flash_depends=$(dpkg-deb -f "$flash_deb" Depends)
    version=$(dpkg-deb -f "$deb" Version)
    for d in "tessaviro (= $version)" libqt6webenginecore6 libqt6webenginecore6-bin; do
        case "$flash_depends" in *"$d"*) ;; *) fail "tessaviro-flash's Depends lacks $d: $flash_depends" ;; esac
    done
    for field in Replaces Breaks; do
        dpkg-deb -f "$flash_deb" "$field" | grep -q "tessaviro (<< " || fail "tessaviro-flash has no $field for 0.1"
    done
fi
for d in libqt6core6 libqt6widgets6 libgstreamer1.0-0 libjpeg62-turbo qt6-qpa-plugins qt6-wayland libqt6dbus6 \
    libwayland-client0 gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad timgm6mb-soundfont fonts-dejavu-core; do
    case ", $depends," in *", $d"[\ ,]*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done
echo "check-install: $(wc -l <"$work/deb-files") paths, $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
