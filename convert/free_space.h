#pragma once
// Whether a batch's outputs may fit: the free space of the file system the
// output folder lies on, against the sum of the rows' estimated sizes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vantoro {

// Bytes free for this user on the file system of `folder` (of its nearest
// existing parent while it does not exist yet); nullopt when it cannot be told.
using FreeSpaceFn = std::function<std::optional<int64_t>(const std::string& folder)>;
std::optional<int64_t> freeSpaceOf(const std::string& folder);

// A size as the free-space question says it: "850.25MB" below one gigabyte,
// "12.3GB" from there on (binary units, as the size columns count).
std::string diskSizeText(int64_t bytes);

// The question asked at Start when the estimates add up to more than the free
// space; nullopt when they fit, or when either side is unknown.
// estimates: the rows' estimated sizes, nullopt where unknown.
std::optional<std::string> diskSpaceQuestion(std::span<const std::optional<int64_t>> estimates,
                                             std::optional<int64_t> freeBytes);

}  // namespace vantoro
