// The converter's page taken apart into the kit's content, and pages built again from the kit's templates.
//
// The template language: text is copied; "{{insert NAME}}" puts in an element ("notags" after the name: its text
// without markup); "{{if NAME}}", "{{elseif NAME}}", "{{else}}", "{{endif}}" keep what follows when the element
// exists; "{{repeat Sections}}" ... "{{endrepeat}}" repeats over the sections, where "Sections.Current.X" is the
// section of the turn and "Sections.Next.X" the one after it. Elements: "pragma.charset", "Property.Title",
// "Property.Author", "Sections.N.Body.Title" (the first heading of section N), "Sections.Current.BodyOrImage",
// "Sections.Next.BodyOrImage", "Sections.Current.Headers" and "Sections.Current.Footers" (the kit reads none).
#include <cctype>
#include <cstring>

#include "Platform/Convert/KitParts.h"

namespace tomelo::convert {
namespace {

// Works byte by byte, so the result keeps the input's length and a position found in it also holds
// in the original text, which the callers cut by such positions.
std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t findNoCase(const std::string& hay, const std::string& needle, size_t from = 0) {
  return lower(hay).find(lower(needle), from);
}

// One pass, with no second look at what it wrote: "&amp;lt;" gives "&lt;", not "<". An entity
// outside the list is copied as it stands.
std::string decodeEntities(const std::string& s) {
  static const struct {
    const char* name;
    char c;
  } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    bool done = false;
    if (s[i] == '&')
      for (auto& n : kNamed)
        if (s.compare(i, std::strlen(n.name), n.name) == 0) {
          out += n.c;
          i += std::strlen(n.name) - 1;
          done = true;
          break;
        }
    if (!done) out += s[i];
  }
  return out;
}

// Tags go first and entities are decoded last, so an escaped "&lt;b&gt;" survives as the text
// "<b>" instead of being dropped as a tag. Only the spaces at the two ends are trimmed; runs
// inside stay.
std::string withoutTags(const std::string& html) {
  std::string out;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) out += c == '\n' || c == '\t' ? ' ' : c;
  }
  size_t a = out.find_first_not_of(' '), b = out.find_last_not_of(' ');
  return a == std::string::npos ? "" : decodeEntities(out.substr(a, b - a + 1));
}

// The value of an attribute inside one tag's text, with where it stands; false when it is not there.
bool attribute(const std::string& tag, const char* name, size_t& at, size_t& length) {
  std::string low = lower(tag);
  std::string key = std::string(name) + "=";
  for (size_t p = low.find(key); p != std::string::npos; p = low.find(key, p + 1)) {
    // The name must follow white space, so a search for src passes over data-src. It has to be
    // given in lower case, because only the tag is lowered.
    if (p == 0 || !std::isspace(static_cast<unsigned char>(low[p - 1]))) continue;
    size_t v = p + key.size();
    if (v >= tag.size()) return false;
    char quote = tag[v];
    if (quote == '"' || quote == '\'') {
      size_t end = tag.find(quote, v + 1);
      if (end == std::string::npos) return false;
      at = v + 1;
      length = end - at;
    } else {
      size_t end = tag.find_first_of(" \t\r\n/>", v);
      at = v;
      length = (end == std::string::npos ? tag.size() : end) - v;
    }
    return true;
  }
  return false;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Collects six bits per character and writes a byte once eight are there: for "TWFu", T (19) and W
// (22) make 1238 in 12 bits, and 1238 >> 4 is 77, the letter M, with 4 bits carried over.
// Characters outside the alphabet, padding included, are skipped, and an empty result counts as
// failure.
bool dataUrlBytes(const std::string& url, std::string& out) {
  size_t comma = url.find(',');
  if (comma == std::string::npos || findNoCase(url.substr(0, comma), ";base64") == std::string::npos) return false;
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = comma + 1; i < url.size(); ++i) {
    int v = base64Value(url[i]);
    if (v < 0) continue;
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return !out.empty();
}

// The pictures of a section: each one the kit can read becomes a marker, every other one is left out.
std::string takePictures(const std::string& html, Content& out,
                         const std::function<bool(const std::string&, std::string&)>& readPicture) {
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t start = findNoCase(html, "<img", pos);
    if (start == std::string::npos) break;
    size_t end = html.find('>', start);
    if (end == std::string::npos) break;
    // The text before the tag is copied now, the tag itself only at the end of the turn, so each
    // continue below drops the picture from the section.
    result += html.substr(pos, start - pos);
    std::string tag = html.substr(start, end + 1 - start);
    pos = end + 1;
    size_t at = 0, length = 0;
    if (!attribute(tag, "src", at, length)) continue;
    std::string ref = decodeEntities(tag.substr(at, length)), bytes;
    bool read = lower(ref.substr(0, 5)) == "data:" ? dataUrlBytes(ref, bytes) : readPicture(ref, bytes);
    const char* decoder = read ? embeddedDecoderOf(bytes) : nullptr;
    if (!decoder) continue;
    // The marker takes the index the picture is about to get, so it must be made before the push.
    // The sections share one picture list, which keeps the numbers unique across them.
    tag.replace(at, length, pictureMarker(out.pictures.size()));
    out.pictures.push_back({std::move(bytes), decoder});
    result += tag;
  }
  return result + html.substr(pos);
}

