# Runs the guides' check (docs_check.cmake) on small trees of its own: one
# whose README and link table are true passes, and each kind of untruth is
# refused with a message naming it, either way round: a prefix the code
# declares that no README names, and a file or name a table names that the
# tree does not have; and a link table that is not the build's. The
# commands the guides give have their own check and test
# (docs_commands_check.py).
#   cmake -DVRAX_DOCS_SCRIPT=<docs_check.cmake> -DVRAX_DOCS_WORK=<folder> -P docs_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(true_readme "| prefix | file | what |\n|---|---|---|\n| `phy_` | physics.h | the car step |\n")
set(true_header "// The car step.\nvoid phy_Update(float dt);\nextern int phy_Count;\ninline int f() { return phy_Other(1); }\n")
set(true_table "The direct links as they stand:\n\n```\nplatform\nphysics         PUBLIC platform;\n                foundation\n```\n")
set(graph "vrax_platform links:    PUBLIC  PRIVATE \nvrax_physics links:    PUBLIC platform PRIVATE foundation\n")

# Writes a tree with the given README, header and guide (and after the
# words, pairs of a further file's path in the tree and its text), runs the
# check and compares its verdict: a refusal must carry the expected words.
function(run_check name readme header table expect_failure words)
  set(tree ${VRAX_DOCS_WORK}/${name})
  file(REMOVE_RECURSE ${tree})
  set(more ${ARGN})
  while(more)
    list(POP_FRONT more path text)
    file(WRITE ${tree}/${path} "${text}")
  endwhile()
  file(WRITE ${tree}/src/platform/README.md "| `files_` | files.h | files |\n")
  file(WRITE ${tree}/src/platform/files.h "bool files_Exists(const char* path);\n")
  if(NOT readme STREQUAL "none")
    file(WRITE ${tree}/src/physics/README.md "${readme}")
  endif()
  file(WRITE ${tree}/src/physics/physics.h "${header}")
  file(WRITE ${tree}/ARCHITECTURE.md "${table}")
  file(WRITE ${tree}/library_graph.txt "${graph}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DVRAX_SRC=${tree}/src -DVRAX_GUIDE=${tree}/ARCHITECTURE.md
    -DVRAX_GRAPH=${tree}/library_graph.txt -P ${VRAX_DOCS_SCRIPT}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(expect_failure AND (result EQUAL 0 OR NOT error MATCHES "${words}"))
    message(SEND_ERROR "${name}: not refused with \"${words}\":\n${error}")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused:\n${error}")
  endif()
endfunction()

run_check(true "${true_readme}" "${true_header}" "${true_table}" FALSE "")
run_check(no_readme none "${true_header}" "${true_table}" TRUE "src/physics has no README.md")
run_check(missing_prefix "${true_readme}" "${true_header}int tm_Parse(const char* text);\n" "${true_table}" TRUE
  "does not name the prefix tm_ .physics.h.")
run_check(missing_variable "${true_readme}" "${true_header}extern uint32_t sys_ScreenWidth;\n" "${true_table}" TRUE
  "does not name the prefix sys_")
# A call in an inline body, a comment or a statement names no prefix of the folder's.
run_check(calls_only "${true_readme}"
  "${true_header}    return mem_Alloc(n);\n// see zone_Find(point)\n    if (cd_IsPlaying()) {\n" "${true_table}" FALSE "")
run_check(wrong_private "${true_readme}" "${true_header}"
  "The direct links as they stand:\n\n```\nplatform\nphysics         PUBLIC platform\n```\n" TRUE
  "says physics links PUBLIC platform PRIVATE, but the build links PUBLIC platform PRIVATE foundation")
run_check(missing_line "${true_readme}" "${true_header}"
  "The direct links as they stand:\n\n```\nplatform\n```\n" TRUE "has no line for physics")
run_check(extra_line "${true_readme}" "${true_header}"
  "The direct links as they stand:\n\n```\nplatform\nphysics         PUBLIC platform\nrace            physics\n```\n"
  TRUE "names race, which the build has not")

# The other way round: what a folder's row names is in the files it names.
set(phy_row "| `phy_` | physics.h | the car step |\n")
run_check(missing_file "${true_readme}| `tm_` | telemetry.h | laps |\n" "${true_header}" "${true_table}" TRUE
  "src/physics/README.md names telemetry.h, which is not in src/physics")
run_check(file_of_another_folder "| prefix | file | what |\n|---|---|---|\n${phy_row}| `files_` | files.h | files |\n"
  "${true_header}" "${true_table}" TRUE "names files.h, which is not in src/physics")
run_check(stale_name "${true_readme}| `TcpClient` | physics.h | a connection |\n"
  "${true_header}class TcpSocket {}\n" "${true_table}" TRUE "names `TcpClient`, which physics.h does not hold")
run_check(name_in_a_comment_only "${true_readme}| `PhyCar` | physics.h | the car |\n"
  "${true_header}// struct PhyCar is gone\n" "${true_table}" TRUE "names `PhyCar`, which physics.h does not hold")
run_check(stale_pattern "${true_readme}| `multi_Build*` | physics.h | builders |\n"
  "${true_header}int msg_BuildChat(char* out)\n" "${true_table}" TRUE "names `multi_Build.`, which physics.h")
run_check(prefix_with_no_name_after "${true_readme}| `car_` | physics.h | cars |\n"
  "${true_header}int car_(int)\n" "${true_table}" TRUE "names `car_`, which physics.h does not hold")
# Names as rows write them: patterns, a namespace, a member, a pair of files
# written "a.h / .cpp", a row of no file holding its names in the folder.
run_check(names_as_written
  "${true_readme}| `phy_*Update`, `Phy*`, `physics::`, `physics::Step`, `Car::Wheel`, `phy_Count` | physics.h / .cpp | all |\n| `phy_Other` | | the rest |\n"
  "${true_header}namespace physics {\nvoid Step()\n}\nstruct PhyCar {}\n" "${true_table}" FALSE ""
  src/physics/physics.cpp "void Car::Wheel(int phy_Other)\n")
run_check(no_file_and_not_in_the_folder "${true_readme}| `phy_Gone` | | nothing |\n" "${true_header}" "${true_table}"
  TRUE "names `phy_Gone`, which src/physics does not hold")
