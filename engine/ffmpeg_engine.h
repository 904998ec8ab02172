/*
 * FFmpegEngine implements the MediaEngine interface over a single TFFmpegVCL it owns, forwarding
 * almost every call to it unchanged, so task state, errors, events and threading all live in the
 * VCL. Only ProbeFile, TaskInputFile, EstimateOutputBytes and SetEvents do work of their own, in
 * the matching source file.
 */
#pragma once
// The FFmpeg engine behind the program's engine interface.

#include "ffmpeg_vcl.h"
#include "media_engine.h"

namespace vantoro::engine {

// Holds no state beyond m_vcl; every override reads or changes it.
class FFmpegEngine : public MediaEngine {
 public:
  FFmpegEngine() = default;

  // The engine itself, for what the interface does not carry.
  TFFmpegVCL& vcl() { return m_vcl; }

  bool AVLibLoaded() const override { return m_vcl.AVLibLoaded(); }
  bool LoadAVLib(const std::string& folder) override { return m_vcl.LoadAVLib(folder); }
  std::string LastErrMsg() const override { return m_vcl.LastErrMsg(); }
  TFailureKind LastErrorKind() const override { return m_vcl.LastErrorKind(); }
  TProbeResult ProbeFile(const std::string& fileName) override;
  // The returned id is what every per-task call below takes.
  int AddTask(const std::string& fileName, TInputOptions* options) override { return m_vcl.AddTask(fileName, options); }
  std::string FileInfoText(int taskId) const override { return m_vcl.FileInfoText(taskId); }
  std::string TaskInputFile(int taskId) const override;
  std::optional<int64_t> EstimateOutputBytes(int taskId, const TOutputOptions& options) const override;
  // options may be null, as the pointer type allows; passed to the VCL as given.
  bool SetOutputFile(int taskId, const std::string& fileName, const TOutputOptions* options) override {
    return m_vcl.SetOutputFile(taskId, fileName, options);
  }
  bool RemoveTask(int taskId) override { return m_vcl.RemoveTask(taskId); }
  void ClearTasks() override { m_vcl.ClearTasks(); }
  int TaskCount() const override { return m_vcl.TaskCount(); }
  void SetThreadPriority(TThreadPriority priority) override { m_vcl.SetThreadPriority(priority); }
  void SetOverwrite(bool on) override { m_vcl.SetOverwrite(on); }
  bool Preview() const override { return m_vcl.Preview(); }
  void SetPreview(bool on) override { m_vcl.SetPreview(on); }
  void SetEvents(TEngineEvents events) override;
  // threadCount is passed to the VCL unchanged; Stop with waitFor set returns only once the VCL's
  // stop completes.
  bool Start(int threadCount) override { return m_vcl.Start(threadCount); }
  void Pause() override { m_vcl.Pause(); }
  void Resume() override { m_vcl.Resume(); }
  void Stop(bool waitFor) override { m_vcl.Stop(waitFor); }
  // A token callers can poll or wait on to see the VCL's stop request.
  std::stop_token StopToken() const override { return m_vcl.StopToken(); }
  bool Working() const override { return m_vcl.Working(); }

 private:
  // Default-constructed with the engine; the only object every call reaches.
  TFFmpegVCL m_vcl;
};

}  // namespace vantoro::engine
