// Which commands are on, as one function of where the run and the list stand:
// the start-up states as the window is designed, the states a batch goes
// through, and every state a user can reach held against the table of changes
// the window once applied event by event.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "command_states.h"

namespace vantoro {
namespace {

using C = CommandChange;

// Readable failures: the enabled commands, "(hidden)" after a hidden one.
std::string on(const CommandStates& s) {
  static const char* const names[kCommandCount] = {"add",         "start",  "stop",   "pause", "pause-menu", "resume",
                                                   "resume-menu", "remove", "rename", "clear", "settings",   "clip"};
  std::string text;
  for (int c = 0; c < kCommandCount; ++c) {
    const auto command = static_cast<Command>(c);
    const bool enabled = s.on(command), shown = s.shown(command);
    if (!enabled && shown) continue;
    if (!text.empty()) text += ' ';
    text += enabled ? names[c] : "";
    if (!shown) text += enabled ? "(hidden)" : std::string(names[c]) + "(off,hidden)";
  }
  return text;
}

// The states after `changes` from start-up, with one row selected while there are rows.
CommandStates after(std::initializer_list<CommandChange> changes) {
  CommandTracker tracker;
  bool rows = false;
  for (const CommandChange change : changes) {
    tracker.apply(change);
    if (change == C::RowsAdded || change == C::RowsRemoved) rows = true;
    if (change == C::ListEmptied || change == C::ListCleared) rows = false;
  }
  return commandStates(tracker.state(rows, rows ? 1 : 0));
}

TEST(CommandStates, StartUpAsTheWindowIsDesigned) {
  EXPECT_EQ(CommandTracker().state(false, 0), CommandState{});
  const CommandStates s = commandStates(CommandState{});
  // "开始", "停止", "暂停", "继续", "删除", "清空", "重命名" and their menu entries start disabled.
  for (const Command c : {Command::Start, Command::Stop, Command::PauseButton, Command::PauseMenu,
                          Command::ResumeButton, Command::ResumeMenu, Command::Remove, Command::Rename, Command::Clear})
    EXPECT_FALSE(s.on(c)) << static_cast<int>(c);
  // The idle state: files can be added and the settings chosen.
  EXPECT_TRUE(s.on(Command::Add));
  EXPECT_TRUE(s.on(Command::Settings));
  // "暂停" lies in front of "继续".
  EXPECT_TRUE(s.shown(Command::PauseButton));
  EXPECT_FALSE(s.shown(Command::ResumeButton));
  // No row to cut a part of or to choose tracks for.
  EXPECT_FALSE(s.on(Command::Clip));
}

TEST(CommandStates, SequencesOfABatch) {
  struct Case {
    const char* what;
    std::initializer_list<CommandChange> changes;
    std::string expected;
  };
  const Case cases[] = {
      {"start-up", {}, "add resume(off,hidden) settings"},
      {"a file added", {C::RowsAdded}, "add start resume(off,hidden) remove rename clear settings clip"},
      {"the last row removed", {C::RowsAdded, C::ListEmptied}, "add resume(off,hidden) settings"},
      {"emptied", {C::RowsAdded, C::ListCleared}, "add resume(off,hidden) settings"},
      {"working: only stop and pause", {C::RowsAdded, C::Working}, "stop pause pause-menu resume(off,hidden)"},
      {"paused: resume in front", {C::RowsAdded, C::Working, C::Paused}, "stop pause(off,hidden) resume resume-menu"},
      {"resumed", {C::RowsAdded, C::Working, C::Paused, C::Resumed}, "stop pause pause-menu resume(off,hidden)"},
      {"during the stop's wait",
       {C::RowsAdded, C::Working, C::Stopping},
       "start pause pause-menu resume(off,hidden) settings"},
      // Stop keeps what it does not name: clear stays off, the pause button and
      // the resume menu entry keep what the pause gave them.
      {"stopped while running",
       {C::RowsAdded, C::Working, C::Stopping, C::Stopped},
       "add start pause pause-menu resume(off,hidden) settings clip"},
      {"paused, then stopped",
       {C::RowsAdded, C::Working, C::Paused, C::Stopping, C::Stopped},
       "add start resume(off,hidden) resume-menu settings clip"},
      {"paused, stopped, then 继续继续",
       {C::RowsAdded, C::Working, C::Paused, C::Stopping, C::Stopped, C::Resumed},
       "add start pause pause-menu resume(off,hidden) settings clip"},
      {"stopped, then the pause still on pressed",
       {C::RowsAdded, C::Working, C::Stopping, C::Stopped, C::Paused},
       "add start pause(off,hidden) resume resume-menu settings clip"},
      {"stopped, then a file added",
       {C::RowsAdded, C::Working, C::Stopping, C::Stopped, C::RowsAdded},
       "add start pause pause-menu resume(off,hidden) remove rename clear settings clip"},
      {"stopped, then the last row removed",
       {C::RowsAdded, C::Working, C::Stopping, C::Stopped, C::ListEmptied},
       "add pause pause-menu resume(off,hidden) settings"},
      // After a batch end, clear is on but remove and rename wait for a new file.
      {"batch ended", {C::RowsAdded, C::Working, C::BatchEnded}, "add start resume(off,hidden) clear settings clip"},
      {"the batch end came during the stop's wait",
       {C::RowsAdded, C::Working, C::Stopping, C::BatchEnded, C::Stopped},
       "add start resume(off,hidden) clear settings clip"},
      {"a batch end that overtook a pause",
       {C::RowsAdded, C::Working, C::Paused, C::BatchEnded},
       "add start pause(off,hidden) clear settings clip"},
      {"and the next start puts pause in front again",
       {C::RowsAdded, C::Working, C::Paused, C::BatchEnded, C::Working},
       "stop pause pause-menu resume(off,hidden)"},
      {"the engine still busy at start",
       {C::RowsAdded, C::StartRefused},
       "add start resume(off,hidden) clear settings clip"},
  };
  for (const Case& c : cases) EXPECT_EQ(on(after(c.changes)), c.expected) << c.what;
}

TEST(CommandStates, ThePartNeedsASelectedRowAndTheHiddenCommandsLockTheSettings) {
  CommandTracker tracker;
  tracker.apply(C::RowsAdded);
  EXPECT_FALSE(commandStates(tracker.state(true, 0)).on(Command::Clip));
  EXPECT_TRUE(commandStates(tracker.state(true, 2)).on(Command::Clip));
  tracker.lockSettings(true);
  EXPECT_FALSE(commandStates(tracker.state(true, 1)).on(Command::Settings));
  EXPECT_TRUE(commandStates(tracker.state(true, 1)).on(Command::Start));  // nothing else changes
  tracker.lockSettings(false);
  EXPECT_TRUE(commandStates(tracker.state(true, 1)).on(Command::Settings));
  tracker.apply(C::Working);
  EXPECT_FALSE(commandStates(tracker.state(true, 1)).on(Command::Clip));
}

// ---------------------------------------------------------------- against the table of changes

enum class Switch { Keep, On, Off };
struct Cell {
  Switch enabled = Switch::Keep;
  Switch shown = Switch::Keep;
};

// What each change did to each command, one row per command, one column per
// change in the order of CommandChange: the window applied it event by event.
Cell oldCell(Command command, CommandChange change) {
  constexpr Cell k_{}, kOn{Switch::On}, kOff{Switch::Off}, kOnShown{Switch::On, Switch::On},
      kOffShown{Switch::Off, Switch::On}, kOffHidden{Switch::Off, Switch::Off}, kShown{Switch::Keep, Switch::On};
  // clang-format off
  static constexpr Cell kTable[kCommandCount][kCommandChangeCount] = {
      //               added  removed emptied cleared working    refused    paused      resumed     stopping stopped     ended
      /* Add */        {k_,   k_,     k_,     kOn,    kOff,      kOn,       k_,         k_,         k_,      kOn,        kOn},
      /* Start */      {kOn,  kOn,    kOff,   kOff,   kOff,      kOn,       k_,         k_,         kOn,     k_,         kOn},
      /* Stop */       {k_,   k_,     k_,     k_,     kOn,       kOff,      k_,         k_,         kOff,    k_,         kOff},
      /* PauseButton */{k_,   k_,     k_,     k_,     kOnShown,  kOffShown, kOffHidden, kOnShown,   k_,      kShown,     kOff},
      /* PauseMenu */  {k_,   k_,     k_,     k_,     kOn,       kOff,      kOff,       kOn,        k_,      k_,         kOff},
      /* ResumeButton*/{k_,   k_,     k_,     k_,     kOffHidden,kOffHidden,kOnShown,   kOffHidden, k_,      kOffHidden, kOff},
      /* ResumeMenu */ {k_,   k_,     k_,     k_,     kOff,      kOff,      kOn,        kOff,       k_,      k_,         kOff},
      /* Remove */     {kOn,  kOn,    kOff,   kOff,   kOff,      kOff,      k_,         k_,         k_,      k_,         kOff},
      /* Rename */     {kOn,  kOn,    kOff,   kOff,   kOff,      kOff,      k_,         k_,         k_,      k_,         kOff},
      /* Clear */      {kOn,  kOn,    kOff,   kOff,   kOff,      kOn,       k_,         k_,         k_,      k_,         kOn},
      /* Settings */   {k_,   k_,     k_,     k_,     kOff,      kOn,       k_,         k_,         kOn,     k_,         kOn},
      /* Clip */       {kOn,  kOn,    kOff,   kOff,   kOff,      kOn,       k_,         k_,         k_,      kOn,        kOn},
  };
  // clang-format on
  return kTable[static_cast<int>(command)][static_cast<int>(change)];
}

// The window as a user drives it: the table's states, the tracker, the rows
// and whether a batch may still report its end.
struct World {
  std::array<bool, kCommandCount> enabled{};
  std::array<bool, kCommandCount> shown{};
  bool working = false;  // the batch runs or is paused
  bool endDue = false;   // a started batch has not reported its end
  int rows = 0;          // 3 stands for "several"
  CommandTracker tracker;
  std::string path;

