#!/bin/sh
# Installs the build into a directory of the test's own, as a distribution's
# package does (cmake --install with the prefix /usr), and checks what a Linux
# desktop finds there: exactly the executable, the desktop entry, the globe at
# 16, 32, 48, 64, 128 and 256 pixels and scalable in the hicolor theme, the
# AppStream metainfo, the manual page, the copyright file and the change log,
# each named by the id the program itself gives the desktop; the entry and
# the metainfo pass Debian's validators without a warning, but AppStream
# 1.0's for the homepage where the build has none, and agree; a software
# centre's catalogue compose takes the program in with its icon and
# developer; the manual page renders without a warning; the icons are the
# pictures as drawn, not blurred; the executable starts. The Windows icon
# file kept beside the PNGs holds the two pictures in 16 colours with
# transparency masks. The copyright file and the change log are installed
# only where the build asks for them (SERIES_SUM_INSTALL_DEBIAN_DOCS); the
# copyright file is checked as the build makes it. The manual page's FILES
# section names the files where the build's DATA-DIR
# (CMAKE_INSTALL_FULL_DATADIR) puts them.
# Usage: desktop_install_test.sh BUILD-DIR SOURCE-DIR DESKTOP-PROBE DATA-DIR
set -eu
build=$1
source=$2
probe=$3
data_dir=$4
. "$source/tests/shell_test_support.sh"
. "$source/tests/desktop_pictures.sh"
. "$source/scripts/virtual-display.sh"
cleanup() { stop_virtual_display; }
need_commands Xvfb desktop-file-validate appstreamcli rsvg-convert man file readelf identify convert \
  compare
need appstream-compose appstreamcli compose --help
skip_if_missing

# The id and the version as the running program states them, under a
# virtual X server: the program refuses Qt's offscreen platform, which
# shows no window.
start_virtual_display
if ! QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 timeout 60 "$probe" >"$work/probe" \
  2>"$work/probe-errors"; then
  cat "$work/probe-errors" >&2
  echo "FAIL: the program did not start under a virtual X server" >&2
  exit 1
fi
stop_virtual_display
id=$(sed -n 's/^desktop file: //p' "$work/probe")
version=$(sed -n 's/^version: //p' "$work/probe")
if [ -z "$id" ] || [ -z "$version" ]; then
  echo "FAIL: the program gives no desktop file name or no version:" >&2
  cat "$work/probe" >&2
  exit 1
fi

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install-log"

(cd "$root" && find . ! -type d) | LC_ALL=C sort >"$work/installed"
installed_files "$build" "$id" >"$work/expected"
diff -u "$work/expected" "$work/installed" >&2 ||
  record_failure "the installed files are not the expected ones"

entry=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" >"$work/entry-report" 2>&1 || true
  [ -s "$work/entry-report" ] && record_failure "desktop-file-validate: $(cat "$work/entry-report")"
  value() { sed -n "s/^$1=//p" "$entry"; }
  for key_and_value in "Type=Application" "Name=Sum of an Infinite Series" \
    "Name\[ru\]=Сумма бесконечного ряда" "Exec=series-sum" "Icon=$id" "Categories=Education;Math;"; do
    key=${key_and_value%%=*}
    [ "$(value "$key")" = "${key_and_value#*=}" ] ||
      record_failure "the entry's $key is '$(value "$key")', not '${key_and_value#*=}'"
  done
  # Catalogues and menus find the program by words in both languages.
  value Keywords | grep -q '^series;.*;$' || record_failure "the entry's Keywords are '$(value Keywords)'"
  value 'Keywords\[ru\]' | grep -q '^ряд;.*;$' ||
    record_failure "the entry's Russian Keywords are '$(value 'Keywords\[ru\]')'"
  # What the window's X class really is, the real-window test for high
  # density compares; here only that the entry names one.
  for key in Comment "Comment\[ru\]" StartupWMClass; do
    [ -n "$(value "$key")" ] || record_failure "the entry has no $key"
  done
  [ -x "$root/usr/bin/$(value Exec)" ] || record_failure "the entry's Exec is not the installed executable"
