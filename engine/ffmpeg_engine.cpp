/*
 * The FFmpegEngine calls that do more than forward to TFFmpegVCL: probing a file, naming and
 * sizing a task's output, and handing the events on.
 */
#include "ffmpeg_engine.h"

#include "size_estimate.h"

namespace vantoro::engine {

// Uses the VCL's one shared probe, so each call replaces what it last described; on failure only
// the message and kind are filled.
TProbeResult FFmpegEngine::ProbeFile(const std::string& fileName) {
  TProbeResult result;
  TAVProbe& probe = m_vcl.AVProbe();
  result.Loaded = probe.LoadFile(fileName, {});
  if (!result.Loaded) {
    result.ErrMsg = probe.LastErrMsg();
    result.ErrorKind = probe.LastErrorKind();
    return result;
  }
  result.Duration = probe.FileStreamInfo().Duration;
  result.FileSize = probe.FileSize();
  result.Tracks = probe.FileStreamInfo().Tracks();
  return result;
}

std::string FFmpegEngine::TaskInputFile(int taskId) const {
  // A task without an input probe gives an empty name.
  const std::optional<TAVProbe> probe = m_vcl.InputProbe(taskId);
  return probe ? probe->FileName() : std::string();
}

std::optional<int64_t> FFmpegEngine::EstimateOutputBytes(int taskId, const TOutputOptions& options) const {
  const std::optional<TAVProbe> probe = m_vcl.InputProbe(taskId);
  if (!probe) return std::nullopt;
  return estimateOutputBytes(options, probe->FileStreamInfo(), probe->FileSize());
}

// Each of the four handlers is moved into the VCL, which calls them.
void FFmpegEngine::SetEvents(TEngineEvents events) {
  m_vcl.OnProgress = std::move(events.OnProgress);
  m_vcl.OnTerminate = std::move(events.OnTerminate);
  m_vcl.OnPreviewFrame = std::move(events.OnPreviewFrame);
  m_vcl.OnTaskStart = std::move(events.OnTaskStart);
}

}  // namespace vantoro::engine
