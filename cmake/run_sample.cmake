# Runs screen-encoder on the sample screen in a folder of its own, shows what
# it printed and wrote, has screen-decoder check the result, and shows what
# screen-advisor would change. Called by the run-sample target with ENCODER,
# DECODER, ADVISOR, SAMPLE_DIR and WORK_DIR set.

file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SAMPLE_DIR}/colors.bin" "${SAMPLE_DIR}/screen.bin" DESTINATION "${WORK_DIR}")
message(STATUS "Running ${ENCODER} in ${WORK_DIR}; the residual map:")
execute_process(COMMAND "${ENCODER}" WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "screen-encoder failed with status ${status}")
endif()
file(SIZE "${WORK_DIR}/bits" bits_size)
file(SIZE "${WORK_DIR}/rle3" rle3_size)
file(READ "${WORK_DIR}/rle3" rle3_start LIMIT 64)
message(STATUS "screen-encoder exited with status 0 and wrote")
message(STATUS "  ${WORK_DIR}/bits: ${bits_size} bits")
message(STATUS "  ${WORK_DIR}/rle3: ${rle3_size} bits, starting ${rle3_start}...")
message(STATUS "Checking it with ${DECODER}:")
execute_process(COMMAND "${DECODER}" WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "screen-decoder failed with status ${status}")
endif()
message(STATUS "What ${ADVISOR} would change:")
execute_process(COMMAND "${ADVISOR}" --top 3 WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "screen-advisor failed with status ${status}")
endif()
