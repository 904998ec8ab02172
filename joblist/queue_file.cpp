/*
 * Saves the job list to a JSON file and reads it back, so that unfinished rows can be restored
 * after a run that did not end cleanly. queueToJson turns each QueuedRow into an object and puts
 * the array under a header holding the format name and kQueueFileVersion. queueFromJson checks
 * that header, then rebuilds every row through rowFromJson and refuses the whole list if any one
 * row fails. writeQueueFile and readQueueFile add the disk work: creating the folder, an atomic
 * owner-only write, and size and type checks before reading. removeQueueFile deletes the file
 * together with leftovers of interrupted writes, while rowsToRestore and queuedRowFrom convert
 * between saved rows and job-list rows.
 */
#include "queue_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "atomic_file.h"
#include "catalogue.h"
#include "file_names.h"
#include "system_errors.h"
#include "track_rows.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantoro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The value of the "format" key: queueFromJson calls any document without it Foreign, and
// startsAsOurs matches unparsable text against it.
constexpr std::string_view kFormat = "vantoro-queue";
// 64 MiB, that is 67,108,864 bytes; readQueueFile reports a larger file as Foreign without reading
// it.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;  // far above any list a person makes

// Strict UTF-8 check that rejects overlong forms (lead bytes 0xc0 and 0xc1, plus the range checks
// below), UTF-16 surrogates, code points above U+10FFFF, and truncated or stray continuation
// bytes. For example, 0xc3 0xa9 gives cp = 0x03, then (0x03 << 6) | 0x29 = 0xe9.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more;
    uint32_t cp;
    if (c >= 0xc2 && c <= 0xdf) more = 1, cp = c & 0x1f;
    else if (c >= 0xe0 && c <= 0xef) more = 2, cp = c & 0x0f;
    else if (c >= 0xf0 && c <= 0xf4) more = 3, cp = c & 0x07;
    else return false;
    // At least more + 1 bytes must remain from i, counting the lead byte; otherwise the sequence
    // is cut off at the end of the text.
    if (s.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Two-byte forms need no check here because lead bytes below 0xc2 were already refused;
    // three-byte forms must reach U+0800 and avoid surrogates, and four-byte forms must lie in
    // U+10000..U+10FFFF.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (more == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    i += more + 1;
  }
  return true;
}

// Lowercase hex, two digits per byte, high nibble first: the byte 0x41 becomes "41".
std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Inverse of toHex, accepting only the lowercase digits toHex writes; an odd length or any other
// character gives nullopt.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// A text field: as itself when it is UTF-8, else its bytes in hex under key + "Bytes".
void putText(json& j, const char* key, const std::string& text) {
  // Text goes in as a JSON string only when validUtf8 accepts it, because the JSON library
  // serialises strings as UTF-8; other bytes, such as an arbitrary Linux file name, go in as hex
  // under a key like "inputBytes".
  if (validUtf8(text)) j[key] = text;
  else j[std::string(key) + "Bytes"] = toHex(text);
}

// Reads what putText wrote, and the plain key wins: if it exists but is not a string, the field is
// invalid and there is no fallback to the hex key. A hex value that is not a string or not valid
// hex also gives nullopt, as does having neither key.
std::optional<std::string> getText(const json& j, const char* key) {
  if (const auto it = j.find(key); it != j.end()) {
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }
  if (const auto it = j.find(std::string(key) + "Bytes"); it != j.end() && it->is_string())
    return fromHex(it->get_ref<const std::string&>());
  return std::nullopt;
}

