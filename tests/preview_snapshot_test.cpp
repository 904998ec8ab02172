// Snapshot files read back, their names, and the repairs of the two settings.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <zlib.h>

#include "preview_test_util.h"
#include "snapshot.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace vantoro::previewtest {
namespace {

using engine::TRgbImage;
using preview::SnapshotType;
namespace fs = std::filesystem;

// Selects which of the two stored texts in FakeSettings::values a read or write uses: the snapshot
// folder or the picture type.
enum class Key { Dir, Picture };

// The settings file as the snapshot code sees it: the two keys' texts as
// stored, and a switch that makes every write fail as on a write-protected folder.
class FakeSettings : public preview::SnapshotSettings {
 public:
  // The given folder is returned unchanged by defaultSnapshotFolder; nothing here creates it.
  explicit FakeSettings(std::string defaultDir) : m_defaultDir(std::move(defaultDir)) {}
  // A missing key reads as "Error" through text(), so a missing key, a stored "Error" and an empty
  // text all give nullopt. Any other text, even "-1" or a relative path, is returned as stored,
  // leaving its checks to the code under test.
  std::optional<std::string> snapshotFolder() override {
    const std::string stored = text(Key::Dir);
    if (stored.empty() || stored == "Error") return std::nullopt;
    return stored;
  }
  bool setSnapshotFolder(const std::string& folder, std::string& error) override {
    return store(Key::Dir, folder, error);
  }
  // A missing key reaches parseSnapshotType as "Error", so a missing type is handled the same way
  // as that stored text.
  std::optional<SnapshotType> snapshotType() override { return preview::parseSnapshotType(text(Key::Picture)); }
  bool setSnapshotType(SnapshotType type, std::string& error) override {
    return store(Key::Picture, preview::snapshotTypeText(type), error);
  }
  std::string defaultSnapshotFolder() const override { return m_defaultDir; }

  // Tests set and inspect these texts directly; a key absent from the map is a key missing from
  // the settings file.
  std::map<Key, std::string> values;
  // Counts only successful stores. Tests use it to tell whether the code under test rewrote a
  // setting.
  int writes = 0;
  bool readOnly = false;

 private:
  // Falls back to "Error" for a missing key, which snapshotFolder then treats as unset.
  std::string text(Key key) const { return values.count(key) ? values.at(key) : "Error"; }
  // When readOnly is set, only the error text changes; values and writes stay as they were, so a
  // failed repair leaves no trace.
  bool store(Key key, const std::string& value, std::string& error) {
    if (readOnly) {
      error = "无法写入 option.ini";
      return false;
    }
    values[key] = value;
    ++writes;
    return true;
  }
  std::string m_defaultDir;
};

// Smooth colours in every direction: far more than 256 of them.
TRgbImage gradient(int width = 96, int height = 64) {
  // Width and height must each be at least 2, because both are reduced by one in a divisor below.
  TRgbImage image = TRgbImage::Make(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + x * 4;
      // B runs from 0 in the first column to 255 in the last: with width 96, x = 95 gives 95 * 255
      // / 95 = 255.
      p[0] = static_cast<uint8_t>(x * 255 / (width - 1));   // B
      p[1] = static_cast<uint8_t>(y * 255 / (height - 1));  // G
      // The cast wraps instead of clamping: at x = 95, y = 63 the sum is 316, which is stored as
      // 60. This adds further colours to the picture.
      p[2] = static_cast<uint8_t>((x + y) * 2);             // R
      p[3] = 255;
    }
  return image;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Big-endian, as PNG lengths and sizes are stored: the bytes 01 02 03 04 give 0x01020304.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// Little-endian, as BMP header fields are stored: the same bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// Decodes the picture file back to B, G, R, 255 pixels with FFmpeg.
TRgbImage decodePicture(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  // Every failure path returns a default-constructed, empty TRgbImage, which the callers' width
  // checks then reject.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return {};
  TRgbImage out;
  // Only files holding exactly one stream are decoded, and only that stream's first packet is
  // read.
  if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams == 1) {
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[0]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[0]->codecpar);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // After sending the only packet, a null packet is sent to flush the decoder, so decoders that
    // hold a frame back still return it.
    if (avcodec_open2(dec, codec, nullptr) >= 0 && av_read_frame(fmt, pkt) >= 0 &&
        avcodec_send_packet(dec, pkt) >= 0 && avcodec_send_packet(dec, nullptr) >= 0 &&
        avcodec_receive_frame(dec, frame) >= 0) {
      out = TRgbImage::Make(frame->width, frame->height);
      // The output has the same width and height as the frame, so only the pixel format changes to
      // BGRA; point sampling does no filtering.
      SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
      // BGRA is a packed format, so only the first plane and stride are filled.
      uint8_t* dst[4] = {out.Pixels.data()};
      int stride[4] = {out.Stride};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      sws_freeContext(sws);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
  }
  avformat_close_input(&fmt);
  return out;
}

// b must be at least as large as a, because it is indexed with a's size. The alpha byte is skipped
// and the sum is divided by the count of colour bytes. Example: a 2x1 picture with one pixel off
// by 3 in B, G and R gives 9 / 6 = 1.5.
double meanColourError(const TRgbImage& a, const TRgbImage& b) {
  double sum = 0;
  for (int y = 0; y < a.Height; ++y)
    for (int x = 0; x < a.Width * 4; ++x)
      if (x % 4 != 3) sum += std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x]));
  return sum / (double(a.Width) * a.Height * 3);
}

