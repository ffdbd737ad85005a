// The entry lines of a section ("key=value", in file order). A line written
// in the file just as it reads ("1=C:\Addon", no blanks around "=", no
// quotes, the key's first entry) is a view into the file's text, which the
// list shares; any other line is made up in the list's own text. A log of
// 100,000 entries is then a few allocations, not 100,000, and its lines are
// not copied at all. Lines are kept as offsets, so a copy of the list reads
// the same lines from its own text and the shared, unchanging source.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class EntryLines {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return (*lines_)[at_]; }
    std::string_view operator[](difference_type n) const {
      return (*lines_)[static_cast<std::size_t>(static_cast<difference_type>(at_) + n)];
    }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --at_;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.at_ <=> b.at_;
    }

   private:
    friend class EntryLines;
    const_iterator(const EntryLines* lines, std::size_t at) : lines_(lines), at_(at) {}
    const EntryLines* lines_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  EntryLines() = default;
  // A list whose lines may be views into `source`.
  explicit EntryLines(std::shared_ptr<const std::string> source) : source_(std::move(source)) {}
  EntryLines(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) push_back(line);
  }

  void reserve(std::size_t lines) { lines_.reserve(lines); }
  // The line, copied into the list's own text.
  void push_back(std::string_view line) {
    lines_.push_back({own_.size(), line.size() | kOwn});
    own_.append(line);
  }
  // The line "key=value", made up in the list's own text.
  void append(std::string_view key, std::string_view value) {
    lines_.push_back({own_.size(), (key.size() + 1 + value.size()) | kOwn});
    own_.append(key).append(1, '=').append(value);
  }
  // A line that is a piece of the source text itself.
  void appendFromSource(std::string_view line) {
    lines_.push_back({static_cast<std::size_t>(line.data() - source_->data()), line.size()});
  }

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const Line& line = lines_[i];
    const std::string& text = (line.length & kOwn) != 0 ? own_ : *source_;
    return std::string_view(text).substr(line.begin, line.length & ~kOwn);
  }
  // Whether line `i` is a piece of the source text, which source() shares.
  bool inSource(std::size_t i) const { return (lines_[i].length & kOwn) == 0; }
  const std::shared_ptr<const std::string>& source() const { return source_; }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Equal when the lines read the same, wherever each lies.
  friend bool operator==(const EntryLines& a, const EntryLines& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const EntryLines& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Where a line lies: in the list's own text when `length` has kOwn set,
  // else in the source.
  struct Line {
    std::size_t begin = 0;
    std::size_t length = 0;
  };
  static constexpr std::size_t kOwn = ~(~std::size_t{0} >> 1);  // the top bit

  std::shared_ptr<const std::string> source_;
  std::string own_;
  std::vector<Line> lines_;
};

}  // namespace platform
