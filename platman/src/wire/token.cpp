/*
 * Makes, stores, reads and compares access tokens. LoadOrCreateToken writes a fresh token only
 * when it creates the file itself, and both of its paths end in ReadToken, so a new token passes
 * the same trimming and length check as an existing one.
 */
#include "wire/token.h"

#include "kinglet/platman/connection_service.h"
#include "wire/message.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kinglet::platman {
namespace {

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    return text.substr(first);
}

} // namespace

std::string RandomToken() {
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 16; ++i) {
        // Each draw gives four hex digits from its low 16 bits, so 16 draws make 64 characters.
        unsigned value = source();
        token += kHex[value & 15];
        token += kHex[(value >> 4) & 15];
        token += kHex[(value >> 8) & 15];
        token += kHex[(value >> 12) & 15];
    }
    return token;
}

bool TokensEqual(std::string_view a, std::string_view b) {
    unsigned difference = a.size() == b.size() ? 0 : 1;
    // No early exit at the first difference: the number of rounds depends on a alone, and a
    // shorter b is padded with zeros. Unequal lengths have already set difference.
    for (size_t i = 0; i < a.size(); ++i)
        difference |=
            static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    return difference == 0;
}

Status ReadToken(const std::filesystem::path& path, std::string* token) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kPathNotFound;
    std::string text(std::istreambuf_iterator<char>(in), {});
    text = Trimmed(std::move(text));
    if (text.empty() || text.size() > wire::kMaxTokenBytes)
        return kInvalidData;
    *token = std::move(text);
    return kOk;
}

Status LoadOrCreateToken(const std::filesystem::path& path, std::string* token) {
    // O_EXCL makes the existence check and the creation one step, so of two processes starting
    // together only one writes a token.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST)
            return kPathNotFound;
        return ReadToken(path, token);
    }
    std::string fresh = RandomToken() + "\n";
    bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
    ::close(fd);
    if (!written)
        return kFail;
    return ReadToken(path, token);
}

} // namespace kinglet::platman
