// CSV as RFC 4180 has it, in UTF-8: rows of values separated by a delimiter (a comma unless
// told otherwise), rows ended by CRLF (LF or a lone CR read as well). A value holding the
// delimiter, a quote or a line break is enclosed in quotes, a quote inside it doubled.
#pragma once

#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vx::tools {

// Appends one value to a row being written: quoted when it must be.
void AppendCsvValue(std::string& row, std::string_view value, char delimiter);

// Input that is not CSV, at a line (of the input, from 1) and a column (the value's
// position in its row, from 1). The message reads "line L, column C: what is wrong".
class ECsvError : public Exception {
public:
  ECsvError(size_t line, size_t column, const std::string& what);
  size_t Line() const { return line_; }
  size_t Column() const { return column_; }

private:
  size_t line_;
  size_t column_;
};

// Reads CSV row by row from a stream, in blocks; the values of the row last read stay
// valid until the next one is read. Strict: a quote may only enclose a whole value, a
// quoted value must be closed and be followed by a delimiter or the end of its row, and
// every value must be UTF-8 text. A byte order mark at the start is skipped.
class TCsvReader {
public:
  // Reads `blockSize` bytes at a time.
  TCsvReader(std::FILE* input, char delimiter, size_t blockSize = size_t{1} << 20);

  // Reads the next row; false at the end of the input. An input that ends with a line
  // break has no empty row after it.
  bool ReadRow();

  size_t Size() const { return cells_.size(); }
  std::string_view Value(size_t column) const {
    const TCell& cell = cells_[column];
    return std::string_view(text_).substr(cell.Begin, cell.End - cell.Begin);
  }
  // The line the row, or one of its values, starts on: a quoted value may hold line breaks.
  size_t RowLine() const { return cells_.empty() ? line_ : cells_.front().Line; }
  size_t ValueLine(size_t column) const { return cells_[column].Line; }
  // The row is an empty line: one value, empty and not quoted.
  bool EmptyLine() const { return emptyLine_; }
  // The bytes of input read so far, and those of the row last read.
  uint64_t BytesRead() const { return consumed_; }
  size_t RowBytes() const { return rowBytes_; }

private:
  struct TCell {
    size_t Begin = 0, End = 0; // in text_
    size_t Line = 0;
  };

  // The next byte without taking it, or -1 at the end of the input.
  int Peek() {
    if (at_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  void Take() {
    ++at_;
    ++consumed_;
  }
  // Reads the next block into the buffer; false at the end of the input.
  bool Fill();
  bool Read(size_t bytes);
  void ReadQuoted(size_t column);
  void ReadPlain(size_t column);
  void CheckUtf8(size_t column, size_t begin) const;

  std::FILE* input_;
  char delimiter_;
  size_t blockSize_;
  std::vector<char> buffer_;
  size_t at_ = 0, end_ = 0;
  uint64_t consumed_ = 0;
  size_t rowBytes_ = 0;
  size_t line_ = 1;
  bool started_ = false;
  bool emptyLine_ = false;
  bool nonAscii_ = false; // a byte above 0x7F in the value being read
  std::string text_;      // the values of the row, unquoted, one after the other
  std::vector<TCell> cells_;
};

} // namespace vx::tools
