// Pieces the preview's renderings share: a small JSON writer (the JSON
// report and the SARIF log) and the counts of the changes (the text and the
// JSON summaries).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/preview/output.h"
#include "tools/preview/report.h"

namespace preview {

// Text on its way to a stream, written out a block at a time: a report of
// many thousand entries is never held whole.
class Sink {
 public:
  explicit Sink(std::ostream& out) : out_(out), buffer_(std::make_unique<char[]>(kBlock)) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { flush(); }

  Sink& operator+=(std::string_view text) {
    // An empty view may point nowhere, which no copy may be given.
    if (text.empty()) return *this;
    if (text.size() > kBlock - size_) {
      flush();
      if (text.size() >= kBlock) {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return *this;
      }
    }
    std::memcpy(buffer_.get() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  Sink& operator+=(char c) {
    if (size_ == kBlock) flush();
    buffer_[size_++] = c;
    return *this;
  }
  void append(std::size_t count, char c) {
    while (count > 0) {
      if (size_ == kBlock) flush();
      const std::size_t now = std::min(count, kBlock - size_);
      std::memset(buffer_.get() + size_, c, now);
      size_ += now;
      count -= now;
    }
  }
  void flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(size_));
    size_ = 0;
  }
  // Where the next `size` bytes go, to be written there at once; none for
  // more than a block.
  char* claim(std::size_t size) {
    if (size > kBlock) return nullptr;
    if (size > kBlock - size_) flush();
    char* at = buffer_.get() + size_;
    size_ += size;
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
};

// Writes JSON with two spaces of indentation a level, every string through
// jsonString.
class Json {
 public:
  explicit Json(std::ostream& out) : out_(out) {}

  Json& raw(std::string_view text) {
    out_ += text;
    return *this;
  }
  // `name` is one of the format's own, plain ASCII: a literal, whose
  // length the copy knows.
  template <std::size_t N>
  Json& key(const char (&name)[N]) {
    static_assert(N > 0 && N < 256, "a key of the format");
    comma();
    pendingValue_ = true;
    char* at = out_.claim(N + 3);
    at[0] = '"';
    std::memcpy(at + 1, name, N - 1);
    std::memcpy(at + N, "\": ", 3);
    return *this;
  }
  Json& value(std::string_view text) {
    comma();
    quoted(text);
    return *this;
  }
  // One string made of the pieces.
  Json& value(const std::array<std::string_view, 3>& pieces) {
    comma();
    if (special(pieces[0]) || special(pieces[1]) || special(pieces[2])) {
      out_ += jsonString(std::string(pieces[0]).append(pieces[1]).append(pieces[2]));
      return *this;
    }
    out_ += '"';
    for (const std::string_view piece : pieces) out_ += piece;
    out_ += '"';
    return *this;
  }
  Json& value(const char* text) { return value(std::string_view(text)); }
  Json& value(const std::string& text) { return value(std::string_view(text)); }
  Json& value(const std::optional<std::string>& text) { return text ? value(*text) : null(); }
  Json& value(std::optional<std::string_view> text) { return text ? value(*text) : null(); }
  Json& value(bool flag) { return scalar(flag ? "true" : "false"); }
  Json& value(std::uint64_t number) { return scalar(std::to_string(number)); }
  Json& value(int number) { return scalar(std::to_string(number)); }
  Json& value(std::optional<int> number) { return number ? value(*number) : null(); }
  Json& null() { return scalar("null"); }
  Json& open(char bracket) {
    comma();
    out_ += bracket;
    ++depth_;
    first_ = true;
    return *this;
  }
  Json& close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ += bracket;
    first_ = false;
    return *this;
  }
  template <std::size_t N, typename T>
  Json& field(const char (&name)[N], const T& v) {
    key(name);
    return value(v);
  }
  // Writes out what is held.
  void flush() { out_.flush(); }

 private:
  // Printable ASCII but for the quote and the backslash stands in JSON
  // as it is, in every code page: most of a report's text is written as
  // it is held, without a converted copy.
  // Whether the text holds a byte JSON writes otherwise. Every byte is
  // looked at, without a branch for each, so that the compiler takes many
  // at a time.
  static bool special(std::string_view text) {
    unsigned found = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned byte = bytes[i];
      found |= static_cast<unsigned>(byte - 0x20u >= 0x5Fu) | static_cast<unsigned>(byte == '"') |
               static_cast<unsigned>(byte == '\\');
    }
    return found != 0;
  }
  void quoted(std::string_view text) {
    if (special(text)) {
      out_ += jsonString(text);
      return;
    }
    char* at = out_.claim(text.size() + 2);
    if (at == nullptr) {
      out_ += '"';
      out_ += text;
      out_ += '"';
      return;
    }
    *at = '"';
    if (!text.empty()) std::memcpy(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
  }
  Json& scalar(std::string_view text) {
    comma();
    out_ += text;
    return *this;
  }
  void comma() {
    if (pendingValue_) {
      pendingValue_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void newline() {
    // The line end and the indentation of every depth a report has in one.
    static constexpr std::string_view kIndent =
        "\n                                                                ";
    const std::size_t width = static_cast<std::size_t>(depth_) * 2;
    if (width < kIndent.size()) {
      out_ += kIndent.substr(0, width + 1);
      return;
    }
    out_ += '\n';
    out_.append(width, ' ');
  }
  Sink out_;
  int depth_ = 0;
  bool first_ = true;
  bool pendingValue_ = false;
};

// What the changes of a preview come to, by kind: only those that would
// take effect (an absent folder, file or key is no change to count).
struct ActionCounts {
  std::uint64_t changes = 0;  // every distinct change, as Report::actionCount
  std::uint64_t folders = 0, folderFiles = 0, folderBytes = 0;
  std::uint64_t files = 0, fileBytes = 0;
  std::uint64_t keys = 0, renames = 0, areas = 0, hooks = 0, launches = 0;
};

ActionCounts countActions(const Report& report);

}  // namespace preview