// In a death-test child: a disk that fills up after 2000 bytes. Exits with 0
// when the write failed with a reason naming the file and left nothing behind.
void writeOnFullDisk(const TRgbImage& image, SnapshotType type, const std::string& path, const fs::path& folder) {
  // Without this, a write past the file size limit would kill the child with SIGXFSZ; ignored, the
  // write fails with an error the code under test can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // Sets both the soft and the hard limit. It applies only to this death-test child, so the
  // parent's files are unaffected.
  const rlimit limit{2000, 2000};
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string error = preview::writeSnapshotFile(image, type, path);
  // The exit code is 0 only when all three hold: an error was given, it contains the path, and the
  // folder holds no partial or temporary file.
  std::exit(!error.empty() && error.find(path) != std::string::npos && fs::is_empty(folder) ? 0 : 1);
}

// dir is declared before settings and so is initialised first; that order matters, because the
// settings' default folder is built from dir.
class Snapshot : public ::testing::Test {
 protected:
  // The default folder is nested inside dir and is not created here. The code under test creates
  // it when it resolves the folder.
  Snapshot() : dir("snapshot"), settings(dir / "默认/快照") {}
  ScratchDir dir;
  FakeSettings settings;
};

TEST_F(Snapshot, EveryTypeReadsBackAsThePicture) {
  const TRgbImage image = gradient();
  struct Case {
    SnapshotType type;
    double maxError;  // mean per colour byte
  };
  // BMP and PNG are lossless, so they must match exactly. JPG and GIF are lossy and are allowed a
  // mean error of 3 and 6 per colour byte.
  for (const Case& c : {Case{SnapshotType::Bmp, 0}, Case{SnapshotType::Png, 0}, Case{SnapshotType::Jpg, 3},
                        Case{SnapshotType::Gif, 6}}) {
    const std::string path = dir / (std::string("pic") + preview::snapshotExtension(c.type));
    ASSERT_EQ(preview::writeSnapshotFile(image, c.type, path), "");
    const TRgbImage back = decodePicture(path);
    ASSERT_EQ(back.Width, image.Width) << path;
    ASSERT_EQ(back.Height, image.Height) << path;
    EXPECT_LE(meanColourError(image, back), c.maxError) << path;
  }
  // Only the four files: no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST_F(Snapshot, BmpIsA32BitBottomUpBitmapOfTheExactSize) {
  const TRgbImage image = gradient(50, 30);
  ASSERT_EQ(preview::writeSnapshotFile(image, SnapshotType::Bmp, dir / "a.bmp"), "");
  const auto bytes = readFile(dir / "a.bmp");
  // 54 header bytes (a 14-byte file header plus a 40-byte info header) are followed by 50 * 30 * 4
  // = 6000 pixel bytes, 6054 in all. 32-bit rows are already multiples of 4, so there is no row
  // padding.
  ASSERT_EQ(bytes.size(), 54u + 50 * 30 * 4);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(le32(&bytes[2]), bytes.size());
  // The width is at offset 18 and the height at offset 22. A positive height means rows are stored
  // bottom-up, which the final memcmp also checks.
  EXPECT_EQ(le32(&bytes[18]), 50u);
  EXPECT_EQ(le32(&bytes[22]), 30u);
  // Offset 28 holds the bits per pixel, and offset 30 holds the compression field.
  EXPECT_EQ(bytes[28], 32);
  EXPECT_EQ(le32(&bytes[30]), 0u);  // BI_RGB
  // The last row of the picture comes first.
  EXPECT_EQ(0, std::memcmp(&bytes[54], image.Row(29), 50 * 4));
}

