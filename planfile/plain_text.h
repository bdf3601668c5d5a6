// The quick look at a statement text: is it the common text that no client reads as more
// than SQL? In a header, so that the record loop can take the look and the copy of the text
// into its own body: one pass over each byte, and no call per record.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define STMTPICK_NIBBLES 1
// Every processor with AVX2 has BMI1 too (tzcnt, blsr for the loops over bits).
#define STMTPICK_AVX2 "avx2,bmi"
#endif

namespace stmtpick {
namespace plain {

// A text is read in chunks: each gives a bit for every byte in it that a client may read in
// any mode (\0 \n " $ ' ( ) * - / : ; [ \ ] `), and only those bytes are visited. A byte is
// one of them exactly when the entries for its low and its high half share a bit.
alignas(16) inline constexpr char kLowHalf[16] = {0x11, 0, 0x02, 0, 0x02, 0, 0, 0x02,
                                                  0x02, 0x02, 0x07, 0x0C, 0x08, 0x0A, 0, 0x02};
alignas(16) inline constexpr char kHighHalf[16] = {0x01, 0, 0x02, 0x04, 0, 0x08, 0x10, 0};

// The first line's start holds no command: not a byte that may begin one of sqlite3 (.) or
// sqlcmd (GO, ED, EXIT, QUIT, RESET, :r, !!), nor a blank before one (a text that begins
// with blanks is read the full way).
struct LineStarts {
  bool command[256] = {};
  constexpr LineStarts() {
    for (const char* c = ". \tgGeEqQrR:!"; *c != '\0'; ++c) {
      command[static_cast<unsigned char>(*c)] = true;
    }
  }
};
inline constexpr LineStarts kLineStarts;

inline bool FirstLinePlain(const unsigned char* text, std::size_t length) {
  return length > 0 && !kLineStarts.command[text[0]];
}

// The common text: one line, with no command at its start, in plain code, '...' strings and
// parentheses, all closed at its end, and no zero byte. Take reads each byte that may
// matter, in order, and says false where the text is more than that; the full reading then
// decides, so this errs only towards false.
class Reading {
 public:
  Reading(const unsigned char* text, std::size_t length) : text_(text), length_(length) {}
  bool Take(std::size_t i) {
    const unsigned char c = text_[i];
    if (c == '\'') {
      // A doubled '' inside a string closes it and opens it again at once.
      if (inString_) {
        inString_ = false;
        return true;
      }
      // psql reads E'...' with backslash escapes.
      if (i > 0 && (text_[i - 1] | 0x20) == 'e') return false;
      inString_ = true;
      return true;
    }
    if (inString_) return c != '\n' && c != '$' && c != '\0';
    switch (c) {
      case '(': ++parens_; return true;
      case ')': if (parens_ > 0) --parens_; return true;
      case '*': case ']': return true;
      case '-': return i + 1 >= length_ || text_[i + 1] != '-';
      case '/': return i + 1 >= length_ || text_[i + 1] != '*';
      default: return false;
    }
  }
  bool Closed() const { return !inString_ && parens_ == 0; }

 private:
  const unsigned char* text_;
  std::size_t length_;
  bool inString_ = false;
  unsigned parens_ = 0;
};

// What the look makes of a text. Open: it would be plain but that it ends inside a '...'
// string or a parenthesis; no client finds anything else in it.
enum class Look { Other, Plain, Open };

#if STMTPICK_NIBBLES
// The tables of the look, in registers: made once for a loop over many texts.
struct Tables32 {
  __m256i lowHalf;
  __m256i highHalf;
  __m256i halves;  // 0x0F in every byte
};

__attribute__((target(STMTPICK_AVX2), always_inline)) inline __m256i Half32(const char* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

__attribute__((target(STMTPICK_AVX2), always_inline)) inline Tables32 MakeTables32() {
  return Tables32{Half32(kLowHalf), Half32(kHighHalf), _mm256_set1_epi8(0x0F)};
}

// The bytes of a 32-byte chunk that may matter, each a nonzero byte of the result. A byte
// above 127 matters to none, and the shuffle gives it 0 for its low half by itself.
__attribute__((target(STMTPICK_AVX2), always_inline)) inline __m256i Marked32(__m256i chunk,
                                                                      const Tables32& tables) {
  const __m256i low = _mm256_shuffle_epi8(tables.lowHalf, chunk);
  const __m256i high = _mm256_shuffle_epi8(
      tables.highHalf, _mm256_and_si256(_mm256_srli_epi16(chunk, 4), tables.halves));
  return _mm256_and_si256(low, high);
}

__attribute__((target(STMTPICK_AVX2), always_inline)) inline std::uint64_t Bits32(__m256i marked) {
  return ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(marked, _mm256_setzero_si256())));
}

// The look at a text of at least 32 bytes after its first byte (FirstLinePlain), 64
// bytes at a time: a block with nothing that matters costs one test. With kCopy, each chunk
// is also stored to `to` as it is read; when the answer is Other, what was stored is of no
// use. Only where the machine has AVX2.
template <bool kCopy>
__attribute__((target(STMTPICK_AVX2), always_inline)) inline Look LookAt32(
    char* to, const unsigned char* text, std::size_t length, const Tables32& tables) {
  Reading reading(text, length);
  // The 64 bytes from `from` on: stored with kCopy, and the bits of those that matter.
  const auto block = [&](std::size_t from) __attribute__((target(STMTPICK_AVX2), always_inline)) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + from));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + from + 32));
    if constexpr (kCopy) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + from), first);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + from + 32), second);
    }
    const __m256i firstMarked = Marked32(first, tables);
    const __m256i secondMarked = Marked32(second, tables);
    const __m256i either = _mm256_or_si256(firstMarked, secondMarked);
    if (_mm256_testz_si256(either, either)) return std::uint64_t{0};
    return Bits32(firstMarked) | Bits32(secondMarked) << 32;
  };
  const auto take = [&reading](std::uint64_t mask, std::size_t from) {
    for (; mask != 0; mask &= mask - 1) {
      if (!reading.Take(from + static_cast<std::size_t>(__builtin_ctzll(mask)))) return false;
    }
    return true;
  };
  std::size_t at = 0;
  for (; at + 64 <= length; at += 64) {
    if (!take(block(at), at)) return Look::Other;
  }
  if (at < length) {
    if (length >= 64) {
      // The rest: the text's last 64 bytes, the bits of those already taken dropped.
      if (!take(block(length - 64) >> (at + 64 - length), at)) return Look::Other;
    } else {
      // A text of 32 to 63 bytes: its first and its last 32, overlapping.
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
      const __m256i last =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + length - 32));
      if constexpr (kCopy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + length - 32), last);
      }
      const std::uint64_t mask =
          Bits32(Marked32(first, tables)) |
          Bits32(Marked32(last, tables)) >>
              (64 - length) << 32;
      if (!take(mask, 0)) return Look::Other;
    }
  }
  return reading.Closed() ? Look::Plain : Look::Open;
}

// The look at a text of at least 32 bytes, with a copy of it to `to` in the same pass.
__attribute__((target(STMTPICK_AVX2), always_inline)) inline Look CopyIfPlain32(
    char* to, const unsigned char* text, std::size_t length, const Tables32& tables) {
  return FirstLinePlain(text, length) ? LookAt32<true>(to, text, length, tables) : Look::Other;
}
#endif

}  // namespace plain
}  // namespace stmtpick
