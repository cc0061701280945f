/*
 * Converts text between UTF-8 and UTF-16, compares names without regard to case, matches wildcards
 * and formats numbers for the log. The conversions never fail: what cannot be decoded becomes
 * U+FFFD. The comparisons and the wildcard match share one case folding, which covers ASCII and
 * Latin-1 letters only.
 */
#include "kinglet/emulator/services/text.h"

#include <cstdio>

namespace kinglet::emulator {

// Reads a lead byte, takes the sequence length from its top bits and shifts in six bits per trail
// byte: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9. A stray trail byte or an impossible
// lead is replaced alone, since length stays 1.
std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead >> 5) == 0x6) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead >> 4) == 0xE) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead >> 3) == 0x1E) {
      length = 4;
      code = lead & 0x07;
    }
    if (length > 1) {
      // A sequence cut off by the end of the text takes all remaining bytes and gives one U+FFFD.
      if (i + length > text.size()) {
        code = 0xFFFD;
        length = text.size() - i;
      } else {
        for (size_t k = 1; k < length; ++k) {
          auto trail = static_cast<unsigned char>(text[i + k]);
          if ((trail >> 6) != 0x2) {
            code = 0xFFFD;
            // Consumes only the bytes before the bad one, which is then read again as a lead: E2
            // 41 42 gives U+FFFD, "A", "B".
            length = k;
            break;
          }
          code = (code << 6) | (trail & 0x3F);
        }
        // An overlong form (C0 8A for a line feed) or a surrogate is no
        // character: taken as one, it would let a line break or a lone
        // surrogate into a name that was checked as text.
        static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length > 1 && code != 0xFFFD &&
            (code < kShortest[length] || (code >= 0xD800 && code <= 0xDFFF)))
          code = 0xFFFD;
      }
    }
    if (code >= 0x10000 && code <= 0x10FFFF) {
      // U+1F600 leaves 0xF600, whose upper ten bits are 0x3D and lower ten 0x200, so the pair is
      // D83D DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code > 0x10FFFF ? 0xFFFD : code));
    }
    i += length;
  }
  return out;
}

// Joins surrogate pairs before encoding, so D83D DE00 becomes the four bytes of U+1F600. A
// surrogate without its partner is written as U+FFFD.
std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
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

char16_t foldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // 0xF7 is the division sign, and 0x20 below it lies the multiplication sign, not its capital.
  // 0xFF is left alone because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

std::u16string foldCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = foldCase(c);
  return out;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  }
  return true;
}

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// The pattern must cover the whole name; ? stands for one unit and * for any run, even an empty
// one. "*.*" matches every name, also one without a dot.
bool matchesWildcard(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") return true;
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // Lets the last * swallow one more unit and tries again. With "a*c" and "abcc" the star
      // first takes "b", the pattern ends too early, and the star then takes "bc", which fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Stars left over match nothing and were skipped above; any other rest of the pattern means no
  // match.
  return p == pattern.size();
}

std::string hexWord(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Never reads beyond maxUnits, so the text need not be terminated; null counts as empty.
size_t boundedLength(const char16_t* text, size_t maxUnits) {
  size_t n = 0;
  if (!text) return 0;
  while (n < maxUnits && text[n] != 0) ++n;
  return n;
}

}  // namespace kinglet::emulator
