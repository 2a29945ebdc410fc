#pragma once
// A line a person types: an access code at the log-in or a new one for --set-code. At a terminal
// it is typed without echo after a prompt on standard error, and the echo comes back also when the
// program is interrupted meanwhile; elsewhere (a pipe, a file) the line is read as it comes.

#include <cstddef>
#include <string>

namespace brisko {

// Whether `fd` is a terminal a person types at.
bool IsTerminal(int fd);

// One line of `fd` without its line end (LF or CR LF), read byte by byte so that nothing after it
// is taken from the input. At most maxBytes + 1 bytes are kept, so that a longer line is known to
// be too long; `line`'s room for them is made first, so that no copy of a part of it is left
// behind. The prompt is shown only at a terminal. False at the end of the input with nothing read.
bool ReadHiddenLine(int fd, const char* prompt, size_t maxBytes, std::string& line);

// Zeroes the whole of a text's room (not only its present length), then empties it.
void WipeText(std::string& text);

}  // namespace brisko
