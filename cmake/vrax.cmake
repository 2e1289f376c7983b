# One static library per subsystem folder under src/, built from every .cpp in
# it, so adding a module never needs a build-file edit. A library links exactly
# the subsystems its files include ("race/race_setup.h" links vrax_race):
# publicly those its headers include, privately the rest. So the link graph is
# the include graph, and a program takes in what it includes and what that
# needs, not every library below it. platform_seam.cmake keeps the includes in
# VRAX_SUBSYSTEMS' order; vrax_check_link_graph compares the two graphs.
set(VRAX_LINKED_SUBSYSTEMS "")

# The subsystems (folders of src/) that FILES include, directly or through
# headers of their own folder that are not a subsystem's (a tool's "x.h"),
# leaving out SELF. OUT_PUBLIC gets those included from a header (.h).
function(vrax_included_subsystems out out_public self)
  set(found "")
  set(public "")
  set(queue ${ARGN})
  set(seen "")
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    get_filename_component(folder ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(included ${CMAKE_MATCH_1})
      if(included MATCHES "^([a-z_]+)/" AND CMAKE_MATCH_1 IN_LIST VRAX_SUBSYSTEMS_AND_APP)
        # Kept by name: the next MATCHES clears CMAKE_MATCH_1.
        set(subsystem ${CMAKE_MATCH_1})
        if(NOT subsystem STREQUAL self)
          list(APPEND found ${subsystem})
          if(file MATCHES "\\.h$")
            list(APPEND public ${subsystem})
          endif()
        endif()
      elseif(EXISTS ${folder}/${included} AND NOT ${folder}/${included} MATCHES "/src/")
        list(APPEND queue ${folder}/${included})
      elseif(EXISTS ${CMAKE_SOURCE_DIR}/tools/${included})
        list(APPEND queue ${CMAKE_SOURCE_DIR}/tools/${included})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES found)
  list(REMOVE_DUPLICATES public)
  set(${out} ${found} PARENT_SCOPE)
  set(${out_public} ${public} PARENT_SCOPE)
endfunction()

