#include "core/Cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>
#include <utility>

namespace core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// One iconv conversion descriptor, closed when done.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false and leaves `in` at the first
    // byte it could not convert.
    bool convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return true;
    }

  private:
    iconv_t cd_;
};

std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

} // namespace

std::string decodeCp932(std::string_view bytes) {
    thread_local Converter fromCp932("UTF-8", "CP932");
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    while (!fromCp932.convert(bytes, out)) {
        // Skip the offending byte; a lead byte with a bad trail byte loses only itself.
        out += kReplacement;
        bytes.remove_prefix(1);
    }
    return out;
}

EncodeResult encodeCp932(std::string_view utf8) {
    thread_local Converter toCp932("CP932", "UTF-8");
    EncodeResult result;
    std::string_view rest = utf8;
    if (toCp932.convert(rest, result.bytes) && decodeCp932(result.bytes) == utf8) return result;

    // Find the first character that does not come back unchanged, to name it.
    result.bytes.clear();
    std::string_view s = utf8;
    while (!s.empty()) {
        std::size_t n = std::min(utf8SequenceLength(static_cast<unsigned char>(s[0])), s.size());
        std::string_view ch = s.substr(0, n);
        std::string_view piece = ch;
        std::string bytes;
        if (!toCp932.convert(piece, bytes) || decodeCp932(bytes) != ch) {
            result.unstorable = std::string(ch);
            result.bytes.clear();
            return result;
        }
        result.bytes += bytes;
        s.remove_prefix(n);
    }
    // Every character alone comes back, yet the whole did not: name the first one.
    result.unstorable = std::string(utf8.substr(0, utf8SequenceLength(utf8[0])));
    result.bytes.clear();
    return result;
}

std::string mapLookAlikes(std::string_view utf8) {
    static const std::pair<std::string_view, std::string_view> kMap[] = {
        {"\u301C", "\uFF5E"}, // 〜 wave dash          -> ～ fullwidth tilde
        {"\u2212", "\uFF0D"}, // − minus sign         -> － fullwidth hyphen-minus
        {"\u2016", "\u2225"}, // ‖ double vertical    -> ∥ parallel to
        {"\u00A2", "\uFFE0"}, // ¢                    -> ￠
        {"\u00A3", "\uFFE1"}, // £                    -> ￡
        {"\u00AC", "\uFFE2"}, // ¬                    -> ￢
        {"\u00A5", "\uFFE5"}, // ¥                    -> ￥
        {"\u203E", "\uFFE3"}, // ‾ overline           -> ￣
        {"\u2014", "\u2015"}, // — em dash            -> ― horizontal bar
    };
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::size_t n =
            std::min(utf8SequenceLength(static_cast<unsigned char>(utf8[0])), utf8.size());
        std::string_view ch = utf8.substr(0, n);
        std::string_view replacement = ch;
        for (const auto& [from, to] : kMap)
            if (ch == from) replacement = to;
        out += replacement;
        utf8.remove_prefix(n);
    }
    return out;
}

std::size_t utf8Length(std::string_view s) {
    std::size_t count = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string_view utf8Tail(std::string_view s, std::size_t characters) {
    std::size_t i = s.size();
    while (i > 0 && characters > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) --characters;
    }
    return s.substr(i);
}

} // namespace core
