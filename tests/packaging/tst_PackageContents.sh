#!/usr/bin/env bash
# The Debian package: what it holds and where, and that lintian finds no error in it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need lintian appstreamcli
make_package

contents="$(dpkg-deb --contents "$DEB" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
expected=(
    ./opt/zorv/Zorv ./opt/zorv/Zorvupdate ./opt/zorv/packaged
    ./opt/zorv/DBZorv.mdb ./opt/zorv/Theme.adz ./opt/zorv/skin/skin.txt ./opt/zorv/skin/1.skn
    ./opt/zorv/skin/48.skn ./opt/zorv/fonts/Vazirmatn-Regular.ttf ./opt/zorv/fonts/Vazirmatn-Bold.ttf
    ./opt/zorv/fonts/OFL.txt ./opt/zorv/translations/qtbase_fa.qm ./opt/zorv/translations/zorv_qt_fa.qm
    "./usr/bin/zorv -> /opt/zorv/Zorv"
    ./usr/share/applications/example.zorv.Zorv.desktop ./usr/share/metainfo/example.zorv.Zorv.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/zorv.svg ./usr/share/icons/hicolor/48x48/apps/zorv.png
    ./usr/share/icons/hicolor/256x256/apps/zorv.png ./usr/share/man/man1/zorv.1.gz
    ./usr/share/doc/zorv/copyright ./usr/share/doc/zorv/changelog.gz ./usr/share/lintian/overrides/zorv
    ./usr/share/zorv/zorv-server-setup.sql
)
for path in "${expected[@]}"; do
    grep -qxF -- "$path" <<<"$contents" || fail "the package lacks $path"
done
# The clinic's data are made on the computer, never shipped into its data folder; nor a lock.
if grep -E '^\./var/|Zorv\.lock' <<<"$contents"; then fail "the package ships data or a lock"; fi
outside="$(grep -vE '^\./(opt/|opt/zorv/|usr/)' <<<"$contents" | grep -vxF './')"
[[ -z $outside ]] || fail "files outside /opt/zorv and /usr: $outside"

depends="$(dpkg-deb --field "$DEB" Depends)"
for package in libqt6widgets6 libsqlite3-0 adduser qt6-qpa-plugins fonts-noto-core; do
    grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# On a computer with nothing installed, apt finds everything the package needs in the
# distribution (simulated against an empty package database; needs apt's package lists).
if command -v apt-get >/dev/null && apt-cache policy libqt6widgets6 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    : >"$WORK_DIR/empty-status"
    apt-get -s -o Dir::State::status="$WORK_DIR/empty-status" install "$DEB" >"$WORK_DIR/fresh.log" 2>&1
    grep -q '^Conf zorv ' "$WORK_DIR/fresh.log" || { cat "$WORK_DIR/fresh.log"; fail "apt cannot resolve the package on a bare system"; }
else
    echo "apt's package lists are missing: the dependencies on a bare system are not checked"
fi
dpkg-deb --ctrl-tarfile "$DEB" | tar -t | grep -qx './postinst' || fail "the package has no postinst"

# lintian: no error; the program folder under /opt is overridden, with its reason.
lintian --tag-display-limit 0 --show-overrides "$DEB" >"$WORK_DIR/lintian.log" 2>&1
cat "$WORK_DIR/lintian.log"
if grep -q '^E: ' "$WORK_DIR/lintian.log"; then fail "lintian reports errors"; fi
grep -q '^O: zorv: dir-or-file-in-opt' "$WORK_DIR/lintian.log" || fail "the /opt override is not in use"

# The menu entry in both languages, the AppStream data accepted.
dpkg-deb -x "$DEB" "$WORK_DIR/root" || fail "cannot unpack the package"
desktop="$WORK_DIR/root/usr/share/applications/example.zorv.Zorv.desktop"
for key in 'Name=Zorv' 'Name\[fa\]=' 'GenericName\[fa\]=' 'Exec=zorv' 'Icon=zorv'; do
    grep -q "^$key" "$desktop" || fail "the desktop entry lacks $key"
done
appstreamcli validate --no-net "$WORK_DIR/root/usr/share/metainfo/example.zorv.Zorv.metainfo.xml" ||
    fail "appstreamcli rejects the metainfo"
grep -q "version=\"$VERSION\"" "$WORK_DIR/root/usr/share/metainfo/example.zorv.Zorv.metainfo.xml" ||
    fail "the metainfo names no release $VERSION"
zcat "$WORK_DIR/root/usr/share/man/man1/zorv.1.gz" | grep -q '/var/lib/zorv' || fail "the manual page names no data folder"

rm -rf "$WORK_DIR"
echo "PASS"
