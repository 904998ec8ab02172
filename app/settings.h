#pragma once
// option.ini: every section, key and default the program keeps between runs.
// Each access reads or writes one key straight from or to the file; nothing
// is cached, and each write replaces the file atomically.

#include <QString>

#include <array>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "catalogue_data.h"
#include "snapshot.h"

namespace vantoro::app {

enum class SettingKey {
  ThreadCount,
  AfterDone,
  ShowPreview,
  ThreadPriority,
  OverwriteFile,
  OutPath,
  SetSkin,
  SnapshotDir,
  SnapshotPicture,
  // The languages tracks are kept by when a row has no choice of its own, as
  // ISO 639-2 codes, most wanted first, ';' between.
  PreferredAudioLanguage,
  PreferredSubtitleLanguage,
  // The preset last chosen (its number) and the text of each of its six
  // advanced entries, for the lists of the next start.
  LastPreset,
  LastResolution,
  LastVideoBitrate,
  LastFrameRate,
  LastAudioBitrate,
  LastSampleRate,
  LastAspect,
};

struct SettingsPlaces {
  QString iniPath;
  QString defaultOutputFolder;
  QString defaultSnapshotFolder;
  // The job list kept while the program runs (see queue_file.h); empty: none is kept.
  QString queueFile;
};

// option.ini beside the executable; on Linux the user's configuration folder
// (~/.config/Vantoro) for an installed program or an executable's folder that
// cannot be written.
SettingsPlaces defaultSettingsPlaces();

// A write the file system refused. The message is for the user.
class SettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the options dialog shows.
struct OptionsState {
  int threadCount = 1;      // 1..19
  int afterDone = 0;        // 0 open folder, 1 shut down, 2 sound, 3 nothing
  int threadPriority = 3;   // 0 idle .. 3 normal
  int overwriteFile = 1;    // 0 overwrite, 1 rename
  bool showPreview = false;
  bool operator==(const OptionsState&) const = default;
};

// The preferred languages of tracks ("chi;eng").
struct TrackLanguages {
  std::string audio;
  std::string subtitles;
  bool operator==(const TrackLanguages&) const = default;
};

// The choice the user made last in the preset and advanced lists.
struct LastChoice {
  int presetNumber = -1;
  std::array<std::string, kAdvancedSlotCount> entries;  // shown texts, indexed by AdvancedSlot; empty: none kept
  bool operator==(const LastChoice&) const = default;
};

class Settings : public preview::SnapshotSettings {
 public:
  explicit Settings(SettingsPlaces places);

  const SettingsPlaces& places() const { return m_places; }
  bool fileExists() const;

  // The stored text, or "Error" when the key is absent (section and key are
  // matched without regard to case; the value is returned as stored).
  QString read(SettingKey key) const;
  void write(SettingKey key, const QString& value);
  static bool isMissing(const QString& value);  // empty or "Error"
  static QString defaultValue(SettingKey key);

  // While starting, a refused write is remembered instead of thrown, so the
  // window still comes up with the defaults; the user is told once.
  void setStartupMode(bool on) { m_startupMode = on; }
  std::optional<QString> takeStartupWriteFailure();

  // The output folder to use; creates it (and writes the default back) as needed.
  QString readOutputFolder();
  // Stores the folder only when it exists.
  void writeOutputFolder(const QString& folder);

  // The skin index to select, or nothing when the current skin stays.
  std::optional<int> readSkin();
  void writeSkin(int index);

  OptionsState readOptions();
  void writeOptions(const OptionsState& state);

  // The stored languages, made one code per language; a missing or unusable
  // key gives the system's language (a name such as "zh_CN"). Writes nothing.
  TrackLanguages readTrackLanguages(const QString& systemLocale);
  void writeTrackLanguages(const TrackLanguages& languages);

  // The choice kept by the last run; nothing when none was kept or its preset
  // is not a number. Whether that preset still exists is the caller's to
  // check. Writes nothing.
  std::optional<LastChoice> readLastChoice() const;
  // All its keys in one write.
  void writeLastChoice(const LastChoice& choice);

  // The two snapshot keys, read and repaired by the snapshot code.
  std::optional<std::string> snapshotFolder() override;
  bool setSnapshotFolder(const std::string& folder, std::string& error) override;
  std::optional<preview::SnapshotType> snapshotType() override;
  bool setSnapshotType(preview::SnapshotType type, std::string& error) override;
  std::string defaultSnapshotFolder() const override { return m_places.defaultSnapshotFolder.toStdString(); }

 private:
  void write(std::initializer_list<std::pair<SettingKey, QString>> values);
  void writeOrRemember(SettingKey key, const QString& value);
  bool writeOrSay(SettingKey key, const QString& value, std::string& error);

  SettingsPlaces m_places;
  bool m_startupMode = false;
  std::optional<QString> m_startupFailure;
};

}  // namespace vantoro::app
