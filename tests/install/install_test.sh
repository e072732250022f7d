#!/usr/bin/env bash
# The installed programs, from outside: an install into a staging folder runs from there
# (the converter finds its office host in the private program folder), the desktop files,
# manual pages and service unit pass their checkers, and the Debian package holds what it
# should and nothing of the build machine.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0 skipped=0

check() { # check NAME COMMAND...: runs a check and counts it
    local name=$1; shift
    local output
    if output=$("$@" 2>&1); then
        echo "[ OK ] $name"; passed=$((passed + 1))
    else
        echo "[FAIL] $name"; echo "$output" | sed 's/^/       /'; failed=$((failed + 1))
    fi
}
skip() { echo "[SKIP] $1"; skipped=$((skipped + 1)); }

stage=$scratch/stage
prefix=$stage/usr
check "install into a staging folder" env DESTDIR="$stage" cmake --install "$build" --prefix /usr

installed_files() {
    test -x "$prefix/bin/deckcvt" &&
    test -x "$prefix/libexec/slidewright/officehost" &&
    test ! -e "$prefix/bin/officehost" &&
    test -f "$prefix/share/man/man1/deckcvt.1.gz" &&
    test -f "$prefix/share/man/man1/pfpack.1.gz" &&
    test -x "$prefix/bin/pfpack" &&
    test -f "$prefix/share/applications/deckcvt.desktop" &&
    test -f "$prefix/share/mime/packages/slidewright.xml" &&
    test -f "$prefix/share/icons/hicolor/48x48/apps/slidewright.png" &&
    test -f "$prefix/share/doc/slidewright/README.md" &&
    test -s "$prefix/share/doc/slidewright/deckcvt.pdf" &&
    [ "$(head -c 5 "$prefix/share/doc/slidewright/deckcvt.pdf")" = "%PDF-" ]
}
check "installed files in the GNU layout" installed_files

installed_converts() {
    local work=$scratch/convert
    mkdir -p "$work" && cp "$source/samples/quarterly-review.pptx" "$work/" || return 1
    env -u DECKCVT_OFFICEHOST HOME="$scratch/home" XDG_CACHE_HOME="$build/engine-test-cache" \
        "$prefix/bin/deckcvt" "/P:Source=$work/quarterly-review.pptx;PureConsole=true" </dev/null || return 1
    # A PowerPoint 97-2003 file is a compound file.
    [ "$(head -c 4 "$work/quarterly-review.ppt" | od -An -tx1 | tr -d ' ')" = d0cf11e0 ]
}
check "the installed converter finds its office host and converts" installed_converts

installed_keeps_user_files_in_home() {
    # Every start writes the recent-projects list and counts itself in the usage store (--version
    # is no start; a run refused for want of a Source is).
    { env HOME="$scratch/home2" XDG_CONFIG_HOME= XDG_STATE_HOME= "$prefix/bin/deckcvt" "/P:PureConsole=true" \
        </dev/null >/dev/null 2>&1; [ $? -eq 2 ]; } &&
    test -f "$scratch/home2/.config/slidewright/deckcvt.log" &&
    test -f "$scratch/home2/.local/state/slidewright/deckcvt.ext" &&
    test ! -e "$prefix/bin/deckcvt.log" &&
    test ! -e "$prefix/bin/deckcvt.ext"
}
check "the installed converter writes nothing beside itself" installed_keeps_user_files_in_home

installed_packer_packs() {
    local work=$scratch/pack
    mkdir -p "$work/out" && cp "$source/samples/quarterly-review.pptx" "$work/talk.pptx" || return 1
    env HOME="$scratch/home" XDG_CACHE_HOME="$build/engine-test-cache" TMPDIR="$work" \
        "$prefix/bin/pfpack" --source "$work/talk.pptx" --output "$work/talk.exe" --kind 2007 </dev/null || return 1
    test -x "$work/talk.exe" || return 1
    (cd "$work/out" && "$work/talk.exe" -y >/dev/null) || return 1
    [ "$(head -c 4 "$work/out/view.ppt" | od -An -tx1 | tr -d ' ')" = d0cf11e0 ] && test -x "$work/out/show" || return 1
    # The packer's converter is a link to the installed one: it keeps its files in the home folder.
    if ls "$prefix/libexec/slidewright/pfpack/cvtdir/" | grep -v -x -e deckcvt.dll -e officehost; then
        echo "files written into the package folder"; return 1
    fi
}
check "the installed packer packs a presentation that unpacks" installed_packer_packs