TEST_F(Snapshot, PngIsNotInterlacedUsesTheSubFilterOnEveryRowAndLevelSeven) {
  const TRgbImage image = gradient(40, 25);
  ASSERT_EQ(preview::writeSnapshotFile(image, SnapshotType::Png, dir / "a.png"), "");
  const auto bytes = readFile(dir / "a.png");
  // 33 bytes is the 8-byte signature plus a complete IHDR chunk (12 bytes of framing and 13 of
  // data).
  ASSERT_GT(bytes.size(), 33u);
  ASSERT_EQ(0, std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8));
  std::vector<uint8_t> idat;
  // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, hence the step of 12
  // + len. A truncated tail chunk ends the loop.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t len = be32(&bytes[at]);
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const uint8_t* data = &bytes[at + 8];
    if (type == "IHDR") {
      EXPECT_EQ(be32(data), 40u);
      EXPECT_EQ(be32(data + 4), 25u);
      EXPECT_EQ(data[8], 8);   // bit depth
      EXPECT_EQ(data[9], 2);   // RGB
      EXPECT_EQ(data[12], 0);  // not interlaced
    }
    // Image data may be split across several IDAT chunks; together they form one zlib stream.
    if (type == "IDAT") idat.insert(idat.end(), data, data + len);
    at += 12 + len;
  }
  ASSERT_GE(idat.size(), 2u);
  // zlib's header keeps only a level class: 3 stands for levels 7 to 9 (6 gives 2).
  EXPECT_EQ(idat[0] & 15, 8) << "deflate";
  // The header's check bits make its two bytes, read as one big-endian number, a multiple of 31.
  EXPECT_EQ((idat[0] * 256 + idat[1]) % 31, 0);
  // The top two bits of the second header byte hold the level class.
  EXPECT_EQ(idat[1] >> 6, 3);

  // One filter byte precedes the 40 * 3 RGB bytes of each row: 121 bytes per row, 3025 for 25
  // rows.
  const size_t rowBytes = 1 + 40 * 3;
  // The buffer is one byte larger than the expected data, so a stream only slightly too long shows
  // up as a size mismatch, and a much longer one fails to decompress.
  std::vector<uint8_t> raw(rowBytes * 25 + 1);
  uLongf rawSize = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(rawSize, rowBytes * 25);
  for (int y = 0; y < 25; ++y) {
    const uint8_t* row = &raw[y * rowBytes];
    // Filter type 1 is Sub, in which each byte is stored as the difference from the byte one pixel
    // to its left.
    ASSERT_EQ(row[0], 1) << "row " << y << " is not Sub-filtered";
    // Undo Sub and compare with the picture (R, G, B from B, G, R).
    std::vector<uint8_t> rgb(row + 1, row + rowBytes);
    // Going left to right makes the sum cumulative; the first pixel's three bytes are stored as
    // they are.
    for (size_t i = 3; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(rgb[i] + rgb[i - 3]);
    for (int x = 0; x < 40; ++x) {
      const uint8_t* p = image.Row(y) + x * 4;
      // The PNG holds R, G, B, while the picture holds B, G, R, so the first and third channels
      // swap.
      ASSERT_EQ(rgb[x * 3], p[2]);
      ASSERT_EQ(rgb[x * 3 + 1], p[1]);
      ASSERT_EQ(rgb[x * 3 + 2], p[0]);
    }
  }
}

