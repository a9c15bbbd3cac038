// Reference for the name benchmark: glibc's iconv converting the same
// 40-character name (the one bench_rules' BM_MakeStatus40 rates) from UTF-16
// to code page 932, the conversion the abilities are computed from.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

namespace {

void BM_IconvCp932Name40(benchmark::State& state)
{
    const std::u16string name = u"ABCDEFGHIJあいうえおかきくけこ漢字仮名交じり文の名前１２３４５abcd";
    if (name.size() != 40) state.SkipWithError("the name must be 40 code units");
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv has no CP932");
        return;
    }
    char out[128];
    // Every character of the name must convert, or the figure would flatter.
    {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(name.data()));
        std::size_t inLeft = name.size() * 2;
        char* o = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            state.SkipWithError("the name does not convert");
        }
    }
    for (auto _ : state) {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(name.data()));
        std::size_t inLeft = name.size() * 2;
        char* o = out;
        std::size_t outLeft = sizeof out;
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
}
BENCHMARK(BM_IconvCp932Name40);

}  // namespace

BENCHMARK_MAIN();
