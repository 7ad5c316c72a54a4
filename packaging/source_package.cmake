# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE). For the source
# package, whose configuration alone names the directories it takes in, it
# leaves out every file and directory below the tree that git does not
# track, ignored or not. Where git or the repository is missing, the patterns
# of .gitignore stand in.
if(CPACK_INSTALLED_DIRECTORIES)
  list(GET CPACK_INSTALLED_DIRECTORIES 0 source)
  # as_pattern(PATH): PATH below the tree as a regular expression; a
  # directory is named with its slash, and takes in all below it.
  function(as_pattern path)
    string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" pattern "${source}/${path}")
    if(NOT path MATCHES "/$")
      string(APPEND pattern "$")
    endif()
    set(CPACK_IGNORE_FILES ${CPACK_IGNORE_FILES} "^${pattern}" PARENT_SCOPE)
  endfunction()

  find_program(GIT git)
  set(status 1)
  if(GIT)
    # Without exclusion rules, --others names ignored files too; one a line,
    # unquoted.
    execute_process(COMMAND ${GIT} -c core.quotePath=false -C ${source}
      ls-files --others --directory
      OUTPUT_VARIABLE untracked RESULT_VARIABLE status ERROR_QUIET)
  endif()
  if(status EQUAL 0)
    string(REPLACE "\n" ";" untracked "${untracked}")
    foreach(path IN LISTS untracked)
      if(NOT path STREQUAL "")
        as_pattern(${path})
      endif()
    endforeach()
  else()
    file(GLOB builds RELATIVE ${source} ${source}/build*)
    foreach(path IN LISTS builds ITEMS out .cache compile_commands.json)
      if(IS_DIRECTORY ${source}/${path})
        as_pattern(${path}/)
      else()
        as_pattern(${path})
      endif()
    endforeach()
  endif()
endif()