// Only JSON integers count; a float such as 3.0 or a numeric string gives nullopt.
std::optional<int64_t> getInt(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// Waiting, and any value outside the listed cases, falls through to "waiting"; rowFromJson maps
// the three names back.
const char* statusName(QueuedStatus s) {
  switch (s) {
    case QueuedStatus::Done: return "done";
    case QueuedStatus::Failed: return "failed";
    case QueuedStatus::Waiting: break;
  }
  return "waiting";
}

// Rebuilds one row, returning nullopt when any required field is missing, has the wrong type or is
// out of range; queueFromJson turns that into BadRow for the whole list.
std::optional<QueuedRow> rowFromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  QueuedRow row;
  const auto input = getText(j, "input");
  const auto output = getText(j, "output");
  const auto category = getInt(j, "category");
  const auto preset = getInt(j, "preset");
  const auto number = getInt(j, "presetNumber");
  const auto clipStart = getInt(j, "clipStartUs");
  const auto clipLength = getInt(j, "clipLengthUs");
  const auto advanced = j.find("advanced");
  const auto status = j.find("status");
  // An empty input path is refused but an empty output name is kept, and "advanced" must hold
  // exactly as many entries as row.advanced has.
  if (!input || input->empty() || !output || !category || !preset || !number || !clipStart || !clipLength ||
      advanced == j.end() || !advanced->is_array() || advanced->size() != row.advanced.size() || status == j.end() ||
      !status->is_string())
    return std::nullopt;
  // Range checks come before the casts to int: category 0..999, preset 0..99.
  if (*category < 0 || *category > 999 || *preset < 0 || *preset > 99) return std::nullopt;
  row.inputPath = *input;
  row.outputName = *output;
  row.categoryIndex = static_cast<int>(*category);
  row.presetIndex = static_cast<int>(*preset);
  // presetNumber is clamped rather than refused: -5 becomes -1 and 5000000000 becomes INT32_MAX.
  row.presetNumber = static_cast<int>(std::clamp<int64_t>(*number, -1, INT32_MAX));
  row.clipStartUs = *clipStart;
  row.clipLengthUs = *clipLength;
  for (size_t i = 0; i < row.advanced.size(); ++i) {
    const json& p = (*advanced)[i];
    // Each advanced position must be a JSON integer from 0 to 99.
    if (!p.is_number_integer() || p.get<int64_t>() < 0 || p.get<int64_t>() > 99) return std::nullopt;
    row.advanced[i] = p.get<int>();
  }
  // Lists saved before rows kept a choice of tracks have none of the three.
  const auto audioTracks = j.contains("audioTracks") ? getText(j, "audioTracks") : std::string();
  // A key that is present but not a string makes getText return nullopt, so only a missing key
  // gets the empty default.
  const auto subtitleTracks = j.contains("subtitleTracks") ? getText(j, "subtitleTracks") : std::string();
  const auto burn = j.contains("burnSubtitle") ? getInt(j, "burnSubtitle") : int64_t{0};
  // burn is passed on in the column's text form, 0 as "" and 3 as "3", because
  // validTrackChoiceTexts refuses "0" but accepts an empty text as no burnt track.
  if (!audioTracks || !subtitleTracks || !burn || *burn < 0 || *burn > INT32_MAX ||
      !validTrackChoiceTexts(*audioTracks, *subtitleTracks, *burn > 0 ? std::to_string(*burn) : std::string()))
    return std::nullopt;
  row.audioTracks = *audioTracks;
  row.subtitleTracks = *subtitleTracks;
  row.burnSubtitle = static_cast<int>(*burn);
  // Status is checked last, and an unknown name refuses the row.
  const std::string& s = status->get_ref<const std::string&>();
  if (s == "waiting") row.status = QueuedStatus::Waiting;
  else if (s == "done") row.status = QueuedStatus::Done;
  else if (s == "failed") row.status = QueuedStatus::Failed;
  else return std::nullopt;
  return row;
}

// Whether a text that does not parse begins as our lists begin: then it is
// one cut short, not somebody else's file.
bool startsAsOurs(std::string_view text) {
  // Whitespace anywhere is skipped before comparing. Example: text cut off as {"format":"van is a
  // prefix of the opening and counts as Torn, while {"rows" differs at its third character and is
  // Foreign.
  const std::string opening = std::string("{\"format\":\"") + std::string(kFormat) + "\"";
  std::string seen;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    seen += c;
    // Collecting stops at the opening's length, so a longer text is judged only on its start.
    if (seen.size() == opening.size()) break;
  }
  // A list cut within its first bytes is ours too, if what is left begins ours.
  return seen.size() >= 2 && opening.compare(0, seen.size(), seen) == 0;
}

}  // namespace

std::string_view queueFileErrorText(QueueFileError error) {
  switch (error) {
    case QueueFileError::NotFound: return "没有保存的转换列表";
    case QueueFileError::Unreadable: return "无法读取保存的转换列表";
    case QueueFileError::Empty: return "保存的转换列表是空的";
    case QueueFileError::Torn: return "保存的转换列表不完整";
    case QueueFileError::Foreign: return "保存转换列表的文件中是别的内容";
    case QueueFileError::WrongVersion: return "保存的转换列表来自另一个版本的程序";
    case QueueFileError::BadRow: return "保存的转换列表中有一项已损坏";
  }
  return "保存的转换列表无法使用";
}

