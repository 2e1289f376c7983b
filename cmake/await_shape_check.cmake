# Holds every `co_await` to the shapes both compilers build alike. GCC 12
# mis-builds an await that stands in a statement's condition: in an `if`,
# `switch` or `while` the awaited task never runs and the await gives 0 (or
# the sequence reaches an unreachable trap), and in a `for` condition the
# awaited call runs twice; clang builds all of them as written. So an await
# stands alone: as a whole statement (`co_await x;`), as the whole right-hand
# side of a declaration or an assignment (`const uint32_t r = co_await x;`,
# `r = uint32_t(co_await x);`), or returned (`co_return co_await x;`), one a
# statement, never beside `&&`, `||` or `?:`, in an argument or a lambda. A
# head's init-statement does not make what follows it a statement: in
# `if (g = 0; co_await x)` and `for (; co_await x;)` the await is in the
# condition.
#   cmake -DVRAX_ROOT=<tree> -DVRAX_FOLDERS=src,tools,tests,bench -P await_shape_check.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${VRAX_ROOT}")
  message(FATAL_ERROR "await_shape_check: VRAX_ROOT (${VRAX_ROOT}) not found")
endif()
string(REPLACE "," ";" VRAX_FOLDERS "${VRAX_FOLDERS}")

set(word_before "(^|[^A-Za-z0-9_])")
set(name "[A-Za-z_][A-Za-z0-9_:<>*&, ]*")
# A cast or constructor around the await: uint32_t(co_await x).
set(wrapped "([A-Za-z_][A-Za-z0-9_:<>]*\\()?")
# The head of a for, if, switch or while: its keyword and its parentheses,
# nested four deep at most.
set(inner "[^()]*")
foreach(depth RANGE 3)
  set(inner "([^()]|\\(${inner}\\))*")
endforeach()
set(head "${word_before}(for|if|switch|while)( constexpr)? ?\\(${inner}\\)")
set(faults "")
set(checked 0)
foreach(folder IN LISTS VRAX_FOLDERS)
  file(GLOB_RECURSE sources ${VRAX_ROOT}/${folder}/*.cpp ${VRAX_ROOT}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(READ ${source} text)
    if(NOT text MATCHES "co_await")
      continue()
    endif()
    file(RELATIVE_PATH shown ${VRAX_ROOT} ${source})
    # Comments say what they like; strings with a "//" in them are no
    # concern here, since no await's statement holds one.
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    # Semicolons and brackets mean lists to CMake: the code's stand aside.
    string(REPLACE ";" "@" text "${text}")
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
    # A statement's head holds its own semicolons (`for (i = 0; co_await x;
    # ++i)`, `if (g = 0; co_await x)`): what follows an init-statement is
    # the condition, so a head stays whole, its semicolons as backquotes.
    string(REGEX MATCHALL "${head}" heads "${text}")
    foreach(found IN LISTS heads)
      if(found MATCHES "@")
        string(REPLACE "@" "`" whole "${found}")
        string(REPLACE "${found}" "${whole}" text "${text}")
      endif()
    endforeach()
    string(REPLACE "@" ";" statements "${text}")
    foreach(statement IN LISTS statements)
      if(NOT statement MATCHES "${word_before}co_await([^A-Za-z0-9_]|$)")
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      # The part of the statement after the last brace is the await's own:
      # what went before is an enclosing block's head (or a lambda's).
      string(REGEX REPLACE "^.*[{}]" "" own "${statement}")
      string(STRIP "${own}" own)
      # A case label before it belongs to the switch, not to the await.
      string(REGEX REPLACE "^(case ([^:]|::)+:|default ?:) ?" "" own "${own}")
      string(REGEX MATCHALL "${word_before}co_await[^A-Za-z0-9_]" awaits "${own}")
      list(LENGTH awaits count)
      # A lambda beside the await: GCC 12 ends its captures and the await's
      # temporaries twice.
      set(lambda "<(&|=|this|&?[A-Za-z_][A-Za-z0-9_]*, ?[&=A-Za-z_][A-Za-z0-9_, &=]*)?> ?(\\(|{|mutable)")
      if(count EQUAL 0 AND statement MATCHES "${lambda}" OR own MATCHES "${lambda}")
        string(APPEND faults "${shown}: an await beside a lambda: `${statement}`\n")
      elseif(count EQUAL 0)
        # The await sits before a brace: in a condition or a block's head.
        string(APPEND faults "${shown}: an await in a condition or a block's head: `${statement}`\n")
      elseif(own MATCHES "^(if|while|switch|for) ?\\(")
        # Also an await in an unbraced body: braced, it shows it is none.
        string(APPEND faults "${shown}: an await in a condition (or an unbraced body): `${own}`\n")
      elseif(count GREATER 1)
        string(APPEND faults "${shown}: an await beside another in one statement: `${own}`\n")
      elseif(own MATCHES "&&|\\|\\||\\?")
        string(APPEND faults "${shown}: an await beside &&, || or ?: `${own}`\n")
      elseif(NOT own MATCHES "^co_await "
             AND NOT own MATCHES "^co_return ${wrapped}co_await "
             AND NOT own MATCHES "^(${name} )?[A-Za-z_][A-Za-z0-9_.>-]* = ${wrapped}co_await ")
        string(APPEND faults "${shown}: an await inside an expression (a condition, an argument): `${own}`\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Awaits GCC 12 builds unlike clang; write each as `co_await x;`, "
                      "`T r = co_await x;`, `r = co_await x;` or `co_return co_await x;`:\n${faults}")
endif()
message(STATUS "await_shape_check: ${checked} awaits stand alone")
