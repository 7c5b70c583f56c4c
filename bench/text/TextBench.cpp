// Texts per second of the text language on representative table texts, beside ICU's MessageFormat
// formatting the equivalent plural message in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include "engine/base/Ref.h"
#include "game/core/Facade.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"

namespace {

// The reference text looks up ZRK, level, 0 here, which leads to "~Lyra~"; the table must be
// loaded before that text is evaluated.
const char* const kTable = R"({"ZRK": {"level": {"0": "~Lyra~"}, "err": {"need_conn": "~No connection~"}}})";

const char* const kPlain = "~No connection to the server. Check your network and try again.~";
const char* const kPlural = "{casen $count, 1, `%d звезда`, 2, `%d звезды`, 3, `%d звёзд`}";
const char* const kFormat = "{format `%10l:.s|%5:0d|%8.2f`, `Orion`, $count, 3.14159}";
// The condition flips at a count of 2: count 1 gives 1+1=2 and fails, count 2 gives 3 and passes.
// Of the eight counts only 0 and 1 take the `no wins` side, so both branches get measured.
const char* const kNested = "{? {= $count+1>=3}, {format `%d wins`, $count*2}, `no wins`}";
const char* const kReference = "~Level: #{ZRK,level,0}~";

// Chosen to reach each Russian plural form: 1 and 21 take the first, 2, 3 and 104 the second, 5,
// 12 and 0 the third. The loops index with `% 8`, so the length must stay eight.
const int kCounts[] = {1, 2, 5, 21, 12, 104, 0, 3};

// The static initialiser runs once per process, so all benchmarks share one registered mediator,
// one loaded table and the "ru" locale, and none of that setup is timed after the first call.
TextPreprocessorMediator* setUp() {
    static TextPreprocessorMediator* mediator = [] {
        auto* created = new TextPreprocessorMediator();
        Facade::getInstance()->registerMediator(created);
        TextUtil::getInstance()->loadTable(kTable);
        TextPreprocessor::setProperty("locale", "ru");
        return created;
    }();
    return mediator;
}

// Cycles through `count` texts and the eight counts independently. Setting the property is part of
// the timed loop, so even texts that never read `$count` pay for it.
void evaluate(benchmark::State& state, const char* const* texts, size_t count) {
    TextPreprocessorMediator* mediator = setUp();
    size_t i = 0;
    for (auto _ : state) {
        TextPreprocessor::setProperty("count", kCounts[i % 8]);
        benchmark::DoNotOptimize(mediator->exec(texts[i % count]));
        // The increment comes after both uses of `i`. Draining every 1024 rounds keeps
        // autoreleased objects from piling up over a long run while spreading the cost of the
        // drain thinly.
        if (++i % 1024 == 0) engine::AutoreleasePool::shared().drain();
    }
    engine::AutoreleasePool::shared().drain();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PlainSentence(benchmark::State& state) {
    // The address of a single constant serves as an array of one; with a count of 1, `i % 1`
    // always picks index 0.
    evaluate(state, &kPlain, 1);
}

void BM_CasenPlural(benchmark::State& state) {
    evaluate(state, &kPlural, 1);
}

void BM_FormatWidths(benchmark::State& state) {
    evaluate(state, &kFormat, 1);
}

void BM_NestedAssert(benchmark::State& state) {
    evaluate(state, &kNested, 1);
}

void BM_Reference(benchmark::State& state) {
    evaluate(state, &kReference, 1);
}

void BM_RepresentativeMix(benchmark::State& state) {
    // Five texts against eight counts share no common factor, so each text meets each count once
    // in every 40 iterations.
    static const char* const mix[] = {kPlain, kPlural, kFormat, kNested, kReference};
    evaluate(state, mix, 5);
}

// The same plural message in ICU: a cached MessageFormat, formatted with the count and converted to UTF-8
// as the game's strings are.
void BM_IcuPlural(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(
        icu::UnicodeString::fromUTF8(
            "{0, plural, one {# звезда} few {# звезды} many {# звёзд} other {# звезды}}"),
        icu::Locale("ru"), status);
    // The pattern is compiled once, outside the timed loop; a pattern that fails ends this
    // benchmark with an error instead of timing calls that do nothing.
    if (U_FAILURE(status)) {
        state.SkipWithError("MessageFormat did not compile");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        icu::Formattable arguments[] = {icu::Formattable(static_cast<int32_t>(kCounts[i++ % 8]))};
        icu::UnicodeString out;
        icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
        format.format(arguments, 1, out, position, status);
        // The conversion stays inside the loop because ICU works in UTF-16, while the game's side
        // of the comparison yields its strings directly.
        std::string utf8;
        out.toUTF8String(utf8);
        benchmark::DoNotOptimize(utf8);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_PlainSentence);
BENCHMARK(BM_CasenPlural);
BENCHMARK(BM_FormatWidths);
BENCHMARK(BM_NestedAssert);
BENCHMARK(BM_Reference);
BENCHMARK(BM_RepresentativeMix);
BENCHMARK(BM_IcuPlural);

BENCHMARK_MAIN();