# The subsystems a target's SOURCES include, with the headers beside them
# (a library's folder is its interface): OUT all of them, OUT_PUBLIC those a
# header includes. SELF is the target's own subsystem, or "" for a program.
function(vrax_sources_included out out_public self)
  set(headers "")
  foreach(source IN LISTS ARGN)
    get_filename_component(folder ${source} DIRECTORY)
    file(GLOB beside ${folder}/*.h)
    list(APPEND headers ${beside})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  if(self)
    vrax_included_subsystems(used used_public ${self} ${ARGN} ${headers})
  else()
    vrax_included_subsystems(used used_public "" ${ARGN})
  endif()
  set(${out} ${used} PARENT_SCOPE)
  set(${out_public} ${used_public} PARENT_SCOPE)
endfunction()

# TARGET links the libraries of the subsystems its SOURCES include (and the
# headers beside them): publicly where a header includes one, else privately.
function(vrax_link_included target self)
  if(self)
    set_property(TARGET ${target} PROPERTY VRAX_LINK_SELF ${self})
  else()
    set_property(TARGET ${target} PROPERTY VRAX_LINK_SELF "(program)")
    set_property(GLOBAL APPEND PROPERTY VRAX_LINKED_PROGRAMS ${target})
  endif()
  vrax_sources_included(used used_public "${self}" ${ARGN})
  foreach(name IN LISTS used)
    if(name IN_LIST used_public)
      target_link_libraries(${target} PUBLIC vrax_${name})
    else()
      target_link_libraries(${target} PRIVATE vrax_${name})
    endif()
  endforeach()
  # fmt too is linked where a file includes it, not by every library: a
  # program none of whose files formats with it (the game server) does not
  # name it as a dependency.
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE full)
    file(STRINGS ${full} formats REGEX "^[ \t]*#[ \t]*include[ \t]*<fmt/")
    if(formats)
      target_link_libraries(${target} PRIVATE PkgConfig::FMT)
      break()
    endif()
  endforeach()
endfunction()

# The subsystem names of the vrax_ libraries in LINKS (a LINK_LIBRARIES or
# INTERFACE_LINK_LIBRARIES value), sorted; with PUBLIC_ONLY, leaving out
# those a static library passes on only for the link ($<LINK_ONLY:>).
function(vrax_linked_subsystems out links public_only)
  set(names "")
  foreach(link IN LISTS links)
    if(link MATCHES "^vrax_([a-z_]+)$" OR (NOT public_only AND link MATCHES "^\\$<LINK_ONLY:vrax_([a-z_]+)>$"))
      # A tool's own library (vrax_tool_mkdata) is no subsystem.
      if(CMAKE_MATCH_1 IN_LIST VRAX_SUBSYSTEMS_AND_APP)
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Fails the configure where a library's (or a program's) direct links to the
# subsystems differ from what its files include, either way: a link no include asks for (added by hand, or
# left behind when the includes went), a subsystem included but not linked
# (a file added to the target by hand), or a link PUBLIC that no header needs
# or PRIVATE where a header includes the other. The includes are read again
# from the target's sources as they stand at the end of the configure, not
# taken from what vrax_link_included saw. Writes both graphs, side by side,
# to library_graph.txt in the build folder ("includes" from the files,
# "links" from CMake).
function(vrax_check_link_graph)
  set(graph "")
  set(faults "")
  foreach(target IN LISTS ARGN)
    # A program, or a tool's library, takes no headers from beside its
    # sources (vrax_link_included with no subsystem of its own).
    get_target_property(self ${target} VRAX_LINK_SELF)
    if(self STREQUAL "(program)")
      set(self "")
    elseif(NOT self)
      string(REGEX REPLACE "^vrax_" "" self ${target})
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE full)
      list(APPEND files ${full})
    endforeach()
    if(self)
      vrax_sources_included(included included_public ${self} ${files})
    else()
      vrax_included_subsystems(included included_public "" ${files})
    endif()
    list(SORT included)
    list(SORT included_public)
    set(included_private ${included})
    if(included_public)
      list(REMOVE_ITEM included_private ${included_public})
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    vrax_linked_subsystems(linked "${links}" FALSE)
    vrax_linked_subsystems(linked_public "${interface}" TRUE)
    set(linked_private ${linked})
    if(linked_public)
      list(REMOVE_ITEM linked_private ${linked_public})
    endif()
    foreach(name IN LISTS linked)
      if(NOT name IN_LIST included)
        list(APPEND faults "${target} links vrax_${name}, which none of its files includes")
      endif()
    endforeach()
    foreach(name IN LISTS included)
      if(NOT name IN_LIST linked)
        list(APPEND faults "${target} includes ${name}/ but does not link vrax_${name}")
      elseif(name IN_LIST included_public AND NOT name IN_LIST linked_public)
        list(APPEND faults "${target} links vrax_${name} PRIVATE, but a header of its includes ${name}/")
      elseif(NOT name IN_LIST included_public AND name IN_LIST linked_public)
        list(APPEND faults "${target} links vrax_${name} PUBLIC, but none of its headers includes ${name}/")
      endif()
    endforeach()
    string(REPLACE ";" " " ip "${included_public}")
    string(REPLACE ";" " " iv "${included_private}")
    string(REPLACE ";" " " lp "${linked_public}")
    string(REPLACE ";" " " lv "${linked_private}")
    string(APPEND graph "${target} includes: PUBLIC ${ip} PRIVATE ${iv}\n"
      "${target} links:    PUBLIC ${lp} PRIVATE ${lv}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/library_graph.txt "${graph}")
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "The link graph differs from the include graph (a library links exactly the "
      "subsystems its files include, cmake/vrax.cmake):\n  ${text}")
  endif()
endfunction()

# Standard headers most files include, precompiled (VRAX_PCH): parsing them
# was about half of each file's compile time.
set(VRAX_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <memory>
  <string> <utility> <vector>)

# The libraries and programs compile with the same flags (the platform's two
# libraries alone add the system libraries' definitions), so their precompiled headers are
# made once, by a target of their own, not once a library.
function(vrax_add_shared_pch)
  if(VRAX_PCH)
    set(source ${CMAKE_BINARY_DIR}/vrax_pch.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The libraries' and programs' precompiled headers.\n")
    add_library(vrax_pch OBJECT ${source})
    target_include_directories(vrax_pch PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vrax_pch PRIVATE PkgConfig::FMT)
    target_precompile_headers(vrax_pch PRIVATE ${VRAX_PCH_HEADERS})
  endif()
endfunction()
# A library's or program's precompiled headers: the shared ones.
function(vrax_use_shared_pch target)
  if(VRAX_PCH)
    target_precompile_headers(${target} REUSE_FROM vrax_pch)
  endif()
endfunction()

# Under VRAX_UNITY the libraries below compile in batches too: each batch
# parses the shared headers and instruments their inline functions once.
# Files compiled for a vector target of their own stay single. The shell, the
# scene and the physics do not batch: the dedicated server links them for
# the few files of theirs it calls (it takes in only the objects it calls),
# and a batch would bring the client's code in the same files along
# (tests/tools/server_link_test.cpp). The shell's media side (shell_media),
# split from the shell, compiles single as the shell's files always did.
set(VRAX_UNITY_LIBRARIES platform platform_media foundation network server race ai renderer effects sound widgets
  frontend multiplayer editor app)
function(vrax_unity_library target name)
  if(VRAX_UNITY AND name IN_LIST VRAX_UNITY_LIBRARIES)
    vrax_unity_batches(${target})
  endif()
endfunction()
# A target's files in batches, but for those that must compile alone.
function(vrax_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VRAX_UNITY_BATCH})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE full)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${full})
    file(STRINGS ${full} vector_target REGEX "target\\(\"")
    if(vector_target)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The vrax_ libraries TARGET links, directly or through them, in OUT: what
# goes on its link line.
function(vrax_linked_closure out target)
  set(queue ${target})
  set(found "")
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^(\\$<LINK_ONLY:)?(vrax_[a-z_]+)>?$" AND NOT CMAKE_MATCH_2 IN_LIST found)
        list(APPEND found ${CMAKE_MATCH_2})
        list(APPEND queue ${CMAKE_MATCH_2})
      endif()
    endforeach()
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A library opened at its first use (platform/shared_library.h): TARGET gets
# the headers of the pkg-config package OPENED, never its library.
function(vrax_opened_headers target opened)
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:PkgConfig::${opened},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:PkgConfig::${opened},INTERFACE_COMPILE_OPTIONS>)
endfunction()

function(vrax_add_subsystems)
  vrax_add_shared_pch()
  set(VRAX_SUBSYSTEMS_AND_APP ${ARGN} app)
  foreach(name IN LISTS ARGN)
    set(dir ${CMAKE_SOURCE_DIR}/src/${name})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    if(sources)
      add_library(vrax_${name} STATIC ${sources})
      target_include_directories(vrax_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
      vrax_link_included(vrax_${name} ${name} ${sources})
      if(name STREQUAL "platform")
        # libcurl is opened when first used (platform/shared_library.h): its
        # headers only, never its library on the link line.
        vrax_opened_headers(vrax_${name} CURL)
        target_link_libraries(vrax_${name} PRIVATE ${CMAKE_DL_LIBS})
        target_link_libraries(vrax_${name} PUBLIC Threads::Threads)
      elseif(name STREQUAL "platform_media")
        # The window, sound and dialog libraries are the media library's own:
        # linked privately, their headers are on no other library's include
        # path, and a program that needs no window (the game server) never
        # links them. FFmpeg is opened when a movie first plays.
        target_link_libraries(vrax_${name} PRIVATE PkgConfig::SDL2 PkgConfig::OPENAL PkgConfig::SNDFILE
          PkgConfig::IMGUI)
        vrax_opened_headers(vrax_${name} FFMPEG)
      elseif(name STREQUAL "foundation")
        # SLEEF: the simulation's deterministic maths (foundation/sim_math.h).
        target_link_libraries(vrax_${name} PUBLIC PkgConfig::SLEEF)
      endif()
      if(name MATCHES "^platform")
        if(VRAX_PCH)
          target_precompile_headers(vrax_${name} PRIVATE ${VRAX_PCH_HEADERS})
        endif()
      else()
        vrax_use_shared_pch(vrax_${name})
      endif()
      if(name STREQUAL "platform_media" AND VRAX_SANITIZE)
        # The rasterizer's span routines read every texel, depth and pixel
        # of every frame drawn: AddressSanitizer's check of each read was a
        # fifth of a whole-program test's CPU time in this build (the races
        # closed at each step, 170 s against 134 s). Their writes, which
        # would spoil what lies beside a buffer, are still checked; so is
        # every other file of the rasterizer.
        file(GLOB span_sources ${dir}/raster_span*.cpp)
        set_source_files_properties(${span_sources} TARGET_DIRECTORY vrax_${name}
          PROPERTIES COMPILE_OPTIONS "-mllvm;-asan-instrument-reads=false")
      endif()
      vrax_unity_library(vrax_${name} ${name})
      list(APPEND linked vrax_${name})
    endif()
  endforeach()
  set(VRAX_LINKED_SUBSYSTEMS ${linked} PARENT_SCOPE)
  set(VRAX_SUBSYSTEMS_AND_APP ${VRAX_SUBSYSTEMS_AND_APP} PARENT_SCOPE)
  # Every library: what the tests and benches link.
  set(VRAX_ALL_LIBS ${linked} PARENT_SCOPE)
endfunction()

# A small command-line program in tools/ or src/app: name, then its sources.
# It links the libraries its sources include.
function(vrax_add_program name)
  add_executable(${name} ${ARGN})
  vrax_link_included(${name} "" ${ARGN})
  vrax_use_shared_pch(${name})
endfunction()

# Game code reaches the system only through src/platform: a build that finds an
# SDL, OpenAL, curl, FFmpeg, sndfile or ImGui include, or a direct file, folder
# or sleep call, in any other folder of src/ stops with the offending lines; so
# does one that includes another folder's internal (_detail.h) header, or a
# library that includes a header of one after it in the subsystem order.
# The check runs again only when a source file, the list of them or the
# script changed since it last passed (its stamp), not on every build.
function(vrax_add_platform_seam_check)
  set(script ${CMAKE_SOURCE_DIR}/cmake/platform_seam.cmake)
  file(GLOB_RECURSE seam_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp
       ${CMAKE_SOURCE_DIR}/src/*.c ${CMAKE_SOURCE_DIR}/src/*.hpp)
  set(stamp ${CMAKE_BINARY_DIR}/platform_seam.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DVRAX_SEAM_ROOT=${CMAKE_SOURCE_DIR}/src -DVRAX_SEAM_LAYERS=${VRAX_SEAM_LAYERS} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${seam_sources}
    COMMENT "Checking that only src/platform calls the system and that no library includes one above it"
    VERBATIM)
  add_custom_target(platform_seam ALL DEPENDS ${stamp})
endfunction()
