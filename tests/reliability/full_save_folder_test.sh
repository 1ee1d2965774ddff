#!/usr/bin/env bash
# A save folder on a full file system: the start-up check once wrote into an unflushed stream,
# saw no error, and the run went on with nothing saved (exit status 0, an empty temporary file
# left). It must end with status 2 and one message, leaving nothing behind. Mounting a tiny
# file system needs root; elsewhere the test skips.
#   full_save_folder_test.sh GHOSTGAME
set -uo pipefail
game=$1
# As in the other tests that run the executable: the display libraries leak a little at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: mounting a small file system needs root"
    exit 77
fi
work=$(mktemp -d)
mnt=$work/disk
mkdir "$mnt"
if ! mount -t tmpfs -o size=64k tmpfs "$mnt" 2>/dev/null; then
    rmdir "$mnt" "$work"
    echo "skipped: cannot mount a file system here"
    exit 77
fi
trap 'umount "$mnt"; rm -rf "$work"' EXIT
mkdir "$mnt/save"
dd if=/dev/zero of="$mnt/filler" bs=4k 2>/dev/null
failed=0
check() {
    if ! eval "$1"; then
        echo "FAILED: $2"
        failed=1
    fi
}

status=0
"$game" --headless --save-dir "$mnt/save" --frames 2 >/dev/null 2>"$work/err" || status=$?
check '[ "$status" -eq 2 ]' "exit status $status, expected 2"
check 'grep -q "the save folder .* cannot take a save: .*No space left on device" "$work/err"' \
    "message: $(cat "$work/err")"
check '[ "$(wc -l <"$work/err")" -eq 1 ]' "one line expected: $(cat "$work/err")"
left=$(find "$mnt/save" -type f ! -name .lock)
check '[ -z "$left" ]' "left behind: $left"

# With room again the same folder plays.
rm "$mnt/filler"
status=0
"$game" --headless --save-dir "$mnt/save" --frames 2 >/dev/null 2>"$work/err" || status=$?
check '[ "$status" -eq 0 ]' "with room: exit status $status: $(cat "$work/err")"
check '[ -s "$mnt/save/level.dat" ]' "with room: no level.dat"
exit $failed