// By default the process environment is read through std::getenv; tests pass their own lookup. An
// empty result means there is no place for the list, which writeQueueFile refuses and
// readQueueFile reports as NotFound.
std::string queueFilePath(const GetEnvFn& getEnv) {
  const GetEnvFn env = getEnv ? getEnv : [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
#ifdef _WIN32
  const auto base = env("LOCALAPPDATA");
  // An unset or empty LOCALAPPDATA gives an empty path, never a relative one.
  if (!base || base->empty()) return {};
  return *base + "\\Vantoro\\queue.json";
#else
  // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
  if (const auto state = env("XDG_STATE_HOME"); state && !state->empty() && state->front() == '/')
    return *state + "/Vantoro/queue.json";
  // Falls back to HOME when XDG_STATE_HOME is unset, empty or relative; without HOME the result is
  // empty.
  const auto home = env("HOME");
  if (!home || home->empty()) return {};
  return *home + "/.local/state/Vantoro/queue.json";
#endif
}

// Rows are written in their given order as one JSON array. Paths go through putText, while the
// track columns are written as plain strings.
std::string queueToJson(std::span<const QueuedRow> rows) {
  json list = json::array();
  for (const QueuedRow& row : rows) {
    json j;
    putText(j, "input", row.inputPath);
    putText(j, "output", row.outputName);
    j["category"] = row.categoryIndex;
    j["preset"] = row.presetIndex;
    j["presetNumber"] = row.presetNumber;
    // The advanced positions become a JSON array, the form that rowFromJson reads back and checks
    // for size.
    j["advanced"] = row.advanced;
    j["clipStartUs"] = row.clipStartUs;
    j["clipLengthUs"] = row.clipLengthUs;
    j["audioTracks"] = row.audioTracks;
    j["subtitleTracks"] = row.subtitleTracks;
    j["burnSubtitle"] = row.burnSubtitle;
    j["status"] = statusName(row.status);
    list.push_back(std::move(j));
  }
  // The keys come out sorted: "format" first, which tells a list cut short.
  json doc;
  doc["format"] = kFormat;
  doc["version"] = kQueueFileVersion;
  doc["rows"] = std::move(list);
  // dump() without an indent gives a single line, and the trailing newline ends the file.
  return doc.dump() + "\n";
}

// Checks run from the outside in, and the first failure decides the error: whitespace only is
// Empty, unparsable text is Torn or Foreign, a non-object or wrong "format" is Foreign, a missing
// or different version is WrongVersion, and a missing "rows" array or any bad row is BadRow. A
// partial list is never returned.
Expected<std::vector<QueuedRow>, QueueFileError> queueFromJson(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Unexpected<QueueFileError>{QueueFileError::Empty};
  // With exceptions turned off, a parse error yields a discarded value instead of throwing.
  const json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded())
    return Unexpected<QueueFileError>{startsAsOurs(text) ? QueueFileError::Torn : QueueFileError::Foreign};
  if (!doc.is_object()) return Unexpected<QueueFileError>{QueueFileError::Foreign};
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat)
    return Unexpected<QueueFileError>{QueueFileError::Foreign};
  const auto version = doc.find("version");
  // The version must match exactly, so a newer list is refused just like an older one.
  if (version == doc.end() || !version->is_number_integer() || version->get<int64_t>() != kQueueFileVersion)
    return Unexpected<QueueFileError>{QueueFileError::WrongVersion};
  const auto list = doc.find("rows");
  if (list == doc.end() || !list->is_array()) return Unexpected<QueueFileError>{QueueFileError::BadRow};
  std::vector<QueuedRow> rows;
  rows.reserve(list->size());
  for (const json& j : *list) {
    std::optional<QueuedRow> row = rowFromJson(j);
    if (!row) return Unexpected<QueueFileError>{QueueFileError::BadRow};
    rows.push_back(std::move(*row));
  }
  return rows;
}

// Returns true on success; on failure it returns false and, when error is not null, stores a
// reason text for the user.
bool writeQueueFile(const std::string& path, std::span<const QueuedRow> rows, std::string* error) {
  const auto failed = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return failed("没有可以保存转换列表的位置");
  const fs::path target = fsPath(path);
  std::error_code ec;
  // Creates the whole folder chain, and the error_code form reports failure without throwing.
  fs::create_directories(target.parent_path(), ec);
  if (ec) return failed("无法建立文件夹“" + target.parent_path().string() + "”（" + systemErrorText(ec) + "）");
  // Only its owner may read the list: it names the user's files.
  AtomicWriteOptions options;
  options.mode = 0600;
  // A nonzero error_code from writeFileAtomically means the write failed.
  if (const std::error_code written = writeFileAtomically(path, queueToJson(rows), options))
    return failed("无法写入文件“" + path + "”（" + systemErrorText(written) + "）");
  return true;
}

