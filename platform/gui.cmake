# The object model of forms, built into `platform` so it runs without a
# window, and the FLTK widget set as a library of its own.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vcl_forms.cpp
)

find_package(FLTK REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(X11 REQUIRED)
add_library(platform_fltk
  ${CMAKE_CURRENT_LIST_DIR}/fltk_widgetset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fltk_fonts.cpp
)
target_include_directories(platform_fltk SYSTEM PRIVATE ${FLTK_INCLUDE_DIR})
target_link_libraries(platform_fltk PUBLIC platform PRIVATE ${FLTK_BASE_LIBRARY} Fontconfig::Fontconfig
  ${X11_LIBRARIES})
