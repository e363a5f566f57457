# GUI tests: Setup on a private Xvfb screen, driven with xdotool, checked on
# screenshots (kept in gui-artifacts/ of the build folder). They share the
# data-location lock with the headless installation tests, which put data
# sets where Setup looks.
find_package(X11 REQUIRED COMPONENTS Xfixes)
add_executable(gui_cursor_probe ${CMAKE_CURRENT_LIST_DIR}/helpers/gui_cursor_probe.cpp)
target_link_libraries(gui_cursor_probe PRIVATE X11::X11 X11::Xfixes)

# FLTK and Xlib keep caches until exit that the leak checker would report.
set(GUI_TEST_ENVIRONMENT
  "SETUP=$<TARGET_FILE:Setup>;LZRW1=$<TARGET_FILE:lzrw1>;PROBE=$<TARGET_FILE:gui_cursor_probe>;MAKE_DEMO=${PROJECT_SOURCE_DIR}/scripts/make_demo.sh;ARTIFACTS=${CMAKE_BINARY_DIR}/gui-artifacts;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")

foreach(scenario success missing failure damaged unlisted)
  add_test(NAME gui.${scenario}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/screen/gui_setup.sh ${scenario})
  set_tests_properties(gui.${scenario} PROPERTIES
    TIMEOUT 120
    RESOURCE_LOCK installer_data_locations
    ENVIRONMENT "${GUI_TEST_ENVIRONMENT}")
endforeach()

# The races, each run ten times, without a window manager and under one.
foreach(wm none openbox)
  foreach(race early-key box-close focus)
    add_test(NAME gui.races.${wm}.${race}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/screen/gui_races.sh ${wm} ${race})
    set_tests_properties(gui.races.${wm}.${race} PROPERTIES
      TIMEOUT 300
      RESOURCE_LOCK installer_data_locations
      ENVIRONMENT "${GUI_TEST_ENVIRONMENT}")
  endforeach()
endforeach()

# The switches of unattended runs: mostly without a display, /SILENT and a
# box of /VERYSILENT on a screen of their own.
add_test(NAME gui.switches COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/screen/setup_switches.sh)
set_tests_properties(gui.switches PROPERTIES
  TIMEOUT 300
  RESOURCE_LOCK installer_data_locations
  ENVIRONMENT "${GUI_TEST_ENVIRONMENT}")
