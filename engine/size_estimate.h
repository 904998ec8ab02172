#pragma once
// How large a task's output will be, before it is converted: for the
// estimated size of each row and the free-space check at Start.
//
// (video bitrate + audio bitrate) x duration (the part's length where a part
// is set) + the container's overhead. What the engine will write comes from
// its own plan (the encoder a catalogue name stands for, a disc standard's
// rates, a bitrate an encoder rounds to, a stream copied or converted), so the
// estimate and the conversion never disagree on those. Where no bitrate rules
// the size it is a model: constant quality as bits per pixel per encoder and
// level, FLAC and ALAC as a share of plain samples, copies as the input's own
// streams.

#include <cstdint>
#include <optional>

#include "av_probe.h"
#include "records.h"

namespace vantoro::engine {

// Bytes; nullopt when the input's duration is unknown or the engine could
// not convert it with these options. output's TimeStart and TimeLength
// select the part converted, as the conversion takes them.
std::optional<int64_t> estimateOutputBytes(const TOutputOptions& output, const TFileStreamInfo& input,
                                           int64_t inputFileBytes);

}  // namespace vantoro::engine
