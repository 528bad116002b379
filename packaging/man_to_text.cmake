# Renders the man page PAGE as plain text into OUTPUT with groff (GROFF),
# for the Windows .zip, whose users have no man. Lines end in CR LF there.
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-u -P-o "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
