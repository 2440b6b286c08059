/*
 * Walks a question's bytes, stepping over escape sequences whole, to find where its characters
 * fall on rows of a given width. The layout and the cut at a row both move a Place through the
 * text, so they have to be given the same columns and width to agree on where rows begin. A
 * sequence's last byte decides whether it counts as a colour.
 */
#include "console/question_row.h"

#include <algorithm>

#include "console/user_text.h"

namespace console {

std::size_t escapeSequenceLength(std::string_view text) {
  // An unfinished sequence takes all that is left, so callers never step past the end; ESC [ 3 1 m
  // gives 5.
  if (text.size() < 2) return text.size();
  if (text[1] != '[') return 2;
  std::size_t next = 2;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) < 0x40 || text[next] > 0x7e)) ++next;
  return std::min(next + 1, text.size());
}

std::string questionColoursAndText(std::string_view written) {
  std::string kept;
  for (std::size_t next = 0; next < written.size();) {
    if (static_cast<unsigned char>(written[next]) != ESCAPE_BYTE) {
      const std::size_t escape = std::min(written.find('\x1b', next), written.size());
      kept.append(written, next, escape - next);
      next = escape;
      continue;
    }
    const std::size_t length = escapeSequenceLength(written.substr(next));
    if (written[next + length - 1] == 'm') kept.append(written, next, length);
    next += length;
  }
  return kept;
}

namespace {
struct Place {
  int row = 0;
  unsigned x = 0;
};
}  // namespace

QuestionRowLayout layOutQuestionRow(std::string_view question, unsigned columns, ClusterWidth width) {
  QuestionRowLayout layout;
  Place place;
  // No row is -1, so the flag below stays false until such a character is met.
  int countedOtherwiseRow = -1;
  std::size_t next = 0;
  while (next < question.size()) {
    const auto byte = static_cast<unsigned char>(question[next]);
    if (byte == ESCAPE_BYTE) {
      next += escapeSequenceLength(question.substr(next));
      continue;
    }
    if (byte == '\t') {
      // A tab stops at the last column and never wraps; on a row already full it moves nothing.
      if (place.x < columns) place.x = std::min(place.x + TAB_STOP - place.x % TAB_STOP, columns - 1);
      ++next;
      continue;
    }
    if (byte < 0x20) {
      if (byte == '\r') place.x = 0;
      ++next;
      continue;
    }
    if (byte < 0x7f && (next + 1 == question.size() || static_cast<unsigned char>(question[next + 1]) < 0x80)) {
      // Printable ASCII that nothing after it joins (what could is never ASCII): one cell, as in
      // nearly every question.
      if (place.x == columns) {
        // The wrap waits for the next character, so x may equal columns: "abcde" at 3 columns
        // gives 2 rows, startX 2 and lastX 1.
        ++place.row;
        place.x = 0;
      }
      layout.lastShown.assign(1, static_cast<char>(byte));
      layout.lastX = place.x++;
      ++next;
      continue;
    }
    // The run takes in ASCII too, because a letter and the combining mark after it must reach the
    // cluster split together.
    std::size_t textEnd = next;
    while (textEnd < question.size() && static_cast<unsigned char>(question[textEnd]) >= 0x20) ++textEnd;
    forEachCluster(question.substr(next, textEnd - next), [&](std::string_view cluster) {
      advance(place, cluster, columns, width);
      layout.lastShown = cluster;
      // The min keeps the unsigned subtraction from going below zero.
      layout.lastX = place.x - std::min(place.x, firstCellWidth(cluster));
      if (width == ClusterWidth::perCodePoint && countedOtherwise(cluster)) countedOtherwiseRow = place.row;
    });
    next = textEnd;
  }
  layout.rows = static_cast<unsigned>(place.row) + 1;
  layout.startX = place.x;
  layout.lastRowCountedOtherwise = countedOtherwiseRow == place.row;
  return layout;
}

std::string questionFromRow(std::string_view question, unsigned firstRow, unsigned columns, ClusterWidth width) {
  std::string colour;
  std::size_t rowStart = 0;
  if (firstRow > 0) {
    const auto hidden = static_cast<int>(firstRow);
    Place place;
    for (std::size_t next = 0; next < question.size() && place.row < hidden;) {
      if (static_cast<unsigned char>(question[next]) == ESCAPE_BYTE) {
        const std::size_t length = escapeSequenceLength(question.substr(next));
        // Each colour replaces the one before, so only the last one passed is put in front.
        if (question[next + length - 1] == 'm') colour.assign(question, next, length);
        next += length;
        rowStart = next;
        continue;
      }
      const std::size_t length = codePointOrNot(question.substr(next)).length;
      advance(place, question.substr(next, length), columns, width);
      next += length;
      // The character that reaches the wanted row leaves rowStart at its own first byte, so it is
      // kept.
      if (place.row < hidden) rowStart = next;
    }
  }
  colour.append(question, rowStart);
  return colour;
}

}  // namespace console
