// The dialogue's reading and writing underneath the questions: the program's own buffers at their
// boundaries and failures, and when the output is flushed.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/buffered_streams.h"
#include "console/dialogue_input.h"
#include "support/memory_output.h"
#include "support/piecewise_input.h"

namespace {

using console::BufferedOutput;
using console::STREAM_BUFFER_SIZE;
using testing_support::MemoryOutput;
using testing_support::PiecewiseInput;
using testing_support::StringSink;

constexpr std::size_t FULL = STREAM_BUFFER_SIZE;

// The sizes of the writes a sink was handed, recorded beside the text.
class WriteRecorder final : public console::ByteSink {
 public:
  bool write(const char* text, std::size_t count) override {
    sizes.push_back(count);
    written.append(text, count);
    return true;
  }
  std::vector<std::size_t> sizes;
  std::string written;
};

TEST(BufferedOutput, TheSinkSeesWholeBuffersAndPiecesLargerThanOne) {
  struct Case {
    const char* what;
    std::vector<std::size_t> pieces;  // sizes appended in turn; 1 is appended as a character
    std::vector<std::size_t> writes;  // the sink's writes, the final flush included
  };
  const Case cases[] = {
      {"exactly full", {FULL}, {FULL}},
      {"one over, as a character", {FULL, 1}, {FULL, 1}},
      {"one over, as text", {FULL - 1, 2}, {FULL - 1, 2}},
      {"larger than the buffer goes out on its own", {FULL + 1}, {FULL + 1}},
      {"after what is pending", {3, FULL}, {3, FULL}},
      {"short pieces gather", {5, 7, 0, 1}, {13}},
      {"nothing written", {0}, {}},
  };
  for (const Case& c : cases) {
    WriteRecorder sink;
    BufferedOutput output(sink);
    std::string expected;
    char next = 'a';
    for (const std::size_t size : c.pieces) {
      const std::string piece(size, next++);
      expected += piece;
      if (size == 1) {
        output.append(piece[0]);
      } else {
        output.append(piece);
      }
    }
    output.flush();
    EXPECT_EQ(sink.sizes, c.writes) << c.what;
    EXPECT_EQ(sink.written, expected) << c.what;
  }
}

TEST(BufferedOutput, EmptyTextWithoutStorageIsNoWrite) {
  WriteRecorder sink;
  BufferedOutput output(sink);
  output << std::string_view{} << "" << std::string_view{};
  output.flush();
  EXPECT_TRUE(sink.sizes.empty());
}

TEST(BufferedOutput, AFailedWriteThrowsAndNothingReachesTheSinkAfterIt) {
  // The sink takes 10 bytes and refuses the rest, as a pipe closed part way through a write.
  StringSink sink(10);
  BufferedOutput output(sink);
  output << "12345678";
  EXPECT_THROW(output << std::string(FULL, 'x'), console::OutputFailed);
  EXPECT_TRUE(output.failed());
  EXPECT_EQ(sink.written, "12345678xx");
  const int writesAtFailure = sink.writes;

  output << "fits in the buffer";  // nothing to hand over, so nothing to throw yet
  EXPECT_THROW(output.flush(), console::OutputFailed);
  output.ignoreFailures();
  output << "last words";
  EXPECT_NO_THROW(output.flush());
  EXPECT_EQ(sink.writes, writesAtFailure);
}

TEST(BufferedOutput, KnowsWhetherTheCursorStandsMidLine) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"question: "}, true},
      {{"line\n"}, false},
      {{std::string(FULL, 'x'), "\n"}, false},  // the line end still in the buffer
      {{std::string(FULL - 1, 'x') + "\n", "?"}, true},
      {{std::string(FULL + 5, 'x') + "\n"}, false},  // handed over whole
  };
  for (const auto& [pieces, midLine] : cases) {
    MemoryOutput output;
    for (const std::string& piece : pieces) output.buffer << piece;
    EXPECT_EQ(output.buffer.endsMidLine(), midLine) << pieces.size();
    output.buffer.flush();
    EXPECT_EQ(output.buffer.endsMidLine(), midLine) << pieces.size() << " after the flush";
  }
}

// Hands out its pieces one read at a time, each cut to the reader's capacity; an empty piece is the
// end (or an error, which ends the input the same way).
class PieceSource final : public console::ByteSource {
 public:
  explicit PieceSource(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}

  std::size_t read(char* into, std::size_t capacity) override {
    ++reads;
    if (pieces_.empty()) return 0;
    std::string& piece = pieces_.front();
    const std::size_t count = piece.copy(into, capacity);
    piece.erase(0, count);
    if (piece.empty() || count == 0) pieces_.pop_front();
    return count;
  }

