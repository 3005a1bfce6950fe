// Lengths of frameset rows and columns, and the cells they make.
#include "Platform/Html/View/Frameset.h"

#include <cctype>
#include <numeric>

namespace tomelo::html {
namespace {

// The defaults stand for a plain "*": one share of what is left.
struct Length {
  enum Kind { Pixels, Percent, Share } kind = Share;
  double value = 1;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Reads a number, then looks at the first character after it: "2*" is two shares, "25.5%" a
// percentage, "120px" 120 pixels, as other trailing text is ignored.
Length parse(std::string_view entry) {
  entry = trim(entry);
  double n = 0;
  size_t i = 0;
  // Tells a written zero from no number at all: "0*" is a share of 0, "*" a share of 1.
  bool digits = false;
  for (; i < entry.size() && isdigit(static_cast<unsigned char>(entry[i])); ++i, digits = true)
    n = std::min(n * 10 + (entry[i] - '0'), 1e9);
  if (i < entry.size() && entry[i] == '.')
    for (double scale = 0.1; ++i < entry.size() && isdigit(static_cast<unsigned char>(entry[i])); scale /= 10) {
      n += (entry[i] - '0') * scale;
      digits = true;
    }
  std::string_view rest = trim(entry.substr(i));
  if (!rest.empty() && rest.front() == '*') return {Length::Share, digits ? n : 1};
  if (!digits) return {Length::Share, 1};
  if (!rest.empty() && rest.front() == '%') return {Length::Percent, n};
  return {Length::Pixels, n};
}

// Whole pixels for exact shares, the rounding carried along so that they add up to `total`.
std::vector<int> roundToTotal(const std::vector<double>& exact, int total) {
  std::vector<int> out;
  double sum = 0;
  int given = 0;
  // The running sum is rounded, not each entry: three times 33.33 in 100 reaches 33, 67 and 100,
  // which gives 33, 34 and 33.
  for (double e : exact) {
    sum += e;
    int upTo = int(sum + 0.5);
    out.push_back(upTo - given);
    given = upTo;
  }
  // The last length takes whatever still separates the sum from `total`.
  if (!out.empty()) out.back() += total - given;
  return out;
}

}  // namespace

std::vector<int> framesetLengths(std::string_view list, int total) {
  total = std::max(total, 0);
  std::vector<Length> lengths;
  // A trailing comma adds no entry, but an empty one between commas does: "50,,*" has three
  // lengths, the middle one a share of 1.
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    std::string_view entry = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!trim(entry).empty() || comma != std::string_view::npos) lengths.push_back(parse(entry));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (lengths.empty()) return {total};
  std::vector<double> exact(lengths.size(), 0);
  double asked = 0, shares = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (lengths[i].kind == Length::Pixels) exact[i] = lengths[i].value;
    else if (lengths[i].kind == Length::Percent) exact[i] = lengths[i].value * total / 100.0;
    else shares += lengths[i].value;
    asked += exact[i];
  }
  // In 400 pixels "300,300,*" shrinks to 200, 200 and 0, while "100,100" grows to 200 each.
  if (asked > total || (shares == 0 && asked > 0)) {
    // Too much asked, or nothing to take the rest: everything fixed scales to the space.
    for (size_t i = 0; i < lengths.size(); ++i)
      exact[i] = lengths[i].kind == Length::Share ? 0 : exact[i] * total / asked;
  } else if (shares > 0) {
    // In 500 pixels "100,*,3*" leaves 400 for four shares: 100, 100 and 300.
    for (size_t i = 0; i < lengths.size(); ++i)
      if (lengths[i].kind == Length::Share) exact[i] = (total - asked) * lengths[i].value / shares;
  } else {
    // Only zero lengths: the space is split evenly.
    for (double& e : exact) e = double(total) / exact.size();
  }
  return roundToTotal(exact, total);
}

// Because the lengths add up to the area's height and width, the cells cover it without gaps. A
// negative extent counts as zero.
std::vector<RECT> framesetCells(std::string_view rows, std::string_view cols, const RECT& area) {
  std::vector<int> heights = framesetLengths(rows, area.bottom - area.top);
  std::vector<int> widths = framesetLengths(cols, area.right - area.left);
  std::vector<RECT> cells;
  LONG y = area.top;
  for (int h : heights) {
    LONG x = area.left;
    for (int w : widths) {
      cells.push_back(RECT{x, y, x + w, y + h});
      x += w;
    }
    y += h;
  }
  return cells;
}

}  // namespace tomelo::html
