// The loopback capture site: its documents, its pictures made in memory, and the server that counts requests.
// The server's header first: its resolver names NOERROR, which the platform's result code may replace.
#include <httplib.h>
#undef NOERROR

#include "tests/support/CaptureSite.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tomelo::test {
namespace {

constexpr int kSide = 24;

struct Rgb {
  uint8_t r, g, b;
};

// Picture i: its own colour (steps around the colour wheel) with a white diagonal band, so that two pictures
// never look alike and a picture drawn at the wrong place shows.
Rgb colourOf(int i) {
  const int hue = (i * 360) / CaptureSite::kPictures;
  const int sector = hue / 60, f = (hue % 60) * 255 / 60;
  const uint8_t up = uint8_t(f), down = uint8_t(255 - f);
  switch (sector) {
    case 0: return {255, up, 0};
    case 1: return {down, 255, 0};
    case 2: return {0, 255, up};
    case 3: return {0, down, 255};
    case 4: return {up, 0, 255};
    default: return {255, 0, down};
  }
}

bool onBand(int x, int y) { return x - y >= -3 && x - y <= 3; }

void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void put16le(std::string& out, unsigned v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

uint32_t crc32(const std::string& bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void pngChunk(std::string& out, const char* type, const std::string& data) {
  put32(out, uint32_t(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  put32(out, crc32(typed));
}

// A true-colour PNG whose picture data is one stored (uncompressed) deflate block.
std::string png(int i) {
  const Rgb colour = colourOf(i);
  std::string raw;
  for (int y = 0; y < kSide; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < kSide; ++x) {
      const Rgb p = onBand(x, y) ? Rgb{255, 255, 255} : colour;
      raw += char(p.r);
      raw += char(p.g);
      raw += char(p.b);
    }
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::string zlib = "\x78\x01";
  zlib += '\x01';  // the last block, stored
  put16le(zlib, unsigned(raw.size()));
  put16le(zlib, unsigned(~raw.size() & 0xFFFF));
  zlib += raw;
  put32(zlib, (b << 16) | a);

  std::string header;
  put32(header, kSide);
  put32(header, kSide);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  pngChunk(out, "IHDR", header);
  pngChunk(out, "IDAT", zlib);
  pngChunk(out, "IEND", "");
  return out;
}

// A two-colour GIF. Its LZW stream sends a clear code before every second pixel, so the code width stays at
// three bits and each pixel is its own code: valid for any decoder, with no compression to get wrong.
std::string gif(int i) {
  const Rgb colour = colourOf(i);
  std::string out = "GIF89a";
  put16le(out, kSide);
  put16le(out, kSide);
  out += '\x80';  // a global table of two colours
  out += '\0';
  out += '\0';
  for (Rgb c : {colour, Rgb{255, 255, 255}}) {
    out += char(c.r);
    out += char(c.g);
    out += char(c.b);
  }
  out += '\x2C';
  put16le(out, 0);
  put16le(out, 0);
  put16le(out, kSide);
  put16le(out, kSide);
  out += '\0';
  out += '\x02';  // minimum code size: clear is 4, end 5

  std::string codes;
  uint32_t bits = 0;
  int held = 0;
  auto emit = [&](unsigned code) {
    bits |= uint32_t(code) << held;
    held += 3;
    while (held >= 8) {
      codes += char(bits & 0xFF);
      bits >>= 8;
      held -= 8;
    }
  };
  for (int n = 0; n < kSide * kSide; ++n) {
    if (n % 2 == 0) emit(4);
    emit(onBand(n % kSide, n / kSide) ? 1 : 0);
  }
  emit(5);
  if (held > 0) codes += char(bits & 0xFF);
  for (size_t at = 0; at < codes.size(); at += 255) {
    const std::string block = codes.substr(at, 255);
    out += char(block.size());
    out += block;
  }
  out += '\0';
  out += '\x3B';
  return out;
}

std::string page() {
  std::string html =
      "<!DOCTYPE html>\n<html><head><title>" + std::string(CaptureSite::kTitle) +
      "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">\n</head>\n<body>\n"
      "<h1>Capture site</h1>\n<p id=\"status\">" + std::string(CaptureSite::kUnchanged) +
      "</p>\n<div class=\"gallery\">\n";
  for (int i = 0; i < CaptureSite::kPictures; ++i) {
    const std::string path = CaptureSite::picturePath(i).substr(1);
    html += "<img src=\"" + path + "\" width=\"24\" height=\"24\" alt=\"picture " + std::to_string(i) + "\">\n";
  }
  html +=
      "</div>\n<iframe name=\"side\" src=\"frame.htm\" width=\"300\" height=\"60\"></iframe>\n"
      "<script type=\"text/javascript\" src=\"script.js\"></script>\n</body></html>\n";
  return html;
}

const std::map<std::string, std::string>& bodies() {
  static const std::map<std::string, std::string> all = [] {
    std::map<std::string, std::string> m;
    m[CaptureSite::pagePath()] = page();
    m["/style.css"] =
        "body { font-family: sans-serif; background: #f4f0e8; color: #202020; margin: 8px; }\n"
        "h1 { color: #803010; font-size: 20px; }\n"
        ".gallery img { margin: 2px; border: 1px solid #404040; }\n"
        "#status { color: #006000; font-weight: bold; }\n";
    m["/script.js"] =
        "var note = document.getElementById('status');\n"
        "note.innerHTML = '" + std::string(CaptureSite::kScriptText) + "';\n";
    m["/frame.htm"] = "<html><head><title>Side frame</title></head><body><p>" + std::string(CaptureSite::kFrameText) +
                      "</p></body></html>\n";
    for (int i = 0; i < CaptureSite::kPictures; ++i) m[CaptureSite::picturePath(i)] = i % 2 ? gif(i) : png(i);
    return m;
  }();
  return all;
}

}  // namespace

std::string CaptureSite::picturePath(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "/pictures/p%02d.%s", i, i % 2 ? "gif" : "png");
  return name;
}

const std::vector<std::string>& CaptureSite::paths() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v{pagePath(), "/style.css", "/script.js", "/frame.htm"};
    for (int i = 0; i < kPictures; ++i) v.push_back(picturePath(i));
    return v;
  }();
  return all;
}

const std::string& CaptureSite::body(const std::string& path) {
  static const std::string none;
  auto it = bodies().find(path);
  return it == bodies().end() ? none : it->second;
}

std::string CaptureSite::contentType(const std::string& path) {
  auto endsWith = [&](const char* tail) {
    const std::string t(tail);
    return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
  };
  if (endsWith(".htm")) return "text/html";
  if (endsWith(".css")) return "text/css";
  if (endsWith(".js")) return "text/javascript";
  if (endsWith(".html")) return "text/html";
  if (endsWith(".png")) return "image/png";
  if (endsWith(".gif")) return "image/gif";
  return "application/octet-stream";
}

CaptureSite::CaptureSite() = default;

CaptureSite::~CaptureSite() { stop(); }

bool CaptureSite::start() {
  if (running()) return true;
  stop();
  server_ = std::make_unique<httplib::Server>();
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  // Headers and body go out in separate writes: without this each kept-alive answer waits for the client's delayed
  // acknowledgement. A thread per connection a page's parts may open at once, so that none waits for another's
  // keep-alive to end.
  server_->set_tcp_nodelay(true);
  // Each connection is one task of the queue: counted as it comes.
  struct CountingPool : httplib::ThreadPool {
    CountingPool(std::atomic<int>& taken) : httplib::ThreadPool(32), taken_(taken) {}
    void enqueue(std::function<void()> fn) override {
      ++taken_;
      httplib::ThreadPool::enqueue(std::move(fn));
    }
    std::atomic<int>& taken_;
  };
  server_->new_task_queue = [this] { return new CountingPool(connections_); };
  server_->set_keep_alive_max_count(100000);
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    count(request.path);
    std::string kept;
    const std::string& bytes = folderBody(request.path, kept) ? kept : body(request.path);
    if (bytes.empty()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    response.set_content(bytes, contentType(request.path));
  });
  int bound = port_ > 0 && server_->bind_to_port("127.0.0.1", port_) ? port_ : -1;
  if (bound < 0) bound = server_->bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    server_.reset();
    return false;
  }
  port_ = bound;
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return server_->is_running();
}

