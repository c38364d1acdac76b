#!/usr/bin/env bash
# Installs the Debian package on this computer, starts the installed Zorv under Xvfb as a user of
# the group zorv, keeps a subject through an upgrade and a removal, and leaves the computer as it
# was. Needs root and a free package manager; skipped (77) otherwise, and on a computer where Zorv
# is installed or has its data folder, whose clinic data the test must not touch.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DATA=/var/lib/zorv
[[ $EUID -eq 0 ]] || skip "installing a package needs root"
need apt-get dpkg Xvfb xdotool sqlite3 setpriv getent groupdel
if dpkg-query -W -f='${Status}' zorv 2>/dev/null | grep -q installed; then skip "Zorv is installed here"; fi
[[ ! -e $DATA ]] || skip "$DATA exists here"
group_existed=0
getent group zorv >/dev/null && group_existed=1

export DEBIAN_FRONTEND=noninteractive
APT=(apt-get -y -q -o DPkg::Lock::Timeout=300)
# Runs apt; a package manager busy past the timeout skips the test (after the clean-up).
apt_run() {
    if ! "${APT[@]}" "$@" >"$WORK_DIR/apt.log" 2>&1; then
        cat "$WORK_DIR/apt.log"
        if grep -qE 'Could not get lock|is held by process' "$WORK_DIR/apt.log"; then skip "the package manager is busy"; fi
        fail "apt-get $* failed"
    fi
}

make_package
HOME_DIR="$(mktemp -d /tmp/zorv-user.XXXXXX)"
xvfb_pid=""
zorv_pid=""
cleanup() {
    local status=$?
    [[ -n $zorv_pid ]] && kill "$zorv_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    if dpkg-query -W -f='${Status}' zorv 2>/dev/null | grep -qv not-installed; then
        "${APT[@]}" purge zorv >/dev/null 2>&1
        dpkg --purge zorv >/dev/null 2>&1
    fi
    rm -rf "$DATA" "$HOME_DIR"
    ((group_existed)) || groupdel zorv 2>/dev/null
    exit "$status"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$WORK_DIR/display" 2>"$WORK_DIR/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $WORK_DIR/display ]] && break; sleep 0.1; done
