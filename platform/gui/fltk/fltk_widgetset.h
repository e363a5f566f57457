// The X11 widget set of the object model, drawn with FLTK.
#pragma once

#include <memory>

#include "platform/vcl/vcl_core.h"

namespace vcl::fltk {

// A widget set that shows forms as real windows on the X display named by
// $DISPLAY. Its Initialize throws Exception when the display cannot be opened.
std::unique_ptr<TWidgetSet> CreateWidgetSet();

}  // namespace vcl::fltk
