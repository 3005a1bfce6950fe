// A small Web site on loopback for capture tests and benchmarks: a page with a style sheet, a script that
// changes it, twenty pictures and a frame, with a count of the requests it answered and of the connections
// it took; optionally a folder of real pages beside it. Connections are kept alive.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tomelo::test {

class CaptureSite {
 public:
  static constexpr int kPictures = 20;
  // What the page's script writes into its paragraph "status"; before the script it reads kUnchanged.
  static constexpr const char* kScriptText = "Changed by the script.";
  static constexpr const char* kUnchanged = "Not changed yet.";
  static constexpr const char* kTitle = "Capture site";
  static constexpr const char* kFrameText = "Inside the frame.";

  CaptureSite();
  ~CaptureSite();
  CaptureSite(const CaptureSite&) = delete;
  CaptureSite& operator=(const CaptureSite&) = delete;

  // Serves on 127.0.0.1 from its own thread, on a free port (after a stop, on the same port again when it is
  // still free, so that the addresses stay valid); false when no port could be bound.
  bool start();
  // Stops answering and joins the thread; connections are refused from then on. Safe to call twice.
  void stop();
  bool running() const;
  int port() const { return port_; }

  // "http://127.0.0.1:<port><path>"; the page by default.
  std::string url(const std::string& path = pagePath()) const;
  static std::string pagePath() { return "/index.htm"; }
  // The path of picture i (0..19): even ones PNG, odd ones GIF, each 24 x 24 in its own colour.
  static std::string picturePath(int i);
  // Every resource of the site, the page first: the page, its style sheet, its script, the frame's page and
  // the twenty pictures (24 in all).
  static const std::vector<std::string>& paths();
  // The bytes served for a path; empty for a path the site does not have.
  static const std::string& body(const std::string& path);
  static std::string contentType(const std::string& path);

  // Serves the files of folder under the path prefix ("/manual/"), read once and kept; before start.
  void serveFolder(const std::string& prefix, const std::string& folder);
  // Connections taken since the start or the last reset.
  int connections() const;

  // Requests answered since the start or the last reset, of every path (unknown ones get 404 and count too),
  // or of one path.
  int requests() const;
  int requests(const std::string& path) const;
  // How many of the site's pictures were asked for at least once.
  int picturesRequested() const;
  void resetCounts();

 private:
  void count(const std::string& path);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;
  bool folderBody(const std::string& path, std::string& bytes);

  std::map<std::string, int> hits_;
  int total_ = 0;
  std::atomic<int> connections_{0};
  std::string prefix_, folder_;
  std::map<std::string, std::string> files_;  // of the folder, by path, as read
};

}  // namespace tomelo::test
