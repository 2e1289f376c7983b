# Holds the written guides to the code where a script can read both:
# - every prefix a header of src/<folder>/ declares a function or an extern
#   variable under (`phy_Update`: phy_) is named in that folder's README.md
#   (as `phy_` or `phy_Something`), and every folder has one;
# - the other way round, every row of a folder's table holds: each file the
#   row names is there (in the folder, or under src/ or the top when the row
#   gives its path), and each name its first column gives in backticks is in
#   the code of the files its second column names (comments left out), read
#   as the row writes it: `phy_` a prefix of some name, `Video*` or
#   `ai_*Width` a pattern, `files::` a namespace, `a::b` the name b; a row
#   that names no file has its names in the folder;
# - what README.md and docs/ tell a newcomer to run is there, in prose,
#   bullets, tables and code blocks alike (and in the tables of a folder's
#   README): each path (`scripts/bench-start`, `tests/NAME/`) is in the tree,
#   a program (`build/bin/racesim`, or a command's first word: `vrax2 -edit`)
#   one the build makes or an outside one listed below, each argument in
#   capitals after a script (`scripts/bench-start [ROUNDS]`) one its opening
#   comment names, and each variable set (`VRAX_JOBS=3`, `-DVRAX_BENCH=ON`)
#   or of the game's own (`VRAX2_NET_TRACE`) one the tree's code, scripts or
#   build files use;
# - the link table of docs/ARCHITECTURE.md (the block after "The direct links
#   as they stand") names, library by library, the PUBLIC and private links
#   the build made (library_graph.txt, written by the configure).
#   cmake -DVRAX_SRC=<src> -DVRAX_GUIDE=<ARCHITECTURE.md> -DVRAX_GRAPH=<build>/library_graph.txt -P docs_check.cmake
# The top of the tree is the folder above VRAX_SRC.
cmake_minimum_required(VERSION 3.25)
foreach(input VRAX_SRC VRAX_GUIDE VRAX_GRAPH)
  if(NOT EXISTS "${${input}}")
    message(FATAL_ERROR "docs_check: ${input} (${${input}}) not found")
  endif()
endforeach()

set(faults "")

