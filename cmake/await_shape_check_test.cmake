# Runs the await shape check (await_shape_check.cmake) on small trees of its
# own: awaits standing alone pass, each shape GCC 12 mis-builds is refused
# with a message naming its file.
#   cmake -DVRAX_AWAIT_SCRIPT=<await_shape_check.cmake> -DVRAX_AWAIT_WORK=<folder> -P await_shape_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(alone [=[
ActivityTask<uint32_t> fine()
{
    co_await first();
    const uint32_t ran = co_await race_FrameTask(1);
    ActivityTask<uint32_t> screen = g_hooks.screen(page);
    const uint32_t shown = co_await screen;
    if (!shown || ran > 0) {
        result = int32_t(co_await game_RaceLoopTask(mode));
        co_return uint32_t(co_await frame_Await(wait));
    }
    switch (kind) {
    case Kind::One: ran = co_await one(); break;
    default: ran = co_await other(); break;
    }
    // if (co_await commented()) is no code
    co_return co_await later;
}
]=])

function(run_check name code expect_failure message_words)
  set(tree ${VRAX_AWAIT_WORK}/${name})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/part/part.cpp "${code}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DVRAX_ROOT=${tree} -DVRAX_FOLDERS=src,tools
    -P ${VRAX_AWAIT_SCRIPT} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(expect_failure AND (result EQUAL 0 OR NOT error MATCHES "${message_words}"))
    message(SEND_ERROR "${name}: not refused with \"${message_words}\":\n${error}")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused:\n${error}")
  endif()
endfunction()

run_check(alone "${alone}" FALSE "")
# The shapes as the sequences had them, each with the words the check gives;
# and a condition after a head's init-statement, or a for's whole head,
# which a split at its semicolons would read as statements of their own.
set(cases
  "if_not~    if (!co_await practice())\n        co_return 0@~in a condition"
  "if_and~    if (page && hook &&\n        !co_await hook(page))\n        co_return 0@~in a condition"
  "while~    while (co_await multi_Process()) {\n        go()@\n    }~in a condition"
  "for~    for (int i = 0@ i < 1 && co_await more()@ ++i) {}~in a condition"
  "for_no_init~    for (@ co_await x@) {\n        go()@\n    }~in a condition"
  "for_init~    for (g = 0@ co_await x@ ++g)\n        go()@~in a condition"
  "if_init~    if (g = 0@ co_await x) {\n        go()@\n    }~in a condition"
  "if_init_unbraced~    if (const int32_t r = f(g(1))@ co_await x)\n        go()@~in a condition"
  "switch_init~    switch (g = 0@ co_await x) {\n    default: break@\n    }~in a condition"
  "switch~    switch (co_await menu()) {\n    default: break@\n    }~in a condition"
  "and_init~    const uint32_t ran = started && co_await race_FrameTask(1) > 0@~beside &&"
  "choice~    const int32_t r = hook ? co_await hook(a)\n        : plain(a)@~beside &&, [||] or [?]"
  "argument~    trace(\"podium %u\", co_await podium(won))@~inside an expression"
  "two~    r = co_await a() + co_await b()@~beside another in one statement"
  "lambda~    const auto r = co_await [&] { return leaf(page)@ }()@~beside a lambda"
  "body~    if (ready)\n        co_await go()@~in a condition")
foreach(entry IN LISTS cases)
  string(REPLACE "~" ";" fields "${entry}")
  list(GET fields 0 case_name)
  list(GET fields 1 body)
  list(GET fields 2 words)
  string(REPLACE "@" ";" body "${body}")
  string(REPLACE "[||]" "[|][|]" words "${words}")
  string(REPLACE "[?]" "\\?" words "${words}")
  run_check(${case_name} "ActivityTask<uint32_t> bad()\n{\n${body}\n    co_return 1;\n}\n" TRUE
            "src/part/part.cpp: an await ${words}")
endforeach()
