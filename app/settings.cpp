/*
 * Reads and writes option.ini through SimpleIni, loading the whole file again for every read and
 * replacing it for every write. Each SettingKey finds its section, key name and default through a
 * fixed table indexed by the enum's position. The typed readers for the output folder, skin and
 * options check the stored text, fall back to defaults and write repaired values back. A refused
 * write throws SettingsWriteError, unless startup mode is on; then only its message is kept for
 * takeStartupWriteFailure. The snapshot accessors turn that exception into an error string
 * instead.
 */
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <string>

// Plain byte strings: the file is UTF-8 and Qt does the decoding.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "atomic_file.h"
#include "default_folders.h"
#include "program_places.h"
#include "queue_file.h"
#include "system_errors.h"
#include "track_choice.h"

namespace vantoro::app {
namespace {

// One row of the key table: where a key lives in the file, and the text defaultValue returns.
struct KeyInfo {
  const char* section;
  const char* name;
  const char* defaultValue;  // written back when the stored value is unusable
};

// Rows must stay in SettingKey's order, one for each of its 18 values; at() throws
// std::out_of_range for a value past them.
const KeyInfo& info(SettingKey key) {
  static const std::array<KeyInfo, 18> kKeys{{
      {"Options", "Thread_Count", "0"},
      {"Options", "After_Done", "0"},
      {"Options", "Show_Preview", "0"},
      {"Options", "Thread_Priority", "3"},
      {"Options", "Overwrite_File", "1"},
      {"OutPath", "OutPath", ""},  // the default output folder, see places
      {"Skin", "SetSkin", "0"},
      {"SnapShot", "Dir", ""},  // the default snapshot folder
      {"SnapShot", "Picture", "BMP"},
      {"Tracks", "PreferredAudioLanguage", ""},  // the system's language
      {"Tracks", "PreferredSubtitleLanguage", ""},
      {"LastChoice", "Preset", ""},
      {"LastChoice", "Resolution", ""},
      {"LastChoice", "VideoBitrate", ""},
      {"LastChoice", "FrameRate", ""},
      {"LastChoice", "AudioBitrate", ""},
      {"LastChoice", "SampleRate", ""},
      {"LastChoice", "Aspect", ""},
  }};
  return kKeys.at(static_cast<size_t>(key));
}

// What read gives for an absent key or an unreadable file; isMissing treats it like an empty
// value, so a stored text of Error also counts as missing.
const QString kMissing = QStringLiteral("Error");

// The options are set before the file is opened, so a failed open still leaves ini configured and
// empty, which write relies on to start a new file; single keys make SetValue replace a value
// instead of adding a second one.
bool loadIni(const QString& path, CSimpleIniA& ini) {
  ini.SetUnicode(true);
  ini.SetSpaces(false);
  ini.SetMultiKey(false);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return ini.LoadData(bytes.constData(), static_cast<size_t>(bytes.size())) >= 0;
}

// The path as the file functions take it: UTF-8 on Windows, the file
// system's own bytes elsewhere.
std::string systemPath(const QString& path) {
#ifdef _WIN32
  return path.toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

// Index of `value` in the accepted texts, or -1.
int indexOf(const QString& value, std::initializer_list<const char*> accepted) {
  // Matching is exact: indexOf("2", {"0","1","2","3"}) gives 2, while " 2" or "02" gives -1.
  int i = 0;
  for (const char* text : accepted) {
    if (value == QLatin1String(text)) return i;
    ++i;
  }
  return -1;
}

}  // namespace

// The settings folder is made before any write needs it to hold option.ini; whether mkpath
// succeeds is not checked here.
SettingsPlaces defaultSettingsPlaces() {
  SettingsPlaces places;
  const QString folder = settingsFolder(QCoreApplication::applicationDirPath(),
                                        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  QDir().mkpath(folder);
  // The same folders the command line uses.
  places.defaultOutputFolder = QString::fromStdString(defaultOutputFolder());
  places.defaultSnapshotFolder = QString::fromStdString(defaultSnapshotFolder());
  places.iniPath = QDir(folder).filePath(QStringLiteral("option.ini"));
  places.queueFile = QString::fromStdString(queueFilePath());
  return places;
}

Settings::Settings(SettingsPlaces places) : m_places(std::move(places)) {}

bool Settings::fileExists() const { return QFileInfo::exists(m_places.iniPath); }

// The file is loaded afresh on each call, so a hand edit is seen at once; an unreadable file gives
// "Error" just as an absent key does.
QString Settings::read(SettingKey key) const {
  CSimpleIniA ini;
  if (!loadIni(m_places.iniPath, ini)) return kMissing;
  const KeyInfo& k = info(key);
  const char* value = ini.GetValue(k.section, k.name, nullptr);
  if (!value) return kMissing;
  // Whole, however long: a value cut short would name another folder.
  return QString::fromUtf8(value);
}

void Settings::write(SettingKey key, const QString& value) { write({{key, value}}); }

// The existing file is loaded first so that keys not named here are kept; when it cannot be read,
// the new file holds only the keys given.
void Settings::write(std::initializer_list<std::pair<SettingKey, QString>> values) {
  CSimpleIniA ini;
  loadIni(m_places.iniPath, ini);
  for (const auto& [key, value] : values) {
    const KeyInfo& k = info(key);
    const QByteArray utf8 = value.toUtf8();
    ini.SetValue(k.section, k.name, utf8.constData());
  }
  std::string text;
  // false: no UTF-8 signature is put at the start of the text.
  ini.Save(text, false);

  // A new file beside it, renamed over it: a file is never left half
  // written, and a link in its place is replaced, never written through, so
  // nothing outside the settings folder changes. The permissions the file has
  // stay; a new one gets those of any new file.
  AtomicWriteOptions options;
  options.keepExistingMode = true;
  // The message names the file in the system's separators with the system's error text;
  // writeOrRemember and writeOrSay are the callers that catch it.
  if (const std::error_code ec = writeFileAtomically(systemPath(m_places.iniPath), text, options)) {
    const QString where = QDir::toNativeSeparators(m_places.iniPath);
    throw SettingsWriteError(QStringLiteral(u"无法写入设置文件“%1”：%2")
                                 .arg(where, QString::fromStdString(systemErrorText(ec)))
                                 .toStdString());
  }
}

bool Settings::isMissing(const QString& value) { return value.isEmpty() || value == kMissing; }

QString Settings::defaultValue(SettingKey key) { return QString::fromUtf8(info(key).defaultValue); }

// Hands the remembered message out once; a second call gives nothing until another failure is kept
// in startup mode.
std::optional<QString> Settings::takeStartupWriteFailure() { return std::exchange(m_startupFailure, std::nullopt); }

// Outside startup mode the error goes on to the caller; inside it only the first failure's message
// is kept, so the user is told of one.
void Settings::writeOrRemember(SettingKey key, const QString& value) {
  try {
    write(key, value);
  } catch (const SettingsWriteError& e) {
    if (!m_startupMode) throw;
    if (!m_startupFailure) m_startupFailure = QString::fromStdString(e.what());
  }
}

// With no file yet, or a stored value that is missing or relative, the default folder is made and
// stored; a stored "out" gives the default, while "/data/videos" is made if needed and returned
// unchanged.
QString Settings::readOutputFolder() {
  auto useDefault = [this] {
    const QString folder = m_places.defaultOutputFolder;
    QDir().mkpath(folder);
    writeOrRemember(SettingKey::OutPath, folder);
    return folder;
  };
  if (!fileExists()) return useDefault();
  const QString stored = read(SettingKey::OutPath);
  // A relative folder would be made wherever the program happened to be
  // started, a different place each time: no folder at all.
  if (isMissing(stored) || QDir::isRelativePath(stored)) return useDefault();
  QDir().mkpath(stored);  // a folder that cannot be made is used all the same
  return stored;
}

// A folder that does not exist is not stored and nothing is reported, so the next start reads back
// the previous folder.
void Settings::writeOutputFolder(const QString& folder) {
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) write(SettingKey::OutPath, folder);
}

// No file writes "0" and gives nothing; a missing value writes "0" and gives 0; " 2 " gives 2 and
// "abc" gives nothing. The index is not range-checked here.
std::optional<int> Settings::readSkin() {
  if (!fileExists()) {
    writeOrRemember(SettingKey::SetSkin, QStringLiteral("0"));
    return std::nullopt;
  }
  const QString stored = read(SettingKey::SetSkin);
  if (isMissing(stored)) {
    writeOrRemember(SettingKey::SetSkin, QStringLiteral("0"));
    return 0;
  }
  // A hand-edited value that is not a whole number leaves the current skin.
  bool ok = false;
  const int index = stored.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return index;
}

void Settings::writeSkin(int index) { write(SettingKey::SetSkin, QString::number(index)); }

// With no file, all five defaults are written and a default state is returned; otherwise each key
// is checked against its accepted texts, and an unusable one is rewritten with its default while
// its field keeps the default value.
OptionsState Settings::readOptions() {
  OptionsState state;
  if (!fileExists()) {
    writeOrRemember(SettingKey::ThreadCount, QStringLiteral("0"));
    writeOrRemember(SettingKey::AfterDone, QStringLiteral("0"));
    writeOrRemember(SettingKey::ShowPreview, QStringLiteral("0"));
    writeOrRemember(SettingKey::ThreadPriority, QStringLiteral("3"));
    writeOrRemember(SettingKey::OverwriteFile, QStringLiteral("1"));
    return state;
  }

  // The confirmed thread count is read back; "0" (written for a missing or
  // unusable value) shows as "1".
  const QString threads = read(SettingKey::ThreadCount);
  bool threadsOk = false;
  const int count = threads.toInt(&threadsOk, 10);
  // "0" gives 1 and is not rewritten; "4" gives 4; "04" fails the round trip through
  // QString::number, and "20" is out of range, so both are rewritten as "0" and leave threadCount
  // at 1.
  if (threads == QLatin1String("0")) {
    state.threadCount = 1;
  } else if (threadsOk && count >= 1 && count <= 19 && threads == QString::number(count)) {
    state.threadCount = count;
  } else {
    writeOrRemember(SettingKey::ThreadCount, defaultValue(SettingKey::ThreadCount));
  }

  const QString afterDone = read(SettingKey::AfterDone);
  state.afterDone = indexOf(afterDone, {"0", "1", "2", "3"});
  if (state.afterDone < 0) {
    state.afterDone = 0;
    writeOrRemember(SettingKey::AfterDone, defaultValue(SettingKey::AfterDone));
  }

  const QString priority = read(SettingKey::ThreadPriority);
  state.threadPriority = indexOf(priority, {"0", "1", "2", "3"});
  if (state.threadPriority < 0) {
    state.threadPriority = 3;
    writeOrRemember(SettingKey::ThreadPriority, defaultValue(SettingKey::ThreadPriority));
  }

  const QString overwrite = read(SettingKey::OverwriteFile);
  state.overwriteFile = indexOf(overwrite, {"0", "1"});
  if (state.overwriteFile < 0) {
    state.overwriteFile = 1;
    writeOrRemember(SettingKey::OverwriteFile, defaultValue(SettingKey::OverwriteFile));
  }

  // "1" turns the preview on; "0" or anything else leaves it off, and anything else is also
  // rewritten.
  const int preview = indexOf(read(SettingKey::ShowPreview), {"0", "1"});
  state.showPreview = preview == 1;
  if (preview < 0) writeOrRemember(SettingKey::ShowPreview, defaultValue(SettingKey::ShowPreview));
  return state;
}

// Five separate writes, each loading and replacing the file: a refusal part way through throws
// with the earlier keys already stored.
void Settings::writeOptions(const OptionsState& state) {
  write(SettingKey::ThreadCount, QString::number(state.threadCount));
  write(SettingKey::AfterDone, QString::number(state.afterDone));
  write(SettingKey::ShowPreview, state.showPreview ? QStringLiteral("1") : QStringLiteral("0"));
  write(SettingKey::ThreadPriority, QString::number(state.threadPriority));
  write(SettingKey::OverwriteFile, QString::number(state.overwriteFile));
}

// Each key's list goes through languageList and is joined again with ';'; when that gives nothing,
// the language for systemLocale is used for that key.
TrackLanguages Settings::readTrackLanguages(const QString& systemLocale) {
  const std::string fallback = languageForLocale(systemLocale.toStdString());
  const auto stored = [&](SettingKey key) {
    std::string joined;
    for (const std::string& code : languageList(read(key).toStdString())) {
      if (!joined.empty()) joined += ';';
      joined += code;
    }
    return joined.empty() ? fallback : joined;
  };
  return {stored(SettingKey::PreferredAudioLanguage), stored(SettingKey::PreferredSubtitleLanguage)};
}

void Settings::writeTrackLanguages(const TrackLanguages& languages) {
  write(SettingKey::PreferredAudioLanguage, QString::fromStdString(languages.audio));
  write(SettingKey::PreferredSubtitleLanguage, QString::fromStdString(languages.subtitles));
}

namespace {
// In the order of LastChoice::entries; writeLastChoice names its six indices one by one.
constexpr std::array<SettingKey, kAdvancedSlotCount> kLastEntryKeys{
    SettingKey::LastResolution,   SettingKey::LastVideoBitrate, SettingKey::LastFrameRate,
    SettingKey::LastAudioBitrate, SettingKey::LastSampleRate,   SettingKey::LastAspect};
}  // namespace

// The preset text is trimmed and must be a whole number of at least zero ("12 " gives 12, "-1" or
// "x" gives nothing); entries are not trimmed, and absent ones stay empty instead of holding
// "Error".
std::optional<LastChoice> Settings::readLastChoice() const {
  const QString number = read(SettingKey::LastPreset).trimmed();
  if (isMissing(number)) return std::nullopt;
  bool ok = false;
  LastChoice choice;
  choice.presetNumber = number.toInt(&ok, 10);
  if (!ok || choice.presetNumber < 0) return std::nullopt;
  for (int s = 0; s < kAdvancedSlotCount; ++s) {
    const QString entry = read(kLastEntryKeys[static_cast<size_t>(s)]);
    if (!isMissing(entry)) choice.entries[static_cast<size_t>(s)] = entry.toStdString();
  }
  return choice;
}

// All seven keys change in a single file replacement, so the stored preset and its entries always
// come from the same choice; empty entries are stored as empty values.
void Settings::writeLastChoice(const LastChoice& choice) {
  const auto entry = [&choice](int s) { return QString::fromStdString(choice.entries[static_cast<size_t>(s)]); };
  write({{SettingKey::LastPreset, QString::number(choice.presetNumber)},
         {kLastEntryKeys[0], entry(0)},
         {kLastEntryKeys[1], entry(1)},
         {kLastEntryKeys[2], entry(2)},
         {kLastEntryKeys[3], entry(3)},
         {kLastEntryKeys[4], entry(4)},
         {kLastEntryKeys[5], entry(5)}});
}

// The stored text as it is, with no check that the folder exists.
std::optional<std::string> Settings::snapshotFolder() {
  const QString stored = read(SettingKey::SnapshotDir);
  if (isMissing(stored)) return std::nullopt;
  return stored.toStdString();
}

bool Settings::setSnapshotFolder(const std::string& folder, std::string& error) {
  return writeOrSay(SettingKey::SnapshotDir, QString::fromStdString(folder), error);
}

// The raw text, "Error" for an absent key, is left to parseSnapshotType to judge.
std::optional<preview::SnapshotType> Settings::snapshotType() {
  return preview::parseSnapshotType(read(SettingKey::SnapshotPicture).toStdString());
}

bool Settings::setSnapshotType(preview::SnapshotType type, std::string& error) {
  return writeOrSay(SettingKey::SnapshotPicture, QString::fromLatin1(preview::snapshotTypeText(type)), error);
}

// Turns a refused write into false and the user's message for the snapshot code; startup mode
// plays no part here.
bool Settings::writeOrSay(SettingKey key, const QString& value, std::string& error) {
  try {
    write(key, value);
    return true;
  } catch (const SettingsWriteError& e) {
    error = e.what();
    return false;
  }
}

}  // namespace vantoro::app
