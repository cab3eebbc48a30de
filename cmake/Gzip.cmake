# cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P Gzip.cmake: compresses a file the way Debian wants
# its documents and manual pages (gzip -9, no name or time stamp inside, so the same input gives
# the same bytes).
execute_process(COMMAND gzip -9n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${INPUT}: ${result}")
endif()
