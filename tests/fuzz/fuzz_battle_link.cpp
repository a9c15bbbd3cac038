// Fuzz target: the battle-link reader over any text. Reading never fails;
// what it kept, written again, reads back as the same names and chance with
// no fault, and writing that again gives the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/link.h"

namespace {

using namespace marovane;

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Link link = ReadLink(text);
    for (const std::u16string& name : link.names) Require(name.size() <= kLinkNameMax);
    // A chance is only kept with both names.
    if (link.state) Require(!link.names[0].empty() && !link.names[1].empty());

    const auto written = WriteLink(link.names, link.state);
    Require(written.has_value());
    const Link again = ReadLink(*written);
    Require(again.problem == LinkProblem::None);
    Require(again.names == link.names);
    Require(again.state == link.state);
    Require(WriteLink(again.names, again.state) == written);
    return 0;
}
