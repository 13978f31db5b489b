/*
 * Writes CSV values with the quoting they need and reads CSV rows from a stream in blocks. ReadRow
 * drives the reading: on its first call it checks the first three bytes for a byte order mark,
 * then for each value it picks ReadQuoted or ReadPlain by the value's first byte. Both readers
 * scan runs of the buffer, refill it through Fill when a run reaches its end, and keep the byte
 * count and line number current as they go. Every value is unquoted into the one shared text_
 * buffer, and each cell records its offsets into it. A value with a byte above 0x7F is then
 * checked as UTF-8 with ICU's U8_NEXT, and any bad input raises ECsvError with its line and
 * column.
 */
#include "tools/Csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unicode/utf8.h>

namespace vx::tools {
void AppendCsvValue(std::string& row, std::string_view value, char delimiter) {
  // Quoting is needed only for the delimiter, a quote, CR or LF; for example, say "hi" is written
  // as "say ""hi""", with each inner quote doubled.
  const bool quote =
      value.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string_view::npos;
  if (!quote) {
    row += value;
    return;
  }
  row += '"';
  for (char c : value) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

ECsvError::ECsvError(size_t line, size_t column, const std::string& what)
    : Exception("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                what),
      line_(line), column_(column) {}

// The block size is raised to at least 1, and the buffer to at least 3 bytes, so the three-byte
// Read in ReadRow fits even with a block size of 1 or 2.
TCsvReader::TCsvReader(std::FILE* input, char delimiter, size_t blockSize)
    : input_(input), delimiter_(delimiter), blockSize_(std::max<size_t>(blockSize, 1)),
      buffer_(std::max<size_t>(blockSize_, 3)) {}

bool TCsvReader::Fill() {
  return Read(blockSize_);
}

bool TCsvReader::Read(size_t bytes) {
  // Read overwrites the whole buffer. It is only called when at_ == end_ or before anything is
  // read, so no unread byte is lost. Zero bytes means end of input unless ferror reports a
  // failure, which throws.
  const size_t read = std::fread(buffer_.data(), 1, bytes, input_);
  if (read == 0) {
    if (std::ferror(input_))
      throw Exception("cannot read the input: " + std::string(std::strerror(errno)));
    return false;
  }
  at_ = 0;
  end_ = read;
  return true;
}

bool TCsvReader::ReadRow() {
  if (!started_) {
    // The first three bytes on their own, whatever the block size: a byte order mark?
    started_ = true;
    // With fewer than three bytes, or bytes that are not the mark, at_ stays 0, so those bytes are
    // read as the row's data.
    if (Read(3) && end_ == 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
      at_ = 3;
      consumed_ = 3;
    }
  }
  text_.clear();
  cells_.clear();
  const uint64_t start = consumed_;
  // Nothing is left to read, so an input that ends with a line break gives no extra empty row.
  if (Peek() < 0) return false;
  for (size_t column = 1;; ++column) {
    TCell cell{.Begin = text_.size(), .End = 0, .Line = line_};
    const bool quoted = Peek() == '"';
    // The flag is reset for each value, so CheckUtf8 scans only the values that hold a high byte.
    nonAscii_ = false;
    if (quoted)
      ReadQuoted(column);
    else
      ReadPlain(column);
    cell.End = text_.size();
    cells_.push_back(cell);
    if (nonAscii_) CheckUtf8(column, cell.Begin);
    const int c = Peek();
    if (c == delimiter_) {
      Take();
      continue;
    }
    // CRLF, a lone CR and LF each end the row and count one line. At the end of the input the row
    // simply ends, with no line counted.
    if (c == '\r') {
      Take();
      if (Peek() == '\n') Take();
      ++line_;
    } else if (c == '\n') {
      Take();
      ++line_;
    }
    // A blank line yields one empty unquoted cell, while "" is quoted, so it is not an empty line.
    emptyLine_ = cells_.size() == 1 && !quoted && cell.End == cell.Begin;
    // The count covers quotes, delimiters and the line break, so the rows' RowBytes add up to
    // BytesRead.
    rowBytes_ = static_cast<size_t>(consumed_ - start);
    return true;
  }
}

// A value without quotes: everything up to the delimiter or the end of the row, taken a run
// of the block at a time.
void TCsvReader::ReadPlain(size_t column) {
  for (;;) {
    if (at_ == end_ && !Fill()) return;
    size_t run = at_;
    char bits = 0;
    while (run < end_) {
      const char c = buffer_[run];
      if (c == delimiter_ || c == '\r' || c == '\n' || c == '"') break;
      // OR-ing the run's bytes keeps bit 0x80 if any byte has it, whether char is signed or not.
      bits |= c;
      ++run;
    }
    nonAscii_ |= (bits & 0x80) != 0;
    text_.append(&buffer_[at_], run - at_);
    consumed_ += run - at_;
    at_ = run;
    // The run reached the end of the block, so the value goes on in the next block.
    if (run == end_) continue;
    // The delimiter or line break is left unread for ReadRow to handle.
    if (buffer_[run] == '"')
      throw ECsvError(line_, column,
                      "a quote inside a value that does not start with one (a value holding "
                      "quotes is enclosed in quotes, each quote in it doubled)");
    return;
  }
}

// A value in quotes, which may hold delimiters, line breaks and doubled quotes.
void TCsvReader::ReadQuoted(size_t column) {
  // An unclosed value is reported at the line it began on, not at the end of the input.
  const size_t startLine = line_;
  Take(); // the opening quote
  for (;;) {
    if (at_ == end_ && !Fill())
      throw ECsvError(startLine, column, "the quoted value is not closed");
    size_t run = at_;
    char bits = 0;
    // The scan stops at line breaks as well, so that line_ can be counted; the breaks stay in the
    // value.
    while (run < end_ && buffer_[run] != '"' && buffer_[run] != '\r' && buffer_[run] != '\n')
      bits |= buffer_[run++];
    nonAscii_ |= (bits & 0x80) != 0;
    text_.append(&buffer_[at_], run - at_);
    consumed_ += run - at_;
    at_ = run;
    if (run == end_) continue;
    const char c = buffer_[run];
    Take();
    if (c == '"') {
      // A quote followed by another quote is one literal quote; any other byte ends the value.
      // Peek may refill the buffer across a block boundary.
      if (Peek() != '"') break;
      Take();
      text_ += '"';
      continue;
    }
    text_ += c;
    // CRLF inside quotes is kept as both bytes and counts as one line.
    if (c == '\r' && Peek() == '\n') {
      Take();
      text_ += '\n';
    }
    ++line_;
  }
  const int next = Peek();
  // For example, "a"b throws here, while "a" followed by the delimiter, a line break or the end of
  // the input is accepted.
  if (next >= 0 && next != delimiter_ && next != '\r' && next != '\n')
    throw ECsvError(line_, column, "text after the closing quote of a quoted value");
}

void TCsvReader::CheckUtf8(size_t column, size_t begin) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
  const auto length = static_cast<int32_t>(text_.size());
  for (auto at = static_cast<int32_t>(begin); at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT sets c negative on a malformed sequence. cells_.back() is this value, pushed before
    // the call, so the line reported is the one the value starts on.
    if (c < 0) throw ECsvError(cells_.back().Line, column, "the value is not UTF-8 text");
  }
}

} // namespace vx::tools