  int reads = 0;

 private:
  std::deque<std::string> pieces_;
};

TEST(BufferedInput, TakesWhatEachReadGivesUpToItsSize) {
  // The first read may fill the whole buffer; later ones keep its first GIVE_BACK_LIMIT places for
  // characters that may be given back.
  constexpr std::size_t FIRST_READ = FULL + console::BufferedInput::GIVE_BACK_LIMIT;
  struct Case {
    const char* what;
    std::deque<std::string> pieces;
    int reads;  // the last one meets the end
  };
  const Case cases[] = {
      {"exactly what the first read takes", {std::string(FIRST_READ, 'a')}, 2},
      {"one over", {std::string(FIRST_READ + 1, 'b')}, 3},
      {"larger than the buffer", {std::string(3 * FULL + 7, 'c')}, 5},
      {"short pieces", {"1\n", "2\n", "3"}, 4},
      {"an error part way ends the input", {"ab", "", "never read"}, 2},
  };
  for (const Case& c : cases) {
    PieceSource source(c.pieces);
    console::BufferedInput input(source);
    std::string taken;
    while (input.held() > 0 || input.readMore()) {
      taken.append(input.heldBegin(), input.held());
      input.take(input.held());
    }
    // Once ended, the input stays ended: the source is not asked again.
    EXPECT_FALSE(input.readMore()) << c.what;
    EXPECT_EQ(source.reads, c.reads) << c.what;
    std::string expected;
    for (const std::string& piece : c.pieces) {
      if (piece.empty()) break;
      expected += piece;
    }
    EXPECT_EQ(taken, expected) << c.what;
  }
}

TEST(BufferedInput, GivesBackAcrossReadsAndKeepsWhatIsHeld) {
  // A reader that looked ahead past the end of one read gives the characters back after the next;
  // a read made while characters are held appends to them.
  PieceSource source({"abcdef", "gh", "ij"});
  console::BufferedInput input(source);
  ASSERT_TRUE(input.readMore());
  input.take(6);
  ASSERT_TRUE(input.readMore());
  input.take(1);
  input.giveBack(1 + console::BufferedInput::GIVE_BACK_LIMIT);
  EXPECT_EQ(std::string(input.heldBegin(), input.held()), "cdefgh");
  ASSERT_TRUE(input.readMore());
  EXPECT_EQ(std::string(input.heldBegin(), input.held()), "cdefghij");
}

TEST(DialogueInput, FlushesOnlyWhenAReadWouldWait) {
  // An answer already in the input needs no flush before it is read; a read that must wait for the
  // next piece of input, or meets the end of it, flushes first. Each read follows a question, so
  // every flush that matters reaches the sink as one write.
  struct Case {
    std::string typed;
    std::size_t pieceSize;
    int flushes;
  };
  const Case cases[] = {
      {"1\n2\n3\n", 6, 2},     // the first piece, then the end
      {"1\n2\n3\n", 2, 4},     // every answer, then the end
      {"1\n2\n3\n4\n", 6, 3},  // the first three, the fourth, the end
  };
  for (const Case& c : cases) {
    PiecewiseInput source(c.typed, c.pieceSize);
    WriteRecorder sink;
    BufferedOutput output(sink);
    console::DialogueInput input(source.buffer, output);
    std::string line;
    do {
      output << "?";
    } while (input.readLine(line));
    EXPECT_EQ(static_cast<int>(sink.sizes.size()), c.flushes) << c.typed << " in pieces of " << c.pieceSize;
  }
}

TEST(DialogueInput, TellsTheSinkOfTheOutputThatAReadFollowsButNotOnceTheInputHasEnded) {
  // A terminal holds the question a read follows for that read's first write; after the input's
  // end no read comes, and what nothing would write must be written at once.
  class KindRecorder final : public console::ByteSink {
   public:
    bool write(const char* text, std::size_t count) override {
      writes.emplace_back("write " + std::string(text, count));
      return true;
    }
    bool writeBeforeRead(const char* text, std::size_t count) override {
      writes.emplace_back("before a read " + std::string(text, count));
      return true;
    }
    std::vector<std::string> writes;
  };
  PiecewiseInput source("1\n");
  KindRecorder sink;
  BufferedOutput output(sink);
  console::DialogueInput input(source.buffer, output);
  std::string line;
  for (const char* question : {"a?", "b?", "c?"}) {
    output << question;
    static_cast<void>(input.readLine(line));
  }
  const std::vector<std::string> expected = {"before a read a?", "before a read b?", "write c?"};
  EXPECT_EQ(sink.writes, expected);
}

