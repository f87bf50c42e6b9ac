#include "settings/SettingsParser.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cstdint>

#include "settings/SettingsFormat.h"

namespace settings {
namespace {

// What a JSON scalar gave: its kind for the "counts" rule and its text form.
struct Scalar {
  enum class Kind { kOther, kString, kNumber } kind = Kind::kOther;
  std::string text;
};

class ScalarHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ScalarHandler> {
 public:
  explicit ScalarHandler(Scalar* out) : out_(out) {}

  bool Default() {
    out_->kind = Scalar::Kind::kOther;
    return true;
  }
  bool Int(int i) { return Number(std::to_string(i)); }
  bool Uint(unsigned u) { return Number(std::to_string(u)); }
  bool Int64(int64_t i) { return Number(std::to_string(i)); }
  bool Uint64(uint64_t u) { return Number(std::to_string(u)); }
  bool Double(double d) {
    // "%f" in the C locale, whatever locale the toolkit set.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 6);
    return Number(std::string(buffer, result.ec == std::errc() ? result.ptr : buffer));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    out_->kind = Scalar::Kind::kString;
    out_->text.assign(text, length);
    return true;
  }

 private:
  bool Number(std::string text) {
    out_->kind = Scalar::Kind::kNumber;
    out_->text = std::move(text);
    return true;
  }

  Scalar* out_;
};

// Works on its own copy of the text: RapidJSON decodes each string in place (in-situ parsing
// needs no buffer of its own), and the copy ends in the NUL it expects.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool File(std::vector<SettingMember>* members) {
    SkipWhite();
    if (!Consume('[')) return false;
    if (!List(']', [&] {
          SkipWhite();
          return Peek() == '{' ? Object(members, 1) : Value(nullptr, 1);
        })) {
      return false;
    }
    SkipWhite();
    return pos_ == text_.size();
  }

 private:
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  bool Consume(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  void SkipWhite() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }

  // Items separated by "," up to `close`; the opening bracket is already consumed.
  template <typename Item>
  bool List(char close, Item item) {
    SkipWhite();
    if (Consume(close)) return true;
    for (;;) {
      if (!item()) return false;
      SkipWhite();
      if (Consume(close)) return true;
      if (!Consume(',')) return false;
    }
  }

  // Any value; `scalar`, when given, receives what a string, number or literal gave.
  bool Value(Scalar* scalar, int depth) {
    SkipWhite();
    if (Peek() == '[' || Peek() == '{') {
      if (depth >= kMaxNesting) return false;
      if (scalar != nullptr) scalar->kind = Scalar::Kind::kOther;
      if (Consume('[')) return List(']', [&] { return Value(nullptr, depth + 1); });
      return Object(nullptr, depth + 1);
    }
    Scalar ignored;
    ScalarHandler handler(scalar != nullptr ? scalar : &ignored);
    rapidjson::InsituStringStream stream(text_.data() + pos_);
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseStopWhenDoneFlag;
    if (reader_.Parse<kFlags>(stream, handler).IsError()) return false;
    pos_ += stream.Tell();
    // RapidJSON stops at a NUL (the copy's end or a NUL byte in the file): never beyond it.
    return pos_ <= text_.size();
  }

  // An object by the file's own rule; its counting members go to `members` when given.
  bool Object(std::vector<SettingMember>* members, int depth) {
    if (!Consume('{')) return false;
    return List('}', [&] {
      Scalar first;
      if (!Value(&first, depth)) return false;
      SkipWhite();
      if (!Consume(':')) return true;
      Scalar second;
      if (!Value(&second, depth)) return false;
      if (members != nullptr && second.kind == Scalar::Kind::kString &&
          first.kind != Scalar::Kind::kOther) {
        if (first.text.size() > kMaxValueText) first.text.resize(kMaxValueText);
        members->push_back({std::move(second.text), std::move(first.text)});
      }
      return true;
    });
  }

  std::string text_;
  size_t pos_ = 0;
  rapidjson::Reader reader_;
};

}  // namespace

bool ParseSettingsFile(std::string_view text, std::vector<SettingMember>* members) {
  members->clear();
  if (!Parser(text).File(members)) {
    members->clear();
    return false;
  }
  return true;
}

}  // namespace settings
