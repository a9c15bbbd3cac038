// Japanese code page 932 (Shift-JIS as Windows defines it) codes of UTF-16
// code units, as Windows converts them with its best-fit fallbacks on.
#pragma once

#include <cstdint>

namespace marovane {

// The code of one UTF-16 code unit: a byte value 0..255 for a single-byte
// character, lead byte * 256 + trail byte for a double-byte one. Units that
// the code page lacks (and each half of a surrogate pair) give '?' (0x3F).
std::uint16_t Cp932Code(char16_t unit);

}  // namespace marovane
