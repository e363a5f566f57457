# The command-line tools, run as a user would.
if(TARGET lzrw1)
  add_test(NAME tools.threads COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_threads.sh $<TARGET_FILE:lzrw1>)
  add_test(NAME tools.threads_files
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_threads_files.sh $<TARGET_FILE:lzrw1>)
endif()
# The rest takes minutes under the thread sanitizer; tools.threads and
# tools.threads_files cover the tool's threads there.
if(LZRW_TSAN)
  return()
endif()
if(TARGET lzrw1)
  add_test(NAME tools.lzrw1 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_lzrw1.sh $<TARGET_FILE:lzrw1>)
  if(NOT WIN32)
    add_test(NAME tools.install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installed/tools_install.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(tools.install PROPERTIES RUN_SERIAL ON)
  endif()
  add_test(NAME tools.lzrw1_gzip
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_lzrw1_gzip.sh $<TARGET_FILE:lzrw1>)
endif()
if(TARGET lzrw1 AND NOT WIN32)
  add_executable(signal_victim ${CMAKE_CURRENT_LIST_DIR}/helpers/signal_victim.cpp)
  target_link_libraries(signal_victim PRIVATE tlzrw1)
  add_test(NAME tools.signals
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_signals.sh $<TARGET_FILE:lzrw1> $<TARGET_FILE:signal_victim>)
  set_tests_properties(tools.signals PROPERTIES TIMEOUT 300)
  # Signals among many files at once: TERM at -T 8, SIGXFSZ from several writers.
  add_test(NAME tools.signals_many
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_signals_many.sh $<TARGET_FILE:lzrw1> 8)
  set_tests_properties(tools.signals_many PROPERTIES TIMEOUT 120)
  # Locks and closes of an output failing, injected by strace.
  find_program(STRACE strace)
  if(STRACE)
    add_test(NAME tools.faults COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_faults.sh $<TARGET_FILE:lzrw1>)
    set_tests_properties(tools.faults PROPERTIES TIMEOUT 600)
    add_test(NAME tools.opens COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_opens.sh $<TARGET_FILE:lzrw1>)
  endif()
endif()
if(TARGET lzrw1)
  add_test(NAME tools.dataset COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_dataset.sh $<TARGET_FILE:lzrw1>)
  set_tests_properties(tools.dataset PROPERTIES TIMEOUT 600)
  # Standard output that is one of the inputs, and standard output as a file.
  add_test(NAME tools.stdout COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_stdout.sh $<TARGET_FILE:lzrw1>)
endif()
# The Debian packages, built the Debian way (dpkg-buildpackage from a clean
# copy of the tree), checked with lintian --pedantic and hardening-check, and
# unpacked (Release builds).
find_program(DPKG_BUILDPACKAGE dpkg-buildpackage)
find_program(HARDENING_CHECK hardening-check)
if(DPKG_BUILDPACKAGE AND HARDENING_CHECK AND NOT WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
  add_test(NAME tools.package
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installed/tools_package.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(tools.package PROPERTIES TIMEOUT 2400 RUN_SERIAL ON)
endif()
if(TARGET lzrw1)
  add_test(NAME tools.lzrw1_peers
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli/tools_lzrw1_peers.sh $<TARGET_FILE:lzrw1>)
endif()
