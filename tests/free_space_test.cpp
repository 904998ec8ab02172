// The free-space question at Start: the sum of the known estimates against the
// space left, and how the two sizes read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "free_space.h"

namespace vantoro {
namespace {

// Binary units, so 1572864 in the cases below is 1.5 × kMiB.
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kGiB = int64_t{1} << 30;

TEST(FreeSpace, SizesReadInMegabytesBelowAGigabyteAndInGigabytesAbove) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // The cases pin the switch: kGiB - kMiB still reads 1023MB, while kGiB itself reads 1.0GB. Whole
  // megabytes show no decimal, but gigabytes always show one.
  const Case cases[] = {
      {0, "0MB"}, {1572864, "1.5MB"}, {kGiB - kMiB, "1023MB"}, {kGiB, "1.0GB"}, {kGiB * 3 / 2, "1.5GB"},
      {kGiB * 1000, "1000.0GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(diskSizeText(c.bytes), c.text) << c.bytes;
}

TEST(FreeSpace, TheQuestionComesOnlyWhenTheKnownEstimatesExceedTheSpaceLeft) {
  using Sizes = std::vector<std::optional<int64_t>>;
  struct Case {
    const char* name;
    Sizes estimates;
    std::optional<int64_t> free;
    std::optional<std::string> question;
  };
  // In "too much" the unknown estimate adds nothing, so the question weighs 2 + 1 GiB, which reads
  // as 3.0GB, against 512MB. "exactly fits" shows that an equal sum asks nothing.
  const Case cases[] = {
      {"fits", {kGiB, kGiB}, 3 * kGiB, std::nullopt},
      {"exactly fits", {kGiB, kGiB}, 2 * kGiB, std::nullopt},
      {"too much", {2 * kGiB, kGiB, std::nullopt}, 512 * kMiB,
       "输出文件夹所在磁盘的剩余空间可能不够（需要约 3.0GB，剩余 512MB）。仍然开始吗？"},
      {"unknown estimates count nothing", {std::nullopt, std::nullopt}, 0, std::nullopt},
      {"free space unknown", {kGiB}, std::nullopt, std::nullopt},
      {"no rows", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(diskSpaceQuestion(c.estimates, c.free), c.question) << c.name;
}

TEST(FreeSpace, AFolderNotMadeYetHasTheSpaceOfItsNearestParent) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path();
  const std::optional<int64_t> there = freeSpaceOf(base.string());
  ASSERT_TRUE(there.has_value());
  EXPECT_GT(*there, 0);
  // A folder named after the process id, with two levels below it, so none of the three exists and
  // the lookup has to walk up to the temporary directory.
  const std::optional<int64_t> missing =
      freeSpaceOf((base / ("vantoro-none-" + std::to_string(::getpid())) / "a" / "b").string());
  ASSERT_TRUE(missing.has_value());
  // Other programs write meanwhile: the same file system, give or take.
  EXPECT_NEAR(static_cast<double>(*missing), static_cast<double>(*there), 256.0 * kMiB);
  // An empty path has no parent to fall back on.
  EXPECT_EQ(freeSpaceOf(""), std::nullopt);
}

}  // namespace
}  // namespace vantoro