fi
# The homepage the build was given, if any; the project has none yet.
homepage=$(sed -n 's/^SERIES_SUM_HOMEPAGE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -f "$metainfo" ]; then
  # --strict fails on anything above a pedantic hint; the tree check also
  # finds the desktop entry that the metainfo launches. Let through are the
  # hint on the developer's two names, as appstream_findings says, and,
  # where the build has no homepage to give, AppStream 1.0's warning that
  # the metainfo names none; 0.16 asks for none.
  validation=0
  appstreamcli validate-tree --no-net --strict "$root" >"$work/metainfo-report" 2>&1 ||
    validation=$?
  appstream_findings "$work/metainfo-report" >"$work/findings"
  [ -n "$homepage" ] || sed -i '/^url-homepage-missing$/d' "$work/findings"
  if [ -s "$work/findings" ] ||
    { [ "$validation" -ne 0 ] && ! grep -qE '^ +[EWI]: ' "$work/metainfo-report"; }; then
    record_failure "appstreamcli validate-tree: $(cat "$work/metainfo-report")"
  fi
  element() { sed -n "s|^ *<$1>\\(.*\\)</${1%% *}>\$|\\1|p" "$metainfo"; }
  [ "$(element name | head -n 1)" = "$(value Name)" ] ||
    record_failure "the metainfo's name '$(element name | head -n 1)' is not the entry's '$(value Name)'"
  [ "$(element 'name xml:lang="ru"')" = "$(value 'Name\[ru\]')" ] ||
    record_failure "the metainfo's Russian name '$(element 'name xml:lang="ru"')' is not the entry's"
  [ "$(element project_license)" = MIT ] ||
    record_failure "the metainfo's licence is '$(element project_license)'"
  # Inside <developer id="...">, whose own element() cannot match.
  grep -q '^ *<developer id="[a-z.]*">$' "$metainfo" && [ "$(element name | sed -n 2p)" = \
    "The series-sum authors" ] || record_failure "the metainfo names no developer with an id"
  [ "$(element developer_name)" = "The series-sum authors" ] ||
    record_failure "the metainfo's developer_name, for AppStream 0.16, is '$(element developer_name)'"
  [ "$(element 'url type="homepage"')" = "$homepage" ] ||
    record_failure "the metainfo's homepage is '$(element 'url type="homepage"')', the build's '$homepage'"
  # The release notes are CHANGELOG's, its first entry's lines joined.
  notes=$(sed -n '3,/^$/p' "$source/CHANGELOG" | sed 's/^ *\** *//' | tr '\n' ' ' | sed 's/ *$//')
  [ "$(element li | paste -sd ' ' -)" = "$notes" ] ||
    record_failure "the metainfo's release notes are '$(element li | paste -sd ' ' -)', CHANGELOG's '$notes'"
  [ "$(element id)" = "$id" ] || record_failure "the metainfo's id is '$(element id)'"
  [ "$(element 'launchable type="desktop-id"')" = "$id.desktop" ] ||
    record_failure "the metainfo launches '$(element 'launchable type="desktop-id"')'"
  [ "$(element binary)" = series-sum ] || record_failure "the metainfo provides '$(element binary)'"
  grep -q "<release version=\"$version\"" "$metainfo" ||
    record_failure "the metainfo has no release $version, the program's version"
fi

globe_palette "$source/window/globe_16.xpm" "$source/window/globe_32.xpm" >"$work/palette"
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    record_failure "the ${size}x$size icon is: $(file -b "$png")"
  case $size in
    16 | 32)
      check_picture "the ${size}x$size icon" "$png" "$size" "$work/palette" \
        "$source/window/globe_$size.xpm"
      ;;
    48) check_picture "the ${size}x$size icon" "$png" "$size" "$work/palette" ;;
    *)
      # Each pixel of the 32 x 32 globe made a square of whole pixels.
      convert "$source/window/globe_32.xpm" -scale "${size}x$size" "$work/globe_$size.png"
      check_picture "the ${size}x$size icon" "$png" "$size" "$work/palette" "$work/globe_$size.png"
      ;;
  esac
done

# The scalable icon: a square of one colour for each visible pixel of the
# 32 x 32 globe, which it gives back exactly when drawn at 32 and at 256.
svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
if [ -f "$svg" ]; then
  visible=$(picture_colours "$source/window/globe_32.xpm" | grep -vc '00$')
  squares=$(grep -c '^<rect x="[0-9]*" y="[0-9]*" width="1" height="1" fill="#[0-9a-f]*"/>$' "$svg")
  [ "$squares" -eq "$visible" ] ||
    record_failure "the SVG has $squares squares of one pixel for the globe's $visible visible pixels"
  for size in 32 256; do
    rsvg-convert --width "$size" --height "$size" "$svg" --output "$work/svg_$size.png"
  done
  check_picture "the SVG drawn at 32" "$work/svg_32.png" 32 "$work/palette" \
    "$source/window/globe_32.xpm"
  check_picture "the SVG drawn at 256" "$work/svg_256.png" 256 "$work/palette" \
    "$work/globe_256.png"
