# Runs screen-encoder on the sample screen in a folder of its own and shows
# what it printed and wrote. Called by the run-sample target with
# ENCODER, SAMPLE_DIR and WORK_DIR set.

file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SAMPLE_DIR}/colors.bin" "${SAMPLE_DIR}/screen.bin" DESTINATION "${WORK_DIR}")
message(STATUS "Running ${ENCODER} in ${WORK_DIR}; the residual map:")
execute_process(COMMAND "${ENCODER}" WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "screen-encoder failed with status ${status}")
endif()
file(SIZE "${WORK_DIR}/bits" bits_size)
file(SIZE "${WORK_DIR}/rle3" rle3_size)
file(READ "${WORK_DIR}/rle3" rle3_start LIMIT 72)
message(STATUS "Exit status 0. Wrote ${WORK_DIR}/bits (${bits_size} bits) and ${WORK_DIR}/rle3 (${rle3_size} bits):")
message(STATUS "  ${rle3_start}...")
