# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE). For the source
# package, whose configuration alone names the directories it takes in, it
# leaves out every file and directory that git does not track, ignored or
# not, beside the fixed patterns of packaging/CMakeLists.txt, which are all
# that remain where git or the repository is missing.
if(CPACK_INSTALLED_DIRECTORIES)
  list(GET CPACK_INSTALLED_DIRECTORIES 0 source)
  find_program(GIT git)
  if(GIT)
    # Without exclusion rules, --others names ignored files too; one a line,
    # unquoted.
    execute_process(COMMAND ${GIT} -c core.quotePath=false -C ${source}
      ls-files --others --directory
      OUTPUT_VARIABLE untracked RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      string(REPLACE ";" "\\;" untracked "${untracked}")
      string(REPLACE "\n" ";" untracked "${untracked}")
      foreach(path IN LISTS untracked)
        if(path STREQUAL "")
          continue()
        endif()
        string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" pattern "${source}/${path}")
        # A directory is named with its slash, and takes in all below it.
        if(NOT path MATCHES "/$")
          string(APPEND pattern "$")
        endif()
        list(APPEND CPACK_IGNORE_FILES "^${pattern}")
      endforeach()
    endif()
  endif()
endif()
