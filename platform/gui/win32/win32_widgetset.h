// The Win32 widget set of the object model, drawn with GDI.
#pragma once

#include <memory>

#include "platform/vcl/vcl_core.h"

namespace vcl::win32 {

// A widget set that shows forms as Win32 windows on the desktop and boxes
// through MessageBoxW. The program's icon is its resource "MAINICON".
std::unique_ptr<TWidgetSet> CreateWidgetSet();

// The exit status of a program ended by the end of the session: what status
// returns then (1 when none is given, as the program's work is cut short).
void SetSessionEndStatus(unsigned (*status)());

}  // namespace vcl::win32