// Answers the markup inside the first h1 to h6 element. The digit test passes over names such as
// hr or head, and the closing tag must have the level of the opening one. A first heading left
// open gives an empty string; later ones are not tried.
std::string firstHeading(const std::string& html) {
  for (size_t p = findNoCase(html, "<h"); p != std::string::npos; p = findNoCase(html, "<h", p + 2)) {
    if (p + 2 >= html.size() || html[p + 2] < '1' || html[p + 2] > '6') continue;
    size_t open = html.find('>', p);
    std::string close = std::string("</h") + html[p + 2];
    size_t end = findNoCase(html, close, open);
    if (open == std::string::npos || end == std::string::npos) return "";
    return html.substr(open + 1, end - open - 1);
  }
  return "";
}

// ---- Templates ----

struct Renderer {
  const Content& content;
  size_t current = 0;
  std::string out;

  // Existing means having a non-empty value: a document without a title fails {{if
  // Property.Title}}, and Sections.Next.BodyOrImage fails at the last section.
  bool exists(const std::string& name) const { return !value(name, false).empty(); }

  std::string value(const std::string& name, bool noTags) const {
    const auto& s = content.sections;
    if (name == "pragma.charset") return "UTF-8";
    // Title and author are plain text and are escaped here; section bodies are HTML already and go
    // in unchanged.
    if (name == "Property.Title") return escapeHtml(content.title);
    if (name == "Property.Author") return escapeHtml(content.author);
    if (name == "Sections.Current.BodyOrImage") return current < s.size() ? s[current] : "";
    if (name == "Sections.Next.BodyOrImage") return current + 1 < s.size() ? s[current + 1] : "";
    // The prefix has 9 characters and the suffix 11, so more than 20 leaves at least one for the
    // number. Numbers count from 1: "Sections.2.Body.Title" parses 2 and reads s[1]. Text that is
    // no number parses as 0 and gives nothing.
    if (name.rfind("Sections.", 0) == 0 && name.size() > 20 && name.compare(name.size() - 11, 11, ".Body.Title") == 0) {
      size_t n = std::strtoul(name.c_str() + 9, nullptr, 10);
      if (n < 1 || n > s.size()) return "";
      std::string heading = firstHeading(s[n - 1]);
      // withoutTags has decoded the entities, so the text must be escaped again before it goes
      // into the page.
      return noTags ? escapeHtml(withoutTags(heading)) : heading;
    }
    return "";  // headers, footers and unknown elements
  }

  // Runs the template from pos until one of the stop words (or the end); answers the word that stopped it.
  std::string run(const std::string& t, size_t& pos, bool emit) {
    // On return pos stands just past the stop word. With emit false the same walk is done without
    // output, which is how skipped branches and the end of a repeat are found.
    while (pos < t.size()) {
      size_t open = t.find("{{", pos);
      if (open == std::string::npos) {
        if (emit) out += t.substr(pos);
        pos = t.size();
        break;
      }
      if (emit) out += t.substr(pos, open - pos);
      size_t close = t.find("}}", open);
      if (close == std::string::npos) {
        pos = t.size();
        break;
      }
      std::string word = t.substr(open + 2, close - open - 2), arg;
      pos = close + 2;
      size_t space = word.find(' ');
      if (space != std::string::npos) {
        arg = word.substr(space + 1);
        word = word.substr(0, space);
      }
      if (word == "insert") {
        size_t sp = arg.find(' ');
        bool noTags = sp != std::string::npos && arg.substr(sp + 1) == "notags";
        if (emit) out += value(arg.substr(0, sp), noTags);
      } else if (word == "if") {
        runIf(t, pos, emit, exists(arg));
      } else if (word == "repeat") {
        size_t body = pos;
        size_t n = emit ? content.sections.size() : 0;
        size_t saved = current;
        pos = body;
        run(t, pos, false);  // finds the end
        // Known before the first turn, so the template goes on in the right place even when there
        // are no sections.
        size_t after = pos;
        for (current = 0; current < n; ++current) {
          pos = body;
          run(t, pos, true);
        }
        // An outer repeat needs its own section back after an inner one.
        current = saved;
        pos = after;
      } else if (word == "elseif" || word == "else" || word == "endif" || word == "endrepeat") {
        if (word == "elseif") return word + " " + arg;
        return word;
      }
    }
    return "";
  }