unit_runs_installed_program() { # unit_runs_installed_program ROOT: the unit's program is in ROOT
    local unit program
    unit=$(ls "$1"/lib/systemd/system/deckcvt@.service "$1"/usr/lib/systemd/system/deckcvt@.service 2>/dev/null |
        head -n 1)
    [ -n "$unit" ] || { echo "no deckcvt@.service below $1"; return 1; }
    program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
    [ -x "$1$program" ] || { echo "ExecStart names $program, which the install does not hold"; return 1; }
}
check "the service unit runs the installed program" unit_runs_installed_program "$stage"

# show_window PROGRAM: starts an installed program on a display of its own and prints its main
# window's title and, on the next line, the length of its icon property (xprop's text).
show_window() {
    local work=$scratch/window-${1##*/} xvfb app display window="" title icon
    mkdir -p "$work"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    display=:$(cat "$work/display")
    env DISPLAY="$display" HOME="$work" XDG_CONFIG_HOME= XDG_STATE_HOME= "$1" </dev/null >"$work/output" 2>&1 &
    app=$!
    for _ in $(seq 600); do
        kill -0 "$app" 2>/dev/null || break
        # The main window is the one with a title and a size.
        window=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null |
            awk '/^ +0x[0-9a-f]+ "[^"]+": \("/ && !/Qt Selection Owner/ {print $1; exit}')
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -n "$window" ]; then
        title=$(DISPLAY=$display xprop -id "$window" -notype _NET_WM_NAME | sed 's/^_NET_WM_NAME = "\(.*\)"$/\1/')
        icon=$(DISPLAY=$display xprop -id "$window" -notype _NET_WM_ICON)
    fi
    kill "$app" "$xvfb" 2>/dev/null; wait "$app" "$xvfb" 2>/dev/null
    [ -n "$window" ] || { echo "no window of $1 appeared on $display:"; cat "$work/output"; return 1; }
    printf '%s\n%s\n' "$title" "${#icon}"
}
installed_window_has_icon() {
    local shown
    shown=$(show_window "$prefix/bin/deckcvt") || { echo "$shown"; return 1; }
    # An icon is a list of sizes and pixels; without one xprop prints the bare name.
    [ "$(echo "$shown" | tail -n 1)" -gt 1000 ] || { echo "the window has no icon: $shown"; return 1; }
}
packer_menu_names_its_window() {
    local shown name
    shown=$(show_window "$prefix/bin/pfpack") || { echo "$shown"; return 1; }
    name=$(sed -n 's/^Name=//p' "$prefix/share/applications/pfpack.desktop")
    [[ $(echo "$shown" | head -n 1) == "$name "* ]] ||
        { echo "the menu says \"$name\", the window \"$(echo "$shown" | head -n 1)\""; return 1; }
}
if command -v Xvfb >/dev/null && command -v xprop >/dev/null && command -v xwininfo >/dev/null; then
    check "the installed converter's window has an icon" installed_window_has_icon
    check "the packer's menu entry names the product its window shows" packer_menu_names_its_window
else
    skip "the installed programs' windows (Xvfb, xprop or xwininfo is not installed)"
fi