fi

# What a software centre's catalogue makes of the tree: the program, with
# an icon it found and stored, and no problem reported.
appstreamcli compose --no-net --prefix=/usr --origin=series-sum --result-root="$work/catalogue" \
  --hints-dir="$work/hints" "$root" >"$work/compose-log" 2>&1 ||
  record_failure "appstreamcli compose: $(cat "$work/compose-log")"
catalogue=$work/catalogue/usr/share/swcatalog/xml/series-sum.xml.gz
if [ -f "$catalogue" ]; then
  gzip -dc "$catalogue" >"$work/catalogue.xml"
  grep -q "^ *<id>$id</id>\$" "$work/catalogue.xml" || record_failure "the catalogue has no $id"
  # A software centre shows the cached icon that the catalogue names at the
  # size it wants, from the folder of that size beside the catalogue. Compose
  # stores it as PNG on AppStream 0.16 and 1.0 (Debian 12 and 13), and as JPEG
  # XL by default on 1.2 (Debian testing), whose clients read it through
  # their image loaders (gdk-pixbuf's and KDE's JPEG XL plugins); so the name
  # is the catalogue's, and the file is checked as its format says.
  icon=$(sed -n 's|^ *<icon type="cached" width="64" height="64">\(.*\)</icon>$|\1|p' \
    "$work/catalogue.xml" | head -n 1)
  stored=$work/catalogue/usr/share/swcatalog/icons/series-sum/64x64/$icon
  case $icon in
    "$id".*) ;;
    *) record_failure "the catalogue entry has no 64x64 icon of $id: $(cat "$work/catalogue.xml")" ;;
  esac
  if [ -z "$icon" ]; then
    :
  elif [ ! -f "$stored" ]; then
    record_failure "compose stored no 64x64 icon $icon"
  else
    case $icon in
      *.png) format="^PNG image data, 64 x 64," ;;
      *.jxl) format="^JPEG XL " ;;
      *) format="" ;;
    esac
    [ -n "$format" ] && file -b "$stored" | grep -q "$format" ||
      record_failure "compose stored the 64x64 icon $icon as: $(file -b "$stored")"
  fi
  # Each release's catalogue names the developer as it knows it: 0.16's
  # by <developer_name>, 1.0's in <developer>.
  grep -q -e '^ *<developer_name>The series-sum authors</developer_name>$' \
    "$work/catalogue.xml" || sed -n '/^ *<developer id=/,/<\/developer>/p' "$work/catalogue.xml" |
    grep -q '^ *<name>The series-sum authors</name>$' ||
    record_failure "the catalogue names no developer: $(cat "$work/catalogue.xml")"
else
  record_failure "compose made no catalogue: $(cat "$work/compose-log")"
fi
# Its report lists every hint it knows first, then the ones it gave: the
# identifier's capitals (pedantic), the developer's names and, without a
# homepage, its absence, as above.
sed -n '/^- Unit:/,$p' "$work/hints/series-sum.hints.yaml" | sed -n 's/^ *- tag: //p' |
  grep -v -x -e asv-cid-contains-uppercase-letter -e asv-unknown-tag \
    -e asv-developer-name-tag-deprecated >"$work/hints-given" || true
[ -n "$homepage" ] || sed -i '/^asv-url-homepage-missing$/d' "$work/hints-given"
[ -s "$work/hints-given" ] && record_failure "compose hints: $(cat "$work/hints-given")"

# The manual page renders as man shows it, without a warning, with each
# section that it must have.
manual=$root/usr/share/man/man1/series-sum.1.gz
if [ -f "$manual" ]; then
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" \
    >"$work/manual" 2>"$work/manual-warnings" || record_failure "man could not render the manual page"
  [ -s "$work/manual-warnings" ] &&
    record_failure "the manual page renders with: $(cat "$work/manual-warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$section" "$work/manual" || record_failure "the manual page has no $section"
  done
  for word in --help --version QT_QPA_PLATFORM LC_NUMERIC "series-sum $version"; do
    grep -q -- "$word" "$work/manual" || record_failure "the manual page does not mention $word"
  done
  sed -n '/^FILES$/,/^[A-Z]/p' "$work/manual" | sed -n 's/^ *\(\/[^ ]*\)$/\1/p' >"$work/manual-files"
  for file in "applications/$id.desktop" "metainfo/$id.metainfo.xml" "icons/hicolor/*/apps/$id.*"; do
    grep -qxF "$data_dir/$file" "$work/manual-files" ||
      record_failure "the manual page's FILES do not name $data_dir/$file: $(cat "$work/manual-files")"
  done