TEST_F(Snapshot, JpegIsBaselineWithTheQuality90Tables) {
  ASSERT_EQ(preview::writeSnapshotFile(gradient(), SnapshotType::Jpg, dir / "a.jpg"), "");
  const auto bytes = readFile(dir / "a.jpg");
  ASSERT_GE(bytes.size(), 4u);
  // The file must start with the start-of-image marker before any segment is walked.
  ASSERT_EQ(bytes[0], 0xFF);
  ASSERT_EQ(bytes[1], 0xD8);

  // The example tables of the JPEG standard, in natural order, scaled for
  // quality 90 (x 20%, rounded, at least 1); the file stores them in zigzag order.
  const int luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                             14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                             18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                             49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  const int chrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                               24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                               99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                               99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                          41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                          30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  // Rounds the table value times 20% to the nearest integer, with a floor of 1. Example: k = 0
  // gives 16, and (16 * 20 + 50) / 100 = 3; a chrominance 99 gives (1980 + 50) / 100 = 20.
  auto scaled = [&](const int* table, int k) { return std::max(1, (table[zigzag[k]] * 20 + 50) / 100); };

  std::map<int, std::vector<int>> tables;
  std::vector<int> frameMarkers;
  int components = 0;
  // Walks the marker segments that follow start-of-image. Each one is FF, a marker byte, then a
  // big-endian length that counts its own two bytes but not the marker.
  for (size_t at = 2; at + 4 <= bytes.size();) {
    ASSERT_EQ(bytes[at], 0xFF);
    const int marker = bytes[at + 1];
    const size_t len = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    const uint8_t* seg = &bytes[at + 4];
    // C4, C8 and CC fall inside the frame-marker range but are not frames, so they are excluded.
    // seg[5] follows the precision, a 2-byte height and a 2-byte width.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      frameMarkers.push_back(marker);
      EXPECT_EQ(seg[0], 8);  // 8 bits per sample
      components = seg[5];
    }
    if (marker == 0xDB) {
      // One DQT segment may hold several tables. Each is 65 bytes: a byte with the precision in
      // the high nibble and the table id in the low nibble, then 64 entries.
      for (size_t i = 0; i < len - 2; i += 65) {
        ASSERT_EQ(seg[i] >> 4, 0) << "8-bit table entries";
        tables[seg[i] & 15].assign(seg + i + 1, seg + i + 65);
      }
    }
    // The entropy-coded data has no length field, so the walk stops at the start-of-scan marker.
    if (marker == 0xDA) break;  // the picture data follows
    at += 2 + len;
  }
  EXPECT_EQ(frameMarkers, std::vector<int>{0xC0}) << "one baseline frame, not progressive";
  EXPECT_EQ(components, 3);
  // Exactly two tables, with ids 0 and 1, so each tables[] lookup below reads an entry the file
  // gave.
  ASSERT_EQ(tables.size(), 2u);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(tables[0][k], scaled(luminance, k)) << k;
    EXPECT_EQ(tables[1][k], scaled(chrominance, k)) << k;
  }
}

