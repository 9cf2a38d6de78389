# quorel_text_literal(<out-var> <file>)
#
# The text of <file> as one C++ raw string literal, for tables of data that
# are compiled into the program. The file becomes a configure dependency, so
# that configuring again (which a build does by itself) follows any change.
function(quorel_text_literal out_var file)
  file(READ ${file} text)
  string(FIND "${text}" ")qembed\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's closing delimiter )qembed\"")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set(${out_var} "R\"qembed(${text})qembed\"" PARENT_SCOPE)
endfunction()

# quorel_write_generated(<path> <content>)
#
# Writes generated source only when its content changed, so that an
# unrelated reconfigure recompiles nothing.
function(quorel_write_generated path content)
  file(WRITE ${path}.in "${content}")
  configure_file(${path}.in ${path} COPYONLY)
endfunction()
