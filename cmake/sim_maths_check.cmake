# Fails when the library takes a transcendental function from the C library:
# glibc's forms give other last bits on processors without FMA, and the
# simulation must give the same bits everywhere (foundation/sim_math.h).
execute_process(COMMAND ${NM} -u ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(names "sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|sincos|exp|exp2|exp10|expm1|log|log2|log10|log1p|logb|pow|cbrt|hypot|erf|erfc|lgamma|tgamma")
string(REGEX MATCHALL "[ \t]U[ \t]+(__)?(${names})(f|l)?(_finite)?(@[^\n]*)?\n" found "${symbols}\n")
if(found)
  message(FATAL_ERROR "C library maths in ${LIBRARY}:\n${found}")
endif()
