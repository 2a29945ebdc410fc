/*
 * Turns the parsed README into the text of one bash script; nothing runs here. The shared
 * functions come first, then for each block its log offset, its input file, a background subshell
 * that answers its windows, its commands and last the checks for quoted lines. A closing loop
 * judges the background commands. The script needs a `logs` folder in its working directory and
 * descriptor 3 open before it starts, and README text passed as an argument goes through
 * `ShellQuoted`.
 */
#include "tests/readme/WalkScript.h"

#include <sstream>

namespace readme {

namespace {

// Puts a backslash before each character that is special in an extended regular expression, the
// backslash included, so `(x)` becomes `\(x\)`.
std::string RegexEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The functions every block uses. A window is answered once it is mapped; after its keys the
// answer waits a moment for it to go, so that the next answer of the same title finds the next one.
constexpr const char* kPrelude = R"walk(set -u
: > logs/walk.log
walk_fail() { printf 'fail|%s|%s\n' "$1" "$2" >&3; }
# What a block prints, and what it or an earlier block started prints meanwhile, goes to one log;
# a block's quoted lines are looked for in what came after the block began.
walk_expect() {  # name from seconds pattern text
  local i
  for ((i = 0; i < $3 * 10; ++i)); do
    tail -c "+$(($2 + 1))" logs/walk.log | grep -Eq -- "$4" && return 0
    sleep 0.1
  done
  walk_fail "$1" "never printed \"$5\""
}
walk_window() {  # name seconds title-pattern title
  local id
  id=$(timeout "$2" xdotool search --sync --onlyvisible --name "$3" 2>/dev/null | head -n 1)
  if [ -z "$id" ]; then
    walk_fail "$1" "the window \"$4\" never appeared"
    walk_unblock
    return 1
  fi
  xdotool windowfocus --sync "$id" 2>/dev/null
  echo "$id"
}
# A window that never came leaves its program waiting for the person: the walk ends what the block
# runs in the foreground (the walk's children but what earlier blocks left in the background) and
# goes on.
walk_unblock() {
  local p b
  for p in $(pgrep -P "$walk_shell"); do
    for b in "${walk_background[@]}"; do [ "$p" = "$b" ] && continue 2; done
    [ "$p" = "$BASHPID" ] || kill -TERM "$p" 2>/dev/null
  done
}
walk_gone() {  # title-pattern id
  local i
  for ((i = 0; i < 30; ++i)); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx -- "$2" || return 0
    sleep 0.1
  done
}
walk_shell=$$
walk_background=()
walk_background_names=()
walk_background_allowed=()
)walk";

}  // namespace

// Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds `\'`
// and opens it again. Empty text gives `''`, which still holds its place as an argument.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Escapes the pieces between the dots and joins them with `.*`: `launch ... (x)` splits into
// `launch ` and ` (x)`. The result has no anchors, so a printed text may stand anywhere in a line;
// window titles get theirs from the caller.
std::string PrintedPattern(std::string_view text) {
  std::string pattern;
  size_t start = 0;
  while (true) {
    const size_t dots = text.find("...", start);
    pattern += RegexEscaped(text.substr(start, dots == std::string_view::npos ? std::string_view::npos : dots - start));
    if (dots == std::string_view::npos) break;
    pattern += ".*";
    start = dots + 3;
  }
  return pattern;
}

