#include "platform/gui/fltk/fltk_fonts.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <vector>

namespace vcl::fltk {

namespace {

// The code points of a UTF-8 text; malformed bytes are skipped.
std::vector<uint32_t> CodePoints(std::string_view text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      ++i;
      continue;
    }
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetDeleter {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

}  // namespace

std::string FontTable::MatchFamily(const std::string& name, bool bold, bool italic,
                                   std::string_view text) {
  if (FcInit() == FcFalse) return "sans";
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // Old bitmap UI fonts are asked for by name; a sans face is the nearest kin.
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Coverage of the text ranks above the family in fontconfig's matching, so
  // a family that cannot draw the text yields to one that can.
  std::unique_ptr<FcCharSet, CharSetDeleter> chars(FcCharSetCreate());
  for (const uint32_t cp : CodePoints(text)) {
    if (cp > 0x20) FcCharSetAddChar(chars.get(), cp);
  }
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* family = nullptr;
  if (match == nullptr || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) {
    return "sans";
  }
  return reinterpret_cast<const char*>(family);
}

Fl_Font FontTable::Resolve(const TFont& font, std::string_view text) {
  const bool bold = HasStyle(font.Style, TFontStyle::fsBold);
  const bool italic = HasStyle(font.Style, TFontStyle::fsItalic);
  // Only whether the text needs more than ASCII changes the choice, so key
  // on the non-ASCII characters alone.
  std::string wide;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) wide += c;
  }
  const auto key = std::make_tuple(font.Name, bold, italic, wide);
  if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;

  // FLTK's Xft names lead with the style: ' ' plain, 'B' bold, 'I' italic,
  // 'P' both.
  const char style = bold && italic ? 'P' : bold ? 'B' : italic ? 'I' : ' ';
  names_.push_back(style + MatchFamily(font.Name, bold, italic, text));
  const auto id = static_cast<Fl_Font>(FL_FREE_FONT + next_++);
  Fl::set_font(id, names_.back().c_str());
  fonts_.emplace(key, id);
  return id;
}

}  // namespace vcl::fltk
