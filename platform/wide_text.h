// Names as the tool keeps them, UTF-8, and as Windows' wide calls take them, UTF-16. A lone
// surrogate, which NTFS allows in a name, is kept as a three-byte sequence of its own (the
// generalised UTF-8 some call WTF-8), so that every name comes back exactly as it was.
// Plain code with no system call: built and tested everywhere, used by the Windows half.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stmtpick::platform {

std::string FromUtf16(std::u16string_view text);
// Bytes that start no character become U+FFFD.
std::u16string ToUtf16(std::string_view text);
// How many bytes the character at text[at] takes (1 for a byte that starts none, 0 past
// the end).
std::size_t CharacterLength(std::string_view text, std::size_t at);

}  // namespace stmtpick::platform
