#include "sweep/mat_results_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "output/mat_format.h"
#include "output/summary_fields.h"

namespace swingref::sweep {
namespace {

using namespace output::mat;

constexpr uint64_t kBlockRows = 4096;
// A block of the messages' rows: at most 1 MiB of their characters.
constexpr uint64_t kErrorBlockBytes = uint64_t{1} << 20;

uint64_t paddedTo8(uint64_t size) { return (size + 7) / 8 * 8; }

// A double a whole number may be converted from: one a double holds exactly.
bool wholeWithin(double x, double most) { return x >= -most && x <= most && x == std::floor(x); }

template <class T>
T load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void putUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Characters as the file stores them (UTF-8 bytes, or UTF-16 code units,
// which the writer uses for text that is not ASCII) as UTF-8.
std::string utf8Of(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t code = units[i];
    if (code >= 0xd800 && code < 0xdc00 && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
        units[i + 1] < 0xe000)
      code = 0x10000 + ((code - 0xd800) << 10) + (units[++i] - 0xdc00);
    else if (code >= 0xd800 && code < 0xe000)
      code = 0xfffd;
    putUtf8(out, code);
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

bool isMatFile(const std::string& path) {
  char head[6] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool mat = ::pread(fd, head, sizeof head, 0) == sizeof head &&
                   std::memcmp(head, "MATLAB", sizeof head) == 0;
  ::close(fd);
  return mat;
}

MatResultsReader::MatResultsReader(const std::string& path,
                                   std::function<void(const std::string&)> fail)
    : path_(path), fail_(std::move(fail)) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0)
    failWith("cannot read " + path + ": " + std::strerror(errno));
  size_ = static_cast<uint64_t>(info.st_size);
  const std::string notOurs = path + ": not a MAT-file of swingref sweep's results";
  char header[kHeaderSize];
  if (size_ < kHeaderSize) failWith(notOurs);
  readAt(header, kHeaderSize, 0);
  if (load<uint16_t>(header + kVersionAt) != kVersion5 ||
      load<uint16_t>(header + kByteOrderAt) != ('M' << 8 | 'I'))
    failWith(notOurs + " (it reads version 5 in this machine's byte order)");
  for (uint64_t offset = kHeaderSize; offset + 8 <= size_;) {
    char tag[8];
    readAt(tag, 8, offset);
    const uint32_t type = load<uint32_t>(tag);
    const uint64_t bytes = load<uint32_t>(tag + 4);
    if (type == kMiCompressed) failWith(notOurs + " (it holds compressed variables)");
    if (bytes > size_ - offset - 8) failWith(notOurs + " (a variable runs past its end)");
    if (type == kMiMatrix) {
      // The writer's own form: flags, two dimensions, the name, the data's tag.
      std::vector<char> head(static_cast<size_t>(std::min<uint64_t>(bytes, 40 + 4096 + 8)));
      readAt(head.data(), head.size(), offset + 8);
      if (head.size() < 40 || load<uint32_t>(&head[0]) != kMiUInt32 ||
          load<uint32_t>(&head[16]) != kMiInt32 || load<uint32_t>(&head[20]) != 8 ||
          load<uint32_t>(&head[32]) != kMiInt8)
        failWith(notOurs + " (a variable's header is not the writer's)");
      const uint64_t nameBytes = load<uint32_t>(&head[36]);
      const uint64_t dataTag = 40 + paddedTo8(nameBytes);
      if (dataTag + 8 > head.size())
        failWith(notOurs + " (a variable's header is not the writer's)");
      Variable v;
      v.arrayClass = load<uint32_t>(&head[8]) & 0xff;
      v.rows = load<uint32_t>(&head[24]);
      v.columns = load<uint32_t>(&head[28]);
      v.dataType = load<uint32_t>(&head[dataTag]);
      v.dataBytes = load<uint32_t>(&head[dataTag + 4]);
      v.dataAt = offset + 8 + dataTag + 8;
      if (v.dataBytes > bytes - dataTag - 8) failWith(notOurs + " (a variable runs past its end)");
      variables_[std::string(&head[40], nameBytes)] = v;
    }
    offset += 8 + paddedTo8(bytes);
  }
  StudyProvenance& p = provenance_;
  p.version = text("provenance_version");
  p.commit = text("provenance_commit");
  p.basePath = text("provenance_basePath");
  p.baseText = text("provenance_baseText");
  p.vary = lines(text("provenance_vary"));
  if (variables_.count("provenance_limits") != 0) p.limits = lines(text("provenance_limits"));
  const std::vector<double> zip = numbers("provenance_zip");
  const std::vector<double> runs = numbers("provenance_runs");
  const std::vector<double> part = numbers("provenance_part");
  if (zip.size() != 1 || runs.size() != 3 || part.size() != 2)
    failWith(notOurs + " (its provenance is damaged)");
  for (double x : runs)
    if (!wholeWithin(x, 0x1p53) || x < 0.0) failWith(notOurs + " (its provenance is damaged)");
  for (double x : part)
    if (!wholeWithin(x, 0x1p30) || x < 1.0) failWith(notOurs + " (its provenance is damaged)");
  p.zip = zip[0] != 0.0;
  p.runs = static_cast<int64_t>(runs[0]);
  p.firstRun = static_cast<int64_t>(runs[1]);
  p.runCount = static_cast<int64_t>(runs[2]);
  p.part = static_cast<int>(part[0]);
  p.parts = static_cast<int>(part[1]);
  if (p.runs < p.firstRun + p.runCount) failWith(notOurs + " (its provenance is damaged)");
}

MatResultsReader::~MatResultsReader() {
  if (fd_ >= 0) ::close(fd_);
}

void MatResultsReader::failWith(const std::string& message) const {
  fail_(message);
  throw std::runtime_error(message);  // for a fail that returns
}

void MatResultsReader::readAt(void* out, uint64_t size, uint64_t offset) const {
  char* at = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failWith("cannot read " + path_ + ": " + (n < 0 ? std::strerror(errno) : "it ends early"));
    at += n;
    size -= static_cast<uint64_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// Whether a matrix's data is its rows x columns values of `unit` bytes each,
// without a product that overflows (the data's byte count has 32 bits).
bool MatResultsReader::holds(const Variable& v, uint64_t unit) {
  if (v.rows == 0 || v.columns == 0) return v.dataBytes == 0;
  return v.rows <= v.dataBytes / unit / v.columns && v.rows * v.columns * unit == v.dataBytes;
}

const MatResultsReader::Variable& MatResultsReader::variable(const std::string& name) const {
  const auto found = variables_.find(name);
  if (found == variables_.end())
    failWith(path_ + ": not a MAT-file of swingref sweep's results (it has no " + name + ")");
  return found->second;
}

std::string MatResultsReader::text(const std::string& name) const {
  const Variable& v = variable(name);
  const size_t unit = v.dataType == kMiUInt16 ? 2 : 1;
  if (v.arrayClass != kMxChar || (v.dataType != kMiUtf8 && v.dataType != kMiUInt16) || v.rows > 1 ||
      v.dataBytes != v.rows * v.columns * unit)
    failWith(path_ + ": " + name + " is not a row of text");
  std::string bytes(v.dataBytes, '\0');
  readAt(bytes.data(), bytes.size(), v.dataAt);
  if (unit == 1) return bytes;
  std::vector<uint16_t> units(bytes.size() / 2);
  std::memcpy(units.data(), bytes.data(), bytes.size());
  return utf8Of(units);
}

std::vector<double> MatResultsReader::numbers(const std::string& name) const {
  const Variable& v = variable(name);
  if (v.arrayClass != kMxDouble || v.dataType != kMiDouble || !holds(v, sizeof(double)))
    failWith(path_ + ": " + name + " is not a row of numbers");
  std::vector<double> values(v.rows * v.columns);
  readAt(values.data(), v.dataBytes, v.dataAt);
  return values;
}

void MatResultsReader::start(const Grid& grid) {
  const std::string notTheStudys = path_ + ": its columns are not its study's";
  const auto rows = static_cast<uint64_t>(provenance_.runCount);
  fields_ = resultFields(grid);
  for (const Variation& v : grid.variations()) values_.push_back({0.0, v.integers()});
  for (const std::string& name : matColumnNames(grid)) {
    if (variables_.count(name) == 0) failWith(notTheStudys + " (it has no " + name + ")");
    const Variable& v = variables_.at(name);
    if (v.arrayClass != kMxDouble || v.dataType != kMiDouble || v.rows != rows || v.columns != 1 ||
        v.dataBytes != rows * sizeof(double))
      failWith(notTheStudys + " (" + name + " is not a column of its runs)");
    columns_.push_back({&v, sizeof(double), {}});
  }
  auto textMatrix = [&](const std::string& name, Block& block) {
    if (variables_.count(name) == 0) failWith(notTheStudys + " (it has no " + name + ")");
    const Variable& v = variables_.at(name);
    block = {&v, v.dataType == kMiUInt16 ? size_t{2} : size_t{1}, {}};
    if (v.arrayClass != kMxChar || (v.dataType != kMiUtf8 && v.dataType != kMiUInt16) ||
        !holds(v, block.unit))
      failWith(notTheStudys + " (" + name + " is not text)");
  };
  digested_ = std::any_of(fields_.begin(), fields_.end(),
                          [](size_t f) { return output::summaryFields()[f].name == kMatDigest; });
  if (digested_) {
    textMatrix(std::string(kMatDigest), digest_);
    if (digest_.variable->rows != rows) failWith(notTheStudys + " (digest is not a row per run)");
  }
  textMatrix(std::string(kMatErrorText), errors_);
  const uint64_t width = std::max<uint64_t>(errors_.variable->columns, 1) * errors_.unit;
  errorBlockRows_ = std::max<uint64_t>(1, kErrorBlockBytes / width);
}

void MatResultsReader::read(Block& block, uint64_t first, uint64_t rows) {
  const Variable& v = *block.variable;
  block.bytes.resize(v.columns * rows * block.unit);
  for (uint64_t k = 0; k < v.columns; ++k)
    readAt(&block.bytes[k * rows * block.unit], rows * block.unit,
           v.dataAt + (k * v.rows + first) * block.unit);
}

std::string MatResultsReader::rowText(const Block& block, uint64_t row, uint64_t rows) const {
  const uint64_t width = block.variable->columns;
  std::string out;
  if (block.unit == 1) {
    for (uint64_t k = 0; k < width; ++k) out += block.bytes[k * rows + row];
  } else {
    std::vector<uint16_t> units(width);
    for (uint64_t k = 0; k < width; ++k)
      units[k] = load<uint16_t>(&block.bytes[(k * rows + row) * 2]);
    out = utf8Of(units);
  }
  out.erase(out.find_last_not_of(' ') + 1);  // the padding
  return out;
}

bool MatResultsReader::next(std::vector<std::string>& cells) {
  const auto runs = static_cast<uint64_t>(provenance_.runCount);
  if (row_ == runs) {
    if (error_ != errors_.variable->rows)
      failWith(path_ + ": errorText holds more messages than the failed runs");
    return false;
  }
  if (row_ == blockFirst_ + inBlock_) {
    blockFirst_ = row_;
    inBlock_ = std::min(kBlockRows, runs - row_);
    for (Block& column : columns_) read(column, blockFirst_, inBlock_);
    if (digested_) read(digest_, blockFirst_, inBlock_);
  }
  const uint64_t i = row_ - blockFirst_;
  auto value = [&](size_t c) { return load<double>(&columns_[c].bytes[i * sizeof(double)]); };
  const bool failed = value(columns_.size() - 1) != 0.0;
  cells.clear();
  size_t c = 0;
  // A whole number's column holds whole numbers (what the writer gave it).
  auto whole = [&](double x, const char* what) {
    if (!wholeWithin(x, 0x1p53))
      failWith(path_ + ": " + what + " holds " + std::to_string(x) + ", not a whole number");
  };
  for (GridValue& v : values_) {
    v.number = value(c++);
    if (v.integer) whole(v.number, "a varied key's column");
    cells.push_back(valueText(v));
  }
  for (size_t f : fields_) {
    const output::SummaryField& field = output::summaryFields()[f];
    if (field.name == kMatDigest) {
      cells.push_back(failed ? std::string() : rowText(digest_, i, inBlock_));
      continue;
    }
    const double x = value(c++);
    if (!failed && field.kind != output::FieldKind::real) whole(x, field.name);
    cells.push_back(failed ? std::string() : matCellText(f, x));
  }
  std::string error;
  if (failed) {
    const uint64_t messages = errors_.variable->rows;
    if (error_ == messages)
      failWith(path_ + ": errorText holds fewer messages than the failed runs");
    if (error_ == errorFirst_ + errorsInBlock_) {
      errorFirst_ = error_;
      errorsInBlock_ = std::min(errorBlockRows_, messages - error_);
      read(errors_, errorFirst_, errorsInBlock_);
    }
    error = rowText(errors_, error_ - errorFirst_, errorsInBlock_);
    ++error_;
  }
  cells.push_back(error);
  ++row_;
  return true;
}

}  // namespace swingref::sweep
