# Shell functions for checking the globe wherever a desktop gets it: the icon
# theme's PNGs, the Windows icon file and the window's own X icon. Sourced by
# the tests, not run on its own.

# Prints the colours of the given XPM pictures, one #RRGGBB a line, in capitals.
globe_palette() {
  sed -n 's/^ *"[^"] c \(#[0-9A-Fa-f]\{6\}\)",$/\1/p' "$@" | tr 'a-f' 'A-F' | sort -u
}

# The pixels of a picture that ImageMagick reads (FILE, or FILE[N] for the
# Nth image of an icon file), as #RRGGBBAA, one a line.
picture_colours() {
  convert "$1" -depth 8 -alpha on txt:- | awk 'NR > 1 { print toupper($3) }'
}

# Reads #RRGGBBAA colours, one a line, and prints those that a sharp copy of
# the globe cannot have: anything neither fully transparent nor, fully opaque,
# a colour of the palette in the file PALETTE. Scaling that smooths mixes
# neighbouring colours into new ones and makes the outline half transparent.
blended_colours() {
  awk -v palette="$1" 'BEGIN { while ((getline colour < palette) > 0) drawn[colour "FF"] = 1 }
    /00$/ { next }
    !($0 in drawn) { print }'
}

# check_picture WHAT PICTURE SIZE PALETTE [DRAWN]: calls record_failure, the
# test frame's or the caller's own, with a reason unless PICTURE (anything
# ImageMagick reads) is SIZE x SIZE pixels, has only the colours that
# blended_colours allows and, where DRAWN names the globe's picture of that
# size, is that picture pixel for pixel.
check_picture() {
  size_read=$(identify -format '%wx%h' "$2" 2>&1) || true
  [ "$size_read" = "${3}x$3" ] || record_failure "$1 is $size_read, not ${3}x$3"
  blended=$(picture_colours "$2" | blended_colours "$4" | sort -u | head -n 5 | tr '\n' ' ')
  [ -z "$blended" ] ||
    record_failure "$1 is blurred: it has colours the globe has not, such as $blended"
  if [ $# -ge 5 ] && ! differing=$(compare -metric AE "$5" "$2" null: 2>&1); then
    record_failure "$1 differs from $5 in $differing pixels"
  fi
}
