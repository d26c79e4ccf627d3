# The shipped update scripts laid out in the program folder's "Mise à Jour Base", where the update command's dialog
# starts: each named after the versions it goes between ("Script 2.0.1 vers 2.0.2.SQL"), its text unchanged.
# The versions are read from the scripts themselves, so a changed script configures again.
function(kad_install_update_scripts target folder)
    set(blank "[ \t\r\n]")
    set(installed)
    foreach(script IN LISTS ARGN)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
        file(READ ${script} text)
        # The two lines the update command checks, exactly.
        if(NOT text MATCHES "^-- # Script Kadrelio # --\r?\n-- # ([^ \r\n]+) # --\r?\n")
            message(FATAL_ERROR "${script}: the first two lines are not the update script's header")
        endif()
        set(from ${CMAKE_MATCH_1})
        string(TOUPPER "${text}" text)
        if(NOT text MATCHES "INSERT${blank}+INTO${blank}+VERSION_BASE${blank}*\\([^)]*\\)${blank}*VALUES${blank}*\\(${blank}*'([^']+)'")
            message(FATAL_ERROR "${script}: the script does not record the version it reaches in VERSION_BASE")
        endif()
        set(copy "${folder}/Script ${from} vers ${CMAKE_MATCH_1}.SQL")
        add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${script} ${copy} DEPENDS ${script}
                           COMMENT "Update script ${from} -> ${CMAKE_MATCH_1}" VERBATIM)
        list(APPEND installed ${copy})
    endforeach()
    # A script renamed or removed in the sources leaves no stale copy behind.
    file(GLOB previous "${folder}/Script * vers *.SQL")
    foreach(old IN LISTS previous)
        if(NOT old IN_LIST installed)
            file(REMOVE ${old})
        endif()
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${installed})
endfunction()
