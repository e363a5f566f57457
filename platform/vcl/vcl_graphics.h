// Colours, fonts, cursors and the other small value types of the component
// library that the forms use. Values follow the library's own numbering, so a
// form resource written for it reads the same here.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// 0x00BBGGRR for plain colours; with the top bit set, an index into the
// system's colour scheme.
using TColor = int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor clWindow = clSystemColor | 5;

struct TRGB {
  uint8_t r, g, b;
  bool operator==(const TRGB&) const = default;
};

// Resolves system colours through the standard colour scheme.
TRGB ColorToRGB(TColor color);

// Colour and identifier names as a form resource spells them ("clNavy").
bool IdentToColor(const std::string& ident, TColor& color);

// Cursor identifiers keep the library's numbers.
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHourGlass = -11;
bool IdentToCursor(const std::string& ident, TCursor& cursor);

enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits
inline bool HasStyle(TFontStyles styles, TFontStyle s) {
  return (styles & static_cast<uint8_t>(s)) != 0;
}

using TFontCharset = uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset HANGEUL_CHARSET = 129;
bool IdentToCharset(const std::string& ident, TFontCharset& charset);

struct TFont {
  std::string Name = "MS Sans Serif";
  int32_t Height = -11;  // negative: character height in pixels, without leading
  TFontStyles Style = 0;
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;

  // The character height in pixels, whichever way Height is given.
  int32_t PixelSize() const { return Height < 0 ? -Height : Height; }
  bool operator==(const TFont&) const = default;
};

enum class TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TFormBorderStyle : uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};

enum class TShiftStateBit : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8 };
using TShiftState = uint8_t;

}  // namespace vcl