# The links of a library in one comparable text: "PUBLIC a b PRIVATE c d",
# each part sorted, from the two parts as written (names apart by blanks).
function(links_text out public private)
  separate_arguments(public_list UNIX_COMMAND "${public}")
  separate_arguments(private_list UNIX_COMMAND "${private}")
  list(SORT public_list)
  list(SORT private_list)
  string(REPLACE ";" " " text "PUBLIC ${public_list} PRIVATE ${private_list}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Prefixes. A declaration: a type, then prefix_Name and its opening
# parenthesis, on one line; a statement's keyword before it makes it a call.
set(declaration "^[ \t]*([A-Za-z_][A-Za-z0-9_:<>,]*[ \t*&]+)+([a-z][a-z0-9]*)_[A-Z][A-Za-z0-9_]*[ \t]*\\(")
set(variable "^[ \t]*extern[ \t].*[ \t*&]([a-z][a-z0-9]*)_[A-Z][A-Za-z0-9_]*[ \t]*(\\[|;|=)")
set(statement "^[ \t]*(return|if|while|else|case|delete|new|using|typedef)([^A-Za-z0-9_]|$)")
file(GLOB folders LIST_DIRECTORIES true ${VRAX_SRC}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${folder})
    continue()
  endif()
  get_filename_component(name ${folder} NAME)
  if(NOT EXISTS ${folder}/README.md)
    string(APPEND faults "src/${name} has no README.md naming its prefixes\n")
    continue()
  endif()
  file(READ ${folder}/README.md readme)
  file(GLOB headers ${folder}/*.h)
  set(found "")
  foreach(header IN LISTS headers)
    get_filename_component(header_name ${header} NAME)
    file(STRINGS ${header} lines REGEX "[a-z0-9]_[A-Z]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "${statement}")
        continue()
      endif()
      set(prefix "")
      if(code MATCHES "${declaration}")
        set(prefix ${CMAKE_MATCH_2})
      elseif(code MATCHES "${variable}")
        set(prefix ${CMAKE_MATCH_1})
      endif()
      if(prefix AND NOT prefix IN_LIST found)
        list(APPEND found ${prefix})
        string(FIND "${readme}" "`${prefix}_" at)
        if(at EQUAL -1)
          string(APPEND faults "src/${name}/README.md does not name the prefix ${prefix}_ (${header_name})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# ---- The tables the other way round: what a row names is there. ----
get_filename_component(top "${VRAX_SRC}" DIRECTORY)

# A table's rows, without its separator lines; a row's own semicolons and
# brackets (which a CMake list cuts at or holds together) as commas and
# parentheses.
function(table_rows out path)
  file(READ "${path}" text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REGEX MATCHALL "\n\\|[^\n]*" found "\n${text}")
  set(rows "")
  foreach(row IN LISTS found)
    string(SUBSTRING "${row}" 1 -1 row)
    if(NOT row MATCHES "^[-| :]*$")
      list(APPEND rows "${row}")
    endif()
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# The source files a piece of a row names: "name.h", "a/b.cpp",
# "raster_*.cpp", and both of "video.h / .cpp".
function(named_files out text)
  string(REGEX MATCHALL "[A-Za-z0-9_./*-]*[A-Za-z0-9_*]\\.(h|cpp)( */ *\\.(h|cpp))?" found "${text}")
  set(files "")
  foreach(file IN LISTS found)
    if(file MATCHES "^(.*)\\.(h|cpp) */ *\\.(h|cpp)$")
      list(APPEND files "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}.${CMAKE_MATCH_3}")
    else()
      list(APPEND files "${file}")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The code of a file without its line comments, read once.
function(code_of out path)
  get_property(known GLOBAL PROPERTY "docs_check_code:${path}" SET)
  if(NOT known)
    file(READ "${path}" code)
    string(REGEX REPLACE "//[^\n]*" "" code "${code}")
    set_property(GLOBAL PROPERTY "docs_check_code:${path}" "${code}")
  endif()
  get_property(code GLOBAL PROPERTY "docs_check_code:${path}")
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# The pattern code holds a name by, as a row writes the name: `phy_` a
# prefix, a star any letters, `files::` a namespace, `a::b` the name b.
function(name_pattern out name)
  set(edge "[^A-Za-z0-9_]")
  if(name MATCHES "^([A-Za-z_][A-Za-z0-9_]*)::$")
    set(pattern "(namespace[ \t]+${CMAKE_MATCH_1}(${edge}|$)|${CMAKE_MATCH_1}::)")
  else()
    string(REGEX REPLACE "^.*::" "" last "${name}")
    string(REPLACE "*" "[A-Za-z0-9_]*" pattern "${last}")
    if(last MATCHES "_$")
      string(APPEND pattern "[A-Za-z0-9]")
    else()
      string(APPEND pattern "(${edge}|$)")
    endif()
  endif()
  set(${out} "(^|${edge})${pattern}" PARENT_SCOPE)
endfunction()

file(GLOB readmes ${VRAX_SRC}/*/README.md)
foreach(readme IN LISTS readmes)
  get_filename_component(folder ${readme} DIRECTORY)
  get_filename_component(name ${folder} NAME)
  table_rows(rows ${readme})
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^\\|([^|]*)\\|([^|]*)(.*)$")
      continue()
    endif()
    set(names "${CMAKE_MATCH_1}")
    set(file_column "${CMAKE_MATCH_2}")
    set(rest "${CMAKE_MATCH_3}")
    string(STRIP "${file_column}" column_title)
    if(column_title STREQUAL "file")
      continue()
    endif()
    # Every file of the row is there; the names are in those of its file column.
    named_files(column_files "${file_column}")
    named_files(other_files "${rest}")
    set(searched "")
    foreach(file IN LISTS column_files other_files)
      set(hits "")
      foreach(base "${folder}" "${VRAX_SRC}" "${top}")
        file(GLOB hits "${base}/${file}")
        if(hits)
          break()
        endif()
      endforeach()
      if(NOT hits)
        string(APPEND faults "src/${name}/README.md names ${file}, which is not in src/${name}\n")
      elseif(file IN_LIST column_files)
        list(APPEND searched ${hits})
      endif()
    endforeach()
    if(NOT column_files)
      file(GLOB searched ${folder}/*.h ${folder}/*.cpp)
    elseif(NOT searched)
      continue() # its files are missing, said above
    endif()
    string(REGEX MATCHALL "`[^`]+`" quoted "${names}")
    foreach(item IN LISTS quoted)
      string(REGEX REPLACE "^`(.*)`$" "\\1" item "${item}")
      if(NOT item MATCHES "^[A-Za-z_*][A-Za-z0-9_:*]*$")
        continue() # no name: a number, a call, a phrase
      endif()
      name_pattern(pattern "${item}")
      set(held FALSE)
      foreach(path IN LISTS searched)
        code_of(code "${path}")
        if(code MATCHES "${pattern}")
          set(held TRUE)
          break()
        endif()
      endforeach()
      if(NOT held)
        string(STRIP "${file_column}" where)
        if(NOT column_files)
          set(where "src/${name}")
        endif()
        string(APPEND faults "src/${name}/README.md names `${item}`, which ${where} does not hold\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# ---- What the guides tell a newcomer to run is there. ----
# A program is one a folder or file of tools/ makes, a test program of a
# folder of tests/, a bench of bench/, a fuzz target of tests/fuzz/, or one a
# build file names.
set(programs "")
foreach(pattern IN ITEMS tools/* tests/* bench/*.cpp tests/fuzz/*.cpp)
  set(prefix "") # tests/NAME makes test_NAME, bench/NAME.cpp bench_NAME
  if(pattern MATCHES "^tests/fuzz/")
    set(prefix fuzz_)
  elseif(pattern MATCHES "^tests/")
    set(prefix test_)
  elseif(pattern MATCHES "^bench/")
    set(prefix bench_)
  endif()
  file(GLOB entries LIST_DIRECTORIES true ${top}/${pattern})
  foreach(entry IN LISTS entries)
    get_filename_component(program ${entry} NAME_WE)
    list(APPEND programs ${prefix}${program})
  endforeach()
endforeach()
file(GLOB build_files ${top}/CMakeLists.txt ${VRAX_SRC}/*/CMakeLists.txt ${top}/tools/CMakeLists.txt
  ${top}/tests/CMakeLists.txt ${top}/tests/*/CMakeLists.txt ${top}/bench/CMakeLists.txt)
foreach(build_file IN LISTS build_files)
  file(STRINGS ${build_file} made REGEX "(vrax_add_program|add_executable)\\(")
  foreach(line IN LISTS made)
    if(line MATCHES "(vrax_add_program|add_executable)\\(([A-Za-z0-9_-]+)[ )]")
      list(APPEND programs ${CMAKE_MATCH_2})
    endif()
  endforeach()
endforeach()

# Programs of the system the guides run beside ours (Debian 12's names; its
# qstat package installs quakestat): no part of the tree, so named here. A
# command that is neither one of these nor a program or script of ours is a
# typo, or a program since renamed or gone.
set(outside_programs bash sh env sudo time taskset nproc cmake ctest ninja ccache git dpkg apt-get
  quakestat Xvfb xvfb-run gdb valgrind perf zstd)
# Variables the guides set for programs not ours (the C library, Mesa), where
# the tree itself does not name them.
set(outside_variables GLIBC_TUNABLES LP_NUM_THREADS)
# A path as the guides write it, from the top: a file or folder of the
# tree, a program the build makes (`build/bin/NAME`, any build folder), or a
# further place under a build folder, which the check leaves alone. A word
# in capitals (`bench/NAME.cpp`, `build/bin/fuzz_NAME`) stands for any name,
# but for the stem of a guide's own file (RESULTS.md).
function(check_path shown path)
  set(new "")
  set(any "/${path}/")
  set(placeholder "([^A-Za-z0-9])[A-Z][A-Z0-9]*[A-Z]([^a-z0-9.]|\\.[^m]|\\.m[^d])")
  while(any MATCHES "${placeholder}")
    string(REGEX REPLACE "${placeholder}" "\\1*\\2" any "${any}")
  endwhile()
  string(REGEX REPLACE "^/|/$" "" any "${any}")
  if(path MATCHES "^build[A-Za-z0-9_-]*/bin/([A-Za-z0-9_*-]+)$")
    set(program "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^build[A-Za-z0-9_-]*/bin/" "" pattern "${any}")
    string(REPLACE "*" "[A-Za-z0-9_]*" pattern "${pattern}")
    set(made FALSE)
    foreach(name IN LISTS programs)
      if(name MATCHES "^${pattern}$")
        set(made TRUE)
        break()
      endif()
    endforeach()
    if(NOT made)
      set(new "${shown} names ${path}, but the build makes no program ${program}\n")
    endif()
  elseif(NOT path MATCHES "^build")
    file(GLOB hits ${top}/${path})
    if(NOT hits)
      file(GLOB hits ${top}/${any})
    endif()
    if(NOT hits)
      set(new "${shown} names ${path}, which is not there\n")
    endif()
  endif()
  set(faults "${faults}${new}" PARENT_SCOPE)
endfunction()

# A command as the guides write it (`VRAX_JOBS=3 scripts/test -R Suite`,
# `vrax2 -address HOST:PORT`): the words in capitals after a script of ours
# are arguments its opening comment names; with no script, its first word
# past variables set and `bash`, `taskset -c N` or `env` is the program,
# one the build makes or an outside one. A piece of code in backticks
# (`co_await x;`, `phy_Update(dt)`) is no command; a span of a word in
# small letters and more is, so a phrase is quoted, not put in backticks.
set(code_marks "[(){};<>\"]")
set(keywords co_await co_return co_yield return const auto static inline if for while switch case do else
  new delete using typedef struct class enum namespace template)
function(check_command shown line runs)
  # Each command of a line (`a && b`, `a | b`) on its own.
  string(REPLACE "&&" ";" commands "${line}")
  string(REGEX REPLACE " [|] " ";" commands "${commands}")
  foreach(command IN LISTS commands)
    check_one_command("${shown}" "${command}" ${runs})
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()
function(check_one_command shown command runs)
  set(new "")
  string(STRIP "${command}" command)
  if(command MATCHES "(^|[ =])(\\./)?(scripts/[A-Za-z0-9_.-]+)(.*)$")
    set(script "${CMAKE_MATCH_3}")
    # An option's value is the option's, which may well be the game's.
    string(REGEX REPLACE "(^|[ (])--?[A-Za-z][A-Za-z0-9_-]*[ =][^ )]+" "\\1" arguments "${CMAKE_MATCH_4}")
    string(REGEX MATCHALL "[A-Z][A-Z_]+[A-Z]" words "${arguments}")
    if(EXISTS ${top}/${script} AND words)
      file(STRINGS ${top}/${script} header REGEX "^#")
      string(REPLACE ";" " " header "${header}")
      foreach(word IN LISTS words)
        if(NOT header MATCHES "(^|[^A-Za-z0-9_])${word}([^A-Za-z0-9_]|$)")
          string(APPEND new "${shown} gives ${script} the argument ${word}, which the script's opening comment "
            "does not name\n")
        endif()
      endforeach()
    endif()
  elseif(runs AND NOT command MATCHES "${code_marks}")
    string(REGEX REPLACE "^([A-Za-z_][A-Za-z0-9_]*=[^ ]* )+" "" rest "${command}")
    string(REGEX REPLACE "^((bash|sh|env|sudo|time|taskset -c [0-9,-]+) )+" "" rest "${rest}")
    if(rest MATCHES "^([a-z][a-z0-9_-]*[a-z0-9]) [^ ]" AND NOT CMAKE_MATCH_1 IN_LIST keywords)
      set(program "${CMAKE_MATCH_1}")
      if(NOT program IN_LIST programs AND NOT program IN_LIST outside_programs)
        string(APPEND new "${shown} runs ${program} (`${command}`), which is no program the build makes nor "
          "one docs_check.cmake knows outside the tree\n")
      endif()
    endif()
  endif()
  set(faults "${faults}${new}" PARENT_SCOPE)
endfunction()

# The variables a text names, kept with the guide that names them: each set
# in a command (`NAME=VALUE`, a build setting `-DNAME=VALUE`) and each of
# the game's own (`VRAX_...`, `VRAX2_...`).
set(variables "")
function(note_variables shown text)
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_])[A-Z][A-Z0-9_]*=|VRAX2?_[A-Z0-9_]*[A-Z0-9]" named "${text}")
  set(noted "${variables}")
  foreach(name IN LISTS named)
    string(REGEX REPLACE "^[^A-Z]|=$" "" name "${name}")
    if(NOT name IN_LIST outside_variables AND NOT "${name}@${shown}" IN_LIST noted)
      list(APPEND noted "${name}@${shown}")
    endif()
  endforeach()
  set(variables "${noted}" PARENT_SCOPE)