void CaptureSite::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

bool CaptureSite::running() const { return server_ && server_->is_running(); }

std::string CaptureSite::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void CaptureSite::serveFolder(const std::string& prefix, const std::string& folder) {
  prefix_ = prefix;
  folder_ = folder;
}

// A file of the folder: the path below the prefix, without any ".." step.
bool CaptureSite::folderBody(const std::string& path, std::string& bytes) {
  if (prefix_.empty() || path.rfind(prefix_, 0) != 0 || path.find("..") != std::string::npos) return false;
  std::lock_guard<std::mutex> hold(lock_);
  auto known = files_.find(path);
  if (known == files_.end()) {
    std::ifstream in(folder_ + "/" + path.substr(prefix_.size()), std::ios::binary);
    std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    known = files_.emplace(path, in ? std::move(read) : std::string()).first;
  }
  bytes = known->second;
  return !bytes.empty();
}

int CaptureSite::connections() const { return connections_; }

void CaptureSite::count(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  ++total_;
  ++hits_[path];
}

int CaptureSite::requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return total_;
}

int CaptureSite::requests(const std::string& path) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

int CaptureSite::picturesRequested() const {
  std::lock_guard<std::mutex> hold(lock_);
  int asked = 0;
  for (int i = 0; i < kPictures; ++i) asked += hits_.count(picturePath(i)) ? 1 : 0;
  return asked;
}

void CaptureSite::resetCounts() {
  std::lock_guard<std::mutex> hold(lock_);
  hits_.clear();
  total_ = 0;
  connections_ = 0;
}

}  // namespace tomelo::test
