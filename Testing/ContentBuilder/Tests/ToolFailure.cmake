# The content builder asked to write a bundle where no folder can be made (under a plain file): it
# names the folder and exits with 1 once the engine it started has been shut down, not by aborting.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/plain-file "")
# The tool leaves the engine standing at its exit; its allocations are not the engine's leaks.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND ${TOOL} ${WORK}/plain-file/bundle RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
if(NOT result STREQUAL "1")
    message(FATAL_ERROR "the content builder ended with '${result}', not 1:\n${errors}")
endif()
if(NOT errors MATCHES "cannot create the bundle folder ${WORK}/plain-file/bundle/Data")
    message(FATAL_ERROR "the content builder did not name the folder:\n${errors}")
endif()
