# Writes the pixels of an XPM picture as a C++ header, so that the program
# makes its icon from memory without reading the XPM text at each start.
# The XPM stays the picture as drawn, which the packaging exports too.
# Usage: cmake -DXPM=PICTURE.xpm -DNAME=IDENTIFIER -DOUTPUT=HEADER.h -P xpm_pixels.cmake
# The header declares NAME_width, NAME_height and NAME_pixels: one
# 0xAARRGGBB value a pixel, row by row from the top. It takes the pictures
# this program draws: one character a pixel, colours given with the key c as
# #RRGGBB or None, which is transparent; anything else is refused.

foreach(variable IN ITEMS XPM NAME OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "xpm_pixels.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${XPM}" text)
# Comments may hold anything; the picture is in the quoted strings.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
# The array's strings, between its braces, as CMake lists that cannot hold
# these characters.
string(REGEX REPLACE "^[^{]*{(.*)}[^}]*$" "\\1" text "${text}")
if(text MATCHES "[];[]")
  message(FATAL_ERROR "${XPM}: a picture string holds a semicolon or a bracket, which this script does not read")
endif()
string(REGEX MATCHALL "\"[^\"]*\"" strings "${text}")
list(TRANSFORM strings REPLACE "^\"(.*)\"$" "\\1")

list(POP_FRONT strings values)
if(NOT values MATCHES "^ *([0-9]+) +([0-9]+) +([0-9]+) +1 *$")
  message(FATAL_ERROR "${XPM}: \"${values}\" is not the values of a picture of one character a pixel")
endif()
set(width ${CMAKE_MATCH_1})
set(height ${CMAKE_MATCH_2})
set(colour_count ${CMAKE_MATCH_3})

foreach(index RANGE 1 ${colour_count})
  list(POP_FRONT strings colour)
  if(colour MATCHES "^(.)[ \t]+c[ \t]+#([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])[ \t]*$")
    string(TOUPPER "${CMAKE_MATCH_2}" rgb)
    set(argb "0xFF${rgb}")
  elseif(colour MATCHES "^(.)[ \t]+c[ \t]+[Nn][Oo][Nn][Ee][ \t]*$")
    set(argb "0x00000000")
  else()
    message(FATAL_ERROR "${XPM}: the colour \"${colour}\" is not #RRGGBB or None")
  endif()
  set(key "${CMAKE_MATCH_1}")
  if(DEFINED "colour_${key}")
    message(FATAL_ERROR "${XPM}: the character \"${key}\" names two colours")
  endif()
  set("colour_${key}" ${argb})
endforeach()

list(LENGTH strings row_count)
if(NOT row_count EQUAL height)
  message(FATAL_ERROR "${XPM}: ${row_count} rows of pixels for a height of ${height}")
endif()
set(rows "")
foreach(row IN LISTS strings)
  string(LENGTH "${row}" length)
  if(NOT length EQUAL width)
    message(FATAL_ERROR "${XPM}: the row \"${row}\" is not ${width} pixels wide")
  endif()
  set(line "   ")
  math(EXPR last "${width} - 1")
  foreach(column RANGE ${last})
    string(SUBSTRING "${row}" ${column} 1 key)
    if(NOT DEFINED "colour_${key}")
      message(FATAL_ERROR "${XPM}: the row \"${row}\" has a character of no colour, \"${key}\"")
    endif()
    string(APPEND line " ${colour_${key}},")
  endforeach()
  string(APPEND rows "${line}\n")
endforeach()

get_filename_component(picture "${XPM}" NAME)
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [[
// Made from @picture@ by xpm_pixels.cmake when the program is built.
#pragma once

#include <cstdint>

namespace window {

inline constexpr int @NAME@_width = @width@;
inline constexpr int @NAME@_height = @height@;
// 0xAARRGGBB, row by row from the top; transparent pixels are 0.
inline constexpr std::uint32_t @NAME@_pixels[@width@ * @height@] = {
@rows@};

}  // namespace window
]])