TEST_F(Snapshot, GifHoldsOneImageAndA256ColourPalette) {
  // A picture of one colour needs no 256 entries; FFmpeg's encoder then writes
  // the smallest table that holds it.
  struct Case {
    TRgbImage image;
    int entries;
  };
  // The second case is an 8x8 picture straight from Make, which the test relies on holding one
  // colour.
  for (const Case& c : {Case{gradient(), 256}, Case{TRgbImage::Make(8, 8), 2}}) {
    const TRgbImage& image = c.image;
    const std::string path = dir / "a.gif";
    ASSERT_EQ(preview::writeSnapshotFile(image, SnapshotType::Gif, path), "");
    const auto bytes = readFile(path);
    ASSERT_GE(bytes.size(), 13u);
    ASSERT_EQ(0, std::memcmp(bytes.data(), "GIF89a", 6));
    int paletteEntries = 0;
    size_t at = 13;
    // The 13 bytes skipped are the 6-byte signature and the 7-byte screen descriptor. Bit 0x80 of
    // byte 10 marks a global colour table of 2 << n entries, so n = 7 gives 256.
    if (bytes[10] & 0x80) {
      paletteEntries = 2 << (bytes[10] & 7);
      at += 3 * paletteEntries;
    }
    int images = 0;
    while (at < bytes.size() && bytes[at] != 0x3B) {
      // Only the introducer and label are skipped here; the extension's sub-blocks are skipped by
      // the shared loop below.
      if (bytes[at] == 0x21) {  // extension: label, then sub-blocks
        at += 2;
      } else {
        ASSERT_EQ(bytes[at], 0x2C) << "image descriptor expected at " << at;
        ++images;
        // An image descriptor is 10 bytes with its flags in the last one. A local colour table
        // overrides the count, so paletteEntries ends as the table the last image uses.
        const uint8_t flags = bytes[at + 9];
        at += 10;
        if (flags & 0x80) {
          paletteEntries = 2 << (flags & 7);
          at += 3 * paletteEntries;
        }
        ++at;  // LZW code size
      }
      while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
      ++at;
    }
    // The loop stops either at the trailer byte or at the end of the data; only the first leaves
    // at inside the file.
    ASSERT_LT(at, bytes.size()) << "the file ends with its trailer";
    EXPECT_EQ(images, 1);
    EXPECT_EQ(paletteEntries, c.entries);
    // Removed so that the next case writes to a name where no file exists yet.
    fs::remove(path);
  }
}

