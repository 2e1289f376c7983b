# Configures small projects of its own through cmake/vrax.cmake's link
# functions: a library links what its files include and passes the check; a
# library given a link its files never include fails the configure, naming it.
#   cmake -DVRAX_CMAKE_DIR=<cmake folder> -DVRAX_LINK_WORK=<folder> -P link_graph_test.cmake
cmake_minimum_required(VERSION 3.25)

function(configure_case name extra_link expect_failure expect_text)
  set(root ${VRAX_LINK_WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/src/low/low.h "int low();\n")
  file(WRITE ${root}/src/low/low.cpp "#include \"low/low.h\"\nint low() { return 1; }\n")
  file(WRITE ${root}/src/mid/mid.h "#include \"low/low.h\"\nint mid();\n")
  file(WRITE ${root}/src/mid/mid.cpp "#include \"mid/mid.h\"\nint mid() { return low(); }\n")
  file(WRITE ${root}/src/top/top.cpp "#include \"mid/mid.h\"\nint top() { return mid(); }\n")
  file(WRITE ${root}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(link_graph CXX)
include(${VRAX_CMAKE_DIR}/vrax.cmake)
set(VRAX_SUBSYSTEMS_AND_APP low mid top)
foreach(name IN ITEMS low mid top)
  file(GLOB sources \${CMAKE_SOURCE_DIR}/src/\${name}/*.cpp)
  add_library(vrax_\${name} STATIC \${sources})
  target_include_directories(vrax_\${name} PUBLIC \${CMAKE_SOURCE_DIR}/src)
  vrax_link_included(vrax_\${name} \${name} \${sources})
endforeach()
${extra_link}
vrax_check_link_graph(vrax_low vrax_mid vrax_top)
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the configure passed a link its files do not include")
  endif()
  if(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the configure failed: ${err}")
  endif()
  if(expect_failure)
    set(text "${err}")
  else()
    file(READ ${root}/build/library_graph.txt text)
  endif()
  string(FIND "${text}" "${expect_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: expected \"${expect_text}\" in:\n${text}")
  endif()
endfunction()

# What the files include is linked: mid publicly (its header names low), top
# privately; top does not link low, which it reaches only through mid.
configure_case(derived "" FALSE "vrax_mid: low\nvrax_top: mid\n")
# A link added by hand that no include asks for.
configure_case(extra "target_link_libraries(vrax_top PRIVATE vrax_low)" TRUE
  "vrax_top links [low;mid] but its files include [mid]")
