# One static library per subsystem folder under src/, built from every .cpp in
# it, so adding a module never needs a build-file edit. A subsystem links all
# the subsystems before it in VRAX_SUBSYSTEMS (and so may use them).
set(VRAX_LINKED_SUBSYSTEMS "")

# Standard headers most files include, precompiled once per library (VRAX_PCH):
# parsing them was about half of each file's compile time.
set(VRAX_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <memory>
  <string> <utility> <vector>)

# Under VRAX_UNITY the libraries below compile in batches too: each batch
# parses the shared headers and instruments their inline functions once.
# Left out are the libraries of which the dedicated server takes some files
# while others call (or reach through another library) the client's libraries
# or the display (platform, shell, scene, physics, race, multiplayer): the
# server takes in only the objects it calls, and a batch would bring the
# client's code along with the one file it needs
# (tests/tools/server_link_test.cpp). Files compiled for a vector target of
# their own stay single.
set(VRAX_UNITY_LIBRARIES foundation ai renderer effects sound widgets frontend editor app)
# Files whose file-scope names (a module's state `g`, helpers) repeat another
# file's of the same library compile alone. A unity build (CI's) that fails
# on a name defined twice puts the newer file here or renames the name.
set(VRAX_UNITY_ALONE ai/driver_setup.cpp ai/line_tracking.cpp ai/racing_line.cpp ai/track_data.cpp app/event_script.cpp
  app/global_init.cpp app/key_driver.cpp app/loader_images.cpp app/main_frame.cpp app/main_function.cpp
  app/program_entry.cpp app/sound_capture.cpp effects/fx_rain.cpp foundation/timers.cpp
  frontend/control_layout_actions.cpp frontend/game_dialog.cpp frontend/graphical_list.cpp
  frontend/highscore_table.cpp frontend/main_menu_sample.cpp frontend/multi_screen_sample.cpp
  frontend/setup_rows_sample.cpp frontend/setup_sample.cpp frontend/slider_vrax.cpp
  renderer/drender_texture.cpp renderer/dx_errors.cpp renderer/geodraw_picture.cpp renderer/snapshot.cpp
  sound/audio_commentary.cpp sound/audio_game.cpp sound/audio_platform.cpp sound/audio_tree.cpp
  sound/cd_audio.cpp sound/sounder.cpp sound/sounder_ds.cpp widgets/text_graphical.cpp)
function(vrax_unity_library target name)
  if(VRAX_UNITY AND name IN_LIST VRAX_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VRAX_UNITY_BATCH})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${source})
      file(STRINGS ${source} vector_target REGEX "target\\(\"")
      if(vector_target OR relative IN_LIST VRAX_UNITY_ALONE)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

function(vrax_add_subsystems)
  set(previous "")
  foreach(name IN LISTS ARGN)
    set(dir ${CMAKE_SOURCE_DIR}/src/${name})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    if(sources)
      add_library(vrax_${name} STATIC ${sources})
      target_include_directories(vrax_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(vrax_${name} PUBLIC ${previous})
      if(name STREQUAL "platform")
        # The system libraries are the platform's own: linked privately, their
        # headers are on no other library's include path.
        target_link_libraries(vrax_${name} PRIVATE PkgConfig::SDL2 PkgConfig::OPENAL PkgConfig::SNDFILE
          PkgConfig::IMGUI ${CMAKE_DL_LIBS})
        # FFmpeg and libcurl are opened when first used (platform/shared_library.h):
        # their headers only, never their libraries on the link line.
        foreach(opened IN ITEMS FFMPEG CURL)
          target_include_directories(vrax_${name} SYSTEM PRIVATE
            $<TARGET_PROPERTY:PkgConfig::${opened},INTERFACE_INCLUDE_DIRECTORIES>)
          target_compile_options(vrax_${name} PRIVATE
            $<TARGET_PROPERTY:PkgConfig::${opened},INTERFACE_COMPILE_OPTIONS>)
        endforeach()
        target_link_libraries(vrax_${name} PUBLIC PkgConfig::FMT Threads::Threads)
      elseif(name STREQUAL "foundation")
        # SLEEF: the simulation's deterministic maths (foundation/sim_math.h).
        target_link_libraries(vrax_${name} PUBLIC PkgConfig::FMT PkgConfig::SLEEF)
      else()
        target_link_libraries(vrax_${name} PUBLIC PkgConfig::FMT)
      endif()
      if(VRAX_PCH)
        target_precompile_headers(vrax_${name} PRIVATE ${VRAX_PCH_HEADERS})
      endif()
      vrax_unity_library(vrax_${name} ${name})
      set(previous vrax_${name})
      list(APPEND linked vrax_${name})
    endif()
  endforeach()
  set(VRAX_LINKED_SUBSYSTEMS ${linked} PARENT_SCOPE)
  # The newest library links every older one: what executables link.
  set(VRAX_ALL_LIBS ${previous} PARENT_SCOPE)
endfunction()

# A small command-line program in tools/ or src/app: name, then its sources.
function(vrax_add_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${VRAX_ALL_LIBS})
endfunction()

# Game code reaches the system only through src/platform: a build that finds an
# SDL, OpenAL, curl, FFmpeg, sndfile or ImGui include, or a direct file, folder
# or sleep call, in any other folder of src/ stops with the offending lines; so
# does one that includes another folder's internal (_detail.h) header, or a
# library that includes a header of one after it in the subsystem order.
function(vrax_add_platform_seam_check)
  set(script ${CMAKE_SOURCE_DIR}/cmake/platform_seam.cmake)
  add_custom_target(platform_seam ALL
    COMMAND ${CMAKE_COMMAND} -DVRAX_SEAM_ROOT=${CMAKE_SOURCE_DIR}/src -DVRAX_SEAM_LAYERS=${VRAX_SEAM_LAYERS} -P ${script}
    COMMENT "Checking that only src/platform calls the system and that no library includes one above it"
    VERBATIM)
endfunction()
