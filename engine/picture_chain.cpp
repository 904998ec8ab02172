/*
 * Works out how a decoded picture reaches the encoder: uprightTurn reads a display matrix into
 * filter names and the equivalent pixel moves, turnPixels and turnSize apply those moves to packed
 * pixels and to sizes, and pictureSteps joins the turn's filters with an HDR tone-mapping chain
 * and picks the scale filter options that make ranges and matrices match the colour description it
 * reports. Colour values FFmpeg cannot name are treated as unspecified before any decision.
 */
#include "picture_chain.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace vantoro::engine {
namespace {

// Palette layouts count as RGB here too.
bool isRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  return d && (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// The YUV layouts swscale takes as full range whatever the frame says.
bool isFullRangeFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return false;
  }
}

// True only for limited-range planar YUV with three 8-bit components held in ordinary memory: the
// layouts the tone-mapping chain may end in directly.
bool isPlanarEightBitYuv(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  return d && !isRgb(format) && !isFullRangeFormat(format) && (d->flags & AV_PIX_FMT_FLAG_PLANAR) &&
         d->nb_components == 3 && d->comp[0].depth == 8 && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

// A value FFmpeg has no name for is one nobody can read back: unspecified.
ColourDescription known(ColourDescription c) {
  if (!av_color_primaries_name(c.primaries)) c.primaries = AVCOL_PRI_UNSPECIFIED;
  if (!av_color_transfer_name(c.transfer)) c.transfer = AVCOL_TRC_UNSPECIFIED;
  if (!av_color_space_name(c.matrix)) c.matrix = AVCOL_SPC_UNSPECIFIED;
  if (!av_color_range_name(c.range)) c.range = AVCOL_RANGE_UNSPECIFIED;
  // Reserved codes are made unspecified as well, whether or not FFmpeg has a name for them.
  if (c.primaries == AVCOL_PRI_RESERVED0 || c.primaries == AVCOL_PRI_RESERVED) c.primaries = AVCOL_PRI_UNSPECIFIED;
  if (c.transfer == AVCOL_TRC_RESERVED0 || c.transfer == AVCOL_TRC_RESERVED) c.transfer = AVCOL_TRC_UNSPECIFIED;
  if (c.matrix == AVCOL_SPC_RESERVED) c.matrix = AVCOL_SPC_UNSPECIFIED;
  return c;
}

}  // namespace

UprightTurn uprightTurn(const int32_t* m) {
  UprightTurn turn;
  if (!m) return turn;
  // How far the picture is turned counter-clockwise, whole degrees in 0..359.
  const double got = av_display_rotation_get(m);
  if (std::isnan(got)) return turn;
  // Negated to a clockwise turn and wrapped into 0..359: a counter-clockwise 90 gives theta -90,
  // floor(-0.2475) is -1, so theta becomes 270.
  double theta = -std::round(got);
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  // The modulo keeps a wrapped value of exactly 360 at 0.
  const int degrees = static_cast<int>(theta) % 360;
  turn.degrees = degrees;
  if (std::fabs(theta - 90) < 1.0) {
    // The sign of m[3] tells a mirrored matrix from a plain quarter turn; mirrorX and mirrorY give
    // turnPixels the same move.
    turn.flipped = m[3] > 0;
    turn.filters = {turn.flipped ? "transpose=dir=cclock_flip" : "transpose=dir=clock"};
    turn.sideways = true;
    turn.mirrorY = !turn.flipped;
  } else if (std::fabs(theta - 180) < 1.0) {
    turn.mirrorX = m[0] < 0;
    turn.mirrorY = m[4] < 0;
    if (turn.mirrorX) turn.filters.push_back("hflip");
    if (turn.mirrorY) turn.filters.push_back("vflip");
    // Mirroring both axes is a plain half turn, so the picture counts as flipped only when exactly
    // one mirror is needed.
    turn.flipped = turn.filters.size() == 1;
  } else if (std::fabs(theta - 270) < 1.0) {
    turn.flipped = m[3] < 0;
    turn.filters = {turn.flipped ? "transpose=dir=clock_flip" : "transpose=dir=cclock"};
    turn.sideways = true;
    turn.mirrorX = true;
    turn.mirrorY = turn.flipped;
  } else if (std::fabs(theta) > 1.0) {
    char rotate[64];
    std::snprintf(rotate, sizeof rotate, "rotate=a=%d*PI/180", degrees);
    turn.filters = {rotate};
    turn.oddAngle = true;
  } else if (m[4] < 0) {
    turn.filters = {"vflip"};
    turn.flipped = true;
    turn.mirrorY = true;
  }
  return turn;
}

