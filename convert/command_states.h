#pragma once
// Which commands are on, as one function of where the run and the job list
// stand now, and a small tracker that turns the events of a batch and of the
// list into that standing. Some states are kept as users know them although
// they look odd: "清空" stays off after a stop until rows are added or
// removed; after a pause and a stop "暂停" is shown but off while "继续继续"
// stays on; "暂停", still on after a stop, can be pressed and then shows "继续".

#include <array>

namespace vantoro {

// The commands whose state follows the batch, in the groups a face switches together.
enum class Command {
  Add,           // "添加", its drop-down and the three add menu entries
  Start,         // "开始", 开始转换
  Stop,          // "停止", 停止转换
  PauseButton,   // "暂停"
  PauseMenu,     // 暂停转换
  ResumeButton,  // "继续", on the same spot as "暂停"
  ResumeMenu,    // 继续继续
  Remove,        // "删除", 删除选择
  Rename,        // "重命名", 重新命名
  Clear,         // "清空", 清空文件
  Settings,      // the category, preset and advanced lists and "浏览..."
  Clip,  // "截取片段…" and "音轨和字幕…" in the row's menu and the 编辑 menu; they need a selected row
};
inline constexpr int kCommandCount = 12;

// What happens to the batch and the list, as the faces report it.
enum class CommandChange {
  RowsAdded,     // a file became a row
  RowsRemoved,   // a row was removed and rows remain
  ListEmptied,   // the last row was removed
  ListCleared,   // "清空"
  Working,       // a batch started
  StartRefused,  // the engine was still winding the last batch down
  Paused,
  Resumed,
  Stopping,      // "停止" pressed: before its wait
  Stopped,       // "停止" after its wait
  BatchEnded,
};
inline constexpr int kCommandChangeCount = 11;

// Where the run stands.
enum class RunPhase {
  Idle,             // nothing started since the window came up
  Running,          // a batch converts
  Paused,           // a batch is held
  Stopping,         // "停止" pressed while running, its wait not over
  StoppingPaused,   // "停止" pressed while paused, its wait not over
  Stopped,          // stopped while running: "暂停" keeps its state, on
  StoppedPaused,    // stopped while paused: "暂停" shown again but off, "继续继续" still on
  PausedAfterStop,  // "暂停" pressed after a stop: "继续" in front and on, though nothing runs
  StartRefused,     // a start was refused: the engine was still busy with the last batch
  Ended,            // the batch ended
  EndedPaused,      // the batch ended while "继续" was in front: it stays there, off
};

// What the list went through since the run last changed phase.
enum class ListChange {
  None,
  RowsAddedOrRemoved,  // rows were added, or removed with rows left
  Emptied,             // the last row was removed, or the list was emptied
};

// Where the run and the list stand now.
struct CommandState {
  RunPhase phase = RunPhase::Idle;
  ListChange listSincePhase = ListChange::None;
  bool settingsLocked = false;  // a batch runs, or the hidden command locked them
  bool hasRows = false;
  int selectedRows = 0;
  bool operator==(const CommandState&) const = default;
};

struct CommandStates {
  std::array<bool, kCommandCount> enabled{};
  // "暂停" lies in front of "继续"; otherwise "继续" does. Every other command is always shown.
  bool pauseInFront = true;

  bool on(Command command) const { return enabled[static_cast<int>(command)]; }
  bool shown(Command command) const {
    if (command == Command::PauseButton) return pauseInFront;
    if (command == Command::ResumeButton) return !pauseInFront;
    return true;
  }
};

CommandStates commandStates(const CommandState& state);

// The run's part of the state, kept from the events; the rows and the
// selection are the face's and are taken as they are when asked.
class CommandTracker {
 public:
  void apply(CommandChange change);
  // The hidden commands that lock and free the settings controls.
  void lockSettings(bool locked) { m_settingsLocked = locked; }
  CommandState state(bool hasRows, int selectedRows) const;

 private:
  RunPhase m_phase = RunPhase::Idle;
  ListChange m_list = ListChange::None;
  bool m_settingsLocked = false;
};

}  // namespace vantoro