fi

# The copyright file is Debian's machine-readable one, with LICENSE's terms.
copyright=$build/packaging/copyright
installed_copyright=$root/usr/share/doc/series-sum/copyright
if [ -f "$installed_copyright" ] && ! cmp -s "$copyright" "$installed_copyright"; then
  record_failure "the installed copyright file is not the one the build made"
fi
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    record_failure "the copyright file is not in Debian's format: $(head -n 1 "$copyright")"
  grep -qx 'License: MIT' "$copyright" || record_failure "the copyright file names no MIT licence"
  sed -n '/^Permission/,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/license-text"
  tail -n "$(wc -l <"$work/license-text")" "$copyright" | diff -u "$work/license-text" - >&2 ||
    record_failure "the copyright file's licence text is not LICENSE's"
fi

# The Windows icon file: its directory and each image's header, read from
# the bytes. Two images, 16 and 32 pixels, each 16 colours at 4 bits a pixel
# with a transparency mask: a header of twice the height, for the colours and
# the mask, and as many bytes as those need.
windows_icon=$source/packaging/icons/series-sum.ico
# number OFFSET BYTES: the little-endian number at OFFSET in the icon file.
number() { od -An -tu"$2" -j"$1" -N"$2" --endian=little "$windows_icon" | tr -d ' '; }
[ "$(number 0 2) $(number 2 2) $(number 4 2)" = "0 1 2" ] ||
  record_failure "the icon file's header is not an icon file's with 2 images"
entry=6
for size in 16 32; do
  # Width, height, colours, planes, bits per pixel.
  [ "$(number "$entry" 1) $(number $((entry + 1)) 1) $(number $((entry + 2)) 1)" = \
    "$size $size 16" ] && [ "$(number $((entry + 4)) 2) $(number $((entry + 6)) 2)" = "1 4" ] ||
    record_failure "the icon file's entry for $size is not $size x $size in 16 colours at 4 bits"
  bytes=$(number $((entry + 8)) 4)
  image=$(number $((entry + 12)) 4)
  colour_row=$(((size * 4 + 31) / 32 * 4))
  mask_row=$(((size + 31) / 32 * 4))
  expected=$((40 + 16 * 4 + (colour_row + mask_row) * size))
  [ "$bytes" -eq "$expected" ] ||
    record_failure "the $size-pixel image has $bytes bytes, not $expected with its mask"
  [ "$(number "$image" 4) $(number $((image + 4)) 4) $(number $((image + 8)) 4)" = \
    "40 $size $((size * 2))" ] && [ "$(number $((image + 14)) 2)" = 4 ] ||
    record_failure "the $size-pixel image's header is not $size x $size, 4 bits, with a mask"
  entry=$((entry + 16))
done
[ "$(stat -c %s "$windows_icon")" -eq "$((entry + $(number 14 4) + $(number 30 4)))" ] ||
  record_failure "the icon file's size is not its header's, its entries' and its images'"
check_picture "the Windows icon's 16x16" "${windows_icon}[0]" 16 "$work/palette" \
  "$source/window/globe_16.xpm"
check_picture "the Windows icon's 32x32" "${windows_icon}[1]" 32 "$work/palette" \
  "$source/window/globe_32.xpm"

# The installed executable finds its libraries and starts: without a display
# it says so and ends with 1, having gone as far as looking for one.
program=$root/usr/bin/series-sum
file -b "$program" | grep -q '^ELF .* executable' ||
  record_failure "the executable is: $(file -b "$program")"
ldd "$program" | grep 'not found' >&2 && record_failure "the executable lacks libraries"
# Its libraries are the system's, found where the system keeps them.
readelf --dynamic "$program" | grep -E 'RPATH|RUNPATH' >&2 &&
  record_failure "the executable has its own library search path"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$work/run-output" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^series-sum: ' "$work/run-output"; then
  record_failure "the installed executable ended with $status: $(cat "$work/run-output")"
fi

exit_if_failed
echo "ok: $(wc -l <"$work/installed") files installed under the id $id, valid and sharp"