// Reads src in the order dst is written, one pixel at a time. For a 270 turn without flip, first
// is (width - 1) * pixelBytes, across is -pixelBytes and along is srcStride, so output row 0 is
// the stored last column read top to bottom.
void turnPixels(const UprightTurn& turn, const uint8_t* src, int srcStride, int width, int height, int pixelBytes,
                uint8_t* dst, int dstStride) {
  if (width <= 0 || height <= 0 || pixelBytes <= 0) return;
  // With no turn or an odd angle all moves are off and the picture is copied row by row as it is.
  const bool moved = turn.byQuarters();
  const bool sideways = moved && turn.sideways;
  const bool mirrorX = moved && turn.mirrorX;
  const bool mirrorY = moved && turn.mirrorY;
  const int outWidth = sideways ? height : width;
  const int outHeight = sideways ? width : height;
  // Walking the upright picture's row y from left to right walks the stored
  // picture from byte first + y * across by `along` bytes a pixel.
  const ptrdiff_t pixelStep = mirrorX ? -pixelBytes : pixelBytes;
  const ptrdiff_t rowStep = mirrorY ? -ptrdiff_t(srcStride) : ptrdiff_t(srcStride);
  const ptrdiff_t first =
      (mirrorY ? ptrdiff_t(height - 1) * srcStride : 0) + (mirrorX ? ptrdiff_t(width - 1) * pixelBytes : 0);
  const ptrdiff_t across = sideways ? pixelStep : rowStep;
  const ptrdiff_t along = sideways ? rowStep : pixelStep;
  for (int y = 0; y < outHeight; ++y) {
    uint8_t* out = dst + ptrdiff_t(y) * dstStride;
    ptrdiff_t at = first + y * across;
    for (int x = 0; x < outWidth; ++x, at += along, out += pixelBytes) std::memcpy(out, src + at, size_t(pixelBytes));
  }
}

void turnSize(const UprightTurn& turn, int& width, int& height, AVRational& sampleAspect) {
  if (!turn.sideways) return;
  std::swap(width, height);
  // A pixel's width and height swap too, so 4:3 becomes 3:4; an unknown 0/1 aspect is left alone.
  if (sampleAspect.num > 0 && sampleAspect.den > 0) sampleAspect = av_inv_q(sampleAspect);
}

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

bool isEightBit(AVPixelFormat pixelFormat) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pixelFormat);
  return d && d->comp[0].depth <= 8;
}

PictureSteps pictureSteps(const int32_t* displayMatrix, AVPixelFormat inFormat, const ColourDescription& given,
                          AVPixelFormat outFormat) {
  PictureSteps steps;
  for (const std::string& f : uprightTurn(displayMatrix).filters)
    steps.beforeScale += (steps.beforeScale.empty() ? "" : ",") + f;
  ColourDescription cur = known(given);
  // J layouts are full range whatever the frame's tag says.
  if (isFullRangeFormat(inFormat)) cur.range = AVCOL_RANGE_JPEG;
  AVPixelFormat curFormat = inFormat;

  // HDR pictures shown on an 8-bit encoder's screen: to light, to BT.709's
  // colours, Hable's curve, back to BT.709's signal, as the zimg filters do it.
  if (isHdrTransfer(cur.transfer) && isEightBit(outFormat)) {
    // An unspecified primaries or matrix is taken as BT.2020, the usual one for HDR; RGB input
    // always uses the RGB matrix.
    const int primaries = cur.primaries != AVCOL_PRI_UNSPECIFIED ? cur.primaries : AVCOL_PRI_BT2020;
    const int matrix = isRgb(inFormat)                       ? AVCOL_SPC_RGB
                       : cur.matrix != AVCOL_SPC_UNSPECIFIED ? cur.matrix
                                                             : AVCOL_SPC_BT2020_NCL;
    const int range = cur.range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Any other output layout gets 4:4:4 here and is converted to outFormat by the later scale
    // filter.
    const AVPixelFormat mapped = isPlanarEightBitYuv(outFormat) ? outFormat : AV_PIX_FMT_YUV444P;
    char chain[512];
    std::snprintf(chain, sizeof chain,
                  "zscale=tin=%d:pin=%d:min=%d:rin=%d:t=linear:npl=100,format=pix_fmts=gbrpf32le,zscale=p=bt709,"
                  "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=pix_fmts=%s",
                  static_cast<int>(cur.transfer), primaries, matrix, range, av_get_pix_fmt_name(mapped));
    steps.beforeScale += (steps.beforeScale.empty() ? "" : ",") + std::string(chain);
    steps.toneMapped = true;
    // After the chain the picture is limited-range BT.709, and later decisions start from that.
    cur = {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
    curFormat = mapped;
  }

  ColourDescription& out = steps.colour;
  out.primaries = cur.primaries;
  out.transfer = cur.transfer;
  // RGB output carries no YUV matrix; its range stays unspecified.
  if (isRgb(outFormat)) {
    out.matrix = AVCOL_SPC_RGB;
    return steps;
  }
  // RGB into YUV: the scaler is told BT.601, and the tag SMPTE170M names that same matrix.
  if (isRgb(curFormat)) {
    // The scaler's matrix from RGB, named rather than left to a frame's tag.
    steps.scaleOptions = ":out_color_matrix=bt601";
    out.matrix = AVCOL_SPC_SMPTE170M;
    out.range = isFullRangeFormat(outFormat) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return steps;
  }
  out.matrix = cur.matrix;
  // Limited-range or unspecified input into a J layout is widened by the scaler without extra
  // options.
  if (isFullRangeFormat(outFormat)) {
    out.range = AVCOL_RANGE_JPEG;  // the scaler widens a limited picture
  } else if (cur.range == AVCOL_RANGE_JPEG) {
    // Full range into an ordinary layout: the scaler narrows it, also where
    // it would otherwise pass the picture through with its full-range tag.
    steps.scaleOptions = ":in_range=pc:out_range=tv";
    out.range = AVCOL_RANGE_MPEG;
  } else {
    out.range = cur.range;
  }
  return steps;
}

}  // namespace vantoro::engine
