# Runs the guides' check (docs_check.cmake) on small trees of its own: one
# whose README and link table are true passes, and each kind of untruth is
# refused with a message naming it, either way round: a prefix the code
# declares that no README names, and a file, name, program or script
# argument a table names that the tree does not have; and in README.md's
# prose and code blocks, a path, script, program, script argument, variable
# or command the tree does not have.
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
# Files, programs and script arguments the top README and docs/ name.
set(measure "| what | command |\n|---|---|\n")
run_check(docs_true "${true_readme}" "${true_header}" "${true_table}" FALSE ""
  docs/STATUS.md "${measure}| start | `scripts/bench-start [ROUNDS]` |\n| sim | `build/bin/racesim GAME` |\n| game | `build-release/bin/vrax2` |\n"
  scripts/bench-start "#!/bin/sh\n# Times the start.\n#   scripts/bench-start [ROUNDS (5)]\n"
  tools/racesim/main.cpp "int main() {}\n"
  src/app/README.md "| names | file | what |\n|---|---|---|\n"
  src/app/CMakeLists.txt "add_executable(vrax2 main.cpp)\n")
run_check(docs_missing_script "${true_readme}" "${true_header}" "${true_table}" TRUE
  "docs/STATUS.md names scripts/bench-gone, which is not there"
  docs/STATUS.md "${measure}| gone | `scripts/bench-gone` |\n")
run_check(readme_missing_program "${true_readme}" "${true_header}" "${true_table}" TRUE
  "README.md names build/bin/menushot, but the build makes no program menushot"
  README.md "| tool | does |\n|---|---|\n| `build/bin/menushot GAME` | pictures |\n")
run_check(docs_wrong_argument "${true_readme}" "${true_header}" "${true_table}" TRUE
  "gives scripts/bench-raster-peer the argument THREADS, which the script's opening comment does not name"
  docs/STATUS.md "${measure}| raster | `scripts/bench-raster-peer ROUNDS THREADS` |\n"
  scripts/bench-raster-peer "#!/bin/sh\n#   scripts/bench-raster-peer [ROUNDS [CORE]]\n")

# README.md and docs/ read whole: prose, bullets and code blocks as tables.
# A tree of a script, tools, test programs and a variable the game reads,
# and a README whose every path, command and variable is true, placeholders,
# outside programs and variables, code in backticks and a link table's
# block among them.
set(tree_files
  scripts/bench-start "#!/bin/sh\n# Times the start.\n#   scripts/bench-start [ROUNDS (5)]\n# VRAX_BIN=FOLDER names another build.\n# VRAX_GONE=1 was read once.\nbin=\${VRAX_BIN:-build/bin}\n"
  tools/racesim/main.cpp "int main() {}\n"
  tools/menushot/main.cpp "int main() {}\n"
  tests/physics/physics_test.cpp "// VRAX2_OLD_TRACE is gone\n"
  tests/fuzz/replay_file.cpp "int f() {}\n"
  src/app/README.md "| names | file | what |\n|---|---|---|\n"
  src/app/main.cpp "const char* trace = getenv(\"VRAX2_NET_TRACE\")\n"
  src/app/CMakeLists.txt "add_executable(vrax2 main.cpp)\n")
set(true_prose [=[
# The game

Run `taskset -c 2-7 bash scripts/bench-start [ROUNDS]` or
`VRAX_BIN=build-release/bin scripts/bench-start 3 && build/bin/racesim GAME`,
build/bin/menushot GAME Multi OUT.tga draws a page, `menushot GAME NAME --lint`
reads it, `vrax2 -address HOST:PORT` joins and `VRAX2_NET_TRACE=FILE` logs,
`LP_NUM_THREADS=0` and `GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2` go to programs
not ours, `quakestat -h` and `dpkg -L qstat` are Debian's. The tests of
tests/NAME/ make `build/bin/test_<folder>`, src/physics/physics.h/.h holds the
car step, `build/bin/fuzz_NAME --seeds FOLDER` runs a fuzz target's seeds,
`co_await x`, `phy_Update(dt)` and `co_return co_await later` are no commands.

```sh
$ build/bin/racesim GAME 3200   # a hash every 160 steps
racesim GAME 10
```

```
physics         PUBLIC platform
```
]=])
run_check(prose_true "${true_readme}" "${true_header}" "${true_table}" FALSE "" ${tree_files}
  README.md "${true_prose}")
# Each untruth in prose, with the words the check gives.
set(cases
  "path~See tests/gone.cpp for the cases.~README.md names tests/gone.cpp, which is not there"
  "script~Then run scripts/test-uno and wait.~README.md names scripts/test-uno, which is not there"
  "program~Then build/bin/menushoot GAME draws it.~README.md names build/bin/menushoot, but the build makes no program menushoot"
  "placeholder_program~The fuzz targets (`build/bin/fuzzer_NAME`).~README.md names build/bin/fuzzer_NAME, but the build makes no program fuzzer_NAME"
  "argument~Time it with `scripts/bench-start [ROUNDS] [TIMEOUT]` twice.~README.md gives scripts/bench-start the argument TIMEOUT, which the script's opening comment does not name"
  "variable~Start it with `VRAX2_NO_SUCH=1` to trace it.~README.md names the variable VRAX2_NO_SUCH, which no code, script or build file of the tree uses"
  "variable_in_a_comment~`VRAX_GONE=1 scripts/bench-start` or VRAX2_OLD_TRACE.~README.md names the variable VRAX_GONE, .* names the variable VRAX2_OLD_TRACE,"
  "second_command~Then `scripts/bench-start 3 && menushoot GAME --lint`.~README.md runs menushoot .`menushoot GAME --lint`."
  "command~Then `menushoot GAME --lint` lists them.~README.md runs menushoot .`menushoot GAME --lint`., which is no program the build makes"
  "code_block~Lists them:\n\n```sh\n$ menushoot GAME\n```\n~README.md runs menushoot .`menushoot GAME`.")
foreach(entry IN LISTS cases)
  string(REPLACE "~" ";" fields "${entry}")
  list(GET fields 0 case_name)
  list(GET fields 1 prose)
  list(GET fields 2 words)
  string(REPLACE "[" "." words "${words}")
  string(REPLACE "]" "." words "${words}")
  run_check(prose_${case_name} "${true_readme}" "${true_header}" "${true_table}" TRUE "${words}" ${tree_files}
    README.md "${true_prose}\n${prose}\n")
endforeach()
