# Runs the example program with ARGS (a list) and checks its exit status
# against STATUS and its standard output and error against the regular
# expressions OUTPUT and ERRORS (each may be left empty).
#
#   cmake -DEXAMPLE=<program> -DARGS=<a;b> -DSTATUS=<n> -DOUTPUT=<re> -DERRORS=<re> -P check_example.cmake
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
