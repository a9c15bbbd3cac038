// gen-field: makes the field of reference names that strength tests play
// against, from the game's own generator and a fixed seed.
//
//   gen-field OUTDIR   writes OUTDIR/field.txt (UTF-8, one name a line) and
//                      OUTDIR/field_table.inc (the same names for the build)
//
// Names are put together from Japanese syllables: hiragana names, katakana
// names and romaji names (the same syllables in Latin letters, capitalised),
// two to four syllables long, every name different. The names are made up
// here and belong to the project like its code.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "game/random.h"
#include "game/utf.h"

namespace {

using marovane::Draw;
using marovane::GameRandom;

constexpr std::uint64_t kSeed = 20261213;
constexpr std::size_t kNames = 1000;

struct Syllable {
    const char16_t* kana;  // hiragana
    const char* romaji;
};

// Syllables a name may start with.
constexpr Syllable kSyllables[] = {
    {u"あ", "a"},    {u"い", "i"},    {u"う", "u"},    {u"え", "e"},    {u"お", "o"},    {u"か", "ka"},
    {u"き", "ki"},   {u"く", "ku"},   {u"け", "ke"},   {u"こ", "ko"},   {u"さ", "sa"},   {u"し", "shi"},
    {u"す", "su"},   {u"せ", "se"},   {u"そ", "so"},   {u"た", "ta"},   {u"ち", "chi"},  {u"つ", "tsu"},
    {u"て", "te"},   {u"と", "to"},   {u"な", "na"},   {u"に", "ni"},   {u"ぬ", "nu"},   {u"ね", "ne"},
    {u"の", "no"},   {u"は", "ha"},   {u"ひ", "hi"},   {u"ふ", "fu"},   {u"へ", "he"},   {u"ほ", "ho"},
    {u"ま", "ma"},   {u"み", "mi"},   {u"む", "mu"},   {u"め", "me"},   {u"も", "mo"},   {u"や", "ya"},
    {u"ゆ", "yu"},   {u"よ", "yo"},   {u"ら", "ra"},   {u"り", "ri"},   {u"る", "ru"},   {u"れ", "re"},
    {u"ろ", "ro"},   {u"わ", "wa"},   {u"が", "ga"},   {u"ぎ", "gi"},   {u"ぐ", "gu"},   {u"げ", "ge"},
    {u"ご", "go"},   {u"ざ", "za"},   {u"じ", "ji"},   {u"ず", "zu"},   {u"ぜ", "ze"},   {u"ぞ", "zo"},
    {u"だ", "da"},   {u"で", "de"},   {u"ど", "do"},   {u"ば", "ba"},   {u"び", "bi"},   {u"ぶ", "bu"},
    {u"べ", "be"},   {u"ぼ", "bo"},   {u"ぱ", "pa"},   {u"ぴ", "pi"},   {u"ぷ", "pu"},   {u"ぺ", "pe"},
    {u"ぽ", "po"},   {u"きょ", "kyo"}, {u"しゅ", "shu"}, {u"しょ", "sho"}, {u"ちゃ", "cha"}, {u"りょ", "ryo"},
    {u"じゅ", "ju"},
};
// Syllables that only follow another: the moraic n and long vowels.
constexpr Syllable kTails[] = {{u"ん", "n"}, {u"う", "u"}, {u"い", "i"}};

std::u16string Katakana(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= 0x3041 && c <= 0x3096) c = static_cast<char16_t>(c + 0x60);
    }
    return text;
}

std::u16string MakeName(GameRandom& random) {
    const int script = Draw(random, 10);  // 0..3 hiragana, 4..6 katakana, 7..9 romaji
    const int syllables = 2 + Draw(random, 3);
    std::u16string kana;
    std::string romaji;
    for (int k = 0; k < syllables; ++k) {
        const bool tail = k > 0 && Draw(random, 6) == 0;
        const Syllable& s = tail ? kTails[Draw(random, static_cast<int>(std::size(kTails)))]
                                 : kSyllables[Draw(random, static_cast<int>(std::size(kSyllables)))];
        kana += s.kana;
        romaji += s.romaji;
    }
    if (script <= 3) return kana;
    if (script <= 6) return Katakana(kana);
    romaji[0] = static_cast<char>(romaji[0] - 'a' + 'A');
    return std::u16string(romaji.begin(), romaji.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gen-field OUTDIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    GameRandom random(kSeed);
    std::set<std::u16string> seen;
    std::vector<std::u16string> names;
    while (names.size() < kNames) {
        std::u16string name = MakeName(random);
        if (seen.insert(name).second) names.push_back(std::move(name));
    }
    std::ofstream text(dir + "/field.txt", std::ios::binary);
    std::ofstream table(dir + "/field_table.inc", std::ios::binary);
    table << "// The field of reference names, made by tools/gen-field from its fixed\n"
             "// seed; the same names as field.txt, in order. Do not edit.\n";
    for (const std::u16string& name : names) {
        const std::string utf8 = marovane::Utf16ToUtf8(name);
        text << utf8 << '\n';
        table << "u\"" << utf8 << "\",\n";
    }
    text.flush();
    table.flush();
    if (!text || !table) {
        std::cerr << "gen-field: cannot write to " << dir << "\n";
        return 1;
    }
    return 0;
}
