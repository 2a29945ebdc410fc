/*
 * Turns the text of a README into shell blocks with their commands, the outputs and exit codes
 * their comments announce, and the walk directives that apply to them. ParseReadme goes through
 * the text once, line by line; outside a fence it gathers directives in a pending block, and the
 * next "sh" fence takes them over. Inside such a fence, lines become commands, and ShellComment,
 * PrintedTexts and AnnouncedExits pull the expectations out of their comments. Mistakes in
 * directives are collected with their line numbers and do not stop the parse.
 */
#include "tests/readme/ReadmeBlocks.h"

#include <cctype>
#include <map>
#include <regex>

namespace readme {

namespace {

// The result is a view into the caller's text. The casts matter because isspace is undefined for
// negative char values, which bytes of non-ASCII text can be.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Words and double-quoted texts of a directive; nothing when a quote is left open.
std::optional<std::vector<std::string>> Tokens(std::string_view text) {
  // A quote opens a text only at the start of a token, and there are no escapes. The directive
  // window "Scan to" type "a b" gives four tokens: window, Scan to, type, a b. An empty pair of
  // quotes gives an empty token.
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      tokens.emplace_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      tokens.emplace_back(text.substr(i, end - i));
      i = end;
    }
  }
  return tokens;
}

// Applies one directive ("skip ...", "input ...", "window ...") to the block that follows it;
// the error, or empty.
std::string ApplyDirective(std::string_view text, Block& block) {
  const std::optional<std::vector<std::string>> tokens = Tokens(text);
  if (!tokens || tokens->empty()) return "a walk directive with an open quote or nothing in it";
  const std::vector<std::string>& t = *tokens;
  if (t[0] == "skip" && t.size() == 2) {
    // A later skip replaces an earlier one, while input and window directives add up in their
    // order.
    block.skip = t[1];
  } else if (t[0] == "input" && t.size() == 2) {
    // Each input directive adds one entry, so several of them before a block keep their order.
    block.input.push_back(t[1]);
  } else if (t[0] == "window" && t.size() >= 4 && t.size() % 2 == 0) {
    // After the word and the title come pairs of action and text, hence an even count of at least
    // four. With six tokens, such as window Title type hello key Return, there are two actions. A
    // wrong action returns before the push, so no half-built window is kept.
    WindowAnswer answer{.title = t[1], .actions = {}};
    for (size_t i = 2; i < t.size(); i += 2) {
      if (t[i] == "type") {
        answer.actions.push_back({.kind = WindowAction::Kind::Type, .text = t[i + 1]});
      } else if (t[i] == "key") {
        answer.actions.push_back({.kind = WindowAction::Kind::Key, .text = t[i + 1]});
      } else {
        return "a window action is \"type\" or \"key\", not \"" + t[i] + "\"";
      }
    }
    block.windows.push_back(std::move(answer));
  } else {
    return "not a walk directive: " + std::string(text);
  }
  return {};
}

}  // namespace

// A # starts a comment only outside quotes and at the start of a word. From echo "#1" a#b #
// prints, the result is "# prints". It reaches to the line's end, so callers get the code by
// cutting its length off the line; without a comment that length is 0.
std::string_view ShellComment(std::string_view line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
      return line.substr(i);
    }
  }
  return {};
}

// Quoted texts count only after the first whole word "prints": a comment saying "x" prints "a",
// then "b" gives a and b. A last quote that is not closed adds nothing.
std::vector<std::string> PrintedTexts(std::string_view comment) {
  std::vector<std::string> texts;
  static const std::regex kPrints("\\bprints\\b");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(comment.begin(), comment.end(), m, kPrints)) return texts;
  std::string_view rest = comment.substr(static_cast<size_t>(m.position(0) + m.length(0)));
  while (true) {
    const size_t open = rest.find('"');
    if (open == std::string_view::npos) break;
    const size_t close = rest.find('"', open + 1);
    if (close == std::string_view::npos) break;
    texts.emplace_back(rest.substr(open + 1, close - open - 1));
    rest.remove_prefix(close + 1);
  }
  return texts;
}

std::vector<int> AnnouncedExits(std::string_view comment) {
  std::vector<int> exits;
  static const std::regex kExit("\\b(?:exits|exit status|exit code) ([0-9]+)");
  // The matches point into this copy, so it has to outlive the loop. A comment with "exits 1" and
  // "exit code 8" gives 1 and 8.
  const std::string text(comment);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kExit); it != std::sregex_iterator(); ++it) {
    exits.push_back(std::stoi((*it)[1].str()));
  }
  return exits;
}

