/*
 * Parses and prints the track-list texts ("", "all", "none", "2,1") and maps language codes
 * through one fixed table, whose first column, the ISO 639-2/B code, is the one form every other
 * spelling becomes. findLanguage is the shared lookup behind normalLanguage, languageName and
 * languageForLocale. A code found there yields its table entry; normalLanguage keeps an unknown
 * code only when it has three letters. The table's order is also the order languageOptions offers.
 */
#include "track_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vantoro {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct LanguageCodes {
  std::string_view bib;    // ISO 639-2/B, the code Matroska and most files use
  std::string_view other;  // ISO 639-2/T or another usual three-letter code
  std::string_view two;    // ISO 639-1
  std::string_view name;   // in Chinese
};

// The languages people meet in films and music. Files write the B or the T
// code, sometimes the two-letter one; Chinese also as "cmn" or "yue".
constexpr LanguageCodes kLanguages[] = {
    {"chi", "zho", "zh", "中文"},     {"eng", "", "en", "英语"},      {"jpn", "", "ja", "日语"},
    {"kor", "", "ko", "韩语"},        {"fre", "fra", "fr", "法语"},   {"ger", "deu", "de", "德语"},
    {"spa", "", "es", "西班牙语"},    {"rus", "", "ru", "俄语"},      {"ita", "", "it", "意大利语"},
    {"por", "", "pt", "葡萄牙语"},    {"ara", "", "ar", "阿拉伯语"},  {"hin", "", "hi", "印地语"},
    {"tha", "", "th", "泰语"},        {"vie", "", "vi", "越南语"},    {"ind", "", "id", "印度尼西亚语"},
    {"may", "msa", "ms", "马来语"},   {"dut", "nld", "nl", "荷兰语"}, {"swe", "", "sv", "瑞典语"},
    {"pol", "", "pl", "波兰语"},      {"tur", "", "tr", "土耳其语"},  {"gre", "ell", "el", "希腊语"},
    {"heb", "", "he", "希伯来语"},    {"ukr", "", "uk", "乌克兰语"},  {"cze", "ces", "cs", "捷克语"},
    {"hun", "", "hu", "匈牙利语"},    {"fin", "", "fi", "芬兰语"},    {"dan", "", "da", "丹麦语"},
    {"nor", "nob", "no", "挪威语"},
};

const LanguageCodes* findLanguage(std::string_view code) {
  const std::string c = lower(trimmed(code));
  // Mandarin, Cantonese and the simplified and traditional tags all map to kLanguages[0], so the
  // Chinese entry must stay first.
  if (c == "cmn" || c == "yue" || c == "chs" || c == "cht") return &kLanguages[0];
  for (const LanguageCodes& l : kLanguages)
    if (c == l.bib || (!l.other.empty() && c == l.other) || c == l.two) return &l;
  // "zh-CN", "en_US", "pt-BR"
  const size_t cut = c.find_first_of("-_");
  // Retries with the part before the first '-' or '_': "pt-BR" becomes "pt", then the Portuguese
  // entry. cut > 0 keeps "-x" from looking up an empty code.
  if (cut != std::string::npos && cut > 0) return findLanguage(std::string_view(c).substr(0, cut));
  return nullptr;
}

}  // namespace

std::optional<TrackList> parseTrackList(std::string_view text) {
  TrackList list;
  const std::string word = lower(trimmed(text));
  // Empty or all-space text gives a default TrackList, the Rule mode.
  if (word.empty()) return list;
  if (word == "all") return TrackList{TrackList::All, {}};
  if (word == "none") return TrackList{TrackList::None, {}};
  list.mode = TrackList::Listed;
  std::string_view rest = word;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view item = trimmed(rest.substr(0, comma));
    int n = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
    // Each item must be a whole positive int. " 2" is trimmed, but "2a", "", "0" and a number past
    // int's range reject the whole text, so "1,,2" and a trailing comma fail too.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || n < 1) return std::nullopt;
    // A repeat such as "1,2,1" rejects the list, which keeps numbers free of duplicates.
    if (std::find(list.numbers.begin(), list.numbers.end(), n) != list.numbers.end()) return std::nullopt;
    list.numbers.push_back(n);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return list;
}

std::string trackListText(const TrackList& list) {
  switch (list.mode) {
    case TrackList::Rule: return {};
    case TrackList::All: return "all";
    case TrackList::None: return "none";
    case TrackList::Listed: break;
  }
  std::string out;
  for (int n : list.numbers) {
    if (!out.empty()) out += ',';
    out += std::to_string(n);
  }
  return out;
}

std::string normalLanguage(std::string_view code) {
  if (const LanguageCodes* l = findLanguage(code)) return std::string(l->bib);
  const std::string c = lower(trimmed(code));
  // Unknown codes are kept only when they have three letters. "und", "unk", "mis" and "zxx" name
  // no language, so they become "", like an unknown two-letter code such as "xx".
  if (c.size() != 3 || c == "und" || c == "unk" || c == "mis" || c == "zxx") return {};
  return c;
}

bool sameLanguage(std::string_view a, std::string_view b) {
  const std::string na = normalLanguage(a);
  // Two empty or unusable codes never match, so "und" is not the same language as "und".
  return !na.empty() && na == normalLanguage(b);
}

std::vector<std::string> languageList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t cut = text.find_first_of(";,");
    const std::string code = normalLanguage(text.substr(0, cut));
    if (!code.empty() && std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

std::string languageName(std::string_view code) {
  if (const LanguageCodes* l = findLanguage(code)) return std::string(l->name);
  const std::string c = normalLanguage(code);
  return c.empty() ? "未知" : c;
}

const std::vector<LanguageOption>& languageOptions() {
  static const std::vector<LanguageOption> options = [] {
    std::vector<LanguageOption> out;
    for (const LanguageCodes& l : kLanguages) out.push_back({l.bib, l.name});
    return out;
  }();
  return options;
}

std::string languageForLocale(std::string_view localeName) {
  const size_t dot = localeName.find_first_of(".@");
  // Only the part before '.' or '@' is looked up, so "zh_CN.UTF-8" gives "zh_CN" and then "zh"
  // through findLanguage's split; "C" finds nothing and gives "chi".
  if (const LanguageCodes* l = findLanguage(localeName.substr(0, dot))) return std::string(l->bib);
  return "chi";
}

}  // namespace vantoro
