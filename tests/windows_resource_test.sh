#!/bin/sh
# The resource script that a Windows build compiles into the executable, as
# this build configures it, compiled with Debian's MinGW windres: it must
# hold the globe as one icon group of a 16- and a 32-pixel picture in
# 4 bits (16 colours), each picture the one the group names, a version
# record of the project's version, in its fixed part and in its text, and
# the two manifests, all in Russian.
# Usage: windows_resource_test.sh RESOURCE-SCRIPT VERSION
set -eu
script=$1
version=$2
. "$(dirname "$0")/shell_test_support.sh"

windres=x86_64-w64-mingw32-windres
# winver.h, which the script includes, is MinGW's; windres preprocesses with
# the machine's own cpp, as MinGW's gcc is not needed for a resource, given
# the _WIN32 that MinGW's gcc would define and its headers ask for.
headers=/usr/share/mingw-w64/include
need_commands "$windres" cpp python3
need mingw-w64-x86-64-dev test -r "$headers/winver.h"
skip_if_missing

"$windres" --preprocessor=cpp --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED \
  --preprocessor-arg=-D_WIN32 \
  -I"$headers" -i "$script" -O res -o "$work/resources.res" 2>"$work/err" || {
  cat "$work/err" >&2
  echo "FAIL: $windres cannot compile $script" >&2
  exit 1
}

# The .res file is a run of resources, each a header (sizes, type, name, and
# the rest, to a 4-byte boundary) and its data (to a 4-byte boundary).
python3 - "$work/resources.res" "$version" <<'EOF'
import re, struct, sys

data = open(sys.argv[1], "rb").read()
version = sys.argv[2]
failures = []

def name_at(offset):
    if struct.unpack_from("<H", data, offset)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2

resources = {}
languages = {}
offset = 0
while offset < len(data):
    data_size, header_size = struct.unpack_from("<II", data, offset)
    kind, after = name_at(offset + 8)
    name, after = name_at(after)
    # After the name, at a 4-byte boundary: the data version (4 bytes), the
    # memory flags (2) and the language (2).
    language = struct.unpack_from("<H", data, ((after + 3) & ~3) + 6)[0]
    start = offset + header_size
    if data_size or kind != 0:
        resources[(kind, name)] = data[start:start + data_size]
        languages[(kind, name)] = language
    offset = (start + data_size + 3) & ~3

# Every resource is Russian (1049), as the program's texts are, so that
# Windows picks them for every user and the file's properties say so.
RUSSIAN = 0x0419
for key, language in languages.items():
    if language != RUSSIAN:
        failures.append(f"resource {key} has language {language}, where 1049 (Russian) is wanted")

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
groups = [key for key in resources if key[0] == RT_GROUP_ICON]
if len(groups) != 1:
    failures.append(f"{len(groups)} icon groups, where one is wanted")
else:
    group = resources[groups[0]]
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    pictures = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * i)
        pictures.append((width, height, colours, bits))
        icon = resources.get((RT_ICON, icon_id))
        if icon is None:
            failures.append(f"the group names picture {icon_id}, which is missing")
            continue
        # The picture is a device-independent bitmap: its header gives the
        # width, twice the height (the colours, then the mask) and the bits.
        header, dib_width, dib_height, _, dib_bits = struct.unpack_from("<IiiHH", icon, 0)
        if (dib_width, dib_height, dib_bits) != (width, 2 * height, bits) or len(icon) != size:
            failures.append(f"picture {icon_id} is {dib_width}x{dib_height // 2} in {dib_bits} "
                            f"bits, {len(icon)} bytes, where the group says {width}x{height} "
                            f"in {bits} bits, {size} bytes")
    if sorted(pictures) != [(16, 16, 16, 4), (32, 32, 16, 4)]:
        failures.append(f"the icon group holds (width, height, colours, bits) {pictures}, "
                        "where a 16- and a 32-pixel picture in 16 colours are wanted")

versions = [value for key, value in resources.items() if key[0] == RT_VERSION]
if len(versions) != 1:
    failures.append(f"{len(versions)} version records, where one is wanted")
else:
    record = versions[0]
    # VS_VERSIONINFO: its key, then VS_FIXEDFILEINFO at a 4-byte boundary.
    fixed = record.index("VS_VERSION_INFO\0".encode("utf-16-le")) + 32
    fixed = (fixed + 3) & ~3
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", record, fixed)
    major, minor = (int(part) for part in version.split("."))
    wanted = ((major << 16) | minor, 0)
    if signature != 0xFEEF04BD:
        failures.append(f"the version record's fixed part has signature {signature:#x}")
    elif (file_ms, file_ls) != wanted or (product_ms, product_ls) != wanted:
        def dotted(ms, ls):
            return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        failures.append(f"the fixed version is {dotted(file_ms, file_ls)}, the product's "
                        f"{dotted(product_ms, product_ls)}, where {major}.{minor}.0.0 is wanted")
    text = record.decode("utf-16-le", errors="replace")
    for key in ("FileVersion", "ProductVersion"):
        if not re.search(f"{key}\0+{re.escape(version)}\0", text):
            failures.append(f"the version record's {key} is not {version}")

# The manifests. The one Windows reads before the program starts (1,
# CREATEPROCESS_MANIFEST_RESOURCE_ID): per-monitor DPI awareness (version 2,
# with the older per-monitor setting for Windows before 10's 1703) and the
# rights of whoever starts it, but not Common Controls 6, which would be
# loaded at every start. That one is the dependency of the manifest that the
# program activates around its message boxes (3,
# ISOLATIONAWARE_NOSTATICIMPORT_MANIFEST_RESOURCE_ID, which the loader
# leaves alone).
RT_MANIFEST = 24
import xml.etree.ElementTree as ElementTree

def manifest(number):
    found = [value for key, value in resources.items() if key == (RT_MANIFEST, number)]
    if len(found) != 1:
        failures.append(f"no manifest as resource {number} of type 24 (RT_MANIFEST)")
        return None
    try:
        return ElementTree.fromstring(found[0])
    except ElementTree.ParseError as error:
        failures.append(f"manifest {number} is not well-formed XML: {error}")
        return None

def texts(root, local_name):
    return [element.text for element in root.iter() if element.tag.endswith("}" + local_name)]

def attributes(root, local_name):
    return [element.attrib for element in root.iter() if element.tag.endswith("}" + local_name)]

def asks_for_common_controls(root):
    return any(a.get("name") == "Microsoft.Windows.Common-Controls" and a.get("version") == "6.0.0.0"
               for a in attributes(root, "assemblyIdentity"))

process = manifest(1)
if process is not None:
    if (texts(process, "dpiAwareness") != ["PerMonitorV2"] or
            texts(process, "dpiAware") != ["true/pm"]):
        failures.append(f"the manifest's DPI awareness is {texts(process, 'dpiAwareness')} "
                        f"{texts(process, 'dpiAware')}, where PerMonitorV2 and true/pm are wanted")
    if asks_for_common_controls(process):
        failures.append("the process's manifest asks for Common Controls 6, which every start "
                        "would then load")
    if [a.get("level") for a in attributes(process, "requestedExecutionLevel")] != ["asInvoker"]:
        failures.append("the manifest does not run the program as its invoker")
message_box = manifest(3)
if message_box is not None and not asks_for_common_controls(message_box):
    failures.append("the message boxes' manifest asks for no Common Controls 6")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
