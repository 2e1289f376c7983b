# One ctest entry per GoogleTest suite: a test program is started once per
# suite (with --gtest_filter=Suite.*), not once per test, so a suite's
# fixtures (SetUpTestSuite: a sample game folder, a built package) are made
# once and process start-up under the sanitizers is paid per suite.
#
# The suites are listed when ctest starts (like gtest_discover_tests'
# PRE_TEST mode), so a new test file or suite needs no build-file edit.
#
# vrax_add_gtest_suites(TARGET
#   WORKING_DIRECTORY dir
#   ENVIRONMENT "A=1;B=2"        the environment of every run (and the listing)
#   TIMEOUT seconds               a suite's default ctest timeout
#   SUITE_PROPERTIES list         entries "Suite|PROPERTY|value", e.g.
#                                 "GameRun|LABELS|whole-program"
#   SHARDS list)                  entries "Suite|N": that suite runs as N
#                                 ctest entries (GTEST_TOTAL_SHARDS)
set(VRAX_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

if(DEFINED VRAX_SUITES_CTEST_FILE)
  # Runs inside ctest: list the program's suites and write their add_test calls.
  macro(vrax_write_suite_tests)
    execute_process(
      COMMAND env ${VRAX_SUITES_ENV} ${VRAX_SUITES_EXECUTABLE} --gtest_list_tests
      WORKING_DIRECTORY ${VRAX_SUITES_WORKDIR}
      TIMEOUT 300
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE listing_errors
      RESULT_VARIABLE listing_result)
    get_filename_component(program ${VRAX_SUITES_EXECUTABLE} NAME)
    set(script "")
    if(NOT listing_result EQUAL 0)
      string(APPEND script
        "add_test([==[${program}.listing]==] ${VRAX_SUITES_EXECUTABLE} --gtest_list_tests)\n")
      message(WARNING "${program} --gtest_list_tests failed (${listing_result}): ${listing_errors}")
    else()
      # Parameter texts may hold list and bracket characters.
      string(REPLACE ";" "_" listing "${listing}")
      string(REPLACE "[" "_" listing "${listing}")
      string(REPLACE "]" "_" listing "${listing}")
      string(REPLACE "\\" "_" listing "${listing}")
      string(REPLACE "\n" ";" lines "${listing}")
      foreach(line IN LISTS lines)
        # Suite lines start in column one and end with '.', perhaps followed
        # by "  # TypeParam = ..."; test lines are indented.
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
          set(suite ${CMAKE_MATCH_1})
          set(shards 1)
          foreach(entry IN LISTS VRAX_SUITES_SHARDS)
            if(entry MATCHES "^(.+)\\|([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
              set(shards ${CMAKE_MATCH_2})
            endif()
          endforeach()
          set(properties "")
          foreach(entry IN LISTS VRAX_SUITES_PROPERTIES)
            if(entry MATCHES "^([^|]+)\\|([^|]+)\\|(.*)$" AND CMAKE_MATCH_1 STREQUAL suite)
              string(APPEND properties " ${CMAKE_MATCH_2} [==[${CMAKE_MATCH_3}]==]")
            endif()
          endforeach()
          math(EXPR last "${shards} - 1")
          foreach(index RANGE ${last})
            set(name ${suite})
            set(shard_env "")
            if(shards GREATER 1)
              set(name "${suite}:${index}")
              set(shard_env "GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index}")
            endif()
            set(env_args "")
            foreach(var IN LISTS VRAX_SUITES_ENV)
              string(APPEND env_args " [==[${var}]==]")
            endforeach()
            string(APPEND script
              "add_test([==[${name}]==] env${env_args} ${shard_env} [==[${VRAX_SUITES_EXECUTABLE}]==]"
              " [==[--gtest_filter=${suite}.*]==])\n"
              "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${VRAX_SUITES_WORKDIR}]==]"
              " TIMEOUT ${VRAX_SUITES_TIMEOUT} LABELS [==[${program}]==]${properties})\n")
          endforeach()
        endif()
      endforeach()
    endif()
    file(WRITE ${VRAX_SUITES_CTEST_FILE} "${script}")
  endmacro()
  return()
endif()

function(vrax_add_gtest_suites target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY;TIMEOUT" "ENVIRONMENT;SUITE_PROPERTIES;SHARDS" ${ARGN})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  set(tests_file ${base}_tests.cmake)
  # Bracket arguments keep the lists' ';' as they are.
  set(env "${arg_ENVIRONMENT}")
  set(props "${arg_SUITE_PROPERTIES}")
  set(shards "${arg_SHARDS}")
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(VRAX_SUITES_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(VRAX_SUITES_WORKDIR [==[${arg_WORKING_DIRECTORY}]==])\n"
    "    set(VRAX_SUITES_ENV [==[${env}]==])\n"
    "    set(VRAX_SUITES_TIMEOUT ${arg_TIMEOUT})\n"
    "    set(VRAX_SUITES_PROPERTIES [==[${props}]==])\n"
    "    set(VRAX_SUITES_SHARDS [==[${shards}]==])\n"
    "    set(VRAX_SUITES_CTEST_FILE [==[${tests_file}]==])\n"
    "    include([==[${VRAX_GTEST_SUITES_SCRIPT}]==])\n"
    "    vrax_write_suite_tests()\n"
    "  endif()\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
