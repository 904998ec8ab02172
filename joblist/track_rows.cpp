/*
 * Handles a row's own choice of audio and subtitle tracks and of the subtitle to burn in, kept as
 * text in three job-row columns. trackChoiceOf parses those columns into a RowTrackChoice,
 * setTrackChoice writes one back, and validTrackChoiceTexts checks the same texts for saved lists.
 * ruleAudioTracks, keptNumbers and listOfTicks turn rules and ticked boxes into track numbers and
 * back, and trackChoiceSummary builds the one-line text that describes a row's choice.
 */
#include "track_rows.h"

#include <algorithm>
#include <charconv>

namespace vantoro {

namespace {

// Empty text means no burnt track (0); anything else must be a whole positive decimal number, so
// "0", "-1" and "2x" are refused.
std::optional<int> burnNumber(const std::string& text) {
  if (text.empty()) return 0;
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

// Matches on each track's Number field, not its position in the vector, and returns nullptr when
// no track has it.
const TTrackInfo* trackNumbered(const std::vector<TTrackInfo>& tracks, int number) {
  for (const TTrackInfo& t : tracks)
    if (t.Number == number) return &t;
  return nullptr;
}

// "2 英语"; the number alone when the file's tracks are not known.
std::string trackLabel(const std::vector<TTrackInfo>& tracks, int number) {
  std::string label = std::to_string(number);
  if (const TTrackInfo* t = trackNumbered(tracks, number)) label += " " + languageName(t->Language);
  return label;
}

std::string trackLabels(const std::vector<TTrackInfo>& tracks, const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) {
    if (!text.empty()) text += "、";
    text += trackLabel(tracks, n);
  }
  return text;
}

// One kind's part of the summary; `left` is a track not to name (the burnt one).
std::string keptText(const TrackList& list, const std::vector<TTrackInfo>& tracks, int left = 0) {
  // Rule and None name no tracks, and All with no known tracks answers in words. Otherwise the
  // numbers minus left are labelled, and if none remain the text reads as none kept. Example:
  // Listed {1, 2} with track 2 burnt names only track 1.
  std::vector<int> numbers;
  switch (list.mode) {
    case TrackList::Rule:
      return "默认";
    case TrackList::None:
      return "不保留";
    case TrackList::All:
      if (tracks.empty()) return "全部";
      for (const TTrackInfo& t : tracks) numbers.push_back(t.Number);
      break;
    case TrackList::Listed:
      numbers = list.numbers;
      break;
  }
  std::erase(numbers, left);
  return numbers.empty() ? "不保留" : trackLabels(tracks, numbers);
}

}  // namespace

// Only the parts this edit sets replace those of choice; the unset parts keep choice's values.
RowTrackChoice TrackChoiceEdit::appliedTo(RowTrackChoice choice) const {
  if (audio) choice.audio = *audio;
  if (subtitles) choice.subtitles = *subtitles;
  if (burnSubtitle) choice.burnSubtitle = *burnSubtitle;
  return choice;
}

// A track column that does not parse leaves that part at its default, and a burn column that is
// not a positive number gives 0, so this never fails on a damaged row.
RowTrackChoice trackChoiceOf(const JobRow& row) {
  RowTrackChoice choice;
  if (const auto audio = parseTrackList(row[kColAudioTracks])) choice.audio = *audio;
  if (const auto subtitles = parseTrackList(row[kColSubtitleTracks])) choice.subtitles = *subtitles;
  choice.burnSubtitle = burnNumber(row[kColBurnSubtitle]).value_or(0);
  return choice;
}

void setTrackChoice(JobRow& row, const RowTrackChoice& choice) {
  row[kColAudioTracks] = trackListText(choice.audio);
  row[kColSubtitleTracks] = trackListText(choice.subtitles);
  // A burn value of 0 writes an empty column, which burnNumber reads back as 0.
  row[kColBurnSubtitle] = choice.burnSubtitle > 0 ? std::to_string(choice.burnSubtitle) : std::string();
}

bool validTrackChoiceTexts(const std::string& audio, const std::string& subtitles, const std::string& burn) {
  return parseTrackList(audio).has_value() && parseTrackList(subtitles).has_value() && burnNumber(burn).has_value();
}

std::vector<TTrackInfo> tracksOfKind(const std::vector<TTrackInfo>& tracks, TTrackInfo::Kind kind) {
  std::vector<TTrackInfo> out;
  for (const TTrackInfo& t : tracks)
    if (t.TrackKind == kind) out.push_back(t);
  return out;
}

// No audio gives no tracks, and keepAll takes every audio track. Otherwise the first preferred
// language, in list order, that any track has picks the first such track; failing that, the track
// with the most channels wins, the earlier one on a tie.
std::vector<int> ruleAudioTracks(const std::vector<TTrackInfo>& tracks, bool keepAll,
                                 const std::string& preferredLanguages) {
  const std::vector<TTrackInfo> audio = tracksOfKind(tracks, TTrackInfo::Audio);
  std::vector<int> numbers;
  if (audio.empty()) return numbers;
  if (keepAll) {
    for (const TTrackInfo& t : audio) numbers.push_back(t.Number);
    return numbers;
  }
  for (const std::string& language : languageList(preferredLanguages))
    for (const TTrackInfo& t : audio)
      if (sameLanguage(t.Language, language)) return {t.Number};
  const TTrackInfo* most = &audio.front();
  for (const TTrackInfo& t : audio)
    if (t.Channels > most->Channels) most = &t;
  return {most->Number};
}

// All means 1..count (count 3 gives {1, 2, 3}), and Listed keeps only numbers not above count, so
// tracks the file lacks are dropped.
std::vector<int> keptNumbers(const TrackList& list, int count, const std::vector<int>& rule) {
  std::vector<int> numbers;
  switch (list.mode) {
    case TrackList::Rule:
      return rule;
    case TrackList::None:
      return numbers;
    case TrackList::All:
      for (int n = 1; n <= count; ++n) numbers.push_back(n);
      return numbers;
    case TrackList::Listed:
      break;
  }
  for (const int n : list.numbers)
    if (n <= count) numbers.push_back(n);
  return numbers;
}

// No ticks gives None, as many ticks as tracks (with count above 0) gives All, and anything else
// gives the ticked numbers sorted.
TrackList listOfTicks(const std::vector<int>& ticked, int count) {
  if (ticked.empty()) return TrackList{TrackList::None, {}};
  if (count > 0 && static_cast<int>(ticked.size()) == count) return TrackList{TrackList::All, {}};
  TrackList list{TrackList::Listed, ticked};
  std::sort(list.numbers.begin(), list.numbers.end());
  return list;
}

std::string trackChoiceSummary(const JobRow& row, const std::vector<TTrackInfo>& tracks) {
  const RowTrackChoice choice = trackChoiceOf(row);
  // A row with the default choice gets no summary text.
  if (choice == RowTrackChoice{}) return {};
  const std::vector<TTrackInfo> subtitles = tracksOfKind(tracks, TTrackInfo::Subtitle);
  std::string text = "音轨：" + keptText(choice.audio, tracksOfKind(tracks, TTrackInfo::Audio));
  // The burnt subtitle is left out of the kept subtitles because it is named on its own after
  // them.
  text += "　字幕：" + keptText(choice.subtitles, subtitles, choice.burnSubtitle);
  text += "　烧录字幕：";
  text += choice.burnSubtitle > 0 ? trackLabel(subtitles, choice.burnSubtitle) : std::string("不烧录");
  return text;
}

}  // namespace vantoro
