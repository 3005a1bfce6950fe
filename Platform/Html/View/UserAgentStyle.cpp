// The view's own style sheet: how elements look before a page styles them.
#include "Platform/Html/View/ViewInternals.h"

namespace tomelo::html::view {

// Written for the older browser's look: 8-pixel body margin, Times-like text at 16 pixels,
// blue underlined links, inset fields and outset buttons.
const char* userAgentStyle() {
  // Some rules lean on PresentationalHints.cpp, whose hints are added over this sheet.
  // table[border] matches the attribute's mere presence, so border="0" gets the 1px borders too,
  // until the hints set border-style to none. The hr rule has height 0 and two 1px borders, 2
  // pixels in all, which is why the size hint subtracts 2: size="5" gives height 3 plus 2.
  // Selectors with an attribute outrank the plain ones, so input[type="submit"] replaces the fixed
  // 150px width with auto. Margins in em follow the element's own font: h1 at 2em of 16 is 32
  // pixels, its 0.67em margin about 21.
  return R"css(
html { display: block; }
head, script, style, title, meta, link, base, noscript, template, param, area, map, option, datalist,
input[type="hidden"], [hidden] { display: none; }
body { display: block; margin: 8px; }
address, blockquote, center, div, dd, dl, dt, fieldset, form, frameset, h1, h2, h3, h4, h5, h6, hr, menu,
ol, p, pre, ul, dir, listing, xmp, plaintext, article, aside, footer, header, nav, section, main, figure,
figcaption, details, summary, legend, caption { display: block; }
li { display: list-item; }
p, dl, multicol { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin: 1em 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: 0.67em; margin: 2.33em 0; font-weight: bold; }
ul, ol, menu, dir { margin: 1em 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ol ol, ul ol, ul ul, ol ul, ul ol, ol ol { margin-top: 0; margin-bottom: 0; }
pre, listing, xmp, plaintext { white-space: pre; font-family: monospace; margin: 1em 0; }
code, kbd, samp, tt, var { font-family: monospace; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: larger; }
small, sub, sup { font-size: smaller; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
center { text-align: center; }
center > table, div[align="center"] > table, td[align="center"] > table, th > table,
p[align="center"] > table { margin-left: auto; margin-right: auto; }
hr { border: 1px inset #808080; color: #808080; margin: 0.5em auto; height: 0; }
a[href] { color: #0000ff; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
br { display: block; }
nobr { white-space: nowrap; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
table[border] td, table[border] th { border: 1px inset #808080; }
table[border] { border: 1px outset #808080; }
fieldset { margin: 0 2px; padding: 0.35em 0.625em 0.75em; border: 2px groove #c0c0c0; }
input, select, button, textarea { display: inline-block; font-family: sans-serif; font-size: 13px; color: #000000;
  vertical-align: baseline; }
input { width: 150px; height: 18px; border: 2px inset #c0c0c0; background-color: #ffffff; }
input[type="checkbox"], input[type="radio"] { width: 13px; height: 13px; margin: 3px; border: 1px solid #808080; }
input[type="submit"], input[type="button"], input[type="reset"], button { width: auto; height: auto;
  border: 2px outset #c0c0c0; background-color: #d4d0c8; padding: 1px 6px; text-align: center; white-space: nowrap; }
input[type="image"] { width: auto; height: auto; border: none; background-color: transparent; }
select { width: 120px; height: 18px; border: 2px inset #c0c0c0; background-color: #ffffff; }
iframe { display: inline-block; width: 300px; height: 150px; border: 2px inset #c0c0c0; }
frameset, frame { display: block; }
textarea { width: 160px; height: 32px; border: 2px inset #c0c0c0; background-color: #ffffff; white-space: pre-wrap;
  font-family: monospace; overflow: hidden; }
)css";
}

}  // namespace tomelo::html::view
