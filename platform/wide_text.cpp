/*
 * Converts names between UTF-8 and UTF-16 and lets lone surrogates pass both ways unchanged.
 * DecodeOne reads one character from its lead byte and the continuation bytes after it.
 * CharacterLength keeps only that character's length, and ToUtf16 turns each decoded value into
 * one or two UTF-16 units. FromUtf16 joins valid surrogate pairs and writes every other unit,
 * surrogates included, as one to four bytes.
 */
#include "platform/wide_text.h"

#include <cstdint>

namespace stmtpick::platform {

namespace {

// True only for a byte inside text whose top two bits are 10, so a sequence cut off by the end of
// text fails the checks below.
bool Continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Decodes one character; *length gets its bytes.
std::uint32_t DecodeOne(std::string_view text, std::size_t at, std::size_t* length) {
  // The lead byte's range picks the length. For example, C3 A9 gives (0x03 << 6) | 0x29 = U+00E9,
  // and a surrogate's three bytes, ED A0 80, decode to 0xD800 like any other value.
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  auto bits = [&](std::size_t i) { return static_cast<std::uint32_t>(text[at + i] & 0x3F); };
  if (lead >= 0xC0 && lead < 0xE0 && Continuation(text, at + 1)) {
    *length = 2;
    return (static_cast<std::uint32_t>(lead & 0x1F) << 6) | bits(1);
  }
  if (lead >= 0xE0 && lead < 0xF0 && Continuation(text, at + 1) && Continuation(text, at + 2)) {
    *length = 3;
    return (static_cast<std::uint32_t>(lead & 0x0F) << 12) | (bits(1) << 6) | bits(2);
  }
  if (lead >= 0xF0 && lead < 0xF8 && Continuation(text, at + 1) && Continuation(text, at + 2) &&
      Continuation(text, at + 3)) {
    *length = 4;
    return (static_cast<std::uint32_t>(lead & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) |
           bits(3);
  }
  *length = 1;
  // A stray continuation byte, a lead byte without enough continuations, or a byte from F8 up
  // takes one byte and becomes U+FFFD; ASCII maps to itself.
  return lead < 0x80 ? lead : 0xFFFD;
}

}  // namespace

std::size_t CharacterLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  std::size_t length = 1;
  DecodeOne(text, at, &length);
  return length;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    std::uint32_t code = DecodeOne(text, at, &length);
    at += length;
    // A value above the BMP splits into a pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D
    // and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
  }
  return wide;
}

std::string FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::uint32_t code = text[at];
    // Only a high surrogate directly followed by a low one is joined; a low one followed by a high
    // one stays as two units.
    if (code >= 0xD800 && code < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
        text[at + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[at + 1] - 0xDC00u);
      ++at;
    }
    // A lone surrogate is written like any other character, and ToUtf16 gives it back.
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace stmtpick::platform