  World() {
    shown.fill(true);
    enabled[static_cast<int>(Command::Add)] = true;
    enabled[static_cast<int>(Command::Settings)] = true;
    shown[static_cast<int>(Command::ResumeButton)] = false;
  }
  bool oldOn(Command c) const {
    const bool on = enabled[static_cast<int>(c)];
    // The part's commands also needed a selected row and no batch working.
    if (c == Command::Clip) return on && !working && rows > 0;
    // One state of the table is not kept: a batch end that came late, after a
    // stop and an emptied list, switched "开始" and "清空" on over no rows.
    if (c == Command::Start || c == Command::Clear) return on && rows > 0;
    return on;
  }
  void apply(CommandChange change) {
    for (int c = 0; c < kCommandCount; ++c) {
      const Cell cell = oldCell(static_cast<Command>(c), change);
      if (cell.enabled != Switch::Keep) enabled[c] = cell.enabled == Switch::On;
      if (cell.shown != Switch::Keep) shown[c] = cell.shown == Switch::On;
    }
    tracker.apply(change);
  }
  std::string key() const {
    const CommandState s = tracker.state(rows > 0, rows > 0 ? 1 : 0);
    std::string k;
    for (int c = 0; c < kCommandCount; ++c) k += std::string(1, enabled[c] ? '1' : '0') + (shown[c] ? '1' : '0');
    k += std::to_string(static_cast<int>(s.phase)) + std::to_string(static_cast<int>(s.listSincePhase)) +
         (s.settingsLocked ? 'L' : '-') + (working ? 'W' : '-') + (endDue ? 'E' : '-') + std::to_string(rows);
    return k;
  }
};

// The differences between the function and the table, or empty.
std::string differences(const World& w) {
  const CommandStates now = commandStates(w.tracker.state(w.rows > 0, w.rows > 0 ? 1 : 0));
  std::string text;
  for (int c = 0; c < kCommandCount; ++c) {
    const auto command = static_cast<Command>(c);
    if (now.on(command) != w.oldOn(command)) text += " enabled of command " + std::to_string(c) + ";";
    if (now.shown(command) != w.shown[c]) text += " shown of command " + std::to_string(c) + ";";
  }
  return text;
}

TEST(CommandStates, EveryStateAUserCanReachAgreesWithTheTableOfChanges) {
  // What a user can do in a state: only the commands that are on, and the
  // batch's end while one is due. A step may raise several changes.
  struct Step {
    const char* name;
    std::vector<CommandChange> changes;
  };
  const auto steps = [](const World& w) {
    std::vector<Step> s;
    const auto on = [&w](Command c) { return w.enabled[static_cast<int>(c)]; };
    if (on(Command::Add)) s.push_back({"add", {C::RowsAdded}});
    if (on(Command::Remove) && w.rows > 0) s.push_back({"remove", {w.rows > 1 ? C::RowsRemoved : C::ListEmptied}});
    if (on(Command::Clear)) s.push_back({"clear", {C::ListCleared}});
    if (on(Command::Start) && w.rows > 0) {
      s.push_back({"start", {C::Working}});
      s.push_back({"start refused", {C::StartRefused}});
    }
    if (on(Command::PauseButton) || on(Command::PauseMenu)) s.push_back({"pause", {C::Paused}});
    if (on(Command::ResumeButton) || on(Command::ResumeMenu)) s.push_back({"resume", {C::Resumed}});
    if (on(Command::Stop)) {
      s.push_back({"stop", {C::Stopping, C::Stopped}});
      if (w.endDue) s.push_back({"stop, the end in its wait", {C::Stopping, C::BatchEnded, C::Stopped}});
    }
    if (w.endDue) s.push_back({"batch end", {C::BatchEnded}});
    return s;
  };

  std::deque<World> queue{World{}};
  std::set<std::string> seen{queue.front().key()};
  int states = 0;
  while (!queue.empty()) {
    const World w = queue.front();
    queue.pop_front();
    ++states;
    for (const Step& step : steps(w)) {
      World next = w;
      next.path += std::string(" > ") + step.name;
      for (const CommandChange change : step.changes) {
        next.apply(change);
        if (change == C::RowsAdded) next.rows = std::min(next.rows + 1, 3);
        if (change == C::RowsRemoved) next.rows = std::max(next.rows - 1, 1);
        if (change == C::ListEmptied || change == C::ListCleared) next.rows = 0;
        if (change == C::Working) next.working = next.endDue = true;
        if (change == C::Stopping) next.working = false;
        if (change == C::BatchEnded) next.working = next.endDue = false;
        // The window shows every change at once, also those inside one step.
        const std::string diff = differences(next);
        EXPECT_EQ(diff, "") << "after" << next.path;
        if (!diff.empty()) return;
      }
      if (seen.insert(next.key()).second) queue.push_back(next);
    }
  }
  EXPECT_GT(states, 40);  // the walk went through the oddities, not only start-up
}

}  // namespace
}  // namespace vantoro