endfunction()

set(path_pattern "(^|[^A-Za-z0-9_./-])(\\.ci|bench|build[A-Za-z0-9_-]*|cmake|docs|scripts|src|tests|tools)/[A-Za-z0-9_./*-]*[A-Za-z0-9_*]")

# The folders' READMEs: what their tables name by its path and the commands
# they give in backticks there.
foreach(readme IN LISTS readmes)
  file(RELATIVE_PATH shown ${top} ${readme})
  table_rows(rows ${readme})
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "${path_pattern}" paths "${row}")
    foreach(path IN LISTS paths)
      string(REGEX REPLACE "^[^A-Za-z0-9_.]" "" path "${path}")
      check_path("${shown}" "${path}")
    endforeach()
    string(REGEX MATCHALL "`[^`]+`" spans "${row}")
    foreach(span IN LISTS spans)
      string(REGEX REPLACE "^`|`$" "" span "${span}")
      check_command("${shown}" "${span}" FALSE)
    endforeach()
  endforeach()
endforeach()

# README.md and docs/: every path, command and variable, in prose, bullets,
# tables and code blocks alike. A code block's lines are commands when its
# fence says a shell (```sh, ```bash, ```console); each other block's lines
# are read for the scripts and paths they give, not as programs run.
set(guides ${top}/README.md ${VRAX_GUIDE})
file(GLOB docs ${top}/docs/*.md ${top}/docs/*/README.md)
list(APPEND guides ${docs})
list(REMOVE_DUPLICATES guides)
foreach(guide IN LISTS guides)
  if(NOT EXISTS ${guide})
    continue()
  endif()
  file(RELATIVE_PATH shown ${top} ${guide})
  file(READ ${guide} text)
  # A CMake list is cut at semicolons and held together by brackets.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  # A name in angle brackets (`build/bin/test_<folder>`) is a name in capitals.
  string(REGEX REPLACE "([/_])<[a-z_]+>" "\\1NAME" text "${text}")
  string(REGEX MATCHALL "${path_pattern}" found "${text}")
  set(paths "")
  foreach(path IN LISTS found)
    string(REGEX REPLACE "^[^A-Za-z0-9_.]" "" path "${path}")
    # Both files of `a.h/.cpp`.
    if(path MATCHES "^(.*)\\.([a-z]+)/\\.([a-z]+)$")
      list(APPEND paths "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}.${CMAKE_MATCH_3}")
    else()
      list(APPEND paths "${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES paths)
  foreach(path IN LISTS paths)
    check_path("${shown}" "${path}")
  endforeach()
  note_variables("${shown}" "${text}")
  # The code blocks, then the backticked spans of the rest (one may run on
  # to the next line).
  string(REGEX MATCHALL "```[^`\n]*\n([^`]|`[^`]|``[^`])*```" blocks "${text}")
  foreach(block IN LISTS blocks)
    string(REPLACE "${block}" "" text "${text}")
    set(runs FALSE)
    if(block MATCHES "^```(sh|bash|shell|console)\n")
      set(runs TRUE)
    endif()
    string(REGEX REPLACE "^```[^\n]*\n|```$" "" block "${block}")
    string(REGEX REPLACE "#[^\n]*" "" block "${block}")
    string(REGEX REPLACE "\n(\\$ )?" ";" lines "\n${block}")
    foreach(line IN LISTS lines)
      check_command("${shown}" "${line}" ${runs})
    endforeach()
  endforeach()
  string(REGEX MATCHALL "`[^`]+`" spans "${text}")
  foreach(span IN LISTS spans)
    string(REGEX REPLACE "^`|`$" "" span "${span}")
    string(REGEX REPLACE "[ \t]*\n[ \t]*" " " span "${span}")
    check_command("${shown}" "${span}" TRUE)
  endforeach()
endforeach()

# Each variable named is one the tree's code, scripts or build files use
# (comments left out). The guides' check and its test are left out, as the
# test names untruths.
set(names "")
foreach(entry IN LISTS variables)
  string(REGEX REPLACE "@.*$" "" name "${entry}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
set(used "")
if(names)
  string(REPLACE ";" "|" any_name "${names}")
  set(any_name "(^|[^A-Za-z0-9_])(${any_name})([^A-Za-z0-9_]|$)")
  file(GLOB_RECURSE code_files ${VRAX_SRC}/*.h ${VRAX_SRC}/*.cpp ${VRAX_SRC}/*.c ${VRAX_SRC}/CMakeLists.txt)
  foreach(folder tools tests bench)
    file(GLOB_RECURSE more ${top}/${folder}/*.h ${top}/${folder}/*.cpp ${top}/${folder}/*.c
      ${top}/${folder}/CMakeLists.txt)
    list(APPEND code_files ${more})
  endforeach()
  file(GLOB more ${top}/CMakeLists.txt ${top}/cmake/*.cmake ${top}/scripts/* ${top}/.ci/*)
  list(APPEND code_files ${more})
  list(FILTER code_files EXCLUDE REGEX "/cmake/docs_check[^/]*$")
  foreach(path IN LISTS code_files)
    file(STRINGS ${path} lines REGEX "${any_name}")
    if(path MATCHES "\\.(h|cpp|c)$")
      set(comment "//.*$")
    else()
      set(comment "^[ \t]*#.*$")
    endif()
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "${comment}" "" line "${line}")
      while(line MATCHES "${any_name}")
        list(APPEND used ${CMAKE_MATCH_2})
        string(REPLACE "${CMAKE_MATCH_2}" "" line "${line}")
      endwhile()
    endforeach()
  endforeach()
endif()
foreach(entry IN LISTS variables)
  string(REGEX REPLACE "@.*$" "" name "${entry}")
  string(REGEX REPLACE "^.*@" "" shown "${entry}")
  if(NOT name IN_LIST used)
    string(APPEND faults "${shown} names the variable ${name}, which no code, script or build file of the tree "
      "uses\n")
  endif()
endforeach()

# The link table: "name  PUBLIC a b; c d", a line that starts with a space
# continuing the one before; without PUBLIC every link named is private.
file(READ ${VRAX_GUIDE} guide)
string(FIND "${guide}" "The direct links as they stand" at)
if(at EQUAL -1)
  string(APPEND faults "docs/ARCHITECTURE.md has no link table (\"The direct links as they stand\")\n")
else()
  string(SUBSTRING "${guide}" ${at} -1 rest)
  string(REGEX MATCH "```\n([^`]*)```" block "${rest}")
  string(REGEX REPLACE "\n[ \t]+" " " block "${CMAKE_MATCH_1}")
  # The table's own semicolon parts public from private: a bar here, as
  # CMake's lists are cut at semicolons.
  string(REPLACE ";" "|" block "${block}")
  string(REPLACE "\n" ";" rows "${block}")
  set(documented "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([a-z_]+)(.*)$")
      continue()
    endif()
    set(library ${CMAKE_MATCH_1})
    set(links "${CMAKE_MATCH_2}")
    set(public_part "")
    set(private_part "${links}")
    if(links MATCHES "^[ \t]*PUBLIC([^|]*)[|]?(.*)$")
      set(public_part "${CMAKE_MATCH_1}")
      set(private_part "${CMAKE_MATCH_2}")
    endif()
    links_text(doc_${library} "${public_part}" "${private_part}")
    list(APPEND documented ${library})
  endforeach()
  file(STRINGS ${VRAX_GRAPH} graph REGEX "^vrax_[a-z_]+ links:")
  set(built "")
  foreach(line IN LISTS graph)
    if(NOT line MATCHES "^vrax_([a-z_]+) links: +PUBLIC(.*) PRIVATE(.*)$")
      continue()
    endif()
    set(library ${CMAKE_MATCH_1})
    if(NOT IS_DIRECTORY ${VRAX_SRC}/${library})
      continue() # a tool's own library
    endif()
    links_text(made "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
    list(APPEND built ${library})
    if(NOT library IN_LIST documented)
      string(APPEND faults "the link table of docs/ARCHITECTURE.md has no line for ${library} (${made})\n")
    elseif(NOT doc_${library} STREQUAL made)
      string(APPEND faults "the link table of docs/ARCHITECTURE.md says ${library} links ${doc_${library}}, "
        "but the build links ${made}\n")
    endif()
  endforeach()
  foreach(library IN LISTS documented)
    if(NOT library IN_LIST built)
      string(APPEND faults "the link table of docs/ARCHITECTURE.md names ${library}, which the build has not\n")
    endif()
  endforeach()
endif()

if(faults)
  message(FATAL_ERROR "The guides and the code disagree:\n${faults}")
endif()