// Every failure maps to a QueueFileError, and the text itself is judged by queueFromJson.
Expected<std::vector<QueuedRow>, QueueFileError> readQueueFile(const std::string& path) {
  if (path.empty()) return Unexpected<QueueFileError>{QueueFileError::NotFound};
  const fs::path file = fsPath(path);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  // The not-found check comes before the ec check, so a missing file is NotFound whatever ec
  // holds, never Unreadable.
  if (status.type() == fs::file_type::not_found) return Unexpected<QueueFileError>{QueueFileError::NotFound};
  // fs::status follows links, so a link to a regular file passes, while directories and other
  // kinds are Unreadable.
  if (ec || status.type() != fs::file_type::regular) return Unexpected<QueueFileError>{QueueFileError::Unreadable};
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return Unexpected<QueueFileError>{QueueFileError::Unreadable};
  if (size > kMaxFileBytes) return Unexpected<QueueFileError>{QueueFileError::Foreign};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Unexpected<QueueFileError>{QueueFileError::Unreadable};
  // The buffer is sized from file_size. If the file has shrunk, gcount trims the text below; if it
  // has grown, only the first size bytes are read, which may then parse as Torn.
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Only bad() counts as a read failure; a short read sets eof and fail, which is expected when
  // the file has shrunk.
  if (in.bad()) return Unexpected<QueueFileError>{QueueFileError::Unreadable};
  text.resize(static_cast<size_t>(in.gcount()));
  return queueFromJson(text);
}

// Each removal step runs whatever the earlier ones did, and the result depends only on whether
// anything is still at path afterwards.
bool removeQueueFile(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  // Errors are ignored here because the final check decides the result.
  fs::remove(fsPath(path), ec);
  // What writes a crash cut short left beside it: only the program's own
  // files, never a link nor what it leads to.
  removeStaleAtomicTemps(path);
#ifndef _WIN32
  // Earlier versions wrote the list first under this one name.
  const std::string legacy = path + ".tmp";
  struct stat st {};
  // lstat does not follow links, so only a regular file owned by the effective user is unlinked,
  // never a link or another user's file.
  if (::lstat(legacy.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(legacy.c_str());
#endif
  // symlink_status does not follow links, so a dangling link left at path still counts as present
  // and gives false.
  return !fs::exists(fs::symlink_status(fsPath(path), ec));
}

// Done rows are dropped. Waiting and failed rows keep their saved order when exists accepts their
// input path; otherwise only the path goes to missingInputs, one entry per row, so the same path
// can appear twice.
QueueRestore rowsToRestore(std::span<const QueuedRow> saved, const FileExistsFn& exists) {
  QueueRestore restore;
  for (const QueuedRow& row : saved) {
    if (row.status == QueuedStatus::Done) continue;
    if (exists(row.inputPath)) restore.rows.push_back(row);
    else restore.missingInputs.push_back(row.inputPath);
  }
  return restore;
}

// Reads a job row's columns back into a QueuedRow; the clip times come from the caller because the
// columns read here carry none.
std::optional<QueuedRow> queuedRowFrom(const JobRow& row, QueuedStatus status, int64_t clipStartUs,
                                       int64_t clipLengthUs) {
  const auto position = splitPresetPositionKey(row[kColPresetKey]);
  const auto advanced = parseAdvancedChoiceCode(row[kColChoiceCode]);
  // Returns nullopt when the preset key or choice code does not parse, or when the input column is
  // empty.
  if (!position || !advanced || row[kColInput].empty()) return std::nullopt;
  QueuedRow q;
  q.inputPath = row[kColInput];
  q.categoryIndex = position->first;
  q.presetIndex = position->second;
  // presetNumber is looked up for the current position, so a restore can compare it with the
  // preset found at that position later.
  q.presetNumber = presetNumber(position->first, position->second);
  q.advanced = *advanced;
  q.outputName = row[kColOutputName];
  q.clipStartUs = clipStartUs;
  q.clipLengthUs = clipLengthUs;
  // The track columns are copied as text without parsing; rowFromJson validates them when the list
  // is read.
  q.audioTracks = row[kColAudioTracks];
  q.subtitleTracks = row[kColSubtitleTracks];
  // The burn value goes through trackChoiceOf, so column text that is not a positive number is
  // saved as 0.
  q.burnSubtitle = trackChoiceOf(row).burnSubtitle;
  q.status = status;
  return q;
}

}  // namespace vantoro
