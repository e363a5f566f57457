# The Win32 and run-time services on Linux: path rules, the Windows folders,
# the INI writer and the file queries.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/windirs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inifiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysutils.cpp
)
