# Runs the yes/no check (yes_no_check.cmake) on small trees of its own: bool
# answers and kept words pass; an unkept uint32_t of 0 or 1, in either form,
# and a kept word that is no longer one are refused with a message naming it.
#   cmake -DVRAX_YES_NO_SCRIPT=<yes_no_check.cmake> -DVRAX_YES_NO_WORK=<folder> -P yes_no_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(answers "bool ready()\n{\n    return true;\n}\n\nuint32_t count(int x);\nuint32_t count(int x)\n{\n    return x ? 2 : 0;\n}\n")
set(word "uint32_t closed(int x)\n{\n    if (x)\n        return 0;\n    return 1;\n}\n")
set(one_line "uint32_t open() { return g_open ? 1 : 0; }\n")

function(run_check name code words expect_failure message_words)
  set(tree ${VRAX_YES_NO_WORK}/${name})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/part/part.cpp "${code}")
  file(WRITE ${tree}/words.txt "# kept\n${words}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DVRAX_ROOT=${tree} -DVRAX_FOLDERS=src/part,tools
    -DVRAX_WORDS=${tree}/words.txt -P ${VRAX_YES_NO_SCRIPT} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(expect_failure AND (result EQUAL 0 OR NOT error MATCHES "${message_words}"))
    message(SEND_ERROR "${name}: not refused with \"${message_words}\":\n${error}")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused:\n${error}")
  endif()
endfunction()

run_check(answers "${answers}" "" FALSE "")
run_check(unkept "${answers}${word}" "" TRUE "src/part/part.cpp: closed returns only 0 or 1 as uint32_t")
run_check(one_line "${answers}${one_line}" "" TRUE "open returns only 0 or 1")
run_check(kept "${answers}${word}" "closed # the design gives the value\n" FALSE "")
run_check(stale "${answers}" "closed\n" TRUE "keeps closed, which no checked folder defines")
