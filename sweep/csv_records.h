// Reading back the CSV results this project writes: one RFC 4180 record at a
// time, quotes undone, each line's end offset known (so that an interrupted
// file can be cut after its last whole record).
#pragma once

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace swingref::sweep {

class RecordReader {
 public:
  // fail(message) throws the caller's error.
  RecordReader(const std::string& path, std::function<void(const std::string&)> fail)
      : path_(path), in_(path, std::ios::binary), fail_(std::move(fail)) {
    if (!in_) fail_("cannot read " + path + ": " + std::strerror(errno));
  }

  // The next whole line, without its newline; false at the end, or for a
  // last line that has no newline (a write cut short).
  bool line(std::string& out) {
    if (!std::getline(in_, out) || in_.eof()) return false;
    ++lineNumber_;
    end_ = static_cast<int64_t>(in_.tellg());
    return true;
  }

  // The cells of the record starting with `first` (a line already read);
  // false when a quoted field does not end before the file does.
  bool cells(const std::string& first, std::vector<std::string>& out) {
    out.assign(1, std::string());
    std::string text = first;
    bool quoted = false;
    for (size_t i = 0;; ++i) {
      if (i == text.size()) {
        if (!quoted) return true;
        std::string more;  // a quoted line break
        if (!line(more)) return false;
        text += '\n' + more;
      }
      const char c = text[i];
      if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        out.emplace_back();
      } else {
        out.back() += c;
      }
    }
  }

  // The offset just past the last line read.
  int64_t end() const noexcept { return end_; }
  std::string where() const { return path_ + ":" + std::to_string(lineNumber_); }

 private:
  std::string path_;
  std::ifstream in_;
  std::function<void(const std::string&)> fail_;
  int64_t lineNumber_ = 0;
  int64_t end_ = 0;
};

}  // namespace swingref::sweep