TEST_F(Snapshot, AFailedWriteLeavesNoFileAndSaysWhy) {
  // Noise, so that every type needs far more than the 2000 bytes the disk takes.
  TRgbImage image = TRgbImage::Make(320, 240);
  uint32_t seed = 12345;
  // A fixed seed keeps the noise the same on every run, so the outcome does not vary.
  for (auto& byte : image.Pixels) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  for (SnapshotType type : {SnapshotType::Bmp, SnapshotType::Jpg, SnapshotType::Gif, SnapshotType::Png}) {
    const std::string path = dir / (std::string("full") + preview::snapshotExtension(type));
    // Each run forks a child, so the file size limit and the ignored signal never reach the parent
    // or the later cases.
    EXPECT_EXIT(writeOnFullDisk(image, type, path, dir.path()), ::testing::ExitedWithCode(0), "")
        << preview::snapshotTypeText(type);
  }
  // A folder that does not exist: no file, and the reason names the file.
  const std::string missing = dir / "nowhere/a.png";
  // writeSnapshotFile does not create a missing folder; it has to fail and name the file in its
  // reason.
  const std::string error = preview::writeSnapshotFile(image, SnapshotType::Png, missing);
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  // The folder must still be empty after both the full-disk runs and the missing-folder write.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(Snapshot, ALinkPlantedBesideIsNeverWrittenThrough) {
  const std::string notes = dir / "notes.txt";
  std::ofstream(notes) << "my notes";
  // A link at the name under which earlier versions wrote the picture first.
  const std::string planted = dir / (".shot.png." + std::to_string(::getpid()) + ".part");
  fs::create_symlink(notes, planted);
  const std::string path = dir / "shot.png";
  ASSERT_EQ(preview::writeSnapshotFile(gradient(), SnapshotType::Png, path), "");
  std::ifstream in(notes);
  // The linked file keeps its text, so writing the picture did not open the file through the
  // planted link.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "my notes") << "the notes were written over";
  EXPECT_EQ(decodePicture(path).Width, gradient().Width);
  // A picture like any new file, the umask taken off; beside it only what was there.
  struct stat st {};
  // lstat does not follow links, so this also proves the picture's own name is a regular file and
  // not a link.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A umask can only be read by setting it, so it is set to 0 and then restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Example: a umask of 022 gives 0666 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  EXPECT_TRUE(fs::is_symlink(planted));
  // Three entries: the notes, the untouched link and the picture.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST_F(Snapshot, TheLongestNamesAreWritten) {
  // The temporary name beside a name of 255 bytes still fits.
  std::string han;
  // 83 Han characters of 3 UTF-8 bytes each make 249 bytes; "_1.png" brings the name to 255. The
  // second name is 251 + 4 = 255 bytes as well.
  for (int i = 0; i < 83; ++i) han += "视";
  for (const std::string& name : {han + "_1.png", std::string(251, 'a') + ".png"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(preview::writeSnapshotFile(gradient(8, 8), SnapshotType::Png, dir / name), "");
    EXPECT_EQ(decodePicture(dir / name).Width, 8);
    // Only the picture remains, so no temporary file stays behind even at the longest name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    fs::remove(dir / name);
  }
}

TEST(SnapshotName, BaseNameDropsTheFolderAndTheLastExtension) {
  struct Case {
    const char* file;
    const char* base;
  };
  // Both kinds of separator end the folder part, only the last dot starts the extension, and a dot
  // inside a folder name, as in "u.v", is not taken as one.
  for (const Case& c : {Case{"D:\\v\\movie.avi", "movie"}, Case{"/home/u/a.b.mp4", "a.b"},
                        Case{"/home/u/noext", "noext"}, Case{"片名.视频.mkv", "片名.视频"},
                        Case{"/home/u.v/clip", "clip"}}) {
    EXPECT_EQ(preview::snapshotBaseName(c.file), c.base) << c.file;
  }
}

TEST_F(Snapshot, NamesCountPerExtensionAndReuseGaps) {
  settings.values[Key::Dir] = dir.path().string();
  const TRgbImage image = gradient(16, 16);
  auto take = [&](const char* type) {
    // The stored text is replaced before each snapshot, so the type is read again on every call.
    settings.values[Key::Picture] = type;
    const auto result = preview::takeSnapshot(settings, image, "D:\\v\\movie.avi");
    EXPECT_TRUE(result.saved) << result.error;
    return fs::path(result.path).filename().string();
  };
  // Numbers count separately per extension and take the lowest free one. After movie_1.jpg is
  // removed, 1 is reused; the next is 4, because 2 and 3 still exist.
  EXPECT_EQ(take("JPG"), "movie_1.jpg");
  EXPECT_EQ(take("JPG"), "movie_2.jpg");
  EXPECT_EQ(take("PNG"), "movie_1.png");
  EXPECT_EQ(take("JPG"), "movie_3.jpg");
  fs::remove(dir / "movie_1.jpg");
  EXPECT_EQ(take("JPG"), "movie_1.jpg");
  EXPECT_EQ(take("JPG"), "movie_4.jpg");
  EXPECT_EQ(take("BMP"), "movie_1.bmp");
  EXPECT_EQ(take("GIF"), "movie_1.gif");
  // Every stored type and the folder were already valid, so no setting was written back.
  EXPECT_EQ(settings.writes, 0) << "valid settings are not rewritten";
}

TEST_F(Snapshot, PictureTypeIsRepairedToBmpUnlessExactlyOneOfTheFour) {
  struct Case {
    const char* stored;  // nullptr: the key is missing
    SnapshotType type;
    bool repaired;
  };
  for (const Case& c : {Case{"PNG", SnapshotType::Png, false}, Case{"GIF", SnapshotType::Gif, false},
                        Case{"JPG", SnapshotType::Jpg, false}, Case{"BMP", SnapshotType::Bmp, false},
                        Case{"jpg", SnapshotType::Bmp, true}, Case{"TIFF", SnapshotType::Bmp, true},
                        Case{"", SnapshotType::Bmp, true}, Case{nullptr, SnapshotType::Bmp, true}}) {
    FakeSettings s(dir / "x");
    if (c.stored) s.values[Key::Picture] = c.stored;
    const auto choice = preview::resolveSnapshotType(s);
    EXPECT_EQ(choice.type, c.type) << (c.stored ? c.stored : "missing");
    EXPECT_EQ(choice.error, "");
    // Exactly one write, and only when the stored text was repaired to "BMP".
    EXPECT_EQ(s.writes, c.repaired ? 1 : 0);
    EXPECT_EQ(s.values[Key::Picture], c.repaired ? "BMP" : c.stored);
  }
}

TEST_F(Snapshot, FolderIsCreatedWithItsParentsAndWrittenOnlyWhenDefaulted) {
  struct Case {
    const char* stored;  // nullptr: missing
    std::string expected;
    bool written;
  };
  const std::string custom = dir / "a/b/c";
  // A missing key, "Error", "-1" and the relative "shots/today" are all replaced by the default
  // folder and written back. The custom folder, which does not exist yet, is kept, created with
  // its parents, and not written.
  for (const Case& c : {Case{nullptr, settings.defaultSnapshotFolder(), true}, Case{"Error", settings.defaultSnapshotFolder(), true},
                        Case{"-1", settings.defaultSnapshotFolder(), true}, Case{"shots/today", settings.defaultSnapshotFolder(), true},
                        Case{custom.c_str(), custom, false}}) {
    // A fresh settings object for each case, so writes are counted per case.
    FakeSettings s(settings.defaultSnapshotFolder());
    if (c.stored) s.values[Key::Dir] = c.stored;
    const auto folder = preview::resolveSnapshotFolder(s);
    EXPECT_EQ(folder.path, c.expected);
    EXPECT_EQ(folder.error, "");
    EXPECT_EQ(folder.createError, "");
    EXPECT_TRUE(fs::is_directory(c.expected));
    EXPECT_EQ(s.writes, c.written ? 1 : 0);
    if (c.written) EXPECT_EQ(s.values[Key::Dir], c.expected);
  }
}

TEST_F(Snapshot, AFolderTheSystemCannotMakeIsSaidNeverThrown) {
  std::string tooLong = dir.path().string();
  // 25 parts of 200 bytes each make a path of over 5000 bytes.
  for (int i = 0; i < 25; ++i) tooLong += "/" + std::string(200, 's');
  const std::string file = dir / "file";
  std::ofstream(file) << "x";
  for (const auto& [stored, why] :
       {std::pair{tooLong, "文件名太长"}, std::pair{file + "/shots", "路径中有一部分不是文件夹"}}) {
    FakeSettings s(settings.defaultSnapshotFolder());
    s.values[Key::Dir] = stored;
    const auto folder = preview::resolveSnapshotFolder(s);
    // The stored folder is kept in the result even when it cannot be created; the reason is given
    // in createError, and the call returns instead of throwing.
    EXPECT_EQ(folder.path, stored);
    EXPECT_EQ(folder.createError, "无法创建快照文件夹“" + stored + "”：" + why);
  }
}

TEST_F(Snapshot, NothingOpenSavesNothingButStillRepairs) {
  settings.values[Key::Picture] = "jpg";
  // An empty picture with no file name means nothing is open.
  const auto result = preview::takeSnapshot(settings, TRgbImage{}, "");
  EXPECT_FALSE(result.saved);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.type, SnapshotType::Bmp);
  // Even with nothing saved, the type is repaired to BMP and the default folder is stored, created
  // and left empty.
  EXPECT_EQ(settings.values[Key::Picture], "BMP");
  EXPECT_EQ(settings.values[Key::Dir], settings.defaultSnapshotFolder());
  ASSERT_TRUE(fs::is_directory(settings.defaultSnapshotFolder()));
  EXPECT_TRUE(fs::is_empty(settings.defaultSnapshotFolder()));
}

