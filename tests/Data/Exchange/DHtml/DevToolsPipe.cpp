// The headless browser over its debugging pipe: messages are JSON texts, each ended by a NUL byte, the
// browser reading file descriptor 3 and writing 4.
#include "tests/Data/Exchange/DHtml/DevToolsPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tlshare::test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time as waiting without end; a passed deadline gives
// 0, a single look without waiting.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

bool executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string DevToolsPipe::browserProgram() {
  // The program itself before the launcher script, which only adds options of its own.
  for (const char* path : {"/usr/lib/chromium/chromium", "/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (executable(path)) return path;
  const char* search = std::getenv("PATH");
  std::stringstream folders(search ? search : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    for (const char* name : {"chromium", "chromium-browser"})
      if (executable(folder + "/" + name)) return folder + "/" + name;
  return {};
}

// One pipe carries the commands to the browser, the other its replies. True only says that the
// fork worked: a program that cannot be run ends the child with 127, and the caller notices it by
// a later call that fails.
bool DevToolsPipe::start(const std::string& program, const std::string& profile) {
  int commands[2], replies[2];
  // Close-on-exec keeps these ends out of the browser. If it inherited the writing end of its own
  // command pipe, it would never see that pipe end when the parent closes it.
  if (pipe2(commands, O_CLOEXEC) != 0) return false;
  if (pipe2(replies, O_CLOEXEC) != 0) {
    close(commands[0]);
    close(commands[1]);
    return false;
  }
  const std::string profileOption = "--user-data-dir=" + profile;
  std::vector<std::string> arguments = {program,        "--headless",         "--remote-debugging-pipe",
                                        "--no-sandbox", "--disable-gpu",      "--no-first-run",
                                        "--no-default-browser-check",         "--disable-extensions",
                                        "--mute-audio", profileOption,        "about:blank"};
  child_ = fork();
  if (child_ == 0) {
    // A group of its own, so that the browser's helper processes end with it.
    setpgid(0, 0);
    // Moved above 4 first: a pipe end may itself be 3 or 4.
    const int in = fcntl(commands[0], F_DUPFD, 10), out = fcntl(replies[1], F_DUPFD, 10);
    // A descriptor made by dup2 does not carry close-on-exec, so 3 and 4 survive the execv.
    dup2(in, 3);
    dup2(out, 4);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit rather than exit: the child must not run the parent's exit handlers or flush its
    // copied stream buffers a second time.
    _exit(127);
  }
  // The parent drops the child's ends. While it held the writing end of replies, read could not
  // report the end of the stream after the browser died.
  close(commands[0]);
  close(replies[1]);
  if (child_ < 0) {
    close(commands[1]);
    close(replies[0]);
    return false;
  }
  toBrowser_ = commands[1];
  fromBrowser_ = replies[0];
  return true;
}

// Asks the browser to leave, closes the pipes, then waits up to 5 seconds before killing the
// group. Without a child it must return at once, because kill(-child_) with -1 would address
// process 1, and with 0 the caller's own group.
DevToolsPipe::~DevToolsPipe() {
  if (child_ <= 0) return;
  call("Browser.close");
  if (toBrowser_ >= 0) close(toBrowser_);
  if (fromBrowser_ >= 0) close(fromBrowser_);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(child_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(-child_, SIGKILL);
      waitpid(child_, &status, 0);
      break;
    }
    usleep(20000);
  }
  // Helpers still running after their browser left.
  kill(-child_, SIGKILL);
}

// Reads may bring half a message or several. What follows the first NUL stays in pending_ for the
// next call: of "{..}\0{.." the first text is returned and the rest waits for more bytes.
bool DevToolsPipe::readMessage(Json& message, int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // The kept bytes are searched before polling, so a message already received is returned even
    // with no time left.
    const size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      // The false turns off exceptions: text that is not JSON comes back as a discarded value. It
      // is removed from pending_ all the same, so it is not met again.
      message = Json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      return !message.is_discarded();
    }
    pollfd ready{fromBrowser_, POLLIN, 0};
    if (poll(&ready, 1, millisecondsLeft(deadline)) <= 0) return false;
    char bytes[65536];
    const ssize_t n = read(fromBrowser_, bytes, sizeof bytes);
    if (n <= 0) return false;
    pending_.append(bytes, size_t(n));
  }
}

// Sends one command and reads until the reply with its id arrives. Events that come in between are
// kept for waitFor; replies to other ids are dropped.
DevToolsPipe::Json DevToolsPipe::call(const std::string& method, const Json& params, const std::string& session) {
  if (toBrowser_ < 0) return {{"error", "no browser"}};
  // A fresh number for each command, so the late reply to one that ran out of time is not taken
  // for this one's.
  const int id = nextId_++;
  Json command = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) command["sessionId"] = session;
  std::string text = command.dump();
  text.push_back('\0');
  // The pipe may be closed by a browser that left: a write then fails instead of raising SIGPIPE.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  bool written = true;
  // A write may accept only part of the text, so it goes on from where the last one stopped.
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t n = write(toBrowser_, text.data() + at, text.size() - at);
    written = n > 0;
    at += written ? size_t(n) : 0;
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (!written) return {{"error", "the browser left"}};
  // One deadline for the whole wait: a steady stream of events cannot prolong it.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  Json message;
  while (readMessage(message, millisecondsLeft(deadline))) {
    if (message.contains("id") && message["id"] == id)
      return message.contains("error") ? Json{{"error", message["error"]}} : message.value("result", Json::object());
    if (message.contains("method")) {
      events_.push_back(message);
      taken_.push_back(false);
    }
  }
  return {{"error", method + ": no reply"}};
}

DevToolsPipe::Json DevToolsPipe::waitFor(const std::string& method, const std::function<bool(const Json&)>& match,
                                         int milliseconds) {
  // An empty match accepts each event of the method; a missing "params" is passed on as an empty
  // object.
  auto accepts = [&](const Json& event) {
    return event.value("method", "") == method && (!match || match(event.value("params", Json::object())));
  };
  // Oldest first among the kept events. taken_ runs parallel to events_, index by index, so both
  // must grow together; a taken event stays in events_ but is not returned twice.
  for (size_t i = 0; i < events_.size(); ++i)
    if (!taken_[i] && accepts(events_[i])) {
      taken_[i] = true;
      return events_[i].value("params", Json::object());
    }
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  Json message;
  while (readMessage(message, millisecondsLeft(deadline))) {
    if (!message.contains("method")) continue;
    events_.push_back(message);
    // An event that does not fit is kept as not taken, so a later waitFor for another method still
    // finds it.
    taken_.push_back(accepts(message));
    if (taken_.back()) return message.value("params", Json::object());
  }
  return nullptr;
}

}  // namespace tlshare::test
