# The command-line tools, run as a user would.
if(TARGET lzrw1)
  add_test(NAME tools.lzrw1 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools_lzrw1.sh $<TARGET_FILE:lzrw1>)
endif()
if(TARGET lzrw1 AND NOT WIN32)
  add_executable(signal_victim ${CMAKE_CURRENT_LIST_DIR}/signal_victim.cpp)
  target_link_libraries(signal_victim PRIVATE codec)
  add_test(NAME tools.signals
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools_signals.sh $<TARGET_FILE:lzrw1> $<TARGET_FILE:signal_victim>)
  set_tests_properties(tools.signals PROPERTIES TIMEOUT 300)
endif()
