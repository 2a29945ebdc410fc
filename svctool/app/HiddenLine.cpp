/*
 * Reads one typed line without showing it and wipes text that held a secret. ReadHiddenLine keeps
 * an EchoOff alive while it reads, so every way out of the loop brings the echo back. The saved
 * settings and descriptor are globals because a signal handler can reach nothing else, so only one
 * hidden read may run at a time.
 */
#include "svctool/app/HiddenLine.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <sodium.h>

namespace brisko {

namespace {

// The terminal's settings while its echo is off, for a signal that ends the program meanwhile.
termios g_EchoSaved{};
int g_EchoFd = -1;
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The signal is blocked while its own handler runs, so the raised one arrives on return and ends
// the program by its default action.
void RestoreEchoAndEnd(int signal) {
  tcsetattr(g_EchoFd, TCSAFLUSH, &g_EchoSaved);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Echo off while a person types at a terminal, the prompt shown once it is off.
class EchoOff {
 public:
  EchoOff(int fd, const char* prompt) : m_Fd(fd) {
    if (!IsTerminal(fd) || tcgetattr(fd, &m_Saved) != 0) return;
    // Filled before the handlers are installed, since a signal may need them at once.
    g_EchoSaved = m_Saved;
    g_EchoFd = fd;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction restore {};
      restore.sa_handler = RestoreEchoAndEnd;
      sigemptyset(&restore.sa_mask);
      sigaction(kEndingSignals[i], nullptr, &m_Previous[i]);
      // A signal the program was told to ignore stays ignored.
      if (m_Previous[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &restore, nullptr);
    }
    termios quiet = m_Saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_Hidden = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    if (m_Hidden) (void)!write(STDERR_FILENO, prompt, std::strlen(prompt));
  }
  ~EchoOff() {
    if (g_EchoFd != m_Fd) return;
    if (m_Hidden) {
      tcsetattr(m_Fd, TCSAFLUSH, &m_Saved);
      (void)!write(STDERR_FILENO, "\n", 1);
    }
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &m_Previous[i], nullptr);
    g_EchoFd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int m_Fd;
  termios m_Saved{};
  struct sigaction m_Previous[std::size(kEndingSignals)] {};
  bool m_Hidden = false;
};

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool ReadHiddenLine(int fd, const char* prompt, size_t maxBytes, std::string& line) {
  WipeText(line);
  line.reserve(maxBytes + 1);
  EchoOff hidden(fd, prompt);
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    // With maxBytes 4, a line of 9 bytes leaves 5 in `line`; the rest is read and dropped.
    if (line.size() <= maxBytes) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') {
    line.back() = '\0';
    line.pop_back();
  }
  return any;
}

void WipeText(std::string& text) {
  // Growing to the capacity does not reallocate, so the bytes zeroed next are the ones that held
  // the text.
  text.resize(text.capacity());
  sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace brisko
