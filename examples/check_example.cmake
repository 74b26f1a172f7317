# Runs the example program with ARGS (a list) and checks its exit status
# against STATUS and its standard output and error against the regular
# expressions OUTPUT and ERRORS (each may be left empty).
#
#   cmake -DEXAMPLE=<program> -DARGS=<a;b> -DSTATUS=<n> -DOUTPUT=<re> -DERRORS=<re> -P check_example.cmake
#
# With -DREADBACK=<program> the printed plan is also written to PLAN_FILE
# and READBACK is run with the problem (the first of ARGS) and that file: it
# must end with status 0 (the plan reads back and is valid).
execute_process(COMMAND ${EXAMPLE} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "exit status ${status}\n--- standard output:\n${out}--- standard error:\n${err}")
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "expected exit status ${STATUS}, got ${report}")
endif()
if(NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "standard output does not match '${OUTPUT}': ${report}")
endif()
if(NOT err MATCHES "${ERRORS}")
  message(FATAL_ERROR "standard error does not match '${ERRORS}': ${report}")
endif()
message(STATUS "${report}")
if(READBACK)
  list(GET ARGS 0 problem)
  file(WRITE "${PLAN_FILE}" "${out}")
  execute_process(COMMAND ${READBACK} ${problem} ${PLAN_FILE}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the printed plan does not read back as a valid plan (${err}): ${report}")
  endif()
endif()
