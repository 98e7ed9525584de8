#include "zdrbox/line.h"

#include "run/runtime_failure.h"
#include "text/error_log.h"

namespace zdrbox {
namespace {

constexpr unsigned char kSendsBinary[] = {kTelnetCommand, kTelnetWill, kTelnetBinary};
constexpr unsigned char kGoAhead[] = {kTelnetCommand, kTelnetGoAhead};

constexpr std::uint64_t kNever = ~std::uint64_t{0};

// Where the line is, as the loop goes.
struct LineState {
  bool caller_here = true;
  bool modem_up = false;    // the modem's connection is open
  bool modem_done = false;  // ...and has been closed, by either side
  bool emulator_ended = false;
  std::uint64_t started = 0;
  std::uint64_t last_to_modem = 0;
  std::uint64_t end_emulator_at = kNever;  // when zdrbox ends DOSBox
  std::uint64_t give_up_at = kNever;       // when the last bytes stop mattering
  Message end_reason;                      // logged when zdrbox ends DOSBox
};

void Log(const char* text, text::TextWriter& log) {
  text::AppendErrorLog(Message(text), log);
}

// DOSBox is ended `seconds` from now, unless it ends before, or is to be
// ended sooner already.
void EndEmulatorIn(LineState& state, std::uint64_t now, std::uint32_t seconds) {
  std::uint64_t deadline = now + std::uint64_t{seconds} * 1000;
  if (deadline < state.end_emulator_at) state.end_emulator_at = deadline;
}

// The modem's connection closes, from either side: the line has ended.
void EndModem(Line& line, LineState& state) {
  if (state.modem_up) platform::CloseStream(line.modem);
  state.modem_up = false;
  state.modem_done = true;
  line.to_door.Clear();
}

// The door dropped DTR, or ended: it has HANGUP seconds to end, and at
// least the few that DOSBox takes to end after a door.
void DoorHungUp(Line& line, LineState& state, std::uint64_t now, const LaunchConfig& config) {
  bool ended_before = state.modem_done;
  EndModem(line, state);
  if (ended_before) return;
  std::uint32_t seconds = config.hangup_seconds;
  if (seconds < kLastBytesSeconds) seconds = kLastBytesSeconds;
  EndEmulatorIn(state, now, seconds);
  state.end_reason.Assign("The door went on ").AppendNumber(seconds);
  state.end_reason.Append(" s after it hung up: DOSBox ended");
}

void CallerLeft(Line& line, LineState& state, std::uint64_t now, const LaunchConfig& config) {
  if (!state.caller_here) return;
  state.caller_here = false;
  line.to_caller.Clear();
  if (state.modem_done) return;
  if (!state.modem_up) {
    // Before the door started: no door to run for nobody.
    state.end_emulator_at = now;
    state.end_reason.Assign("The caller left before the door started: DOSBox ended");
    return;
  }
  // Carrier drops for the door, which has HANGUP seconds to end; HANGUP=0
  // ends it at once, as the sysop asked, without a word in the log.
  EndModem(line, state);
  EndEmulatorIn(state, now, config.hangup_seconds);
  state.end_reason.Clear();
  if (config.hangup_seconds == 0) return;
  state.end_reason.Assign("The door went on ").AppendNumber(config.hangup_seconds);
  state.end_reason.Append(" s after the caller left: DOSBox ended");
}

// Takes the connections that wait: the emulator's becomes the modem's
// line and the listener closes; any other is refused and logged.
void TakeConnections(Line& line, LineState& state, std::uint64_t now, text::TextWriter& log) {
  while (!state.modem_up && !state.modem_done) {
    platform::Stream connection;
    run::FailOnError(platform::AcceptConnection(line.listener, connection), "accept", "line");
    if (connection.kind == platform::StreamKind::kClosed) return;
    if (!platform::IsEmulatorsConnection(connection, line.listener)) {
      platform::CloseStream(connection);
      Log("A connection to the line that was not DOSBox's was refused", log);
      continue;
    }
    line.modem = connection;
    platform::CloseListener(line.listener);
    state.modem_up = true;
    state.last_to_modem = now;
  }
}

// Reads what the caller sent into the modem's queue.
void FromCaller(Line& line, LineState& state, std::uint64_t now, const LaunchConfig& config) {
  std::size_t got = 0;
  std::size_t most = line.to_door.room() / 2;
  int result = platform::ReadStream(line.input, line.chunk, most, &got);
  if (result != 0) {
    CallerLeft(line, state, now, config);
    return;
  }
  QueueForModem(line.chunk, got, line.to_door);
}

void ToModem(Line& line, LineState& state, std::uint64_t now, const LaunchConfig& config) {
  std::size_t put = 0;
  int result = platform::WriteStream(line.modem, line.to_door.data(), line.to_door.size(), &put);
  if (result != 0) {
    DoorHungUp(line, state, now, config);
    return;
  }
  line.to_door.Taken(put);
  if (put > 0) state.last_to_modem = now;
}

void FromModem(Line& line, LineState& state, std::uint64_t now, const LaunchConfig& config) {
  std::size_t got = 0;
  int result =
      platform::ReadStream(line.modem, line.to_caller.Space(), line.to_caller.room(), &got);
  if (result != 0) {
    DoorHungUp(line, state, now, config);
    return;
  }
  line.to_caller.Added(got);
}

void ToCaller(Line& line, LineState& state, std::uint64_t now, const LaunchConfig& config) {
  std::size_t put = 0;
  int result =
      platform::WriteStream(line.output, line.to_caller.data(), line.to_caller.size(), &put);
  if (result != 0) {
    CallerLeft(line, state, now, config);
    return;
  }
  line.to_caller.Taken(put);
}

std::uint32_t Until(std::uint64_t now, std::uint64_t at) {
  if (at <= now) return 0;
  std::uint64_t wait = at - now;
  return wait > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(wait);
}

}  // namespace

std::size_t QueueForModem(const unsigned char* bytes, std::size_t n, ByteQueue& queue) {
  unsigned char* to = queue.Space();
  std::size_t room = queue.room(), used = 0, taken = 0;
  for (; taken < n; ++taken) {
    std::size_t need = bytes[taken] == kTelnetCommand ? 2 : 1;
    if (room - used < need) break;
    to[used++] = bytes[taken];
    if (need == 2) to[used++] = kTelnetCommand;
  }
  queue.Added(used);
  return taken;
}

bool QueueCommand(const unsigned char* command, std::size_t n, ByteQueue& queue) {
  if (queue.room() < n) return false;
  std::memcpy(queue.Space(), command, n);
  queue.Added(n);
  return true;
}

void CarryLine(Line& line, const LaunchConfig& config, text::TextWriter& log, LineReport& report) {
  LineState state;
  state.started = platform::MonotonicMilliseconds();
  std::uint64_t coming_on_by = state.started + std::uint64_t{kComingOnSeconds} * 1000;
  // The first bytes the modem gets, before any key the caller types early.
  line.to_door.Clear();
  line.to_caller.Clear();
  (void)QueueCommand(kSendsBinary, sizeof kSendsBinary, line.to_door);

  for (;;) {
    std::uint64_t now = platform::MonotonicMilliseconds();
    // Once DOSBox has ended, what it wrote goes on to the caller, for a
    // few seconds at most.
    if (state.emulator_ended && ((!state.modem_up && line.to_caller.empty()) ||
                                 !state.caller_here || now >= state.give_up_at))
      break;
    if (!state.modem_up && !state.modem_done && !state.emulator_ended && now >= coming_on_by &&
        !report.fault) {
      state.end_emulator_at = now;
      state.end_reason.Assign("DOSBox did not come onto the line within ");
      state.end_reason.AppendNumber(kComingOnSeconds).Append(" s: DOSBox ended");
      report.fault = true;
    }
    if (!state.emulator_ended && now >= state.end_emulator_at) {
      platform::EndEmulator();
      if (!state.end_reason.empty()) text::AppendErrorLog(state.end_reason, log);
      state.end_emulator_at = kNever;
    }
    // Never a quarter of a second without a byte to the modem.
    std::uint64_t quiet_until = kNever;
    if (state.modem_up) {
      quiet_until = state.last_to_modem + kQuietMilliseconds;
      if (now >= quiet_until && line.to_door.empty()) {
        (void)QueueCommand(kGoAhead, sizeof kGoAhead, line.to_door);
        quiet_until = kNever;
      }
    }

    platform::StreamWatch watches[4];
    std::size_t n = 0;
    platform::StreamWatch* input = nullptr;
    platform::StreamWatch* output = nullptr;
    platform::StreamWatch* modem = nullptr;
    if (state.caller_here) {
      output = &watches[n++];
      output->stream = &line.output;
      output->write = !line.to_caller.empty();
      if (!state.modem_done && line.to_door.room() >= 2) {
        input = &watches[n++];
        input->stream = &line.input;
        input->read = true;
      }
    }
    if (state.modem_up) {
      modem = &watches[n++];
      modem->stream = &line.modem;
      modem->read = line.to_caller.room() > 0;
      modem->write = !line.to_door.empty();
    }
    std::uint64_t wake = state.end_emulator_at;
    if (!state.modem_up && !state.modem_done && coming_on_by < wake) wake = coming_on_by;
    if (quiet_until < wake) wake = quiet_until;
    if (state.emulator_ended && state.give_up_at < wake) wake = state.give_up_at;
    bool listening = !state.modem_up && !state.modem_done;
    platform::LineEvents events;
    run::FailOnError(platform::WaitForLine(watches, n, listening ? &line.listener : nullptr,
                                           wake == kNever ? 0xFFFFFFFFu : Until(now, wake), events),
                     "wait", "line");
    now = platform::MonotonicMilliseconds();

    if (events.hang_up) CallerLeft(line, state, now, config);
    if (events.connection) TakeConnections(line, state, now, log);
    if (input != nullptr && input->readable && state.caller_here)
      FromCaller(line, state, now, config);
    if (output != nullptr && output->gone) CallerLeft(line, state, now, config);
    if (modem != nullptr && modem->readable && state.modem_up) FromModem(line, state, now, config);
    // A socket takes what it can without waiting: the bytes that just came
    // go on at once, without a wait between (a pipe or a terminal only
    // once the wait found it writable).
    bool to_modem = modem != nullptr && modem->writable;
    if ((to_modem || !line.to_door.empty()) && state.modem_up) ToModem(line, state, now, config);
    bool to_caller = (output != nullptr && output->writable) ||
                     line.output.kind == platform::StreamKind::kSocket;
    if (to_caller && state.caller_here && !line.to_caller.empty())
      ToCaller(line, state, now, config);
    if (events.emulator_ended && !state.emulator_ended) {
      state.emulator_ended = true;
      state.give_up_at = now + std::uint64_t{kLastBytesSeconds} * 1000;
      state.end_emulator_at = kNever;
      if (!state.modem_up && !state.modem_done && !report.fault && state.caller_here) {
        Log("DOSBox ended without coming onto the line", log);
        report.fault = true;
      }
    }
  }
  if (state.modem_up) platform::CloseStream(line.modem);
  if (line.listener.handle != -1) platform::CloseListener(line.listener);
}

}  // namespace zdrbox
