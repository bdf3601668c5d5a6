// How a message names several things: the first ten, "3, 17, ...", then " and N more".
// The warnings name statements by number so; /m names the plan files that failed so.
#pragma once

#include <cstdint>
#include <string>

namespace stmtpick {

class Listing {
 public:
  void Add(const std::string& item) {
    if (count_ < kShown) text_ += (count_ == 0 ? "" : ", ") + item;
    ++count_;
  }
  // A number is written out only while it is among the first ten.
  void Add(std::uint64_t number) {
    if (count_ < kShown) {
      Add(std::to_string(number));
    } else {
      ++count_;
    }
  }
  bool Empty() const { return count_ == 0; }
  std::uint64_t Count() const { return count_; }
  std::string Text() const {
    return count_ > kShown ? text_ + " and " + std::to_string(count_ - kShown) + " more" : text_;
  }

 private:
  static constexpr std::uint64_t kShown = 10;
  std::string text_;
  std::uint64_t count_ = 0;
};

}  // namespace stmtpick