TEST_F(Snapshot, FailuresGiveOneReasonAndNoFile) {
  // The stored folder is a file, so it cannot be created.
  const std::string blocked = dir / "blocked";
  std::ofstream(blocked) << "x";
  // A regular file stands where a parent folder is needed.
  settings.values[Key::Dir] = blocked + "/sub";
  auto result = preview::takeSnapshot(settings, gradient(8, 8), "/v/m.mp4");
  EXPECT_FALSE(result.saved);
  // The single reason names the blocking file.
  EXPECT_NE(result.error.find(blocked), std::string::npos) << result.error;
  // Without a picture the same folder gives no message.
  EXPECT_EQ(preview::takeSnapshot(settings, TRgbImage{}, "/v/m.mp4").error, "");

  // A settings file that cannot be written stops the snapshot.
  FakeSettings readOnly(dir / "ro");
  // With no folder stored, the default must be written back; that write fails, and the snapshot
  // stops with a reason and no picture.
  readOnly.readOnly = true;
  result = preview::takeSnapshot(readOnly, gradient(8, 8), "/v/m.mp4");
  EXPECT_FALSE(result.saved);
  EXPECT_NE(result.error, "");
  EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

TEST_F(Snapshot, MenuChoicesAreStored) {
  // An empty string means the choice was stored.
  EXPECT_EQ(preview::chooseSnapshotType(settings, SnapshotType::Gif), "");
  EXPECT_EQ(settings.values[Key::Picture], "GIF");
  std::string error;
  // A folder that does not exist is refused, and nothing is stored.
  EXPECT_FALSE(preview::chooseSnapshotFolder(settings, dir / "does-not-exist", error));
  EXPECT_EQ(settings.values.count(Key::Dir), 0u);
  EXPECT_TRUE(preview::chooseSnapshotFolder(settings, dir.path().string(), error));
  EXPECT_EQ(settings.values[Key::Dir], dir.path().string());
}

TEST_F(Snapshot, ThePlayersPictureIsSavedAtItsOwnFrameSize) {
  // The dummy audio driver lets the player start with no sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string clip = dir / "movie.mkv";
  testmedia::ClipSpec clipSpec;
  clipSpec.audio = false;
  ASSERT_EQ(testmedia::makeClip(clip, clipSpec), "");
  settings.values[Key::Dir] = dir / "shots";
  settings.values[Key::Picture] = "PNG";

  engine::TFFPlayer player;
  // Before Open the player has no frame, so the snapshot is not saved.
  EXPECT_FALSE(preview::takeSnapshot(settings, player.CurrentFrame(), clip).saved) << "nothing open";
  ASSERT_TRUE(player.Open(clip, nullptr, true));
  TRgbImage picture;
  // Polls for up to 200 * 10 ms = 2 s until the player has a first frame.
  for (int i = 0; i < 200 && picture.Empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    picture = player.CurrentFrame();
  }
  // The player's file name supplies the movie part of the snapshot's name.
  const auto result = preview::takeSnapshot(settings, picture, player.FileName());
  ASSERT_TRUE(result.saved) << result.error;
  EXPECT_EQ(fs::path(result.path).filename(), "movie_1.png");
  const TRgbImage back = decodePicture(result.path);
  // The size is that of the clip's frames, as built by makeClip.
  EXPECT_EQ(back.Width, 320);
  EXPECT_EQ(back.Height, 240);
}

}  // namespace
}  // namespace vantoro::previewtest
