# Cases of the command line whose sources are written into the build tree:
# `cli_case(group mode name source expected)` runs `quorel-compile --mode` on
# the source and matches its output; `cli_error(group name source message at
# [hint])` expects one error at column `at` of the first line, with its hint
# when given. Tests are named group-name.
function(cli_case group mode name source expected)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${group}-cases/${name}.qrl)
  file(WRITE ${file} "${source}\n")
  add_test(NAME ${group}-${name} COMMAND quorel-compile-bin --${mode} ${file})
  set_tests_properties(${group}-${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endfunction()
function(cli_error group name source message at)
  string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" message "${message}")
  set(expected "^error: ${message}\n  at document.qrl:1:${at}\n")
  if(ARGC GREATER 5)
    string(REGEX REPLACE "([][().|*+?^$])" "\\\\\\1" hint "${ARGV5}")
    string(APPEND expected "  hint: ${hint}\n")
  endif()
  cli_case(${group} eval ${name} "${source}" "${expected}$")
endfunction()
