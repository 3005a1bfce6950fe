// Text ranges over the text stream of a container (the body): moves by unit, end-point arithmetic, search,
// and the edits a range makes (background colour runs, pasted HTML, replaced text).
//
// A range is a pair of stream positions (TextStream.h). The stream is rebuilt when the document changes;
// the positions stay as numbers (clamped to the new size), so edits that only wrap text, such as the
// background colour, leave every range where it was.
//
// Units: "character" is one stream entry (a line break counts one). A word is a run of word characters, or
// one other character, with the blanks after it; moving forward goes to the start of the next word, moving
// back to the start of the word before the position. A sentence ends after ".", "!" or "?" followed by a
// blank, or at a line break; moves go to sentence starts. "textedit" is the start or end of the stream.
// move() collapses the range to its start first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Platform/Html/Dom.h"
#include "Platform/Html/TextStream.h"

namespace tomelo::html {

class TextRange {
 public:
  enum class Unit { Character, Word, Sentence, TextEdit };
  enum class EndPoints { StartToStart, StartToEnd, EndToStart, EndToEnd };

  // A range over the whole text of root.
  explicit TextRange(Ref<Node> root);
  TextRange(const TextRange& other) = default;
  TextRange& operator=(const TextRange& other) = default;

  static bool parseUnit(std::string_view text, Unit& unit);
  static bool parseEndPoints(std::string_view text, EndPoints& how);

  Node& root() const { return *root_; }
  Document* document() const { return root_->document(); }
  size_t start() const;
  size_t end() const;
  void set(size_t start, size_t end);

  // Units actually moved (negative backwards).
  long move(Unit unit, long count);
  long moveStart(Unit unit, long count);
  long moveEnd(Unit unit, long count);
  void collapse(bool toStart);
  // Sets this range's end point (first word of how) to the other's (second word).
  bool setEndPoint(EndPoints how, const TextRange& other);
  // -1, 0 or 1 comparing this range's end point with the other's.
  int compareEndPoints(EndPoints how, const TextRange& other) const;
  bool inRange(const TextRange& other) const;  // other lies within this range
  bool isEqual(const TextRange& other) const;
  bool sameContainer(const TextRange& other) const { return root_.get() == other.root_.get(); }

  // Searches for text (UTF-8): count 0 within the range (from its start to the end of the stream when it
  // is empty), count > 0 forward over that many characters from the start, count < 0 backward from the end.
  // Flags: 2 whole words, 4 match case. On success the range covers the match.
  bool findText(std::string_view text, long count, long flags);

  std::string text() const;
  // Replaces the range's text (text of elements inside it goes; the elements stay) and collapses after it.
  void setText(std::string_view text);
  void pasteHtml(std::string_view html);
  // The deepest element holding the whole range.
  Element* parentElement() const;
  bool moveToElementText(const Element& element);

  // "BackColor" (value: a colour) wraps every piece of text of the range in a FONT element with that
  // inline background colour; false for other commands.
  bool execCommand(std::string_view command, std::string_view value);
  static bool commandSupported(std::string_view command);

  const TextStream& stream() const;

 private:
  size_t clamp(size_t pos) const;
  size_t step(Unit unit, size_t pos, bool forward) const;
  long moveOne(size_t& pos, Unit unit, long count) const;
  void deleteText();
  // Inserts nodes at a point of the tree (splitting a text node there); answers the position after them.
  size_t insertAt(TextStream::Point point, std::vector<Ref<Node>> nodes);
  void backColor(std::string_view color);

  Ref<Node> root_;
  size_t start_ = 0;
  size_t end_ = 0;
  mutable std::shared_ptr<const TextStream> stream_;
  mutable uint64_t streamVersion_ = ~uint64_t(0);
};

}  // namespace tomelo::html
