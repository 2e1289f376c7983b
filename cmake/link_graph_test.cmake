# Configures small projects of its own through cmake/vrax.cmake's link
# functions: a library links what its files include and passes the check; a
# library whose links differ from its includes, either way or in PUBLIC and
# PRIVATE, fails the configure, naming the link.
#   cmake -DVRAX_CMAKE_DIR=<cmake folder> -DVRAX_LINK_WORK=<folder> -P link_graph_test.cmake
cmake_minimum_required(VERSION 3.25)

# Fails this test where a run's outcome is not the one expected: RESULT the
# run's exit code, TEXT what it said (or wrote) to look for EXPECT_TEXT in.
function(expect_outcome what result text expect_failure expect_text)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "${what}: passed a link graph that differs from the includes")
  endif()
  if(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: failed: ${text}")
  endif()
  string(FIND "${text}" "${expect_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: expected \"${expect_text}\" in:\n${text}")
  endif()
endfunction()

# TOP_LINK replaces how the top library gets its links (by default from its
# includes); EXTRA runs after every library is made. A sixth argument is the
# top library's header.
function(configure_case name top_link extra expect_failure expect_text)
  set(root ${VRAX_LINK_WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/src/low/low.h "int low();\n")
  file(WRITE ${root}/src/low/low.cpp "#include \"low/low.h\"\nint low() { return 1; }\n")
  file(WRITE ${root}/src/mid/mid.h "#include \"low/low.h\"\nint mid();\n")
  file(WRITE ${root}/src/mid/mid.cpp "#include \"mid/mid.h\"\nint mid() { return low(); }\n")
  file(WRITE ${root}/src/top/top.cpp "#include \"mid/mid.h\"\nint top() { return mid(); }\n")
  if(ARGC GREATER 5)
    file(WRITE ${root}/src/top/top.h "${ARGV5}")
  endif()
  file(WRITE ${root}/more/prog.cpp "#include \"mid/mid.h\"\nint main() { return mid(); }\n")
  # Not in the top library's folder, so not found by its sources' glob.
  file(WRITE ${root}/more/top_more.cpp "#include \"low/low.h\"\nint topMore() { return low(); }\n")
  if(NOT top_link)
    set(top_link "vrax_link_included(vrax_top top \${top_sources})")
  endif()
  file(WRITE ${root}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(link_graph CXX)
include(${VRAX_CMAKE_DIR}/vrax.cmake)
set(VRAX_SUBSYSTEMS_AND_APP low mid top)
foreach(name IN ITEMS low mid)
  file(GLOB sources \${CMAKE_SOURCE_DIR}/src/\${name}/*.cpp)
  add_library(vrax_\${name} STATIC \${sources})
  target_include_directories(vrax_\${name} PUBLIC \${CMAKE_SOURCE_DIR}/src)
  vrax_link_included(vrax_\${name} \${name} \${sources})
endforeach()
file(GLOB top_sources \${CMAKE_SOURCE_DIR}/src/top/*.cpp)
add_library(vrax_top STATIC \${top_sources})
${top_link}
vrax_add_program(prog \${CMAKE_SOURCE_DIR}/more/prog.cpp)
${extra}
get_property(programs GLOBAL PROPERTY VRAX_LINKED_PROGRAMS)
vrax_check_link_graph(vrax_low vrax_mid vrax_top \${programs})
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_failure OR NOT result EQUAL 0)
    string(REGEX REPLACE "[ \t\r\n]+" " " text "${err}")
  else()
    file(READ ${root}/build/library_graph.txt text)
  endif()
  expect_outcome("${name}: the configure" "${result}" "${text}" ${expect_failure} "${expect_text}")
endfunction()

# What the files include is linked: mid publicly (its header names low), top
# privately; top does not link low, which it reaches only through mid.
configure_case(derived "" "" FALSE
  "vrax_mid includes: PUBLIC low PRIVATE \nvrax_mid links:    PUBLIC low PRIVATE \nvrax_top includes: PUBLIC  PRIVATE mid\nvrax_top links:    PUBLIC  PRIVATE mid\nprog includes: PUBLIC  PRIVATE mid\nprog links:    PUBLIC  PRIVATE mid\n")
# A link added by hand that no include asks for.
configure_case(extra "" "target_link_libraries(vrax_top PRIVATE vrax_low)" TRUE
  "vrax_top links vrax_low, which none of its files includes")
# A program is held to its includes too.
configure_case(program "" "target_link_libraries(prog PRIVATE vrax_top)" TRUE
  "prog links vrax_top, which none of its files includes")
# A file added to the library after its links were made, including a library
# the target does not link.
configure_case(missing "" "target_sources(vrax_top PRIVATE \${CMAKE_SOURCE_DIR}/more/top_more.cpp)" TRUE
  "vrax_top includes low/ but does not link vrax_low")
# Linked by hand, the right library but PUBLIC where only a source includes it.
configure_case(public "target_link_libraries(vrax_top PUBLIC vrax_mid)" "" TRUE
  "vrax_top links vrax_mid PUBLIC, but none of its headers includes mid/")
# And PRIVATE where a header includes it: its users would not get the link.
configure_case(private "target_link_libraries(vrax_top PRIVATE vrax_mid)" "" TRUE
  "vrax_top links vrax_mid PRIVATE, but a header of its includes mid/" "#include \"mid/mid.h\"\n")

# The tree's check (link_graph_tree.cmake) on the first project: its graph
# passes; with a link taken out, or a library left out, it fails.
function(tree_case name graph expect_failure expect_text)
  file(WRITE ${VRAX_LINK_WORK}/${name}.txt "${graph}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DVRAX_GRAPH=${VRAX_LINK_WORK}/${name}.txt
    -DVRAX_SRC=${VRAX_LINK_WORK}/derived/src -DVRAX_LAYERS=low,mid,top -P ${VRAX_CMAKE_DIR}/link_graph_tree.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out}${err}")
  expect_outcome("tree ${name}" "${result}" "${text}" ${expect_failure} "${expect_text}")
endfunction()
file(READ ${VRAX_LINK_WORK}/derived/build/library_graph.txt graph)
tree_case(tree_as_made "${graph}" FALSE "3 libraries link exactly what their files include")
string(REPLACE "vrax_mid links:    PUBLIC low" "vrax_mid links:    PUBLIC" without_link "${graph}")
tree_case(tree_without_link "${without_link}" TRUE
  "vrax_mid: its files include PUBLIC [low] PRIVATE [], it links PUBLIC [] PRIVATE []")
string(REGEX REPLACE "vrax_top[^\n]*\n" "" without_top "${graph}")
tree_case(tree_without_library "${without_top}" TRUE "src/top is not in the link graph")