TEST(DialogueInput, AQuestionShowsTheRestOfAnEarlierLineWhereTypedLinesShow) {
  // A menu's question takes one key of the line typed there; the next question reads the rest,
  // which a screen showing typed lines must then show after it, in caret notation, with a line end
  // where the typed line had one. Nothing where lines do not show as typed, nor for white space and
  // a line end alone.
  struct Case {
    std::string typed;
    bool showsLineRests;
    std::string shown;
  };
  const Case cases[] = {
      {"10\n", true, "0\n"}, {"10\n", false, ""}, {"1 7 2\r\n", true, "7 2\n"}, {"1 \x1b[2J\n", true, "^[[2J\n"},
      {"10", true, "0"},     {"1\n", true, ""},   {"1  \t\r\n", true, ""},
  };
  for (const Case& c : cases) {
    PiecewiseInput source(c.typed);
    MemoryOutput output;
    console::DialogueInput input(source.buffer, output.buffer);
    if (c.showsLineRests) input.showLineRests();
    output.buffer << "menu? ";
    ASSERT_TRUE(input.readNonSpaceKey());
    output.buffer << "number? ";
    input.skipWhitespace();
    input.skipWhitespace();  // shown once
    EXPECT_EQ(output.text(), "menu? number? " + c.shown) << c.typed;
  }
}

TEST(DialogueInput, TakesOneKeyAtATimeAcrossTheEndsOfReadsAndWhatThereIsAtTheEnd) {
  // The keys of the input in turn, whatever pieces it arrives in; a key cut short by the end of the
  // input is what there is, and after it comes nothing.
  const std::string typed = "a\xc3\xa9\x1b[1;5C\xe6\x97\xa5 \x1bOP\x1bx\n\x1b";
  const std::vector<std::string> keys = {"a",      "\xc3\xa9", "\x1b[1;5C", "\xe6\x97\xa5", " ",
                                         "\x1bOP", "\x1bx",    "\n",        "\x1b"};
  for (std::size_t pieceSize = 1; pieceSize <= typed.size(); ++pieceSize) {
    PiecewiseInput source(typed, pieceSize);
    MemoryOutput output;
    console::DialogueInput input(source.buffer, output.buffer);
    std::vector<std::string> taken;
    while (const auto key = input.takeKey()) taken.emplace_back(*key);
    EXPECT_EQ(taken, keys) << "in pieces of " << pieceSize;
  }
}

TEST(DialogueInput, ALineKeepsItsFirstBytesAndDropsTheRest) {
  // The rest of a line beyond what is kept is read and dropped; the next line is read as usual.
  struct Case {
    std::string typed;
    std::size_t longest;
    std::string kept;
  };
  const Case cases[] = {
      {"abcdef\nnext\n", 6, "abcdef"},
      {"abcdefg\nnext\n", 6, "abcdef"},
      {"abcdef\r\nnext\n", 6, "abcdef"},
      {"abcde\r\nnext\n", 6, "abcde"},
      {"abcde\rX\nnext\n", 6, "abcde\r"},
      {std::string(5000, 'n') + "\nnext\n", 4000, std::string(4000, 'n')},
      {"\nnext\n", 6, ""},
      {"no line end", 3, "no "},
      // A UTF-8 character that the cut would split is left out whole; one that ends there is kept.
      {"abcd\xc3\xa9"
       "fg\nnext\n",
       5, "abcd"},
      {"abcd\xc3\xa9\r\nnext\n", 5, "abcd"},
      {"abcd\xc3\xa9\r\nnext\n", 6, "abcd\xc3\xa9"},
      {"abc\xf0\x9f\x98\x80"
       "efgh\nnext\n",
       6, "abc"},
      {"abc\xc3(\nnext\n", 4, "abc\xc3"},  // a malformed byte is not split by the cut
  };
  for (const Case& c : cases) {
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, c.typed.size()}) {
      PiecewiseInput source(c.typed, pieceSize);
      MemoryOutput output;
      console::DialogueInput input(source.buffer, output.buffer);
      std::string line;
      ASSERT_TRUE(input.readLine(line, c.longest));
      EXPECT_EQ(line, c.kept) << c.typed.substr(0, 20) << " in pieces of " << pieceSize;
      if (c.typed.find("next") != std::string::npos) {
        ASSERT_TRUE(input.readLine(line, c.longest));
        EXPECT_EQ(line, "next");
      }
      EXPECT_FALSE(input.readLine(line, c.longest));
    }
  }
}

}  // namespace
