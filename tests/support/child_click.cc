/*
 * Forks a child that runs the clicks on its own form, flattens the result to bytes and writes them
 * down a pipe to the parent, which rebuilds a ChildOutcome from them. Encode and Decode must walk
 * the same fields in the same order, as the stream carries no tags. The parent empties the pipe
 * before it waits for the child, since a child with more output than the pipe holds would block in
 * write and not exit. Failures come back as text in trouble, and the other fields count only while
 * it is empty.
 */
#include "support/child_click.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace pointtool::testing {
namespace {

// Host byte order will do, because writer and reader are the same program on the same machine.
void PutNumber(std::string& out, std::uint32_t n) { out.append(reinterpret_cast<char*>(&n), 4); }
// The length goes before the characters, so a text may hold any byte, even zero; "abc" takes 4 + 3
// = 7 bytes.
void PutText(std::string& out, std::string_view text) {
  PutNumber(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

std::string Encode(const MemoryForm& form, const std::string& notes) {
  std::string out;
  PutNumber(out, static_cast<std::uint32_t>(form.Events().size()));
  for (const MemoryForm::Event& event : form.Events()) {
    out += static_cast<char>(event.kind);
    out += static_cast<char>(event.box);
    out += static_cast<char>(event.button);
    out += static_cast<char>(event.enabled);
    out += static_cast<char>(event.icon);
    PutText(out, event.text);
  }
  // These counts must equal the sizes of enabled and texts in ChildOutcome, which Decode loops
  // over; otherwise the fields after them shift.
  for (int b = 0; b < 6; ++b) out += static_cast<char>(form.IsEnabled(static_cast<Button>(b)));
  for (int t = 0; t < 9; ++t) PutText(out, form.Text(static_cast<TextBox>(t)));
  PutText(out, notes);
  return out;
}

// Reads what Encode wrote; false when the bytes end too early.
class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : rest_(bytes) {}
  bool Byte(char& c) {
    if (rest_.empty()) return false;
    c = rest_[0];
    rest_.remove_prefix(1);
    return true;
  }
  bool Number(std::uint32_t& n) {
    if (rest_.size() < 4) return false;
    std::memcpy(&n, rest_.data(), 4);
    rest_.remove_prefix(4);
    return true;
  }
  bool Text(std::string& text) {
    std::uint32_t n;
    // The length is checked against what is left, so a cut-off text is refused rather than
    // returned short.
    if (!Number(n) || rest_.size() < n) return false;
    text.assign(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

bool Decode(std::string_view bytes, ChildOutcome& outcome) {
  Decoder in(bytes);
  std::uint32_t count;
  if (!in.Number(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    MemoryForm::Event event{};
    char kind, box, button, enabled, icon;
    if (!in.Byte(kind) || !in.Byte(box) || !in.Byte(button) || !in.Byte(enabled) ||
        !in.Byte(icon) || !in.Text(event.text)) {
      return false;
    }
    event.kind = static_cast<MemoryForm::Event::Kind>(kind);
    event.box = static_cast<TextBox>(box);
    event.button = static_cast<Button>(button);
    event.enabled = enabled != 0;
    event.icon = static_cast<MessageIcon>(icon);
    outcome.events.push_back(std::move(event));
  }
  for (bool& enabled : outcome.enabled) {
    char c;
    if (!in.Byte(c)) return false;
    enabled = c != 0;
  }
  for (std::string& text : outcome.texts) {
    if (!in.Text(text)) return false;
  }
  // Bytes left over mean that the two sides disagree on the layout, so they count as a failure
  // too.
  return in.Text(outcome.notes) && in.AtEnd();
}

}  // namespace

std::vector<std::string> ChildOutcome::Messages() const {
  std::vector<std::string> messages;
  for (const MemoryForm::Event& event : events) {
    if (event.kind == MemoryForm::Event::Kind::Message) messages.push_back(event.text);
  }
  return messages;
}

ChildOutcome RunInChild(const std::string& program_dir,
                        const std::function<std::string(MemoryForm&)>& act,
                        std::chrono::seconds deadline) {
  ChildOutcome outcome;
  int channel[2];
  if (pipe(channel) != 0) {
    outcome.trouble = std::string("pipe: ") + std::strerror(errno);
    return outcome;
  }
  const pid_t child = fork();
  if (child < 0) {
    outcome.trouble = std::string("fork: ") + std::strerror(errno);
    close(channel[0]);
    close(channel[1]);
    return outcome;
  }
  if (child == 0) {
    close(channel[0]);
    MemoryForm form(program_dir);
    const std::string notes = act(form);
    form.while_reading = nullptr;  // what it watched is over; the texts are only sent back
    const std::string bytes = Encode(form, notes);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(channel[1], bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // _exit skips the exit handlers and stdio buffers that the fork copied from the parent,
      // which would otherwise run or be flushed twice.
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // The parent's copy of the write end must go, or read would never report the end of the stream.
  close(channel[1]);

  std::string bytes;
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  bool ended = false;
  while (!ended) {
    // Worked out afresh each round, so neither signals nor a slow trickle of output stretch the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait_for{channel[0], POLLIN, 0};
    const int ready = poll(&wait_for, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(channel[0]);
  if (!ended) {
    kill(child, SIGKILL);
    outcome.trouble = "still running after " + std::to_string(deadline.count()) + " s";
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Comes before the status checks, so that a timeout isn't reported as killed by signal 9.
  if (!outcome.trouble.empty()) return outcome;
  if (WIFSIGNALED(status)) {
    outcome.trouble = "killed by signal " + std::to_string(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    outcome.trouble = "exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (!Decode(bytes, outcome)) {
    outcome.trouble = "sent back " + std::to_string(bytes.size()) + " bytes that do not decode";
  }
  return outcome;
}

}  // namespace pointtool::testing
