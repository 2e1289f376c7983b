# Fails when a source file under VRAX_SEAM_ROOT, outside its platform folders
# (platform/, the core, and platform_media/),
# includes a system library's header or calls the file system, a folder or a
# sleep directly: those go through the platform services. Fails too when a
# file includes another folder's internal header (one ending in _detail.h),
# and when a library includes a header of a library above it: VRAX_SEAM_LAYERS
# lists the libraries from the lowest up, separated by commas; app/ sits above
# them all, and folders not in the list may include anything.
#   cmake -DVRAX_SEAM_ROOT=<src folder> [-DVRAX_SEAM_LAYERS=a,b,...] -P platform_seam.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT VRAX_SEAM_ROOT)
  message(FATAL_ERROR "platform_seam: VRAX_SEAM_ROOT not given")
endif()
string(REPLACE "," ";" layers "${VRAX_SEAM_LAYERS}")
if(layers)
  list(APPEND layers app)
endif()

# Files allowed to call the system for now, relative to the root.
set(pending "")
# The frame is shown from one place: the renderer's flip is named only where
# it is made and by frame_Show, and frame_Show only by the program's frame
# function (and frame_Present while no program installed one).
set(flip "(^|[^A-Za-z0-9_])drender_Flip(WithVSync)?([^A-Za-z0-9_]|$)|(->|[.])Flip[ \t]*\\(")
set(flip_allowed renderer/drender.h renderer/drender_surfaces.cpp renderer/frame_present.cpp
  # a display mode's start makes every buffer of its chain black, before any frame
  renderer/drender_display.cpp)
set(show "(^|[^A-Za-z0-9_])frame_Show([^A-Za-z0-9_]|$)")
set(show_allowed renderer/frame_present.h renderer/frame_present.cpp app/main_frame.cpp)
# A frame is shown, and held to the frame rate, by the program's loop
# (app/activity_loop.cpp) through its frame function: an activity draws and
# the loop presents. frame_Present is called in app/ (and defined in
# renderer/frame_present.*). The only others are the functions the game's
# design defines as one whole frame shown within their own call, each from a
# single call that cannot return to the loop between its frames: the loading
# picture put into every back buffer as a race load starts
# (menu_PictureDisplayPlatform), and the indicator frames (begin, bar, end,
# flip) of the race load and of the network wait
# (gfx_DrawLoadingIndicatorPlatform, gfx_DrawAliveIndicatorPlatform). They go
# through the program's frame function like any other frame.
set(present "(^|[^A-Za-z0-9_])frame_Present[ \t]*\\(")
set(present_allowed renderer/frame_present.h renderer/frame_present.cpp)
set(present_whole_frames renderer/menu_background.cpp renderer/gfx_draw.cpp)
# The activity stack is flat: the loop is run only by the program (src/app:
# its roots, and the loop itself) and by its own definitions. A screen
# pushes an activity and resumes with its result (activity_Push,
# activity_PushTask, activity_StartTask); a sequence awaits it (frame_Await,
# activity_Await), and the loop steps it from its own pass. A run of the
# loop anywhere else runs it from inside the step that called it. The files
# in plain_runs keep a form of their sequences that plain code runs to its
# end (the program's start, tests), which the game calls from no step.
set(nested_run "(^|[^A-Za-z0-9_])(loop_Run|activity_Run|activity_RunTask|frame_RunActivity)[ \t]*(<[^>]*>)?[ \t]*\\(")
set(nested_run_allowed shell_media/activity.h shell_media/activity.cpp shell_media/activity_sequence.h
  shell_media/activity_sequence.cpp renderer/frame_present.h renderer/frame_present.cpp)
# The sync forms of the start-up movies (the program's start runs them
# before its root), of the race's run and session, which the tests and
# the flow hooks' plain members use (race_loop.cpp, race_session.cpp,
# race_load.cpp, race_setup.cpp's race_Frame and race_RunSession), of a
# weekend and a season (race_weekend.cpp's ChampWeekend::Step,
# championship.cpp's Run), of the podium and the season's end (the plain
# championship result hook), of the main menu's race functions
# (menu_functions.cpp: fe_TimeAttack and the others, and the sequence a
# widget action hands a host that is no program's menu) and of the debug
# menu's quick race (debug_menu.cpp's dbgmenu_QuickRace): each a test's
# or the program start's, none called from a step.
set(plain_runs shell_media/intro.cpp race/race_loop.cpp race/race_session.cpp race/race_load.cpp
  race/race_setup.cpp race/race_weekend.cpp race/championship.cpp frontend/podium_loop.cpp frontend/main_menu.cpp
  frontend/menu_functions.cpp frontend/debug_menu.cpp)
