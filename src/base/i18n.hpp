#pragma once
// Translation of the program's Chinese texts into English when the global key gui_lang is "en".
#include <cstddef>
#include <string>
#include <utility>

namespace mrw {

// The dictionary: Chinese source text -> English text, whole messages and formats with placeholders.
extern const std::pair<const char*, const char*> i18nPairs[];
extern const size_t i18nPairCount;

// True when gui_lang is exactly "en"; the global file is read again on every call.
bool uiLangIsEnglish();
// The English text of a constant source text in English mode, else the text unchanged.
std::string tr(const char* text);
// The dictionary lookup alone.
const char* lookupEnglish(const char* text);

}  // namespace mrw
