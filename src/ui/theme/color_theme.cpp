/*
 * Holds the built-in themes in one list, built on the first call and shared by reference
 * afterwards, and looks a theme up by walking that list and returning a copy.
 */
#include "ui/theme/color_theme.h"

namespace quirn {

const QList<ColorTheme> &ColorTheme::presets() {
  static const QList<ColorTheme> list = {
      {"system", "System", std::nullopt, std::nullopt, "#FF7A1A", "#2B6EF2"},
      {"sky", "Sky", HexPair{"#E3EEFF", "#101826"}, HexPair{"#F7FAFF", "#151D2B"}, "#FF7A1A", "#2B6EF2"},
      {"mint", "Mint", HexPair{"#DDF3E8", "#0F1F19"}, HexPair{"#F5FBF8", "#14261F"}, "#FF7A1A", "#16A06B"},
      {"lavender", "Lavender", HexPair{"#ECE6FF", "#17142A"}, HexPair{"#FAF8FF", "#1D1933"}, "#FF5C8A", "#7B4DF2"},
      {"sand", "Sand", HexPair{"#F3EBDD", "#221C14"}, HexPair{"#FCF9F3", "#2A2319"}, "#E0522B", "#C46A1C"},
      {"rose", "Rose", HexPair{"#FCE4EC", "#261219"}, HexPair{"#FFF8FA", "#2E1820"}, "#E8448C", "#E8448C"},
      {"graphite", "Graphite", HexPair{"#E4E5E8", "#141518"}, HexPair{"#F6F6F7", "#1B1C20"}, "#FF7A1A", "#4A4F57"},
      // Dark in both appearances: its "light" colours are dark too.
      {"midnight", "Midnight", HexPair{"#0E1220", "#0A0D18"}, HexPair{"#151A2C", "#11152A"}, "#FFB020", "#5AB4FF"},
  };
  return list;
}

ColorTheme ColorTheme::preset(const QString &id) {
  for (const ColorTheme &t : presets())
    if (t.id == id) return t;
  // The fallback relies on "system" standing first, so an entry put ahead of it would become the
  // answer for unknown ids. preset("Sky") ends here too, since the capital keeps it from matching
  // "sky".
  return presets().front();
}

} // namespace quirn
