/*
 * Turns where the run stands into each command's on or off state, and chooses whether "暂停" or "继续"
 * lies in front. The tracker builds that standing from the reported events, and its state() adds
 * the face's rows and selection before commandStates reads it. Entering a new phase resets the
 * list change to None, so remove, rename and clear wait for list edits made after that phase
 * began.
 */
#include "command_states.h"

#include <initializer_list>

namespace vantoro {

namespace {

bool oneOf(RunPhase phase, std::initializer_list<RunPhase> phases) {
  for (const RunPhase p : phases)
    if (p == phase) return true;
  return false;
}

}  // namespace

CommandStates commandStates(const CommandState& s) {
  using P = RunPhase;
  const bool working = oneOf(s.phase, {P::Running, P::Paused});
  const bool stopping = oneOf(s.phase, {P::Stopping, P::StoppingPaused});
  const bool idle = !working && !stopping;
  // Remove and rename wait for a row added or removed since the phase began;
  // emptying is also on after a batch end or a refused start.
  const bool listTouched = s.listSincePhase == ListChange::RowsAddedOrRemoved;
  // For example, after Ended with the list untouched, Clear is on. After Stopped it stays off
  // until rows are added or removed.
  const bool clearAfterRun =
      s.listSincePhase == ListChange::None && oneOf(s.phase, {P::StartRefused, P::Ended, P::EndedPaused});

  CommandStates c;
  const auto set = [&c](Command command, bool on) { c.enabled[static_cast<int>(command)] = on; };
  set(Command::Add, idle);
  set(Command::Start, s.hasRows && !working);
  set(Command::Stop, working);
  set(Command::PauseButton, oneOf(s.phase, {P::Running, P::Stopping, P::Stopped}));
  set(Command::PauseMenu, c.on(Command::PauseButton));
  set(Command::ResumeButton, oneOf(s.phase, {P::Paused, P::StoppingPaused, P::PausedAfterStop}));
  set(Command::ResumeMenu, oneOf(s.phase, {P::Paused, P::StoppingPaused, P::StoppedPaused, P::PausedAfterStop}));
  set(Command::Remove, idle && s.hasRows && listTouched);
  set(Command::Rename, c.on(Command::Remove));
  set(Command::Clear, idle && s.hasRows && (listTouched || clearAfterRun));
  set(Command::Settings, !s.settingsLocked);
  set(Command::Clip, idle && s.hasRows && s.selectedRows > 0);
  // In StoppedPaused, "暂停" lies in front again but is off.
  c.pauseInFront = !oneOf(s.phase, {P::Paused, P::StoppingPaused, P::PausedAfterStop, P::EndedPaused});
  return c;
}

void CommandTracker::apply(CommandChange change) {
  using P = RunPhase;
  // A phase change forgets earlier list edits, so the list-dependent commands look only at edits
  // made since.
  const auto enter = [this](RunPhase phase) {
    m_phase = phase;
    m_list = ListChange::None;
  };
  switch (change) {
    case CommandChange::RowsAdded:
    case CommandChange::RowsRemoved:
      m_list = ListChange::RowsAddedOrRemoved;
      break;
    case CommandChange::ListEmptied:
    case CommandChange::ListCleared:
      m_list = ListChange::Emptied;
      break;
    case CommandChange::Working:
      enter(P::Running);
      m_settingsLocked = true;
      break;
    case CommandChange::StartRefused:
      enter(P::StartRefused);
      m_settingsLocked = false;
      break;
    // Pausing and resuming after a stop touch neither the list's commands nor the run's others.
    case CommandChange::Paused:
      // A pause in any other phase is ignored, and the list change is kept.
      if (m_phase == P::Running)
        m_phase = P::Paused;
      else if (m_phase == P::Stopped)
        m_phase = P::PausedAfterStop;
      break;
    case CommandChange::Resumed:
      if (m_phase == P::Paused)
        m_phase = P::Running;
      else if (oneOf(m_phase, {P::StoppedPaused, P::PausedAfterStop}))
        m_phase = P::Stopped;
      break;
    case CommandChange::Stopping:
      if (m_phase == P::Running)
        enter(P::Stopping);
      else if (m_phase == P::Paused)
        enter(P::StoppingPaused);
      // Settings are freed even when the phase was neither Running nor Paused and so stays the
      // same.
      m_settingsLocked = false;
      break;
    case CommandChange::Stopped:
      if (m_phase == P::Stopping)
        enter(P::Stopped);
      else if (m_phase == P::StoppingPaused)
        enter(P::StoppedPaused);
      else if (m_phase == P::EndedPaused)
        m_phase = P::Ended;  // the batch ended during the wait: "暂停" in front again
      break;
    case CommandChange::BatchEnded: {
      // If "继续" was in front when the batch ended, it stays in front (off) as EndedPaused;
      // otherwise the phase is Ended.
      const bool resumeInFront = oneOf(m_phase, {P::Paused, P::StoppingPaused, P::PausedAfterStop, P::EndedPaused});
      enter(resumeInFront ? P::EndedPaused : P::Ended);
      m_settingsLocked = false;
      break;
    }
  }
}

CommandState CommandTracker::state(bool hasRows, int selectedRows) const {
  return CommandState{m_phase, m_list, m_settingsLocked, hasRows, selectedRows};
}

}  // namespace vantoro
