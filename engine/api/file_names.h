#pragma once
// Pure rules for file names that the job list and the engine share: where a
// name's extension begins, the numbered variants "_1", "_2", ..., and the
// file systems' limit of 255 bytes per name. Names are UTF-8.

#include <cstddef>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantoro {

// The longest file name (not path) the common file systems take, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;
// The longest path the system takes, in bytes (Linux's PATH_MAX less the
// terminating zero).
inline constexpr size_t kMaxPathBytes = 4095;

// A path the program holds (the system's bytes; UTF-8 on Windows) as the
// standard library takes it.
std::filesystem::path fsPath(const std::string& path);

struct NameParts {
  std::string stem;
  std::string extension;  // from the last ".", or empty
};

// "a.b.mp4" -> {"a.b", ".mp4"}. A name without a dot, or whose only dot
// starts it (".hidden"), has no extension. `name` is a file name, not a path.
NameParts splitExtension(std::string_view name);

// The longest start of `text` of at most maxBytes bytes that does not cut a
// UTF-8 character in two.
std::string_view utf8Prefix(std::string_view text, size_t maxBytes);

// `name` itself when it fits in maxBytes; otherwise its stem is shortened at a
// character boundary so that stem + extension fit. An extension that alone
// does not leave room for a character of the stem is cut as well.
std::string fitFileName(std::string_view name, size_t maxBytes = kMaxFileNameBytes);

// stem + "_" + n + extension, the stem shortened where the whole would not fit.
std::string numberedFileName(std::string_view name, long n, size_t maxBytes = kMaxFileNameBytes);

// Whether a file name is taken in the folder at hand.
using NameTakenFn = std::function<bool(const std::string& fileName)>;

// The name the numbering of a taken `name` counts from: "base.mp4" when name
// is "base_N.mp4" as the numbering itself gives it (N written without leading
// zeros, and base.mp4 and base_1.mp4 ... base_(N-1).mp4 all taken), so that a
// numbered name taken since it was chosen gives way to the next number of its
// base, not to a number on top of its number. Otherwise `name` itself: digits
// that are part of a name ("clip_2019.mp4" beside "clip.mp4") are kept.
std::string numberingBase(std::string_view name, const NameTakenFn& taken);

}  // namespace vantoro
