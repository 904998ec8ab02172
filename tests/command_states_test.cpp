// The table of which commands a batch and the job list switch, played through
// the sequences a user goes through, from the window's start-up state.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "command_states.h"

namespace vantoro {
namespace {

struct State {
  bool enabled = false;
  bool shown = true;
};
using States = std::array<State, kCommandCount>;

// As the window comes up: only the add commands and the settings are on; "继续" is hidden behind "暂停".
States startUp() {
  States s{};
  s[static_cast<int>(Command::Add)].enabled = true;
  s[static_cast<int>(Command::Settings)].enabled = true;
  s[static_cast<int>(Command::ResumeButton)].shown = false;
  return s;
}

States after(std::initializer_list<CommandChange> changes) {
  States s = startUp();
  for (const CommandChange change : changes) {
    const auto& cells = commandChanges(change);
    for (int c = 0; c < kCommandCount; ++c) {
      if (cells[c].enabled != Switch::Keep) s[c].enabled = cells[c].enabled == Switch::On;
      if (cells[c].shown != Switch::Keep) s[c].shown = cells[c].shown == Switch::On;
    }
  }
  return s;
}

std::string on(const States& s) {
  // Readable failures: the enabled commands, "(hidden)" after a hidden one.
  static const char* const names[kCommandCount] = {"add",    "start",  "stop",   "pause", "pause-menu", "resume",
                                                   "resume-menu", "remove", "rename", "clear", "settings", "clip"};
  std::string text;
  for (int c = 0; c < kCommandCount; ++c) {
    if (!s[c].enabled && s[c].shown) continue;
    if (!text.empty()) text += ' ';
    text += s[c].enabled ? names[c] : "";
    if (!s[c].shown) text += s[c].enabled ? "(hidden)" : std::string(names[c]) + "(off,hidden)";
  }
  return text;
}

TEST(CommandStates, SequencesOfABatch) {
  using C = CommandChange;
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
      // Stop keeps what it does not name: clear stays off, the pause button and
      // the resume menu entry keep what the pause gave them.
      {"stopped while running", {C::RowsAdded, C::Working, C::Stopping, C::Stopped},
       "add start pause pause-menu resume(off,hidden) settings clip"},
      {"paused, then stopped", {C::RowsAdded, C::Working, C::Paused, C::Stopping, C::Stopped},
       "add start resume(off,hidden) resume-menu settings clip"},
      {"stopped, then a file added", {C::RowsAdded, C::Working, C::Stopping, C::Stopped, C::RowsAdded},
       "add start pause pause-menu resume(off,hidden) remove rename clear settings clip"},
      // After a batch end, clear is on but remove and rename wait for a new file.
      {"batch ended", {C::RowsAdded, C::Working, C::BatchEnded}, "add start resume(off,hidden) clear settings clip"},
      {"a batch end that overtook a pause", {C::RowsAdded, C::Working, C::Paused, C::BatchEnded},
       "add start pause(off,hidden) clear settings clip"},
      {"and the next start puts pause in front again", {C::RowsAdded, C::Working, C::Paused, C::BatchEnded, C::Working},
       "stop pause pause-menu resume(off,hidden)"},
      {"the engine still busy at start", {C::RowsAdded, C::StartRefused}, "add start resume(off,hidden) clear settings clip"},
  };
  for (const Case& c : cases) EXPECT_EQ(on(after(c.changes)), c.expected) << c.what;
}

}  // namespace
}  // namespace vantoro
