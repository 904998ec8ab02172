#pragma once
// What a terminal shows after the bytes written to it: text, new lines and
// the few ANSI sequences the progress display uses (cursor up, erase line,
// erase below), so that a test reads the screen, not the bytes.

#include <cctype>
#include <string>
#include <vector>

namespace vantoro::clitest {

inline std::vector<std::string> screenOf(const std::string& bytes) {
  std::vector<std::string> lines{""};
  size_t row = 0, col = 0;  // col counts bytes: every redraw writes whole lines
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      std::string params;
      while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == '?'))
        params += bytes[j++];
      if (j >= bytes.size()) break;
      const char command = bytes[j];
      i = j + 1;
      const size_t n = params.empty() || params[0] == '?' ? 1 : std::stoul(params);
      if (command == 'A') row = row >= n ? row - n : 0;
      if (command == 'K' && lines[row].size() > col) lines[row].resize(col);
      if (command == 'J') {
        if (lines[row].size() > col) lines[row].resize(col);
        lines.resize(row + 1);
      }
      continue;  // 'h' and 'l' (line wrapping) change nothing here
    }
    ++i;
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      col = 0;
      if (++row == lines.size()) lines.emplace_back();
    } else {
      std::string& line = lines[row];
      if (col >= line.size()) line.resize(col, ' '), line += c;
      else line[col] = c;
      ++col;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace vantoro::clitest
