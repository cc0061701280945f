/*
 * Converts between wide text and UTF-8 through LLVM, with a simpler fallback where a conversion
 * fails, and cuts UTF-8 at a byte limit.
 */
#include "kinglet/symbols/text_encoding.h"

#include <llvm/ADT/StringRef.h>
#include <llvm/Support/ConvertUTF.h>

namespace kinglet::symbols {

std::string toUtf8(const std::wstring& text) {
    std::string result;
    if (!llvm::convertWideToUTF8(text, result))
        result.assign(text.begin(), text.end()); // not reachable for valid wide text
    return result;
}

std::wstring toWide(std::string_view text, std::size_t maxChars) {
    std::wstring result;
    if (!llvm::ConvertUTF8toWide(llvm::StringRef(text.data(), text.size()), result)) {
        // One bad sequence sends the whole text down this path, where each non-ASCII byte becomes
        // its own U+FFFD, so even a valid two-byte character yields two.
        result.clear();
        for (unsigned char c : text)
            result.push_back(c < 0x80 ? wchar_t(c) : wchar_t(0xFFFD));
    }
    if (result.size() > maxChars)
        result.resize(maxChars);
    return result;
}

} // namespace kinglet::symbols

namespace kinglet::symbols {

std::string truncateUtf8(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // With the bytes 61 C3 A9 and a limit of 2, the first byte to drop is the continuation A9, so
    // end steps back to the lead byte C3 and 61 alone remains.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace kinglet::symbols
