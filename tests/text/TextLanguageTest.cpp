/*
 * Pins down the text language case by case: wrapping, operators, properties, number conversion,
 * references and the limits on recursion. Most tests feed a table of texts to the fixture's run
 * and compare the exact output. Properties and the text table are shared state, set before the run
 * that reads them and cleared by the fixture. The number test instead compares the conversion
 * helpers with the standard library.
 */
#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "game/text/TextValue.h"
#include "tests/text/TextFixture.h"

namespace {

using TextLanguage = TextFixture;

TEST_F(TextLanguage, WrapsAndEvaluatesTexts) {
    // A text that begins with plain words loses its unquoted spaces, so "a b {= `x`}" gives "abx",
    // while plain text behind an opening block keeps them. An unknown function yields nothing and
    // leaves the rest standing.
    const TextCase cases[] = {
        {"", ""},
        {"two words", "twowords"},
        {"`two words`", "two words"},
        {"{= `a b`} c d", "a b c d"},
        {"a b {= `x`}", "abx"},
        {"Time: 5", "Time"},
        {"{= a,}", "a"},
        {"{}", ""},
        {"{", ""},
        {"{nofunction 1, 2} rest", " rest"},
        {"{= `x`}}tail", "x}tail"},
        {"{{= =} `y`}", "y"},
        {"{= {= `in`} out}", "inout"},
        {"\xD0\xB7\xD0\xB2 \xD0\xB5", "\xD0\xB7\xD0\xB2\xD0\xB5"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(TextLanguage, OperatorsAndConversions) {
    // Arithmetic prints six decimals, and == compares text: 5==5.0 is false, yet 1+1==2.000000 is
    // true because the sum prints that way. Ordering compares numbers, so 2<10 holds. % cuts its
    // operands to integers: 7.9%2.5 is 7%2, and 10%0.5 becomes 10%0, which like 1/0 gives a bare
    // "0".
    const TextCase cases[] = {
        {"{= 1+2*3}", "7.000000"},
        {"{= (1+2)*3}", "9.000000"},
        {"{= 10-4-3}", "3.000000"},
        {"{= 2-3}", "-1.000000"},
        {"{= 0.5-1}", "-0.500000"},
        {"{= 7/2}", "3.500000"},
        {"{= 7%3}", "1.000000"},
        {"{= `-7`%3}", "-1.000000"},
        {"{= 7.9%2.5}", "1.000000"},
        {"{= 1/0}", "0"},
        {"{= 10%0}", "0"},
        {"{= 10%0.5}", "0"},
        {"{= 2`+`3}", "5.000000"},
        {"{= `2.5e1`+x}", "25.000000"},
        {"{= ` 4`+0x10}", "4.000000"},
        {"{= true+true}", "2.000000"},
        {"{= 5==5}", "true"},
        {"{= 5==5.0}", "false"},
        {"{= 5!=5.0}", "true"},
        {"{= 2<10}", "true"},
        {"{= 10<=2}", "false"},
        {"{= 3>=3}", "true"},
        {"{= 3>4}", "false"},
        {"{= !1}", "false"},
        {"{= !0}", "true"},
        {"{= 1^true}", "false"},
        {"{= 1^0}", "true"},
        {"{= 1|0}", "true"},
        {"{= 1.0|0}", "false"},
        {"{= 1&true}", "true"},
        {"{= 1&0}", "false"},
        {"{= 1+1==2.000000}", "true"},
        {"{= 1|0&0}", "true"},
        {"{= 1 2 3}", "123"},
        {"{= $unset}", "0"},
        {"{= `a`$unset}", "a0"},
        // Operators short of operands read the missing ones as the empty string.
        {"{= -5}", "-5.000000"},
        {"{= !}", "true"},
        {"{= *}", "0.000000"},
        {"{= (1+2}", ""},
        {"{= 1+2)}", "3.000000"},
        {"{= )}", ""},
        {"{= !!1}", "truefalse"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(TextLanguage, PropertiesAreReadByNormalisedName) {
    // Stored as "count": case and "-" are dropped, which is why $COUNT finds it below.
    TextPreprocessor::setProperty("Co-unt", 5);
    TextPreprocessor::setProperty("p", "text");
    TextPreprocessor::setProperty("q", true);
    EXPECT_EQ(run("{= $count+1}"), "6.000000");
    EXPECT_EQ(run("{= $COUNT}"), "5");
    EXPECT_EQ(run("{= `x `$p}"), "x text");
    EXPECT_EQ(run("{= $q}"), "1");
    TextPreprocessor::setProperty("q", 2.5f);
    EXPECT_EQ(run("{= $q}"), "2.5");
    mediator->setProperty("q", 7);
    EXPECT_EQ(run("{= $q}"), "7");
    TextPreprocessor::removeProperty("Q");
    EXPECT_EQ(run("{= $q}"), "0");
    // findProperty does not drop "-": a back-quoted name with one finds nothing.
    EXPECT_EQ(run("{= `$co-unt`}"), "0");
    // A property holding an operator's name is a value while the order is made, then acts as the operator.
    TextPreprocessor::setProperty("p", "+");
    // Both numbers are already waiting when "+" acts, so it adds them. In the next line only 1 is
    // there: 1 plus the missing operand gives "1.000000", and the 2 is then appended as text.
    EXPECT_EQ(run("{= 1 2 $p}"), "3.000000");
    EXPECT_EQ(run("{= 1 $p 2}"), "1.0000002");
}

// Numbers print as printf's "%.6f" (to_chars with six decimals) and read as strtof reads their decimal
// span, by whichever path the number takes.
TEST_F(TextLanguage, NumbersPrintAndReadAsTheStandardConversionsDo) {
    auto printed = [](float x, int precision) {
        char buffer[128];
        // to_chars writes no terminating zero, so the string is built from the returned end.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(x),
                                       std::chars_format::fixed, precision);
        return std::string(buffer, end.ptr);
    };
    // Covers negative zero, exact ties such as 0.125 at two decimals, values that round up to a
    // new digit, and integers beyond 2^24, where a float can't hold each one.
    std::vector<float> numbers = {0.0f,     -0.0f,   1.0f,     -1.0f,    3.0f,    12.0f,  999.0f,    1000.0f,
                                  123456.0f, 1e7f,   16777217.0f, 3e9f,  1e15f,   -2e20f, 0.5f,      -0.5f,
                                  0.125f,   0.375f,  2.675f,   1.005f,   3.14159f, 999.9999995f, -0.001f,
                                  1e-7f,    0.0000005f, 4.5e-6f, 123.456f, 999999.5f};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        numbers.push_back(std::uniform_real_distribution<float>(-2000.0f, 2000.0f)(random));
        // Thousandths from -100 to 100. The cast to int comes before the subtraction, which would
        // wrap around in unsigned arithmetic.
        numbers.push_back(static_cast<float>(static_cast<int>(random() % 200001) - 100000) / 1000.0f);
    }
    for (float x : numbers) {
        EXPECT_EQ(numberToText(x), printed(x, 6)) << x;
        for (int precision : {0, 1, 2, 3, 9}) {
            std::string quick;
            // shortFixedText may decline a number; its output counts only when it returns true.
            if (shortFixedText(x, precision, quick)) EXPECT_EQ(quick, printed(x, precision)) << x;
        }
        const std::string text = numberToText(x);
        // Compared with strtof of the same text and not with x, as six decimals lose digits: 1e-7
        // prints as "0.000000".
        EXPECT_EQ(textToNumber(text), std::strtof(text.c_str(), nullptr)) << text;
    }
    for (const char* text : {"3", "-12", "+7", "3.000000", "-0", "1234567", "12345678", "16777217", "5.",
                             "0.5", "1e3", "7.50", " 42x", "-", "9999999.000001"})
        EXPECT_EQ(textToNumber(text), std::strtof(text, nullptr)) << text;
}

// A property set again reuses its string object only while nothing else holds it.
TEST_F(TextLanguage, APropertySetAgainLeavesWhatOthersHoldAlone) {
    TextPreprocessor::setProperty("p", "first");
    // Empties the pool first, so that references still pending there do not count as holders; the
    // retain below is then the deliberate second one.
    engine::AutoreleasePool::shared().drain();
    auto* held = dynamic_cast<engine::String*>(TextPreprocessor::findProperty(nullptr, "p"));
    ASSERT_NE(held, nullptr);
    held->retain();
    TextPreprocessor::setProperty("p", "second");
    EXPECT_EQ(held->getString(), "first");
    EXPECT_EQ(run("{= $p}"), "second");
    held->release();
    engine::AutoreleasePool::shared().drain();
    // With the outside hold released, the passes set 0, 1 and 2 and expect "1.000000", "2.000000"
    // and "3.000000"; a stale value would show at once.
    for (int count = 0; count < 3; ++count) {
        TextPreprocessor::setProperty("p", count);
        EXPECT_EQ(run("{= $p+1}"), numberToText(static_cast<float>(count + 1)));
    }
}

TEST_F(TextLanguage, ADictionaryPropertyReachesTheFormatter) {
    auto* today = engine::Dictionary::create();
    today->setObject(engine::String::create("9"), "date");
    today->setObject(engine::String::create("11"), "month");
    TextPreprocessor::setProperty("today", today);
    // The stored month 11 prints as 12, so months count from zero. A dictionary used directly as a
    // value gives empty text.
    EXPECT_EQ(run("{= `%0$D.%0$m`, $today}"), "9.12");
    EXPECT_EQ(run("{= $today}"), "");
}

TEST_F(TextLanguage, EscapesAndExpandsReferences) {
    loadTable(
        R"({"t": {"g": {"hello": "~Hello~", "name": "Ann", "nested": "#{t,g,name}!", "lit": "~{= 1+1}~"}}})");
    // Marks keep a block as written, while the same block reached through a reference from
    // unmarked text is evaluated to "2.000000". A missing key or one with two parts expands to
    // nothing, and a fourth part is ignored.
    const TextCase cases[] = {
        {"~{= 1+1} stays~", "{= 1+1} stays"},
        {"~", ""},
        {"~~", ""},
        {"~#{t,g,hello} there~", "Hello there"},
        {"#{t,g,hello}", "Hello"},
        {"~#{t,g,nested}~", "Ann!"},
        {"{= `x`} #{t,g,lit}", "x 2.000000"},
        {"~@{t,g,hello}~", "@{t,g,hello}"},
        {"~#{t,g,missing}|#{t,g}|#{t,g,hello,extra}~", "||Hello"},
        {"{= #{t,g,name}}", ""},
        // The body runs to the last "}" before the next "{", so a later "}" is swallowed as well.
        {"{= #{t,g,name} }", ""},
        {"{= #{t,g,name} {= `?`}}", "Ann?"},
        {"~#{t,g,name}}~", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(TextLanguage, SelfReferencesEndAtTheDepthLimit) {
    loadTable(R"({"t": {"g": {"loop": "#{t,g,loop}x", "twice": "#{t,g,twice}#{t,g,twice}y"}}})");
    // Each level adds one "x" and the innermost reference expands to nothing, so the length equals
    // the limit. The doubling text grows far faster, so its check asks only for a non-empty run of
    // "y".
    EXPECT_EQ(run("~#{t,g,loop}~"), std::string(TextPreprocessorMediator::MAX_REFERENCE_DEPTH, 'x'));
    const std::string twice = run("~#{t,g,twice}~");
    EXPECT_FALSE(twice.empty());
    EXPECT_EQ(twice.find_first_not_of('y'), std::string::npos);
}

TEST_F(TextLanguage, SelfReproducingResultsEnd) {
    // The value is itself the block that reads it, so evaluating never settles; the second form
    // also doubles on each round. Both must end with empty text.
    TextPreprocessor::setProperty("p", "{= $p}");
    EXPECT_EQ(run("{= $p}"), "");
    TextPreprocessor::setProperty("p", "{= $p $p}");
    EXPECT_EQ(run("{= $p}"), "");
    // The budget belongs to one text: the next one evaluates normally.
    EXPECT_EQ(run("{= 1+1}"), "2.000000");
}

TEST_F(TextLanguage, DeepNestingIsCutWithoutOverflowingTheStack) {
    // Builds the given number of "{= " openings around the inner text and closes every one.
    auto nest = [](int levels, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "{= ";
        return text + inner + std::string(static_cast<size_t>(levels), '}');
    };
    EXPECT_EQ(run(nest(10, "x")), "x");
    // Five levels past the limit the whole nested block gives nothing, but the text behind it
    // survives.
    EXPECT_EQ(run(nest(TextPreprocessor::MAX_DEPTH + 5, "x") + " after"), " after");
    // Unclosed braces in such number would exhaust the stack if each cost a nested call.
    EXPECT_EQ(run(std::string(200000, '{')), "");
}

}  // namespace
