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
  // Takes the byte at from + i for each bit i set in mask, in order.
  bool TakeEach(std::uint64_t mask, std::size_t from) {
    for (; mask != 0; mask &= mask - 1) {
      if (!Take(from + static_cast<std::size_t>(__builtin_ctzll(mask)))) return false;
    }
    return true;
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
// The look's steps on 32 bytes at a time, for each processor: one register with AVX2, two
// with SSSE3 alone. The code that uses them is built for one processor at a time, inside a
// function with its target that takes everything into itself (flatten); vectors go by
// reference, so that no call outside such a function passes one by value.
struct Avx2 {
  using Chunk = __m256i;
  // The tables of the look, kept in registers for a loop over many texts.
  struct Tables {
    __m256i lowHalf;
    __m256i highHalf;
    __m256i halves;  // 0x0F in every byte
  };
  __attribute__((target(STMTPICK_AVX2))) static void Make(Tables* tables) {
    tables->lowHalf = Half(kLowHalf);
    tables->highHalf = Half(kHighHalf);
    tables->halves = _mm256_set1_epi8(0x0F);
    // Left to itself the compiler builds the mask again for every text.
    __asm__("" : "+x"(tables->halves));
  }
  __attribute__((target(STMTPICK_AVX2))) static void Load(Chunk* chunk,
                                                          const unsigned char* from) {
    *chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  }
  __attribute__((target(STMTPICK_AVX2))) static void Store(char* to, const Chunk& chunk) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), chunk);
  }
  // Each byte of the chunk becomes nonzero where it may matter, zero elsewhere. A byte above
  // 127 matters to none, and the shuffle gives it 0 for its low half by itself.
  __attribute__((target(STMTPICK_AVX2))) static void Mark(Chunk* chunk, const Tables& tables) {
    const __m256i low = _mm256_shuffle_epi8(tables.lowHalf, *chunk);
    const __m256i high = _mm256_shuffle_epi8(
        tables.highHalf, _mm256_and_si256(_mm256_srli_epi16(*chunk, 4), tables.halves));
    *chunk = _mm256_and_si256(low, high);
  }
  // Whether neither of two marked chunks has a byte that matters.
  __attribute__((target(STMTPICK_AVX2))) static bool NoneIn(const Chunk& first,
                                                            const Chunk& second) {
    const __m256i either = _mm256_or_si256(first, second);
    return _mm256_testz_si256(either, either);
  }
  // A bit for each byte of a marked chunk that matters.
  __attribute__((target(STMTPICK_AVX2))) static std::uint64_t Bits(const Chunk& marked) {
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(marked, _mm256_setzero_si256())));
  }

 private:
  __attribute__((target(STMTPICK_AVX2))) static __m256i Half(const char* table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
  }
};

struct Ssse3 {
  struct Chunk {
    __m128i first;
    __m128i second;
  };
  struct Tables {
    __m128i lowHalf;
    __m128i highHalf;
    __m128i halves;
  };
  __attribute__((target("ssse3"))) static void Make(Tables* tables) {
    tables->lowHalf = _mm_load_si128(reinterpret_cast<const __m128i*>(kLowHalf));
    tables->highHalf = _mm_load_si128(reinterpret_cast<const __m128i*>(kHighHalf));
    tables->halves = _mm_set1_epi8(0x0F);
    __asm__("" : "+x"(tables->halves));
  }
  __attribute__((target("ssse3"))) static void Load(Chunk* chunk, const unsigned char* from) {
    chunk->first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    chunk->second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  }
  __attribute__((target("ssse3"))) static void Store(char* to, const Chunk& chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), chunk.first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), chunk.second);
  }
  // Sixteen bytes at a time: the full reading's search for the bytes that matter too.
  __attribute__((target("ssse3"))) static __m128i Marked16(__m128i bytes, const Tables& tables) {
    const __m128i low = _mm_shuffle_epi8(tables.lowHalf, _mm_and_si128(bytes, tables.halves));
    const __m128i high = _mm_shuffle_epi8(tables.highHalf,
                                          _mm_and_si128(_mm_srli_epi16(bytes, 4), tables.halves));
    return _mm_and_si128(low, high);
  }
  __attribute__((target("ssse3"))) static unsigned Bits16(__m128i marked) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(marked, _mm_setzero_si128()))) ^
           0xFFFFu;
  }
  __attribute__((target("ssse3"))) static void Mark(Chunk* chunk, const Tables& tables) {
    chunk->first = Marked16(chunk->first, tables);
    chunk->second = Marked16(chunk->second, tables);
  }
  __attribute__((target("ssse3"))) static bool NoneIn(const Chunk& first, const Chunk& second) {
    return Bits16(_mm_or_si128(_mm_or_si128(first.first, first.second),
                               _mm_or_si128(second.first, second.second))) == 0;
  }
  __attribute__((target("ssse3"))) static std::uint64_t Bits(const Chunk& marked) {
    return Bits16(marked.first) | Bits16(marked.second) << 16;
  }
};

// The look at a text of at least 32 bytes after its first byte (FirstLinePlain), 64 bytes
// at a time: a block with nothing that matters costs one test. With kCopy, each chunk is
// also stored to `to` as it is read; when the answer is Other, what was stored is of no use.
// Only inside a function built for V's processor.
template <typename V, bool kCopy>
inline Look LookAt(char* to, const unsigned char* text, std::size_t length,
                   const typename V::Tables& tables) {
  Reading reading(text, length);
  // The bits of the 64 bytes from `from` on, which are stored with kCopy.
  const auto block = [&](std::size_t from) {
    typename V::Chunk first;
    typename V::Chunk second;
    V::Load(&first, text + from);
    V::Load(&second, text + from + 32);
    if constexpr (kCopy) {
      V::Store(to + from, first);
      V::Store(to + from + 32, second);
    }
    V::Mark(&first, tables);
    V::Mark(&second, tables);
    if (V::NoneIn(first, second)) return std::uint64_t{0};
    return V::Bits(first) | V::Bits(second) << 32;
  };
  std::size_t at = 0;
  for (; at + 64 <= length; at += 64) {
    if (!reading.TakeEach(block(at), at)) return Look::Other;
  }
  if (at < length) {
    if (length >= 64) {
      // The rest: the text's last 64 bytes, the bits of those already taken dropped.
      if (!reading.TakeEach(block(length - 64) >> (at + 64 - length), at)) return Look::Other;
    } else {
      // A text of 32 to 63 bytes: its first and its last 32, overlapping.
      typename V::Chunk first;
      typename V::Chunk last;
      V::Load(&first, text);
      V::Load(&last, text + length - 32);
      if constexpr (kCopy) {
        V::Store(to, first);
        V::Store(to + length - 32, last);
      }
      V::Mark(&first, tables);
      V::Mark(&last, tables);
      const std::uint64_t mask = V::Bits(first) | V::Bits(last) >> (64 - length) << 32;
      if (!reading.TakeEach(mask, 0)) return Look::Other;
    }
  }
  return reading.Closed() ? Look::Plain : Look::Open;
}

// The look at a text of at least 32 bytes, with a copy of it to `to` in the same pass.
template <typename V>
inline Look CopyIfPlain(char* to, const unsigned char* text, std::size_t length,
                        const typename V::Tables& tables) {
  return FirstLinePlain(text, length) ? LookAt<V, true>(to, text, length, tables) : Look::Other;
}
#endif

}  // namespace plain
}  // namespace stmtpick
