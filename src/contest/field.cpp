// The field of reference names, compiled in so that no build reads a file.
#include "contest/contest.h"

#include "game/utf.h"

namespace marovane::contest {
namespace {

constexpr std::u16string_view kField[] = {
#include "field_table.inc"
};

}  // namespace

std::span<const std::u16string_view> Field() { return kField; }

std::uint64_t FieldDigest() {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const std::u16string_view name : kField) {
        std::string bytes = Utf16ToUtf8(name);
        bytes += '\n';
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001B3u;
        }
    }
    return hash;
}

}  // namespace marovane::contest
