/*
 * Swaps constant texts for English ones through a hash map filled once from the pair array; tr
 * hands back the given text outside English mode or when no pair matches.
 */
#include "base/i18n.hpp"

#include <string_view>
#include <unordered_map>

#include "base/settings.hpp"

namespace mrw {

namespace {
const std::unordered_map<std::string_view, const char*>& dict() {
    static const auto table = [] {
        std::unordered_map<std::string_view, const char*> m;
        m.reserve(i18nPairCount);
        // emplace keeps the entry already there, so a later duplicate of a source text has no
        // effect.
        for (size_t i = 0; i < i18nPairCount; i++) m.emplace(i18nPairs[i].first, i18nPairs[i].second);
        return m;
    }();
    return table;
}
}  // namespace

bool uiLangIsEnglish() { return guiPref("gui_lang", "auto") == "en"; }

const char* lookupEnglish(const char* text) {
    auto it = dict().find(text);
    return it == dict().end() ? nullptr : it->second;
}

std::string tr(const char* text) {
    if (!uiLangIsEnglish()) return text;
    const char* en = lookupEnglish(text);
    return en ? en : text;
}

}  // namespace mrw
