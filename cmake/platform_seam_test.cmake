# Runs the platform seam check on small source trees of its own: each line
# below that calls the system must be refused outside the platform folders, and
# each harmless one accepted.
#   cmake -DVRAX_SEAM_SCRIPT=<platform_seam.cmake> -DVRAX_SEAM_WORK=<folder> -P platform_seam_test.cmake
set(refused
  "#include <SDL2/SDL.h>"
  "#include <AL/al.h>"
  "#include <curl/curl.h>"
  "#include <libavcodec/avcodec.h>"
  "#include <filesystem>"
  "#  include <sys/stat.h>"
  "FILE* f = std::fopen(name, \"rb\")"
  "if (::stat(path, &info) == 0)"
  "return access(path, R_OK)"
  "mkdir(path, 0777)"
  "std::this_thread::sleep_for(std::chrono::milliseconds(5))"
  "namespace fs = std::filesystem"
  "localtime_r(&now, &local)")
set(accepted
  "// fopen( in a comment is no call"
  "auto a = files::Access::Read"
  "int x = static_cast<int>(y)"
  "settings.access(3)")
cmake_minimum_required(VERSION 3.25)

# Writes the line into a source of a fresh tree (and, for system calls, into
# platform_media/, where it is always allowed), runs the check with a short layer
# order and compares its verdict: a refusal must name the line and say why.
function(run_check folder source line expect_failure why)
  file(REMOVE_RECURSE ${folder})
  file(WRITE ${folder}/${source} "int a[2] = {0, 1}\n${line}\n")
  if(why STREQUAL "system")
    file(WRITE ${folder}/platform_media/example.cpp "${line}\n")
    set(reason "Only src/platform and src/platform_media may call the system")
  elseif(why STREQUAL "present")
    set(reason "A frame is shown only")
  elseif(why STREQUAL "loop")
    set(reason "(by the program's loop|Only the program's loop)")
  elseif(why STREQUAL "nested")
    set(reason "The loop runs only from the program .src/app.")
  elseif(why STREQUAL "platform")
    set(reason "In src/platform only the window")
  elseif(why STREQUAL "core")
    set(reason "The platform's core .src/platform. includes no window")
  elseif(why STREQUAL "server")
    set(reason "The game server's libraries .* include nothing of src/platform_media")
  elseif(why STREQUAL "record")
    set(reason "The race set-up record is the race module's")
  elseif(why STREQUAL "detail")
    set(reason "_detail.h. header is included outside its folder")
  else()
    set(reason "includes a header of a library above it")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DVRAX_SEAM_ROOT=${folder}
    -DVRAX_SEAM_LAYERS=platform,foundation,shell,shell_media,physics,race,ai -P ${VRAX_SEAM_SCRIPT}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(expect_failure AND NOT (error MATCHES "${reason}" AND error MATCHES "${source}:2:"))
    message(SEND_ERROR "not refused as ${why}, naming ${source}:2: ${line}\n${error}")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(SEND_ERROR "refused in ${source}: ${line}\n${error}")
  endif()
endfunction()

set(tree ${VRAX_SEAM_WORK}/tree)
# Internal headers: another folder's is refused, the folder's own accepted.
run_check(${tree} shell/example.cpp "#include \"renderer/drender_detail.h\"" TRUE detail)
run_check(${tree} shell/example.cpp "#include \"platform_media/window_detail.h\"" TRUE detail)
run_check(${tree} shell/example.cpp "#include \"shell/input_detail.h\"" FALSE detail)
run_check(${tree} shell/example.cpp "#include \"renderer/drender.h\"" FALSE detail)
run_check(${tree} scene_draw/example.cpp "#include \"scene/engine_detail.h\"" FALSE detail)
run_check(${tree} physics/example.cpp "#include \"scene/engine_detail.h\"" TRUE detail)

# The server's libraries include no media header; the shell's media side,
# and the libraries above it, may.
run_check(${tree} shell/example.cpp "#include \"platform_media/dialogs.h\"" TRUE server)
run_check(${tree} physics/car.h "#include \"platform_media/haptics.h\"" TRUE server)
run_check(${tree} shell_media/dialog_box.h "#include \"platform_media/dialogs.h\"" FALSE server)
run_check(${tree} race/race_loop.cpp "#include \"platform_media/window.h\"" FALSE server)

# The race set-up record: named only in race/; its type, the accessors and
# names that merely contain it pass anywhere.
run_check(${tree} ai/drive.cpp "const uint32_t n = RaceSetup.NumPlayers" TRUE record)
run_check(${tree} shell/example.cpp "RaceSetupBlock& r = RaceSetup" TRUE record)
run_check(${tree} race/race_loop.cpp "RaceSetup.State |= STATE_QUIT" FALSE record)
run_check(${tree} ai/drive.cpp "const RaceSetupBlock& r = race_Setup()" FALSE record)
run_check(${tree} ai/drive.cpp "hooks.waitForRaceSetup = nullptr; // RaceSetup in a comment" FALSE record)

# Layers: a library includes those below it and itself; one above it is
# refused, and so is app/ from any library; app/ includes anything.
run_check(${tree} physics/car.h "#include \"race/race_setup.h\"" TRUE layer)
run_check(${tree} platform/files.cpp "#include \"foundation/memory.h\"" TRUE layer)
run_check(${tree} race/race_loop.cpp "  #  include \"ai/drive.h\"" TRUE layer)
run_check(${tree} ai/drive.cpp "#include \"app/global_init.h\"" TRUE layer)
run_check(${tree} race/race_loop.cpp "#include \"physics/physics.h\"" FALSE layer)
run_check(${tree} race/race_loop.cpp "#include \"race/race_hooks.h\"" FALSE layer)
run_check(${tree} race/race_loop.cpp "// calls upward, never #include \"ai/drive.h\"" FALSE layer)
run_check(${tree} app/race_start.cpp "#include \"ai/drive.h\"" FALSE layer)

