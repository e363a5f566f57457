// Maps the library's fonts onto what the X server's fonts can draw.
#pragma once

#include <FL/Enumerations.H>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/vcl/vcl_graphics.h"

namespace vcl::fltk {

// Picks, through fontconfig, the installed family nearest to a font's name
// that can draw every character of the text: the named family itself when it
// is there and covers the text, otherwise a substitute, so Korean text gets a
// Hangul font when "굴림" is missing. Registers each choice with FLTK once.
class FontTable {
 public:
  // The FLTK font for drawing `text` in `font`.
  Fl_Font Resolve(const TFont& font, std::string_view text);
  // The family fontconfig chose for the last Resolve (for diagnostics).
  static std::string MatchFamily(const std::string& name, bool bold, bool italic,
                                 std::string_view text);

 private:
  std::map<std::tuple<std::string, bool, bool, std::string>, Fl_Font> fonts_;
  std::deque<std::string> names_;  // FLTK keeps the pointers it is given
  int next_ = 0;
};

}  // namespace vcl::fltk