# Nothing but the program's loop waits for a frame's time. The waits named
# here are no frame's: a key held until it is let go and the debugger's
# pause (input_poll.cpp), the loader's thread and its button
# (loader_window.cpp), a window in the background and a mouse grab tried
# again (main_window.cpp).
set(sleep "(^|[^A-Za-z0-9_])clock_Sleep[A-Za-z]*[ \t]*\\(")
set(sleep_allowed shell_media/input_poll.cpp shell_media/loader_window.cpp shell_media/main_window.cpp)
# In the platform, the window (platform_media/window.cpp) is the one presenter of
# the game's frames and of a modal dialog's, and the only file besides the
# clock (and a wait for a child process) waits.
set(platform_present "(^|[^A-Za-z0-9_])(SDL_RenderPresent|SDL_GL_SwapWindow|SDL_UpdateWindowSurface)[ \t]*\\(")
set(platform_sleep "(^|[^A-Za-z0-9_.>])(SDL_Delay|sleep_for|sleep_until|usleep|nanosleep)[ \t]*\\(")
set(platform_presenter platform_media/window.cpp)
# (process.cpp waits for a child process to end, no frame.)
set(platform_sleep_allowed platform/clock.cpp platform_media/window.cpp platform/process.cpp)

# The race set-up record is the race module's own (race/race_setup_detail.h):
# the rest reads it through race_Setup() and changes it through the named
# race_ operations of race/race_setup.h.
set(race_record "(^|[^A-Za-z0-9_])RaceSetup([^A-Za-z0-9_]|$)")

# The core (platform/) serves the game server too, which links no window,
# sound or movie library: their headers are the media library's alone.
set(media_headers "#[ \t]*include[ \t]*<(SDL2?/|SDL[._]|AL/|libav|libsw|sndfile|imgui|backends/imgui)")
# The libraries the game server is built from serve it without a display:
# none of them includes the media library (src/shell_media holds the shell's
# window, input and dialog side).
set(server_libraries "^(platform|foundation|shell|scene|physics|network|server)/")
set(media_library "#[ \t]*include[ \t]*\"platform_media/")
set(headers "#[ \t]*include[ \t]*<(SDL2?/|SDL[._]|AL/|curl/|libav|libsw|sndfile|imgui|filesystem>|sys/stat\\.h>|unistd\\.h>|dirent\\.h>)")
set(calls "(^|[^A-Za-z0-9_.>])(fopen|freopen|fstat|lstat|stat|access|mkdir|rmdir|opendir|sleep_for|sleep_until|usleep|nanosleep|localtime|localtime_r)[ \t]*\\(")
set(names "std::filesystem|std::this_thread::sleep")

