#include "admin/script/TextSearch.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string_view>

#include "admin/script/Memory.h"

namespace vnx::script::text {

namespace {

constexpr std::size_t npos = std::string::npos;

// memmem's cost per byte of text can reach a few dozen byte comparisons for
// patterns of up to 256 bytes; longer ones are searched in linear time.
constexpr std::size_t kShortPattern = 256;
constexpr std::size_t kShortWindow = 64 * 1024;
constexpr std::size_t kShortWork = 16;
constexpr std::size_t kLongWindow = 1 << 20;

// Rolling hashes for rfind, modulo the Mersenne prime 2^61 - 1, with a base
// chosen at random per process, so no text can be made to collide on
// purpose; every hit is compared byte by byte anyway.
constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

std::uint64_t mulMod(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    const std::uint64_t lo = static_cast<std::uint64_t>(p) & kPrime;
    const std::uint64_t hi = static_cast<std::uint64_t>(p >> 61);
    const std::uint64_t r = lo + hi;
    return r >= kPrime ? r - kPrime : r;
}

std::uint64_t addMod(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t r = a + b;
    return r >= kPrime ? r - kPrime : r;
}

std::uint64_t subMod(std::uint64_t a, std::uint64_t b) {
    return a >= b ? a - b : a + kPrime - b;
}

std::uint64_t hashBase() {
    static const std::uint64_t base = [] {
        std::random_device device;
        const std::uint64_t r = (std::uint64_t{device()} << 32) ^ device();
        return 256 + r % (kPrime - 512);
    }();
    return base;
}

// Patterns of a few bytes: the plain search, window by window.
constexpr std::size_t kTinyPattern = 16;

std::size_t rfindTiny(const std::string& s, const std::string& t, std::size_t last) {
    const std::string_view text(s);
    std::size_t hi = last;  // the highest start not yet tried
    for (;;) {
        const std::size_t lo = hi >= kLongWindow ? hi - kLongWindow + 1 : 0;
        memory::work((hi - lo + 1) * t.size());
        const std::size_t r = text.substr(lo, hi - lo + t.size()).rfind(t);
        if (r != npos)
            return lo + r;
        if (lo == 0)
            return npos;
        hi = lo - 1;
    }
}

// The hash of s[p, p + m) is sum(s[p + i] * B^i): moving one byte down
// takes the byte below in and lets the top byte go.
std::size_t rfindHashed(const std::string& s, const std::string& t, std::size_t last) {
    const std::size_t m = t.size();
    const std::uint64_t base = hashBase();
    auto byte = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
    std::uint64_t top = 1;  // B^(m-1)
    std::uint64_t want = 0;
    std::uint64_t have = 0;
    for (std::size_t i = m; i-- > 0;) {
        want = addMod(mulMod(want, base), byte(t[i]));
        have = addMod(mulMod(have, base), byte(s[last + i]));
        if (i > 0)
            top = mulMod(top, base);
    }
    memory::work(2 * m);
    for (std::size_t p = last;; --p) {
        if (have == want && s.compare(p, m, t) == 0)
            return p;
        if (p == 0)
            return npos;
        if ((p & (kLongWindow - 1)) == 0)
            memory::work(kLongWindow);
        have = subMod(have, mulMod(byte(s[p + m - 1]), top));
        have = addMod(mulMod(have, base), byte(s[p - 1]));
    }
}

class ByteSet {
public:
    explicit ByteSet(const std::string& set) {
        memory::work(set.size());
        for (char c : set)
            in_[static_cast<unsigned char>(c)] = true;
    }
    bool has(char c) const { return in_[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> in_{};
};

// The first position from `pos` whose byte is (or is not) in the set.
std::size_t scanForward(const std::string& s, const ByteSet& set, std::size_t pos, bool wanted) {
    for (; pos < s.size(); ++pos) {
        if ((pos & (kLongWindow - 1)) == 0)
            memory::work(kLongWindow);
        if (set.has(s[pos]) == wanted)
            return pos;
    }
    return npos;
}

// The same from min(pos, size - 1) down.
std::size_t scanBackward(const std::string& s, const ByteSet& set, std::size_t pos, bool wanted) {
    if (s.empty())
        return npos;
    std::size_t i = std::min(pos, s.size() - 1);
    for (;; --i) {
        if ((i & (kLongWindow - 1)) == 0)
            memory::work(kLongWindow);
        if (set.has(s[i]) == wanted)
            return i;
        if (i == 0)
            return npos;
    }
}

}  // namespace

std::size_t find(const std::string& s, const std::string& t, std::size_t pos) {
    const std::size_t n = s.size();
    const std::size_t m = t.size();
    if (m == 0)
        return pos <= n ? pos : npos;
    if (pos >= n || m > n - pos)
        return npos;
    const bool isShort = m <= kShortPattern;
    const std::size_t window = isShort ? kShortWindow : std::max(kLongWindow, 4 * m);
    // Each window holds the starts [from, from + window) and the bytes that
    // complete a match at the last of them.
    for (std::size_t from = pos; m <= n - from; from += window) {
        const std::size_t to = n - from - m < window ? n : from + window + m - 1;
        memory::work((to - from) * (isShort ? kShortWork : 1));
        const void* hit = memmem(s.data() + from, to - from, t.data(), m);
        if (hit)
            return static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        if (to == n)
            break;
    }
    return npos;
}

std::size_t rfind(const std::string& s, const std::string& t, std::size_t pos) {
    const std::size_t n = s.size();
    const std::size_t m = t.size();
    if (m > n)
        return npos;
    const std::size_t last = std::min(n - m, pos);
    if (m == 0)
        return last;
    return m <= kTinyPattern ? rfindTiny(s, t, last) : rfindHashed(s, t, last);
}

std::size_t findFirstOf(const std::string& s, const std::string& set, std::size_t pos) {
    if (set.empty())
        return npos;
    return scanForward(s, ByteSet(set), pos, true);
}

std::size_t findLastOf(const std::string& s, const std::string& set, std::size_t pos) {
    if (set.empty())
        return npos;
    return scanBackward(s, ByteSet(set), pos, true);
}

std::size_t findFirstNotOf(const std::string& s, const std::string& set, std::size_t pos) {
    return scanForward(s, ByteSet(set), pos, false);
}

std::size_t findLastNotOf(const std::string& s, const std::string& set, std::size_t pos) {
    return scanBackward(s, ByteSet(set), pos, false);
}

}  // namespace vnx::script::text
