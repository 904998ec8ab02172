#pragma once
// The words of a choice of tracks as rows, the saved list and the command
// line write them ("all", "none", "2,1"), and the languages tracks are
// labelled with. Pure; shared by the window, the command line and the engine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantoro {

struct TrackList {
  enum Mode { Rule, All, None, Listed };
  Mode mode = Rule;          // Rule: "" - what the preset and the preferences say
  std::vector<int> numbers;  // Listed: 1-based track numbers, in the order given, no repeats
  bool operator==(const TrackList&) const = default;
};

// "", "all", "none" or numbers joined by ','; spaces around them are taken.
// nullopt for anything else (0, negative numbers, repeats, words).
std::optional<TrackList> parseTrackList(std::string_view text);
// The text parseTrackList reads back.
std::string trackListText(const TrackList& list);

// A language code as files write it, made one code per language: ISO 639-2/B
// ("chi", "ger"), so that "zho", "zh", "cmn" and "chi" are equal. Lower case;
// "" for "", "und" and unknown words of other lengths.
std::string normalLanguage(std::string_view code);
bool sameLanguage(std::string_view a, std::string_view b);

// "chi;eng" -> {"chi", "eng"}, each normalised, empties and repeats dropped.
std::vector<std::string> languageList(std::string_view text);

// The language's name in Chinese for the common ones ("中文", "英语"), else
// the code itself; "未知" for "".
std::string languageName(std::string_view code);

// The languages offered as preferences, in the order they are offered.
struct LanguageOption {
  std::string_view code;  // ISO 639-2/B
  std::string_view name;  // in Chinese
};
const std::vector<LanguageOption>& languageOptions();

// The preference for a system language name ("zh_CN.UTF-8", "en-US", "ja"):
// its ISO 639-2/B code; "chi" when it has none the list offers, or for C.
std::string languageForLocale(std::string_view localeName);

}  // namespace vantoro
