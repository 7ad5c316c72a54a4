# read_latest_release(CHANGELOG NAME VERSION) reads the latest entry of
# CHANGELOG, a change log in Debian's format, which must be NAME's release
# VERSION, and sets in the caller
#   release_date   the entry's date, 2026-12-18 for "Fri, 18 Dec 2026 ...";
#   release_signer_address  the mail address in the trailer's signature;
#   release_notes  its items as AppStream markup, an <li> for each, on lines
#                  of their own lined up as metainfo.xml.in places the first,
#                  with each item's continuation lines joined into one and
#                  &, < and > escaped.
# An entry is its heading line, an empty line, its items and, after another
# empty line, the signed and dated trailer. Each item is a line that begins
# "  * " and the lines indented by four spaces that continue it; empty lines
# may separate items, as Debian allows. Whatever else the entry holds stops
# the configuration with one line that says what is wrong.
function(read_latest_release changelog_file name version)
  file(READ "${changelog_file}" changelog)
  if(NOT changelog MATCHES "^${name} \\(([^)]+)\\)")
    message(FATAL_ERROR "${changelog_file} does not begin with a release of ${name}")
  elseif(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${changelog_file}'s latest release is ${CMAKE_MATCH_1}, the project's "
      "version ${version}: add an entry for it")
  endif()
  if(NOT changelog MATCHES "^[^\n]*\n\n(  \\* [^\n]+\n(    [^\n]+\n|\n?  \\* [^\n]+\n)*)\n -- [^<\n]+ <([^>\n]+)>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog_file}'s latest entry is not a list of \"  * \" items, "
      "each continued on lines indented by four spaces, and a signed, dated line")
  endif()
  set(items "${CMAKE_MATCH_1}")
  set(release_signer_address ${CMAKE_MATCH_3} PARENT_SCOPE)
  set(day ${CMAKE_MATCH_4})
  set(month_name ${CMAKE_MATCH_5})
  set(year ${CMAKE_MATCH_6})

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${month_name} month_index)
  if(month_index LESS 0)
    message(FATAL_ERROR "${changelog_file}'s latest entry is dated in a month called ${month_name}")
  endif()
  math(EXPR month "${month_index} + 1")
  string(LENGTH "${month}" length)
  if(length EQUAL 1)
    set(month 0${month})
  endif()
  string(LENGTH "${day}" length)
  if(length EQUAL 1)
    set(day 0${day})
  endif()
  set(release_date ${year}-${month}-${day} PARENT_SCOPE)

  # The items are text, and go into XML: "&" first, so that the others'
  # ampersands stay as they are.
  string(REPLACE "&" "&amp;" items "${items}")
  string(REPLACE "<" "&lt;" items "${items}")
  string(REPLACE ">" "&gt;" items "${items}")
  string(REPLACE "\n    " " " items "${items}")
  string(REPLACE "\n\n" "\n" items "${items}")
  string(REGEX REPLACE "  \\* ([^\n]*)\n" "          <li>\\1</li>\n" items "${items}")
  string(STRIP "${items}" items)
  set(release_notes "${items}" PARENT_SCOPE)
endfunction()
