#pragma once
// What happens when a batch has ended, as the options dialog offers it.

namespace vantoro {

// In the order of the options dialog's entries.
enum class CompletionAction { OpenFolder, ShutDown, PlaySound, Nothing };

// The dialog's entry by its position; a position it does not have does nothing.
constexpr CompletionAction completionActionAt(int position) {
  switch (position) {
    case 0: return CompletionAction::OpenFolder;
    case 1: return CompletionAction::ShutDown;
    case 2: return CompletionAction::PlaySound;
    default: return CompletionAction::Nothing;
  }
}

}  // namespace vantoro
