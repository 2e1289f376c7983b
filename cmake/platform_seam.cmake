# Fails when a source file under VRAX_SEAM_ROOT, outside its platform folder,
# includes a system library's header or calls the file system, a folder or a
# sleep directly: those go through the platform services.
#   cmake -DVRAX_SEAM_ROOT=<src folder> -P platform_seam.cmake
if(NOT VRAX_SEAM_ROOT)
  message(FATAL_ERROR "platform_seam: VRAX_SEAM_ROOT not given")
endif()
cmake_minimum_required(VERSION 3.25)

# Files allowed to call the system for now, relative to the root.
set(pending "")

set(headers "#[ \t]*include[ \t]*<(SDL2?/|SDL[._]|AL/|curl/|libav|libsw|sndfile|imgui|filesystem>|sys/stat\\.h>|unistd\\.h>|dirent\\.h>)")
set(calls "(^|[^A-Za-z0-9_.>])(fopen|freopen|fstat|lstat|stat|access|mkdir|rmdir|opendir|sleep_for|sleep_until|usleep|nanosleep|localtime|localtime_r)[ \t]*\\(")
set(names "std::filesystem|std::this_thread::sleep")

file(GLOB_RECURSE sources RELATIVE ${VRAX_SEAM_ROOT} ${VRAX_SEAM_ROOT}/*.h ${VRAX_SEAM_ROOT}/*.cpp ${VRAX_SEAM_ROOT}/*.c)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^platform/" OR source IN_LIST pending)
    continue()
  endif()
  # One list element a line: list separators and brackets in the code go.
  file(READ ${VRAX_SEAM_ROOT}/${source} text)
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments may name what they like.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${headers}" OR code MATCHES "${calls}" OR code MATCHES "${names}")
      string(APPEND found "  ${source}:${number}: ${line}\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Only src/platform may call the system directly; use a platform service instead:\n${found}")
endif()
