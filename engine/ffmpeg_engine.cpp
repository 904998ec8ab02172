#include "ffmpeg_engine.h"

namespace vantoro::engine {

bool FFmpegEngine::ProbeFile(const std::string& fileName, TProbeSummary& summary, std::string& error) {
  TAVProbe& probe = m_vcl.AVProbe();
  if (!probe.LoadFile(fileName, {})) {
    error = probe.LastErrMsg();
    return false;
  }
  summary.Duration = probe.FileStreamInfo().Duration;
  summary.FileSize = probe.FileSize();
  return true;
}

std::string FFmpegEngine::TaskInputFile(int taskIndex) const {
  const TAVProbe* probe = m_vcl.InputProbe(taskIndex);
  return probe != nullptr ? probe->FileName() : std::string();
}

void FFmpegEngine::SetEvents(TEngineEvents events) {
  m_vcl.OnProgress = std::move(events.OnProgress);
  m_vcl.OnTerminate = std::move(events.OnTerminate);
  m_vcl.OnPreviewFrame = std::move(events.OnPreviewFrame);
  m_vcl.OnTaskStart = std::move(events.OnTaskStart);
}

}  // namespace vantoro::engine
