# The command-line tools, run as a user would.
if(TARGET lzrw1)
  add_test(NAME tools.lzrw1 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools_lzrw1.sh $<TARGET_FILE:lzrw1>)
endif()
