#pragma once
// A row's own choice of tracks: read from and written to its columns, the
// tracks the rule keeps when the row has none, and the words its tooltip
// says. No window: the window's dialog and the saved list go through here.

#include <optional>
#include <string>
#include <vector>

#include "job_row.h"
#include "records.h"
#include "track_choice.h"

namespace vantoro {

struct RowTrackChoice {
  TrackList audio;       // Rule: the preset and the preferred languages decide
  TrackList subtitles;   // Rule: every subtitle track the container holds
  int burnSubtitle = 0;  // 1-based subtitle track drawn into the picture; 0: none
  bool operator==(const RowTrackChoice&) const = default;
};

// What a change of the choice sets; a part left out (nullopt) stays as each
// row has it, so one change can go to rows that had choices of their own.
struct TrackChoiceEdit {
  std::optional<TrackList> audio = std::nullopt;
  std::optional<TrackList> subtitles = std::nullopt;
  std::optional<int> burnSubtitle = std::nullopt;
  RowTrackChoice appliedTo(RowTrackChoice choice) const;
  bool operator==(const TrackChoiceEdit&) const = default;
};

// The row's columns; a text that cannot be read counts as the rule.
RowTrackChoice trackChoiceOf(const JobRow& row);
void setTrackChoice(JobRow& row, const RowTrackChoice& choice);
// Whether the three texts are ones setTrackChoice writes ("" included).
bool validTrackChoiceTexts(const std::string& audio, const std::string& subtitles, const std::string& burn);

// The file's tracks of one kind, in their order.
std::vector<TTrackInfo> tracksOfKind(const std::vector<TTrackInfo>& tracks, TTrackInfo::Kind kind);

// The audio tracks the rule keeps, by number: every one when the preset keeps
// all, else one: the first track in the first preferred language that has
// one, else the one with the most channels (the first of equals).
std::vector<int> ruleAudioTracks(const std::vector<TTrackInfo>& tracks, bool keepAll,
                                 const std::string& preferredLanguages);

// The numbers `list` keeps out of `count` tracks; `rule` stands for Rule.
std::vector<int> keptNumbers(const TrackList& list, int count, const std::vector<int>& rule);

// Ticks as a list: "all" when every track is ticked, "none" when none is.
TrackList listOfTicks(const std::vector<int>& ticked, int count);

// What the row's tooltip says of its choice, e.g.
// "音轨：1 中文、2 英语　字幕：不保留　烧录字幕：2 中文"; the tracks, when known,
// give each number its language. Empty when the row leaves it all to the rule.
std::string trackChoiceSummary(const JobRow& row, const std::vector<TTrackInfo>& tracks);

}  // namespace vantoro