# Presents: the flip only through frame_Present, frame_Show only in the
# program's frame function.
run_check(${tree} race/game_glue.cpp "if (drender_Flip() != 1)" TRUE present)
run_check(${tree} race/game_glue.cpp "const Display d = {lock, unlock, drender_Flip}" TRUE present)
run_check(${tree} shell/example.cpp "r = primary->Flip(flags)" TRUE present)
run_check(${tree} frontend/menu.cpp "frame_Show();" TRUE present)
run_check(${tree} app/activity_loop.cpp "if (frame_Present(FRAME_PRESENT_PACED) != 1)" FALSE present)
run_check(${tree} race/game_glue.cpp "drender_FlipToGDI()" FALSE present)
run_check(${tree} app/main_frame.cpp "return frame_Show()" FALSE present)
run_check(${tree} renderer/frame_present.cpp "int frame_Show() { return drender_Flip(); }" FALSE present)

# The loop: frame_Present and the clock's sleeps only in app/ (and the files
# named as pending or as no frame's waits); in the platform only the window
# presents, and only it and the clock wait.
run_check(${tree} frontend/menu.cpp "if (frame_Present(FRAME_PRESENT_PACED) != 1)" TRUE loop)
run_check(${tree} app/activity_loop.cpp "frame_Present(flags)" FALSE loop)
run_check(${tree} race/race_loop.cpp "platform::clock_SleepReal(due - now)" TRUE loop)
run_check(${tree} race/game_glue.cpp "if (frame_Present(FRAME_PRESENT_PACED) != 1)" TRUE loop)
run_check(${tree} renderer/menu_background.cpp "frame_Present(FRAME_PRESENT_UNPACED)" FALSE loop)
run_check(${tree} shell/example.cpp "platform::clock_Sleep(10)" TRUE loop)
run_check(${tree} app/main_frame.cpp "platform::clock_SleepNanoseconds(period)" FALSE loop)
run_check(${tree} shell_media/loader_window.cpp "platform::clock_SleepReal(BUTTON_POLL_MS)" FALSE loop)
run_check(${tree} platform_media/dialogs.cpp "SDL_RenderPresent(renderer)" TRUE platform)
run_check(${tree} platform_media/dialogs.cpp "SDL_Delay(2)" TRUE platform)
run_check(${tree} platform/files.cpp "SDL_Delay(2)" TRUE platform)
run_check(${tree} platform_media/window.cpp "SDL_RenderPresent(renderer)" FALSE platform)
run_check(${tree} platform/clock.cpp "std::this_thread::sleep_for(std::chrono::milliseconds(ms))" FALSE platform)

# The stack is flat: the loop is run from the program alone; elsewhere an
# activity is pushed or awaited, and naming a runner is no run.
run_check(${tree} frontend/menu.cpp "frames = uint32_t(frame_RunActivity(podium))" TRUE nested)
run_check(${tree} shell_media/movie.cpp "return int(activity_Run (movie))" TRUE nested)
run_check(${tree} race/race_flow.cpp "const uint32_t ran = activity_RunTask<uint32_t>(\"Race\", game_RaceLoop(1))" TRUE nested)
run_check(${tree} frontend/menu.cpp "loop_Run(*menu)" TRUE nested)
run_check(${tree} app/race_start.cpp "loop_Run(*menu)" FALSE nested)
run_check(${tree} frontend/menu.cpp "frames = uint32_t(co_await frame_Await(podium))" FALSE nested)
run_check(${tree} shell_media/movie.cpp "return activity_Await(movie, frame_RunActivity)" FALSE nested)
run_check(${tree} shell_media/activity.cpp "return activity_RunPlain(activity, nullptr)" FALSE nested)
run_check(${tree} frontend/menu.cpp "activity_PushTask(\"Race\", fe_RaceTask())" FALSE nested)
run_check(${tree} multiplayer/wait.cpp "if (activity_StartTask(*this, \"Screen\", screenTask()))" FALSE nested)
# No file is let off running the loop from a step: the multiplayer screen
# and the race functions the main menu's widgets reach run it no more, and
# a file keeps only the plain forms of its sequences that tests call.
run_check(${tree} frontend/multi_screen.cpp "const uint32_t result = uint32_t(frame_RunActivity(screen))" TRUE nested)
run_check(${tree} race/race_weekend.cpp "return activity_RunTask(\"Weekend\", StepTask(difficulty))" FALSE nested)

# The core serves the game server: system headers, but no window, sound or
# movie library's.
run_check(${tree} platform/files.cpp "#include <SDL2/SDL.h>" TRUE core)
run_check(${tree} platform/tcp.cpp "#include <AL/al.h>" TRUE core)
run_check(${tree} platform/upload.cpp "#include <libavcodec/avcodec.h>" TRUE core)
run_check(${tree} platform_media/window.cpp "#include <SDL2/SDL.h>" FALSE core)
run_check(${tree} platform/files.cpp "#include <sys/stat.h>" FALSE core)
run_check(${tree} platform/upload.cpp "#include <curl/curl.h>" FALSE core)

foreach(line IN LISTS refused)
  run_check(${tree} shell/example.cpp ${line} TRUE system)
endforeach()
foreach(line IN LISTS accepted)
  run_check(${tree} shell/example.cpp ${line} FALSE system)
endforeach()
file(REMOVE_RECURSE ${tree})
