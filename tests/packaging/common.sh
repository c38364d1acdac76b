# Shared by the package tests: make the package of the build tree into a scratch folder.
#   BUILD_DIR  the build tree (its CPackConfig.cmake)   WORK_DIR  a scratch folder of the test
#   VERSION    the program's version
set -uo pipefail

SKIP=77
skip() { echo "SKIP: $*"; exit "$SKIP"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"; done; }

# Makes the package; sets DEB to its path.
make_package() {
    need cpack dpkg-deb dpkg-shlibdeps
    rm -rf "$WORK_DIR" && mkdir -p "$WORK_DIR" || fail "cannot make $WORK_DIR"
    cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK_DIR" >"$WORK_DIR/cpack.log" 2>&1 ||
        { cat "$WORK_DIR/cpack.log"; fail "cpack failed"; }
    DEB="$WORK_DIR/zorv_${VERSION}_$(dpkg --print-architecture).deb"
    [[ -f $DEB ]] || { ls "$WORK_DIR"; fail "cpack made no $(basename "$DEB")"; }
}
