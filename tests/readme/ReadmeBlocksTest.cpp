// How the README walk reads the README: which blocks run, their names, what a comment announces,
// and the directives beside a block.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/readme/ReadmeBlocks.h"
#include "tests/readme/WalkScript.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(ReadmeBlocks, OnlyShellBlocksRunNamedAfterTheirSection) {
  const readme::Readme r = readme::ParseReadme(
      "# Title\n"
      "```text\nisis-scan [OPTION]...\n```\n"
      "## The service tool\n"
      "```sh\nBriskoTool -c info   # product\n```\n"
      "text\n"
      "```sh\n\n# a comment alone\nm470-simulator --serve &\nm470-eventsvc && echo x\n```\n");
  EXPECT_THAT(r.errors, IsEmpty());
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[0].name, "The service tool, block 1");
  EXPECT_EQ(r.blocks[0].lineNumber, 6);
  ASSERT_EQ(r.blocks[0].commands.size(), 1u);
  EXPECT_EQ(r.blocks[0].commands[0].lineNumber, 7);
  EXPECT_EQ(r.blocks[1].name, "The service tool, block 2");
  // The blank line and the line holding just a comment give no command, which leaves two of the
  // four lines in the block.
  ASSERT_EQ(r.blocks[1].commands.size(), 2u);
  EXPECT_TRUE(r.blocks[1].commands[0].background);
  // `&&` in the middle of a line joins two commands; a single `&` at the end is what marks a
  // background one.
  EXPECT_FALSE(r.blocks[1].commands[1].background);
}

// A line with nothing but a comment extends the comment of the command above it. The second
// command therefore gets exit 4 from its own line and both quoted texts from the line below, and
// four lines make three commands.
TEST(ReadmeBlocks, CommentsAnnounceExitsAndPrintedLinesOverTheirFollowingLines) {
  const readme::Readme r = readme::ParseReadme(
      "```sh\n"
      "m470-eventsvc &      # prints \"arrival M-470\\0000\"\n"
      "isis-scan --pages 1  # a '#' in 'quotes # here' is no comment; exits 4 when the tray is empty\n"
      "                     # and prints \"launch ...\", \"job 3\"\n"
      "echo '#not a comment' # \"not printed\" without the word\n"
      "```\n");
  EXPECT_THAT(r.errors, IsEmpty());
  ASSERT_EQ(r.blocks.size(), 1u);
  const auto& c = r.blocks[0].commands;
  ASSERT_EQ(c.size(), 3u);
  // The C++ literal's `\\0` is a backslash and a zero in the README, and the parser keeps that
  // backslash as it stands.
  EXPECT_THAT(c[0].prints, ElementsAre("arrival M-470\\0000"));
  EXPECT_THAT(c[1].announcedExits, ElementsAre(4));
  EXPECT_THAT(c[1].prints, ElementsAre("launch ...", "job 3"));
  EXPECT_THAT(c[2].prints, IsEmpty());
  EXPECT_EQ(readme::ShellComment("echo '#x' \"#y\" # z"), "# z");
  // A `#` inside a word starts no comment, as in the shell.
  EXPECT_EQ(readme::ShellComment("echo a#b"), "");
}

// The joined command keeps its backslash and newline, because the walk script writes the line out
// as it stands. The comment on the second line speaks for the whole command.
TEST(ReadmeBlocks, ALineEndingInABackslashGoesOnInTheNext) {
  const readme::Readme r = readme::ParseReadme(
      "```sh\n"
      "isis-scan --settings \\\n"
      "  --output 'x-%03d.png'  # prints \"12 sides\"; exits 4 when empty\n"
      "ls\n"
      "```\n");
  EXPECT_THAT(r.errors, IsEmpty());
  ASSERT_EQ(r.blocks.size(), 1u);
  const auto& c = r.blocks[0].commands;
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].line, "isis-scan --settings \\\n  --output 'x-%03d.png'  # prints \"12 sides\"; exits 4 when empty");
  EXPECT_THAT(c[0].prints, ElementsAre("12 sides"));
  EXPECT_THAT(c[0].announcedExits, ElementsAre(4));
  EXPECT_EQ(c[1].line, "ls");
}

// A block takes the directives gathered since the block before it, so the first block's skip must
// not reach the second. Windows and their actions keep the README's order.
TEST(ReadmeBlocks, DirectivesBelongToTheBlockRightAfterThem) {
  const readme::Readme r = readme::ParseReadme(
      "<!-- walk skip \"it builds the project\" -->\n"
      "```sh\n./scan.sh\n```\n"
      "<!-- walk input \"FIRST-LINE\" -->\n"
      "<!-- walk window \"Password\" type \"CODE 1\" key \"Return\" -->\n"
      "<!-- walk window \"470Tool\" key \"Escape\" -->\n"
      "```sh\nBriskoTool\n```\n");
  EXPECT_THAT(r.errors, IsEmpty());
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[0].skip, "it builds the project");
  EXPECT_FALSE(r.blocks[1].skip);
  EXPECT_THAT(r.blocks[1].input, ElementsAre("FIRST-LINE"));
  ASSERT_EQ(r.blocks[1].windows.size(), 2u);
  EXPECT_EQ(r.blocks[1].windows[0].title, "Password");
  ASSERT_EQ(r.blocks[1].windows[0].actions.size(), 2u);
  EXPECT_EQ(r.blocks[1].windows[0].actions[0].kind, readme::WindowAction::Kind::Type);
  EXPECT_EQ(r.blocks[1].windows[0].actions[0].text, "CODE 1");
  EXPECT_EQ(r.blocks[1].windows[1].actions[0].text, "Escape");
}

TEST(ReadmeBlocks, AMistakeInADirectiveIsAnErrorNeverIgnored) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"<!-- walk skipp \"x\" -->\n```sh\nls\n```\n", "line 1: not a walk directive"},
      {"<!-- walk window \"A\" click \"OK\" -->\n```sh\nls\n```\n", "line 1: a window action is"},
      {"<!-- walk input \"open -->\n```sh\nls\n```\n", "line 1: a walk directive with an open quote"},
      {"<!-- walk skip \"x\" -->\ntext between\n```sh\nls\n```\n", "line 2: walk directives must stand right"},
      {"<!-- walk skip \"x\" -->\n```text\nls\n```\n", "line 2: walk directives before a block that is not"},
      {"```sh\nls\n", "a block is not closed"},
  };
  for (const auto& c : cases) {
    const readme::Readme r = readme::ParseReadme(c.text);
    // Stops the test before `errors[0]` is read from an empty list.
    ASSERT_EQ(r.errors.size(), 1u) << c.text;
    EXPECT_THAT(r.errors[0], testing::StartsWith(c.error)) << c.text;
  }
}

TEST(ReadmeBlocks, QuotedTextsBecomePatternsAndShellWords) {
  EXPECT_EQ(readme::PrintedPattern("launch ... (x)"), "launch .* \\(x\\)");
  // A literal backslash is doubled, since a single one would escape the next character in the
  // pattern.
  EXPECT_EQ(readme::PrintedPattern("arrival M-470\\0000"), "arrival M-470\\\\0000");
  EXPECT_EQ(readme::ShellQuoted("it's"), "'it'\\''s'");
}

}  // namespace