[[ -s $WORK_DIR/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$WORK_DIR/display")"

# Runs a command as a user with no rights of its own but the group zorv.
as_clinic_user() {
    setpriv --reuid=nobody --regid=nogroup --groups="$(getent group zorv | cut -d: -f3)" --inh-caps=-all \
        env HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" "$@"
}
subjects() { sqlite3 "$DATA/DBZorv.mdb" "SELECT count(*) FROM IDE WHERE Code = '501' AND FName = 'آزمودنی'"; }

# Starts the installed Zorv as the clinic's user and waits for its main window.
start_zorv() {
    as_clinic_user env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 zorv >"$WORK_DIR/zorv.log" 2>&1 &
    zorv_pid=$!
    for _ in $(seq 120); do
        xdotool search --onlyvisible --name '^Zorv$' >/dev/null 2>&1 && return 0
        kill -0 "$zorv_pid" 2>/dev/null || break
        sleep 0.5
    done
    cat "$WORK_DIR/zorv.log"
    fail "the installed Zorv showed no main window"
}
stop_zorv() {
    kill "$zorv_pid" && wait "$zorv_pid" 2>/dev/null
    zorv_pid=""
}

echo "== install"
apt_run install "$DEB"
[[ -x /opt/zorv/Zorv && -L /usr/bin/zorv ]] || fail "the programs are not in /opt/zorv"
[[ $(stat -c '%a %G' "$DATA") == "2770 zorv" ]] || fail "$DATA is $(stat -c '%a %G' "$DATA")"
mkdir -m 0700 "$HOME_DIR/run" && chown -R nobody:nogroup "$HOME_DIR"

echo "== a user outside the group"
# Told so in a message box (the only window titled Zorv before the main window), then the end.
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    env HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    zorv >"$WORK_DIR/outsider.log" 2>&1 &
zorv_pid=$!
box=""
for _ in $(seq 120); do
    box="$(xdotool search --onlyvisible --name '^Zorv$' 2>/dev/null | head -1)" && [[ -n $box ]] && break
    sleep 0.5
done
[[ -n $box ]] || { cat "$WORK_DIR/outsider.log"; fail "a user outside the group saw no message"; }
sleep 1
command -v import >/dev/null && import -window root "$WORK_DIR/outsider-message.png" 2>/dev/null
xdotool key --window "$box" Return
wait "$zorv_pid"
status=$?
zorv_pid=""
[[ $status == 1 ]] || fail "a user outside the group: Zorv ended with $status"
[[ -z $(ls -A "$DATA") ]] || fail "a user outside the group changed $DATA"

echo "== first start"
start_zorv
command -v import >/dev/null && import -window root "$WORK_DIR/installed-main-window.png" 2>/dev/null
# The start may add its own tables to the settings file; the clinic's settings are the shipped ones.
[[ $(sqlite3 "/opt/zorv/Theme.adz" 'select * from Theme') == $(sqlite3 "$DATA/Theme.adz" 'select * from Theme') ]] ||
    fail "$DATA/Theme.adz does not hold the shipped settings"
[[ $(stat -c '%a %G' "$DATA/Theme.adz") == "660 zorv" ]] || fail "$DATA/Theme.adz is $(stat -c '%a %G' "$DATA/Theme.adz")"
for file in DBZorv.mdb skin/skin.txt; do
    cmp -s "/opt/zorv/$file" "$DATA/$file" || fail "$DATA/$file is not the shipped one"
    [[ $(stat -c '%a %G' "$DATA/$file") == "660 zorv" ]] || fail "$DATA/$file is $(stat -c '%a %G' "$DATA/$file")"
done
[[ -d $DATA/Back && -e $DATA/Zorv.lock ]] || fail "the data folder lacks Back/ or the running copy's lock"
stop_zorv

echo "== a subject"
as_clinic_user sqlite3 "$DATA/DBZorv.mdb" \
    "INSERT INTO IDE (Code, FName, LName) VALUES ('501', 'آزمودنی', 'نمونه'); INSERT INTO Answer (Code) VALUES ('501');" ||
    fail "the clinic's user cannot write the subject database"
as_clinic_user sh -c "echo 31 > $DATA/skin/skin.txt" || fail "the clinic's user cannot choose a skin"
[[ $(subjects) == 1 ]] || fail "the subject was not stored"

echo "== upgrade"
apt_run install --reinstall "$DEB"
[[ $(subjects) == 1 && $(cat "$DATA/skin/skin.txt") == 31 ]] || fail "the upgrade touched the clinic's data"
start_zorv
[[ $(subjects) == 1 ]] || fail "the start after the upgrade lost the subject"
stop_zorv

echo "== remove and purge"
apt_run remove zorv
[[ ! -e /opt/zorv/Zorv && ! -e /usr/bin/zorv ]] || fail "removing left the programs"
[[ $(subjects) == 1 ]] || fail "removing touched the clinic's data"
# apt knows a package from a file only while it is installed; dpkg purges what is left.
for _ in $(seq 300); do
    dpkg --purge zorv >"$WORK_DIR/dpkg.log" 2>&1 && break
    grep -q 'lock' "$WORK_DIR/dpkg.log" || { cat "$WORK_DIR/dpkg.log"; fail "dpkg --purge zorv failed"; }
    sleep 1
done
! dpkg-query -W -f='${Status}' zorv 2>/dev/null | grep -q config-files || skip "the package manager is busy"
[[ $(subjects) == 1 && $(stat -c '%a %G' "$DATA") == "2770 zorv" ]] || fail "purging touched the clinic's data"

echo "PASS"