Readme ParseReadme(std::string_view text) {
  Readme readme;
  std::string section = "(before the first section)";
  std::map<std::string, int> blocksInSection;
  Block pending;  // the directives met since the last block
  bool inFence = false;
  bool runnable = false;
  Block current;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline; then all that is left is consumed and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    const auto error = [&](const std::string& what) {
      readme.errors.push_back("line " + std::to_string(lineNumber) + ": " + what);
    };
    if (inFence) {
      if (Trim(line) == "```") {
        inFence = false;
        if (runnable) readme.blocks.push_back(std::move(current));
        current = Block{};
        continue;
      }
      if (!runnable || Trim(line).empty()) continue;
      const std::string_view comment = ShellComment(line);
      // A line that ends with a backslash goes on in the next one: one command.
      if (!current.commands.empty() && Trim(current.commands.back().line).ends_with("\\")) {
        Command& last = current.commands.back();
        last.line += "\n" + std::string(line);
        const std::string_view code = Trim(line.substr(0, line.size() - comment.size()));
        // Judged anew on each joined line, so the last one decides. A single & at the end means
        // background; a closing && does not.
        last.background = !code.empty() && code.back() == '&' && (code.size() < 2 || code[code.size() - 2] != '&');
        for (std::string& t : PrintedTexts(comment)) last.prints.push_back(std::move(t));
        for (int e : AnnouncedExits(comment)) last.announcedExits.push_back(e);
        continue;
      }
      const bool commentOnly = Trim(line).front() == '#';
      if (commentOnly) {
        // A comment line goes on with the comment of the command above it.
        if (current.commands.empty()) continue;
        Command& last = current.commands.back();
        for (std::string& t : PrintedTexts(comment)) last.prints.push_back(std::move(t));
        for (int e : AnnouncedExits(comment)) last.announcedExits.push_back(e);
        continue;
      }
      const std::string_view code = Trim(line.substr(0, line.size() - comment.size()));
      current.commands.push_back(Command{.line = std::string(line),
                                         .lineNumber = lineNumber,
                                         .background = !code.empty() && code.back() == '&' &&
                                                       (code.size() < 2 || code[code.size() - 2] != '&'),
                                         .announcedExits = AnnouncedExits(comment),
                                         .prints = PrintedTexts(comment)});
      continue;
    }
    const std::string_view trimmed = Trim(line);
    if (trimmed.starts_with("#")) {
      size_t level = 0;
      while (level < trimmed.size() && trimmed[level] == '#') ++level;
      section = std::string(Trim(trimmed.substr(level)));
      // Directives do not carry over a heading: they are reported and dropped.
      if (pending.skip || !pending.input.empty() || !pending.windows.empty()) error("walk directives before a heading");
      pending = Block{};
    } else if (trimmed.starts_with("<!-- walk")) {
      if (!trimmed.ends_with("-->")) {
        error("a walk directive must end on its line with -->");
        continue;
      }
      // The opening mark is 9 characters and the closing one 3; they cannot overlap, so the length
      // never falls below 0.
      const std::string_view body = Trim(trimmed.substr(9, trimmed.size() - 9 - 3));
      if (const std::string why = ApplyDirective(body, pending); !why.empty()) error(why);
    } else if (trimmed.starts_with("```")) {
      inFence = true;
      runnable = Trim(trimmed.substr(3)) == "sh";
      if (runnable) {
        // The block starts out with the gathered directives. Numbering is by heading text, so the
        // second "sh" block under Install is named "Install, block 2".
        current = std::move(pending);
        current.name = section + ", block " + std::to_string(++blocksInSection[section]);
        current.lineNumber = lineNumber;
      } else if (pending.skip || !pending.input.empty() || !pending.windows.empty()) {
        error("walk directives before a block that is not \"sh\"");
      }
      // Blank lines leave the directives pending, but other text in between drops them, so the
      // mistake is reported once.
      pending = Block{};
    } else if (!trimmed.empty() && (pending.skip || !pending.input.empty() || !pending.windows.empty())) {
      error("walk directives must stand right before their block");
      pending = Block{};
    }
  }
  // The commands of an unclosed block are not added to the result.
  if (inFence) readme.errors.push_back("a block is not closed at the end of the README");
  return readme;
}

}  // namespace readme
