/*
 * Checks how a text is cut into word and delimiter tokens. The parser is built on a text, init()
 * does the cutting, and getNext() then hands the tokens out in order until it returns null.
 * Outside braces a stretch of text stays one word with its spaces; inside them whitespace
 * separates words and operators become delimiters of their own. Backquotes hold a word together in
 * both places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/text/TokenParser.h"

namespace {

// A token written as its type letter (D delimiter, W word) followed by its body.
std::vector<std::string> cut(const std::string& text) {
    TokenParser parser(text);
    parser.init();
    std::vector<std::string> out;
    while (const TokenItem* token = parser.getNext())
        out.push_back((token->getType() == TokenItem::DELIMITER ? "D" : "W") + token->getBody());
    return out;
}

struct CutCase {
    const char* text;
    std::vector<std::string> tokens;
};

TEST(TokenParser, CutsTextsIntoTokens) {
    // In "{a<=b}" the operator is one token, while without braces "a<=b" is a single word. An
    // empty pair of backquotes still yields an empty word, and an unclosed one runs to the end of
    // the text.
    const CutCase cases[] = {
        {"", {}},
        {"plain words stay", {"Wplain words stay"}},
        {"ab {x 1, `c d`}z", {"Wab ", "D{", "Wx", "W1", "D,", "Wc d", "D}", "Wz"}},
        {"a<=b", {"Wa<=b"}},
        {"{a<=b}", {"D{", "Wa", "D<=", "Wb", "D}"}},
        {"{a>=b==c!=d}", {"D{", "Wa", "D>=", "Wb", "D==", "Wc", "D!=", "Wd", "D}"}},
        // Any delimiter of the second row takes a following "=", the third row never does.
        {"{a:=b,=c+=d&=e}", {"D{", "Wa", "D:=", "Wb", "D,=", "Wc", "D+=", "Wd", "D&", "D=", "We", "D}"}},
        {"{!a*(b-c)/d%e}",
         {"D{", "D!", "Wa", "D*", "D(", "Wb", "D-", "Wc", "D)", "D/", "Wd", "D%", "We", "D}"}},
        {"{a?b@c^d|e}", {"D{", "Wa", "D?", "Wb", "D@", "Wc", "D^", "Wd", "D|", "We", "D}"}},
        {"{ a\t\r\nb }", {"D{", "Wa", "Wb", "D}"}},
        {"``", {"W"}},
        {"{``}", {"D{", "W", "D}"}},
        {"{`a {b} c`}", {"D{", "Wa {b} c", "D}"}},
        {"x`unclosed {", {"Wx", "Wunclosed {"}},
        {"{= $name.x_1#;[]}", {"D{", "D=", "W$name.x_1#;[]", "D}"}},
        {"{=x}", {"D{", "D=", "Wx", "D}"}},
        // A stray "}" puts the scanner inside braces until a "{" brings the depth back to zero.
        {"} a+b {c} d e", {"D}", "Wa", "D+", "Wb", "D{", "Wc", "D}", "Wd", "We"}},
        {"{a{b}c}", {"D{", "Wa", "D{", "Wb", "D}", "Wc", "D}"}},
        {"\xD0\xB7\xD0\xB2 {\xD0\xB7}", {"W\xD0\xB7\xD0\xB2 ", "D{", "W\xD0\xB7", "D}"}},
        {"{", {"D{"}},
        {"{a", {"D{", "Wa"}},
    };
    for (const CutCase& c : cases) EXPECT_EQ(cut(c.text), c.tokens) << c.text;
}

TEST(TokenParser, RecordsWhereTokensStartAndHandsThemOutOnce) {
    TokenParser parser("ab {x `y z`}");
    parser.init();
    std::vector<int> starts;
    while (parser.canNext()) starts.push_back(parser.getNext()->getStrIndex());
    // A quoted word is recorded at its first character after the backquote: the quote is at 6 and
    // the word starts at 7.
    EXPECT_EQ(starts, (std::vector<int>{0, 3, 4, 7, 11}));
    EXPECT_EQ(parser.getNext(), nullptr);
}

TEST(TokenParser, ReadsBytesAroundTheScanPosition) {
    // init() is not called, so the scan still stands at the first byte. Reading past the end gives
    // a zero byte, and only skip() with a positive count moves on; getStr() leaves the position
    // alone.
    TokenParser parser("{ab");
    EXPECT_EQ(parser.getCh(0), '{');
    EXPECT_EQ(parser.getCh(3), '\0');
    EXPECT_EQ(parser.getStr(2), "{a");
    EXPECT_FALSE(parser.skip(0));
    EXPECT_TRUE(parser.skip(1));
    EXPECT_EQ(parser.getCh(0), 'a');
    EXPECT_EQ(parser.isSpacer(), 0);
    EXPECT_FALSE(parser.stopSplit());
}

}  // namespace