file(GLOB_RECURSE sources RELATIVE ${VRAX_SEAM_ROOT} ${VRAX_SEAM_ROOT}/*.h ${VRAX_SEAM_ROOT}/*.cpp ${VRAX_SEAM_ROOT}/*.c)
set(found "")
set(detail "")
set(upward "")
set(presents "")
set(loop_presents "")
set(loop_sleeps "")
set(nested_runs "")
set(platform_frames "")
set(core_media "")
set(server_media "")
set(race_records "")
foreach(source IN LISTS sources)
  set(system_allowed FALSE)
  if(source MATCHES "^platform(_media)?/" OR source IN_LIST pending)
    set(system_allowed TRUE)
  endif()
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND layers "${folder}" rank)
  # One list element a line: list separators and brackets in the code go.
  file(READ ${VRAX_SEAM_ROOT}/${source} text)
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments may name what they like.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(NOT system_allowed AND (code MATCHES "${headers}" OR code MATCHES "${calls}" OR code MATCHES "${names}"))
      string(APPEND found "  ${source}:${number}: ${line}\n")
    endif()
    if(NOT source MATCHES "^platform(_media)?/" AND ((code MATCHES "${flip}" AND NOT source IN_LIST flip_allowed) OR
                                           (code MATCHES "${show}" AND NOT source IN_LIST show_allowed)))
      string(APPEND presents "  ${source}:${number}: ${line}\n")
    endif()
    if(NOT source MATCHES "^(app|platform|platform_media)/" AND code MATCHES "${present}" AND
       NOT source IN_LIST present_allowed AND NOT source IN_LIST present_whole_frames)
      string(APPEND loop_presents "  ${source}:${number}: ${line}\n")
    endif()
    if(NOT source MATCHES "^app/" AND code MATCHES "${nested_run}" AND NOT source IN_LIST nested_run_allowed AND
       NOT source IN_LIST plain_runs)
      string(APPEND nested_runs "  ${source}:${number}: ${line}\n")
    endif()
    if(NOT source MATCHES "^(app|platform|platform_media)/" AND code MATCHES "${sleep}" AND
       NOT source IN_LIST sleep_allowed)
      string(APPEND loop_sleeps "  ${source}:${number}: ${line}\n")
    endif()
    if(source MATCHES "^platform(_media)?/" AND ((code MATCHES "${platform_present}" AND NOT source IN_LIST platform_presenter) OR
                                        (code MATCHES "${platform_sleep}" AND NOT source IN_LIST platform_sleep_allowed)))
      string(APPEND platform_frames "  ${source}:${number}: ${line}\n")
    endif()
    if(source MATCHES "^platform/" AND code MATCHES "${media_headers}")
      string(APPEND core_media "  ${source}:${number}: ${line}\n")
    endif()
    if(source MATCHES "${server_libraries}" AND code MATCHES "${media_library}")
      string(APPEND server_media "  ${source}:${number}: ${line}\n")
    endif()
    if(NOT source MATCHES "^race/" AND code MATCHES "${race_record}")
      string(APPEND race_records "  ${source}:${number}: ${line}\n")
    endif()
    # A module's internal header stays inside its own folder, and that
    # folder's drawing side (scene and scene_draw are one engine, split so
    # the simulation links no renderer).
    if(code MATCHES "#[ \t]*include[ \t]*\"([a-z0-9_]+)/[a-z0-9_]+_detail\\.h\"")
      if(NOT source MATCHES "^${CMAKE_MATCH_1}(_draw)?/")
        string(APPEND detail "  ${source}:${number}: ${line}\n")
      endif()
    endif()
    # A library sees only those below it.
    if(rank GREATER_EQUAL 0 AND code MATCHES "#[ \t]*include[ \t]*\"([a-z0-9_]+)/")
      list(FIND layers "${CMAKE_MATCH_1}" included)
      if(included GREATER rank)
        string(APPEND upward "  ${source}:${number}: ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Only src/platform and src/platform_media may call the system directly; use a platform service instead:\n${found}")
endif()
if(core_media)
  message(FATAL_ERROR "The platform's core (src/platform) includes no window, sound or movie library's header; "
    "those services live in src/platform_media:\n${core_media}")
endif()
if(detail)
  message(FATAL_ERROR "An internal (_detail.h) header is included outside its folder:\n${detail}")
endif()
if(race_records)
  message(FATAL_ERROR "The race set-up record is the race module's: outside src/race read it through race_Setup() "
    "and change it through the race_ operations of race/race_setup.h:\n${race_records}")
endif()
if(presents)
  message(FATAL_ERROR "A frame is shown only through frame_Present (renderer/frame_present.h), which the "
    "program's frame function (app/main_frame.cpp) serves; a second present call site:\n${presents}")
endif()
if(loop_presents)
  message(FATAL_ERROR "A frame is shown by the program's loop (app/activity_loop.cpp): an activity draws, the loop "
    "presents; a frame_Present call outside src/app:\n${loop_presents}")
endif()
if(nested_runs)
  message(FATAL_ERROR "The loop runs only from the program (src/app): a screen pushes an activity and resumes with "
    "its result (activity_Push, activity_PushTask), a sequence awaits it (frame_Await); a run of the loop from "
    "inside a step:\n${nested_runs}")
endif()
if(loop_sleeps)
  message(FATAL_ERROR "Only the program's loop (src/app) waits for a frame's time; a sleep outside it:\n${loop_sleeps}")
endif()
if(platform_frames)
  message(FATAL_ERROR "In src/platform only the window (${platform_presenter}) presents, and only it and the clock "
    "wait:\n${platform_frames}")
endif()
if(upward)
  string(REPLACE ";" " " order "${layers}")
  message(FATAL_ERROR "A library includes a header of a library above it (the order, lowest first: ${order}); "
    "call upward through hooks the program installs instead:\n${upward}")
endif()
if(server_media)
  message(FATAL_ERROR "The game server's libraries (platform, foundation, shell, scene, physics, network, server) "
    "include nothing of src/platform_media; what needs the window, input or dialogs lives in src/shell_media or "
    "higher:\n${server_media}")
endif()
