# The tree of tag groups as `--tag-tree` prints it, with and without the
# PDF/UA-1 checks: `tag_tree_case(name source validator expected)` writes the
# source into the build tree and matches the output (standard output, then
# the errors); a validator of "-" passes none.
function(tag_tree_case name source validator expected)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/tag-tree-cases/${name}.qrl)
  file(WRITE ${file} "${source}\n")
  set(command quorel-compile-bin --tag-tree ${file})
  if(NOT validator STREQUAL "-")
    list(APPEND command --validator ${validator})
  endif()
  add_test(NAME tag-tree-${name} COMMAND ${command})
  set_tests_properties(tag-tree-${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endfunction()

# A link split by a paragraph break goes on after the first paragraph; under
# PDF/UA-1 it cannot be split.
set(split_link "Before #link(\"https://example.com\")[one #parbreak() two] after.")
tag_tree_case(split-link "${split_link}" -
  "^#0 Root\n  #1 Par omit @1:1\n    #2 Link @1:9\n  #3 Link omit @1:9\n  #4 Par omit @1:53\n    #5 Link omit @1:9\nprogression 7\nbreak 3 -2 \\+1\nbreak 4 -1 \\+2\n$")
tag_tree_case(split-link-ua1 "${split_link}" PDF/UA-1
  "^error: PDF/UA-1 error: invalid document structure, this element's PDF tag would be split up\n  at document.qrl:1:9\n  hint: this is probably caused by paragraph grouping\n  hint: maybe you've used a `parbreak`, `colbreak`, or `pagebreak`\n$")
# Headings without a title: the tree prints, the errors follow.
tag_tree_case(empty-heading "= #box(width: 1cm, height: 1cm)" -
  "^#0 Root\n  #1 Standard H1 \"\" @1:1\nprogression 3\n$")
tag_tree_case(empty-heading-ua1 "= #box(width: 1cm, height: 1cm)" PDF/UA-1
  "^#0 Root\n  #1 Standard H1 \"\" @1:1\nprogression 3\nerror: PDF/UA-1 error: heading title is empty\n  at document.qrl:1:1\n$")
tag_tree_case(context-heading-ua1 "= #context [x]" PDF/UA-1
  "progression 3\nerror: PDF/UA-1 error: heading title could not be determined\n  at document.qrl:1:1\n  hint: this seems to be caused by a context expression within the heading\n  hint: consider wrapping the entire heading in a context expression instead\n$")
tag_tree_case(unknown-validator "x" PDF/X "^quorel-compile: unknown validator \"PDF/X\"\n$")
# The validated export stops at the same error and writes no file.
set(split_pdf ${CMAKE_CURRENT_BINARY_DIR}/tag-tree-cases/split-link.pdf)
add_test(NAME tag-tree-validated-export
         COMMAND sh -c "rm -f '${split_pdf}'; '$<TARGET_FILE:quorel-compile-bin>' '${CMAKE_CURRENT_BINARY_DIR}/tag-tree-cases/split-link.qrl' -o '${split_pdf}' --validator PDF/UA-1 2>&1; echo \"exit $?\"; test -e '${split_pdf}' && echo written; true")
set_tests_properties(tag-tree-validated-export PROPERTIES PASS_REGULAR_EXPRESSION
  "^error: PDF/UA-1 error: invalid document structure, this element's PDF tag would be split up\n  at document.qrl:1:9\n[^\n]*\n[^\n]*\nexit 1\n$")
