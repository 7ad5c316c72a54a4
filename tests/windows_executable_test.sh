#!/bin/sh
# The Windows executable as it is built, read with icoutils' wrestool and
# icotool, as Explorer and the file's properties read it: the globe as one
# icon group of the 16- and 32-pixel pictures in 16 colours, the very icon
# file packaging/icons/ keeps; the version record of the project's version;
# the two manifests this build configured, the process's and the message
# boxes'; every resource in Russian (1049); and
# imports from Windows' own DLLs only, so that the executable needs nothing
# installed beside it.
# Usage: windows_executable_test.sh EXECUTABLE VERSION ICON-FILE MANIFEST MESSAGE-BOX-MANIFEST
#        OBJDUMP
set -eu
executable=$1
version=$2
icon_file=$3
manifest=$4
message_box_manifest=$5
objdump=$6
. "$(dirname "$0")/shell_test_support.sh"

need_commands wrestool icotool python3 "$objdump"
skip_if_missing

wrestool -l "$executable" >"$work/resources"
# Two pictures, one group, one version record, two manifests, and no more.
kinds=$(sed -n 's/^--type=\([0-9]*\) .*/\1/p' "$work/resources" | sort -n | tr '\n' ' ')
[ "$kinds" = "3 3 14 16 24 24 " ] ||
  record_failure "the resources are of the types $kinds, where 3 3 14 16 24 24 are wanted:" \
    "$(cat "$work/resources")"
if grep -v -- '--language=1049 ' "$work/resources" >"$work/not-russian"; then
  record_failure "resources not in Russian (1049): $(cat "$work/not-russian")"
fi

wrestool -x --type=14 "$executable" >"$work/group.ico"
icotool -l "$work/group.ico" | sort >"$work/pictures"
cat >"$work/wanted-pictures" <<'PICTURES'
--icon --index=1 --width=16 --height=16 --bit-depth=4 --palette-size=16
--icon --index=2 --width=32 --height=32 --bit-depth=4 --palette-size=16
PICTURES
diff "$work/wanted-pictures" "$work/pictures" >&2 ||
  record_failure "the icon group holds other pictures than a 16- and a 32-pixel one in 16 colours"
# The same pictures as the icon file's, compared as icotool draws them.
mkdir "$work/built" "$work/kept"
cp "$work/group.ico" "$work/built/globe.ico"
cp "$icon_file" "$work/kept/globe.ico"
icotool -x -o "$work/built" "$work/built/globe.ico"
icotool -x -o "$work/kept" "$work/kept/globe.ico"
for picture in "$work/kept"/*.png; do
  cmp -s "$picture" "$work/built/${picture##*/}" ||
    record_failure "the icon group's ${picture##*/} is not the one of $icon_file"
done

wrestool -x --raw --type=24 --name=1 "$executable" >"$work/manifest"
cmp -s "$work/manifest" "$manifest" || record_failure "manifest 1 is not $manifest"
wrestool -x --raw --type=24 --name=3 "$executable" >"$work/message-box-manifest"
cmp -s "$work/message-box-manifest" "$message_box_manifest" ||
  record_failure "manifest 3 is not $message_box_manifest"

wrestool -x --raw --type=16 "$executable" >"$work/version"
python3 - "$work/version" "$version" <<'PYTHON' || record_failure "the version record is wrong"
import re, struct, sys
record = open(sys.argv[1], "rb").read()
version = sys.argv[2]
text = record.decode("utf-16-le", errors="replace")
problems = [key for key in ("FileVersion", "ProductVersion")
            if not re.search(f"{key}\0+{re.escape(version)}\0", text)]
fixed = (record.index("VS_VERSION_INFO\0".encode("utf-16-le")) + 32 + 3) & ~3
signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", record, fixed)
major, minor = (int(part) for part in version.split("."))
if signature != 0xFEEF04BD or (file_ms, file_ls, product_ms, product_ls) != (
        (major << 16) | minor, 0, (major << 16) | minor, 0):
    problems.append("the fixed part")
for problem in problems:
    print(f"FAIL: the version record's {problem} is not {version}", file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON

# Windows' own DLLs, which every Windows since 7 has: the kernel, the window
# manager, drawing, the common controls and dialogs, the shell, themes, the
# DPI functions' home, and the system's C library.
"$objdump" -p "$executable" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  tr '[:upper:]' '[:lower:]' | sort -u >"$work/imports"
grep -v -x -e kernel32.dll -e user32.dll -e gdi32.dll -e comctl32.dll -e comdlg32.dll \
  -e shell32.dll -e shlwapi.dll -e uxtheme.dll -e advapi32.dll -e ole32.dll -e msvcrt.dll \
  -e imm32.dll -e shcore.dll -e dwmapi.dll "$work/imports" >"$work/foreign" &&
  record_failure "the executable imports DLLs that Windows does not have:" $(cat "$work/foreign")
grep -q -x kernel32.dll "$work/imports" || record_failure "no imports found in $executable"
exit_if_failed
