/*
 * Fixes how the text language treats whole texts: quoting, operators, properties, escapes and
 * table references. Each case passes through the mediator's exec(), so expansion of references and
 * evaluation are tested together. Values travel as strings: arithmetic yields six decimals,
 * comparisons yield "true" or "false", and such a result can be an operand of the next operator.
 * The last tests feed in texts that would recurse or grow without end and check that the limits
 * stop them.
 */
#include <string>

#include "engine/base/Values.h"
#include "tests/text/TextFixture.h"

namespace {

using TextLanguage = TextFixture;

// Unquoted spaces vanish, except in text that follows a closed brace. A function name may itself
// be computed: in "{{= =} `y`}" the inner braces produce the "=" that the outer ones call.
TEST_F(TextLanguage, WrapsAndEvaluatesTexts) {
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

// Equality compares text, so 5 and 5.0 differ, yet 1+1 equals 2.000000. "%" works on whole
// numbers: 7.9%2.5 is 7%2, and 10%0.5 divides by zero and gives 0. "&" binds tighter than "|",
// which makes 1|0&0 true. In "!!1" the first "!" finds no operand and gives true, and the second
// negates 1.
TEST_F(TextLanguage, OperatorsAndConversions) {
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
    // Setting a name lowers its case and drops the "-", so this is stored as "count".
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
    // As $p is ordered like a value, it must already stand in postfix position: 1 and 2 come
    // first, then "+" adds them. In the next line "+" finds only the 1, and the 2 is appended to
    // 1.000000.
    EXPECT_EQ(run("{= 1 2 $p}"), "3.000000");
    EXPECT_EQ(run("{= 1 $p 2}"), "1.0000002");
}

TEST_F(TextLanguage, ADictionaryPropertyReachesTheFormatter) {
    auto* today = engine::Dictionary::create();
    today->setObject(engine::String::create("9"), "date");
    today->setObject(engine::String::create("11"), "month");
    TextPreprocessor::setProperty("today", today);
    EXPECT_EQ(run("{= `%0$D.%0$m`, $today}"), "9.12");
    // A dictionary has no text of its own; it is only useful as an argument to a pattern.
    EXPECT_EQ(run("{= $today}"), "");
}

TEST_F(TextLanguage, EscapesAndExpandsReferences) {
    loadTable(
        R"({"t": {"g": {"hello": "~Hello~", "name": "Ann", "nested": "#{t,g,name}!", "lit": "~{= 1+1}~"}}})");
    // References are expanded even between "~" marks, where braces are otherwise kept as text. One
    // with an unknown key, or with two or four parts, becomes nothing.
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
    // Each level adds one x behind its inner reference, and the reference at the limit yields
    // nothing, so the length equals the limit.
    EXPECT_EQ(run("~#{t,g,loop}~"), std::string(TextPreprocessorMediator::MAX_REFERENCE_DEPTH, 'x'));
    // Two references per level could double the output each time, so only its content is checked,
    // not its length.
    const std::string twice = run("~#{t,g,twice}~");
    EXPECT_FALSE(twice.empty());
    EXPECT_EQ(twice.find_first_not_of('y'), std::string::npos);
}

TEST_F(TextLanguage, SelfReproducingResultsEnd) {
    // The property evaluates to its own text, so evaluating results again would never end. A text
    // that uses up its budget yields an empty string.
    TextPreprocessor::setProperty("p", "{= $p}");
    EXPECT_EQ(run("{= $p}"), "");
    TextPreprocessor::setProperty("p", "{= $p $p}");
    EXPECT_EQ(run("{= $p}"), "");
    // The budget belongs to one text: the next one evaluates normally.
    EXPECT_EQ(run("{= 1+1}"), "2.000000");
}

TEST_F(TextLanguage, DeepNestingIsCutWithoutOverflowingTheStack) {
    // Builds balanced nesting: two levels around x give "{= {= x}}".
    auto nest = [](int levels, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "{= ";
        return text + inner + std::string(static_cast<size_t>(levels), '}');
    };
    EXPECT_EQ(run(nest(10, "x")), "x");
    // Nesting beyond the limit loses its value, but the text after it survives.
    EXPECT_EQ(run(nest(TextPreprocessor::MAX_DEPTH + 5, "x") + " after"), " after");
    // None of these braces is closed, so the depth must be bounded even without a matching end.
    EXPECT_EQ(run(std::string(200000, '{')), "");
}

}  // namespace
