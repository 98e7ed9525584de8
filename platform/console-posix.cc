// Standard output, exit and breaks on POSIX.
//
// Ctrl-C (SIGINT) stands for the PC's break keys. Outside the question it
// ends a program at once with status 255; at the question it ends it the
// Ctrl-Break way, with "^C" on the terminal (keyboard-posix.cc).
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {

const char kLineEnd[] = "\n";

namespace {

// The console text not written yet, shared with the break handler.
const unsigned char* unwritten = nullptr;
// SIGINT as the program was started with it.
bool break_ignored_at_start = false;
const volatile std::size_t* unwritten_size = nullptr;
// Shows it on a terminal before a call that may wait.
void (*show_before_waiting)() = nullptr;

// Everything here is async-signal-safe.
void WriteUnwritten() {
  if (unwritten == nullptr) return;
  const unsigned char* p = unwritten;
  std::size_t n = *unwritten_size;
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void OnBreak(int) {
  posix::EndKeyInputAtBreak();
  posix::RestoreRawTerminal();
  int saved = errno;
  WriteUnwritten();
  errno = saved;
  _exit(255);
}

void SetHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

// Standard output is written like any file, with the same failure codes.
int WriteStandardOutput(const void* bytes, std::size_t n) {
  return WriteBytes(File{STDOUT_FILENO}, bytes, n);
}

void NoteUnwrittenOutput(const unsigned char* bytes, const volatile std::size_t* size) {
  unwritten_size = size;
  unwritten = bytes;
}

void NoteBeforeWaiting(void (*show)()) {
  show_before_waiting = show;
}

bool posix::TerminalTextHeld() {
  return show_before_waiting != nullptr && unwritten_size != nullptr && *unwritten_size > 0;
}

void posix::ShowBeforeWaiting() {
  if (TerminalTextHeld()) show_before_waiting();
}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void Exit(int status) {
  posix::RestoreTerminal();
  posix::RestoreRawTerminal();
  RemoveRunDirectory();
  std::exit(status);
}

bool posix::BreakIgnoredAtStart() {
  return break_ignored_at_start;
}

void InstallBreakHandling(IgnoredBreak ignored) {
  struct sigaction old;
  break_ignored_at_start = sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
  if (!break_ignored_at_start || ignored == IgnoredBreak::kTakenAsABreak)
    SetHandler(SIGINT, OnBreak);
  // A file grown past the size limit is a write the disk cannot take in
  // full: the write fails with EFBIG and is reported, instead of the
  // signal killing the program halfway.
  SetHandler(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
