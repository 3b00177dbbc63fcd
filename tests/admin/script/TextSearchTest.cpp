// The engine's string searches against std::string's members of the same
// names: random texts over a two-letter alphabet (where partial matches are
// everywhere), every start position, and texts longer than the windows the
// searches work in, with matches across the windows' edges.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "admin/script/TextSearch.h"

namespace {

using namespace vnx::script;

std::string randomText(std::mt19937& random, std::size_t size) {
    std::string s(size, 'a');
    for (char& c : s)
        c = random() % 3 == 0 ? 'b' : 'a';
    return s;
}

void expectSame(const std::string& s, const std::string& t, std::size_t pos) {
    EXPECT_EQ(text::find(s, t, pos), s.find(t, pos)) << s << " / " << t << " @" << pos;
    EXPECT_EQ(text::rfind(s, t, pos), s.rfind(t, pos)) << s << " / " << t << " @" << pos;
    EXPECT_EQ(text::findFirstOf(s, t, pos), s.find_first_of(t, pos)) << s << " / " << t;
    EXPECT_EQ(text::findLastOf(s, t, pos), s.find_last_of(t, pos)) << s << " / " << t;
    EXPECT_EQ(text::findFirstNotOf(s, t, pos), s.find_first_not_of(t, pos)) << s << " / " << t;
    EXPECT_EQ(text::findLastNotOf(s, t, pos), s.find_last_not_of(t, pos)) << s << " / " << t;
}

TEST(TextSearch, AnswersLikeTheStandardSearchesOnShortTexts) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::string s = randomText(random, random() % 40);
        const std::string t = randomText(random, random() % 24);
        for (std::size_t pos = 0; pos <= s.size() + 1; ++pos)
            expectSame(s, t, pos);
        expectSame(s, t, std::string::npos);
        expectSame(s, std::string("ab"), std::string::npos);
    }
}

TEST(TextSearch, AnswersLikeTheStandardSearchesAcrossWindows) {
    // Windows of 64 KiB for short patterns and of 1 MiB for long ones.
    const std::size_t edges[] = {65536, 131072, 1048576};
    for (std::size_t edge : edges) {
        for (std::size_t m : {2u, 17u, 300u, 3000u}) {
            std::string s(edge + m + 1000, 'a');
            std::string t(m, 'a');
            t.back() = 'b';
            // One match that straddles the edge, one well before it.
            s[edge + m / 2] = 'b';
            s[m + 10] = 'b';
            for (std::size_t pos : {std::size_t{0}, edge, std::string::npos}) {
                EXPECT_EQ(text::find(s, t, pos), s.find(t, pos)) << edge << " " << m << " " << pos;
                EXPECT_EQ(text::rfind(s, t, pos), s.rfind(t, pos))
                    << edge << " " << m << " " << pos;
            }
        }
    }
}

}  // namespace
