# The file layer: one interface, one side per platform.
if(WIN32)
  target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_win32.cpp)
else()
  target_sources(platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_posix.cpp)
endif()