desktop_entries_leave_presentations_to_viewers() {
    # A desktop entry that lists a type can become its default opener (xdg-open takes the
    # first it finds); the converter must never open a presentation that was to be shown.
    local types
    types=$(sed -n 's/^MimeType=//p' "$prefix"/share/applications/*.desktop)
    if echo "$types" | tr ';' '\n' | grep -E 'powerpoint|presentationml'; then
        echo "a desktop entry claims presentations"; return 1
    fi
    echo "$types" | grep -q 'application/x-slidewright-project' || { echo "no entry opens projects"; return 1; }
}
check "no desktop entry claims presentations; the converter opens its projects" desktop_entries_leave_presentations_to_viewers

if command -v desktop-file-validate >/dev/null; then
    check "desktop entries validate" desktop-file-validate "$prefix"/share/applications/*.desktop
else
    skip "desktop entries validate (desktop-file-validate is not installed)"
fi

man_renders_cleanly() {
    local page warnings
    for page in "$prefix"/share/man/man1/*.1.gz; do
        warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || return 1
        [ -z "$warnings" ] || { echo "$page: $warnings"; return 1; }
    done
}
check "manual pages render without warnings" man_renders_cleanly

if command -v systemd-analyze >/dev/null; then
    unit=$stage/lib/systemd/system/deckcvt@.service
    [ -f "$unit" ] || unit=$prefix/lib/systemd/system/deckcvt@.service
    verify_unit() {
        local out
        out=$(systemd-analyze verify "$unit" 2>&1)
        # The program and its manual page are the installed ones, which this machine need not have.
        out=$(echo "$out" | grep -v -e "Command /usr/bin/deckcvt is not executable" -e "^$" \
            -e "No such file or directory" -e "Command 'man deckcvt(1)' failed")
        [ -z "$out" ] || { echo "$out"; return 1; }
    }
    check "the service unit verifies" verify_unit
    unit_is_confined() {
        # systemd-analyze rates exposure from 0 (fully confined) to 10; the threshold is tenths.
        systemd-analyze security --offline=yes --threshold=10 "$unit" >/dev/null 2>&1 ||
            { systemd-analyze security --offline=yes "$unit" 2>&1 | grep -e '✗' -e Overall; return 1; }
        # A refused project (status 2) is a failure that a restart does not mend; files that
        # failed (1) and a stop (3) are ends of a run.
        grep -qx 'SuccessExitStatus=1 3' "$unit" && grep -qx 'RestartPreventExitStatus=2' "$unit" ||
            { echo "the unit counts the exit statuses wrongly"; return 1; }
        # Folders of the service's own, made by systemd; what it writes is readable by others.
        grep -qx 'StateDirectory=slidewright/%i' "$unit" && grep -qx 'UMask=0022' "$unit" ||
            { echo "the unit does not make the instance's folder or keeps its files from others"; return 1; }
    }
    check "the service unit is confined and tells its exit statuses apart" unit_is_confined
else
    skip "the service unit verifies (systemd-analyze is not installed)"
fi

package=$scratch/package
debian_package() {
    (cd "$build" && cpack -G DEB -B "$package" >/dev/null) || return 1
    local deb depends files
    deb=$(ls "$package"/slidewright_*.deb) || return 1
    depends=$(dpkg-deb -f "$deb" Depends)
    for needed in libreoffice-impress-nogui libreoffice-core-nogui 7zip p7zip-full libqt6widgets6 libre2; do
        [[ $depends == *"$needed"* ]] || { echo "Depends lacks $needed: $depends"; return 1; }
    done
    [ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] || { echo "Recommends is not xdg-utils"; return 1; }
    files=$(dpkg-deb -c "$deb" | awk '{print $6}')
    echo "$files" | grep -qx './usr/bin/deckcvt' || { echo "no ./usr/bin/deckcvt"; return 1; }
    if echo "$files" | grep -v -e '^\./usr/' -e '^\./lib/systemd/' -e '^\./$'; then
        echo "files outside the package's own places"; return 1
    fi
    mkdir -p "$scratch/unpacked" && dpkg-deb -x "$deb" "$scratch/unpacked" || return 1
    if grep -rl --binary-files=binary -e "$build" -e "$source" "$scratch/unpacked"; then
        echo "build paths inside the package"; return 1
    fi
    unit_runs_installed_program "$scratch/unpacked" || return 1
    if find "$scratch/unpacked" -type d -empty | grep .; then
        echo "empty folders in the package"; return 1
    fi
    # What the setup script installs satisfies the package: installing it adds nothing else and
    # removes nothing (the headless LibreOffice stays).
    local plan
    plan=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) || { echo "$plan"; return 1; }
    if echo "$plan" | grep -E '^(Inst|Remv) ' | grep -v '^Inst slidewright '; then
        echo "installing the package changes other packages"; return 1
    fi
}
check "the Debian package" debian_package
deb=$(ls "$package"/slidewright_*.deb 2>/dev/null | head -n 1)

if command -v lintian >/dev/null; then
    if [ -n "${deb:-}" ]; then
        check "lintian finds no errors" lintian --fail-on error --tag-display-limit 0 "$deb"
        lintian_info_clean() {
            local tags
            tags=$(lintian -I --tag-display-limit 0 "$deb" 2>&1 |
                grep -E 'hardening-no-bindnow|package-contains-empty-directory')
            [ -z "$tags" ] || { echo "$tags"; return 1; }
        }
        check "lintian: bound at start-up, no empty folder" lintian_info_clean
    else
        skip "lintian (no package was built)"
    fi
else
    skip "lintian (not installed)"
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
