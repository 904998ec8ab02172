#pragma once
// Which commands a batch and the job list switch on and off, as one table: for
// each change (a file added, a batch started, paused, stopped, ended, ...) what
// it does to each command. A command a change does not name keeps its state:
// "清空" stays off after a stop, and "继续继续" keeps what a pause gave it.

#include <array>
#include <cstdint>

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
  Clip,  // "截取片段…" and "音轨和字幕…" in the row's menu and the 编辑 menu; also need a selected row
};
inline constexpr int kCommandCount = 12;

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

enum class Switch : uint8_t { Keep, On, Off };

struct CommandCell {
  Switch enabled = Switch::Keep;
  Switch shown = Switch::Keep;  // only the two buttons that share a spot are hidden and shown
};

// What `change` does to each command, indexed by Command.
const std::array<CommandCell, kCommandCount>& commandChanges(CommandChange change);

}  // namespace vantoro
