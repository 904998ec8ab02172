#pragma once
// The engine says what failed as a kind plus its own Chinese words, which name
// every file but the one the failure is about. What a person reads in a
// message box or on the command line is made here: the file, the reason of
// the kind, and the engine's words below for the curious and for support.

#include <string>
#include <string_view>

#include "records.h"

namespace vantoro {

// A short Chinese reason for a kind of failure ("磁盘空间已满", ...); a
// general one for a kind without words of its own.
std::string reasonInChinese(TFailureKind kind);

// Why an output folder cannot be used, for a person: reasonInChinese, but a
// name too long says whether the whole path or one folder's name is.
std::string outputFolderReason(const std::string& folder, TFailureKind kind);

// The engine's words about a failure when they tell more than the reason of
// its kind; empty when they only say the same ("文件不存在" for a file not found).
std::string_view detailBeyondReason(TFailureKind kind, std::string_view detail);

// The text of the box shown when a task fails: which file, why, and the
// engine's own words (which leave the file to this text).
std::string taskFailureText(std::string_view inputPath, TFailureKind kind, std::string_view engineMessage);

// A reason with the engine's words, as the command line prints them:
// "文件已损坏或不完整（无法从文件中读出画面数据）"; words that are empty or say
// only the reason again are left out. Made safe for a terminal.
std::string reasonWithDetail(std::string_view reason, std::string_view detail);

// A message of the program's own ("无法写入文件“…”：" and the words of the
// system or of FFmpeg) for a box: when the words after its last "：", or in
// its closing "（…）", are in Latin letters (the system's or FFmpeg's English,
// a codec's name), they go to the details and the text ends before them.
// Names in “” are never looked into or cut. A message without such words
// stays whole.
struct SplitMessage {
  std::string text;
  std::string details;
};
SplitMessage splitEngineWords(std::string_view message);

// Who reads a text: the window speaks of its rows and its options dialog, the
// command line of the files and options it was given.
enum class TextFace { Window, CommandLine };

// Why a batch could not start, as facts; startProblemText makes the words.
struct StartProblem {
  enum class What {
    None,
    OutputFolder,     // path: the folder; kind: why it cannot be made or written into
    SameOutput,       // rows otherRow and row would write one file, path
    OutputOntoInput,  // row's output path would replace the input `input`
    InputUnreadable,  // row's input cannot be opened; detail: the engine's words
    OutputRefused,    // the engine refused row's output path; detail: its words
    EngineBusy,       // the engine would not start; detail: its words
  };
  What what = What::None;
  int row = -1;
  int otherRow = -1;
  std::string rowInput;       // the input file of `row`
  std::string otherRowInput;  // and of `otherRow`
  std::string path;
  std::string input;
  TFailureKind kind = TFailureKind::None;
  bool folderExists = false;  // OutputFolder: it is there, but cannot be written into
  std::string detail;
};

// The window's texts are those its message boxes have always shown; the
// command line's name files instead of rows, its own options instead of the
// dialog's, and every name made safe for a terminal.
std::string startProblemText(const StartProblem& problem, TextFace face);
// The engine's own words about a refused start, which the window's text
// leaves out (they may be English: FFmpeg's and the system's texts) for the
// box's details; empty when it gave none or they say only the reason again.
std::string startProblemDetails(const StartProblem& problem);

// A name or text as a terminal may show it: control characters (C0, DEL, C1)
// and the marks that reverse the direction of text escaped ("\x1b", "\n",
// "\u009b", "\u202e"), bytes that are no UTF-8 as "\xff". The name itself is
// never changed, only what is printed of it. With keepNewlines, "\n" stays a
// line break (a text of several lines).
std::string terminalSafe(std::string_view text, bool keepNewlines = false);

// A path for a message box: one too long to read (or to fit on a screen)
// keeps its first and last hundred characters around "…". Only ever shown.
std::string pathForMessage(std::string_view path);

}  // namespace vantoro
