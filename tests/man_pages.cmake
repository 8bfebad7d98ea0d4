# man_pages.cmake - formats each manual page in PAGES with GROFF (cmake -P), every warning on,
# and fails on anything groff says: a page that warns shows garbage or loses text in `man`.
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${page}
                  RESULT_VARIABLE result ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "")
    message(SEND_ERROR "${page}: groff exited with ${result}:\n${said}")
  else()
    message(STATUS "${page}: no warning")
  endif()
endforeach()
