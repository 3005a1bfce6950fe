// Servers on 127.0.0.1 for the publishing tests: lighttpd, pyftpdlib and the resetting server.
#include "tests/BookPress/LoopbackServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

constexpr char kLighttpd[] = "/usr/sbin/lighttpd";
constexpr char kWebDavModule[] = "/usr/lib/lighttpd/mod_webdav.so";
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kPyftpdlib[] = "/usr/lib/python3/dist-packages/pyftpdlib/__init__.py";

constexpr char kOpenssl[] = "/usr/bin/openssl";

bool exists(const char* path) { return access(path, R_OK) == 0; }

int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

pid_t spawn(const std::vector<std::string>& argv, int stdoutFd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (stdoutFd >= 0) dup2(stdoutFd, 1);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace

int startPython(ChildProcess& process, const std::vector<std::string>& argv);

void ChildProcess::stop() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

bool waitForPort(int port, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (up) return true;
    usleep(20000);
  }
  return false;
}

std::string DavServer::missing() {
  if (!exists(kLighttpd)) return "lighttpd is not installed (tools/deps.sh installs it)";
  if (!exists(kWebDavModule)) return "lighttpd-mod-webdav is not installed (tools/deps.sh installs it)";
  return std::string();
}

bool DavServer::start(const std::string& root, const std::string& user, const std::string& password,
                      const std::string& method) {
  std::string folder = makeTempDir("dav");
  std::ofstream(folder + "/users") << user << ":" << password << "\n";
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = freePort();
    std::ofstream conf(folder + "/lighttpd.conf");
    conf << "server.document-root = \"" << root << "\"\n"
         << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
         << "server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\")\n"
         << "server.errorlog = \"" << folder << "/error.log\"\n"
         << "server.max-keep-alive-requests = 10000\n"
         << "webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n"
         << "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" << folder << "/users\"\n";
    if (method != "none")
      conf << "auth.require = ( \"\" => ( \"method\" => \"" << method
           << "\", \"realm\" => \"dav\", \"require\" => \"valid-user\" ) )\n";
    conf.close();
    process_.pid = spawn({kLighttpd, "-D", "-f", folder + "/lighttpd.conf"}, -1);
    if (waitForPort(port_, 10)) return true;
    process_.stop();
  }
  return false;
}

std::string FtpServer::missing() {
  if (!exists(kPython)) return "python3 is not installed";
  if (!exists(kPyftpdlib)) return "python3-pyftpdlib is not installed (tools/deps.sh installs it)";
  return std::string();
}

bool FtpServer::start(const std::string& root, const std::string& user, const std::string& password) {
  std::string folder = makeTempDir("ftp");
  std::ofstream(folder + "/server.py")
      << "import sys, logging\n"
         "from pyftpdlib.authorizers import DummyAuthorizer\n"
         "from pyftpdlib.handlers import FTPHandler\n"
         "from pyftpdlib.servers import FTPServer\n"
         "logging.basicConfig(level=logging.ERROR)\n"
         "a = DummyAuthorizer()\n"
         "a.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmwMT')\n"
         "h = FTPHandler\nh.authorizer = a\n"
         "s = FTPServer(('127.0.0.1', 0), h)\n"
         "print(s.address[1], flush=True)\n"
         "s.serve_forever(timeout=0.5)\n";
  port_ = startPython(process_, {kPython, folder + "/server.py", root, user, password});
  return port_ > 0 && waitForPort(port_, 5);
}

std::string SelfSignedServer::missing() {
  if (!exists(kPython)) return "python3 is not installed";
  if (!exists(kOpenssl)) return "openssl is not installed (tools/deps.sh installs it)";
  return std::string();
}

bool SelfSignedServer::start() {
  std::string folder = makeTempDir("tls");
  ChildProcess maker;
  maker.pid = spawn({kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                     "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"},
                    -1);
  int status = 0;
  waitpid(maker.pid, &status, 0);
  maker.pid = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::ofstream(folder + "/server.py")
      << "import http.server, ssl, sys\n"
         "s = http.server.HTTPServer(('127.0.0.1', 0), http.server.BaseHTTPRequestHandler)\n"
         "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
         "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
         "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
         "print(s.server_address[1], flush=True)\n"
         "s.serve_forever()\n";
  port_ = startPython(process_, {kPython, folder + "/server.py", folder + "/cert.pem", folder + "/key.pem"});
  return port_ > 0 && waitForPort(port_, 5);
}

// Starts a Python server that prints its port on its first line; the port, or 0.
int startPython(ChildProcess& process, const std::vector<std::string>& argv) {
  int pipes[2];
  if (pipe(pipes) != 0) return 0;
  process.pid = spawn(argv, pipes[1]);
  close(pipes[1]);
  std::string line;
  pollfd p{pipes[0], POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    if (poll(&p, 1, 200) <= 0) continue;
    char c[64];
    ssize_t n = read(pipes[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, size_t(n));
  }
  close(pipes[0]);
  return std::atoi(line.c_str());
}

ResettingServer::ResettingServer(Policy policy) : policy_(std::move(policy)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener_, 8);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client >= 0) serve(client);
    }
  });
}

ResettingServer::~ResettingServer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

std::map<std::string, int> ResettingServer::puts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return puts_;
}

std::map<std::string, std::string> ResettingServer::landed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return landed_;
}

// One connection at a time: PROPFIND and MKCOL answered (the connection kept), each PUT as the policy says.
void ResettingServer::serve(int client) {
  std::string data;
  int choice = kLand;
  bool decided = false;
  auto answer = [&](const std::string& status, const std::string& type, const std::string& body) {
    std::string text = "HTTP/1.1 " + status + "\r\n" + (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!write(client, text.data(), text.size());
  };
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) {
      if (n == 0) ++closed_;
      break;
    }
    data.append(buffer, size_t(n));
    size_t head = data.find("\r\n\r\n");
    if (head == std::string::npos) continue;
    const size_t space = data.find(' '), second = data.find(' ', space + 1);
    const std::string method = data.substr(0, space), path = data.substr(space + 1, second - space - 1);
    size_t length = 0;
    if (size_t at = data.find("Content-Length: "); at != std::string::npos && at < head)
      length = size_t(std::atol(data.c_str() + at + 16));
    if (method == "PUT" && !decided) {
      int count;
      {
        std::lock_guard<std::mutex> guard(lock_);
        count = ++puts_[path];
      }
      choice = policy_ ? policy_(path, count) : int(kReset);
      decided = true;
    }
    if (method == "PUT" && data.size() == head + 4 && data.find("100-continue") != std::string::npos) {
      const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)!write(client, go, sizeof go - 1);
      continue;
    }
    if (method == "PUT" && choice == kReset) {
      if (data.size() == head + 4 && length > 0) continue;
      linger l{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      ++resets_;
      break;
    }
    if (data.size() < head + 4 + length) continue;
    const std::string body = data.substr(head + 4, length);
    data.erase(0, head + 4 + length);
    decided = false;
    if (method == "PUT" && choice != kLand) {
      answer(std::to_string(choice) + " Refused", "", "");
    } else if (method == "PUT") {
      {
        std::lock_guard<std::mutex> guard(lock_);
        landed_[path] = body;
      }
      answer("201 Created", "", "");
    } else if (method == "MKCOL") {
      answer("201 Created", "", "");
    } else {
      answer("207 Multi-Status", "application/xml",
             "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/</D:href></D:response>"
             "</D:multistatus>");
    }
  }
  close(client);
}

}  // namespace tomelo::test