std::string WalkScript(const Readme& readme, int printSeconds, int windowSeconds) {
  std::ostringstream s;
  s << kPrelude;
  int number = 0;
  for (const Block& block : readme.blocks) {
    // Skipped blocks count too, so the number in an input file's name is the block's place in the
    // README.
    ++number;
    const std::string name = ShellQuoted(block.name);
    if (block.skip) {
      s << "printf 'skip|%s|%s\\n' " << name << ' ' << ShellQuoted(*block.skip) << " >&3\n";
      continue;
    }
    s << "\n# " << block.name << " (README line " << block.lineNumber << ")\n";
    s << "printf 'begin|%s\\n' " << name << " >&3\n";
    // The log's size in bytes before the block is where `walk_expect` starts looking: from 120,
    // `tail` reads on from byte 121.
    s << "walk_from=$(stat -c %s logs/walk.log)\n";
    std::string input;
    for (const std::string& line : block.input) input += line + "\n";
    // `%s` keeps percent signs and backslashes in the input as they are. A block without input
    // gets an empty file, so a command that reads meets the end at once.
    s << "printf '%s' " << ShellQuoted(input) << " > logs/" << number << ".in\n";
    // The person at the screen: answers the block's windows in order while its commands run.
    if (!block.windows.empty()) {
      s << "(\n";
      for (const WindowAnswer& w : block.windows) {
        const std::string pattern = ShellQuoted("^" + PrintedPattern(w.title) + "$");
        // `exit 1` leaves just this subshell, so the block's later windows go unanswered while the
        // walk goes on.
        s << "  id=$(walk_window " << name << ' ' << windowSeconds << ' ' << pattern << ' ' << ShellQuoted(w.title)
          << ") || exit 1\n";
        for (const WindowAction& a : w.actions) {
          if (a.kind == WindowAction::Kind::Type) {
            s << "  xdotool type --delay 20 -- " << ShellQuoted(a.text) << "\n";
          } else {
            s << "  xdotool key --delay 20 --";
            // Keys separated by blanks become one argument each, pressed in that order.
            std::istringstream keys(a.text);
            for (std::string key; keys >> key;) s << ' ' << ShellQuoted(key);
            s << "\n";
          }
        }
        s << "  walk_gone " << pattern << " \"$id\"\n";
      }
      // The process id is saved at once, because a background command in the block would replace
      // `$!`.
      s << ") &\nwalk_person=$!\n";
    }
    // Braces, not parentheses: the commands run in the walk's own shell, so exports and the
    // `walk_background` arrays outlive the block.
    s << "{\n";
    for (const Command& c : block.commands) {
      // The newline must follow, as the line may end in a comment that would swallow whatever came
      // after it.
      s << c.line << "\n";
      if (c.background) {
        s << "walk_background+=($!); walk_background_names+=(" << ShellQuoted(c.line) << ");"
          << " walk_background_allowed+=(" << ShellQuoted([&] {
               // Spaces on both sides make the later match compare whole numbers: with ` 0 4 `,
               // status 4 is found and 14 is not.
               std::string allowed = " 0 ";
               for (int e : c.announcedExits) allowed += std::to_string(e) + " ";
               return allowed;
             }()) << ")\n";
        continue;
      }
      // Saved before any other command can overwrite `$?`.
      s << "walk_status=$?\n";
      // Becomes a `case` pattern such as `0|4`; status 0 passes even when the comment announces
      // another.
      std::string allowed = "0";
      for (int e : c.announcedExits) allowed += "|" + std::to_string(e);
      s << "case $walk_status in " << allowed << ") ;; *) walk_fail " << name << ' '
        << ShellQuoted("line " + std::to_string(c.lineNumber) + " exited ") << "\"$walk_status\""
        << ShellQuoted(": " + c.line) << " ;; esac\n";
    }
    // The whole group shares one input, so a command reads on where the one before it stopped.
    s << "} >> logs/walk.log 2>&1 < logs/" << number << ".in\n";
    if (!block.windows.empty()) s << "wait \"$walk_person\"\n";
    // The checks come after all commands and look for each text separately, so the order of the
    // printed lines does not matter.
    for (const Command& c : block.commands) {
      for (const std::string& text : c.prints) {
        s << "walk_expect " << name << " \"$walk_from\" " << printSeconds << ' ' << ShellQuoted(PrintedPattern(text))
          << ' ' << ShellQuoted(text) << "\n";
      }
    }
    s << "printf 'done|%s\\n' " << name << " >&3\n";
  }
  // What was started in the background and has ended must have ended as announced.
  s << R"(
for i in "${!walk_background[@]}"; do
  if ! kill -0 "${walk_background[$i]}" 2>/dev/null; then
    wait "${walk_background[$i]}"
    walk_status=$?
    case "${walk_background_allowed[$i]}" in
      *" $walk_status "*) ;;
      *) walk_fail "background" "exited $walk_status: ${walk_background_names[$i]}" ;;
    esac
  fi
done
printf 'end\n' >&3
)";
  return s.str();
}

}  // namespace readme