  // Keeps at most one branch. With emit true and the tests false, true, true, the branches are
  // skipped, kept, skipped, as taken is set after the second. Skipped branches are still walked,
  // because run has to find where they end, nested blocks included.
  void runIf(const std::string& t, size_t& pos, bool emit, bool condition) {
    bool taken = false;
    for (;;) {
      bool branch = emit && !taken && condition;
      std::string stop = run(t, pos, branch);
      taken = taken || condition;
      if (stop.rfind("elseif ", 0) == 0) {
        condition = exists(stop.substr(7));
      } else if (stop == "else") {
        condition = true;
      } else {
        return;  // endif or the end
      }
    }
  }
};

const char kBuiltInTemplate[] =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset={{insert pragma.charset}}\">"
    "<title>{{if Property.Title}}{{insert Property.Title}}{{else}}Untitled Document{{endif}}</title></head>\n"
    "<body>{{repeat Sections}}<p>{{insert Sections.Current.BodyOrImage}}</p>\n{{endrepeat}}</body></html>\n";

}  // namespace

// A missing title or author leaves that field as it was, and a page without a body tag returns
// with no section added. When several author tags carry content, the last one wins.
void takeApartPage(const std::string& page, Content& out,
                   const std::function<bool(const std::string& ref, std::string& bytes)>& readPicture) {
  size_t t = findNoCase(page, "<title>");
  size_t te = t == std::string::npos ? t : findNoCase(page, "</title>", t);
  if (te != std::string::npos) out.title = withoutTags(page.substr(t + 7, te - t - 7));
  for (size_t m = findNoCase(page, "<meta"); m != std::string::npos; m = findNoCase(page, "<meta", m + 5)) {
    size_t end = page.find('>', m);
    if (end == std::string::npos) break;
    std::string tag = page.substr(m, end + 1 - m);
    size_t at = 0, length = 0, cat = 0, clength = 0;
    if (attribute(tag, "name", at, length) && lower(tag.substr(at, length)) == "author" &&
        attribute(tag, "content", cat, clength))
      out.author = decodeEntities(tag.substr(cat, clength));
  }
  size_t body = findNoCase(page, "<body");
  size_t bodyOpen = body == std::string::npos ? body : page.find('>', body);
  if (bodyOpen == std::string::npos) return;
  size_t bodyEnd = findNoCase(page, "</body>", bodyOpen);
  std::string inner = page.substr(bodyOpen + 1, bodyEnd == std::string::npos ? std::string::npos : bodyEnd - bodyOpen - 1);
  // The spreadsheet pages part their sheets with a rule of stars in a comment.
  const std::string rule = "<!-- ****";
  size_t pos = 0;
  for (;;) {
    size_t next = inner.find(rule, pos);
    std::string part = inner.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    // Blank parts make no section: "<!-- **** -->A<!-- **** -->B" has an empty part before the
    // first rule and gives the two sections A and B.
    if (part.find_first_not_of(" \t\r\n") != std::string::npos) out.sections.push_back(takePictures(part, out, readPicture));
    if (next == std::string::npos) break;
    size_t end = inner.find("-->", next);
    if (end == std::string::npos) break;
    pos = end + 3;
  }
}

std::string renderPage(const std::string& templ, const Content& content) {
  Renderer r{content, 0, {}};
  size_t pos = 0;
  // Both arms give a temporary, so this is a copy, kept alive by the reference until the function
  // ends.
  const std::string& t = templ.empty() ? std::string(kBuiltInTemplate) : templ;
  r.run(t, pos, true);
  return r.out;
}

}  // namespace tomelo::convert
