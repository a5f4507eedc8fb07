#pragma once
#include <cstdint>

namespace zs {

// A colour as the program holds it: red in bits 0-7, green in 8-15, blue in 16-23
// (0x00BBGGRR). Signed, because a stored colour may carry a value with the top
// byte set and must round-trip unchanged; only the low three bytes are a colour.
using TColor = std::int32_t;

inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clSilver = 0xC0C0C0;

constexpr int RedOf(TColor c) { return static_cast<int>(static_cast<std::uint32_t>(c) & 0xFFu); }
constexpr int GreenOf(TColor c) { return static_cast<int>((static_cast<std::uint32_t>(c) >> 8) & 0xFFu); }
constexpr int BlueOf(TColor c) { return static_cast<int>((static_cast<std::uint32_t>(c) >> 16) & 0xFFu); }
constexpr TColor MakeColor(int red, int green, int blue) {
  return static_cast<TColor>(static_cast<std::uint32_t>(red & 0xFF) |
                             (static_cast<std::uint32_t>(green & 0xFF) << 8) |
                             (static_cast<std::uint32_t>(blue & 0xFF) << 16));
}

}  // namespace zs
