var s%1 = document.all.item("s_%1");
s%1.moving_sticker = 0;
s%1.moved = 0;
s%1.editing = 0;
s%1.callback = 0;
var resizing%1 = 0;
var m%1 = document.all.item("m_%1");
var r%1 = document.all.item("r_%1");
var ed%1 = document.all.item("ed_%1");
ed%1.do_not_blur = 0;
function get%1EventX() { return window.event.clientX + document.body.scrollLeft; }
function get%1EventY() { return window.event.clientY + document.body.scrollTop; }
function event%1IsInTitleBar() {
  var t = document.all.item("t_%1");
  var x = get%1EventX() - s%1.style.pixelLeft;
  return x >= t.style.pixelLeft;
}
function Sticker%1_OnMouseOut() {
  if (s%1.moving_sticker) return;
  s%1.style.cursor = "auto";
  s%1.style.filter = "alpha(opacity=85)";
  s%1.style.zIndex = 20;
}
function Sticker%1_OnMouseDown() {
  if (s%1.editing) return;
  var x = get%1EventX(), y = get%1EventY();
  m%1.xi = x - s%1.style.pixelLeft;
  m%1.yi = y - s%1.style.pixelTop;
  m%1.style.pixelLeft = x - 150;
  m%1.style.pixelTop = y - 150;
  m%1.style.visibility = "visible";
  s%1.style.zIndex = 22;
  s%1.moving_sticker = 1;
  s%1.moved = 0;
  window.event.returnValue = false;
}
function MoveSpan%1_OnMouseMove() {
  if (!s%1.moving_sticker) return;
  var x = get%1EventX(), y = get%1EventY();
  s%1.style.filter = "";
  s%1.style.pixelLeft = x - m%1.xi;
  s%1.style.pixelTop = y - m%1.yi;
  s%1.moved = 1;
  m%1.style.pixelLeft = x - 150;
  m%1.style.pixelTop = y - 150;
}
function MoveSpan%1_OnMouseUp() {
  if (!s%1.moving_sticker) return;
  m%1.style.visibility = "hidden";
  s%1.style.zIndex = 20;
  s%1.style.filter = "alpha(opacity=85)";
  var moved = s%1.moving_sticker && s%1.moved;
  s%1.moving_sticker = 0;
  s%1.moved = 0;
  if (moved && s%1.callback) {
    s%1.callback.x = s%1.style.pixelLeft;
    s%1.callback.y = s%1.style.pixelTop;
  }
}
function Sticker%1_OnDblClick() {
  if (s%1.editing) return;
  var c = document.all.item("c_%1");
  ed%1.style.pixelLeft = s%1.style.pixelLeft + 2;
  ed%1.style.pixelTop = s%1.style.pixelTop + 2;
  ed%1.style.pixelWidth = c.style.pixelWidth + 2;
  ed%1.style.pixelHeight = c.style.pixelHeight;
  document.all.item("st_%1").innerText = "";
  ed%1.style.visibility = "visible";
  ed%1.focus();
  ed%1.innerText = s%1.callback ? s%1.callback.text : "";
  s%1.style.filter = "";
  s%1.editing = 1;
}
function Editor%1_OnBlur() {
  if (ed%1.do_not_blur) return;
  ed%1.style.visibility = "hidden";
  document.all.item("st_%1").innerText = ed%1.value;
  if (s%1.callback) s%1.callback.text = ed%1.value;
  s%1.style.filter = "alpha(opacity=85)";
  s%1.style.zIndex = 20;
  s%1.editing = 0;
}
function Editor%1_DisableBlur() { ed%1.do_not_blur = 1; }
function Editor%1_EnableBlur() { ed%1.do_not_blur = 0; }
function Sticker%1_OnDragStart() { window.event.returnValue = false; }
function Close%1_OnMouseDown() {
  window.event.cancelBubble = true;
  s%1.style.display = "none";
  if (s%1.callback) s%1.callback.remove();
}
function Resize%1_OnMouseOver() { document.all.item("ri_%1").style.cursor = "se-resize"; }
function Resize%1_OnMouseDown() {
  window.event.cancelBubble = true;
  var x = get%1EventX(), y = get%1EventY();
  resizing%1 = 1;
  r%1.xi = x - s%1.style.pixelWidth;
  r%1.yi = y - s%1.style.pixelHeight;
  r%1.style.pixelLeft = x - 100;
  r%1.style.pixelTop = y - 100;
  r%1.style.visibility = "visible";
  window.event.returnValue = false;
}
function ResizeSpan%1_OnMouseMove() {
  if (!resizing%1) return;
  var x = get%1EventX(), y = get%1EventY();
  var w = x - r%1.xi, h = y - r%1.yi;
  s%1.style.filter = "";
  r%1.style.pixelLeft = x - 100;
  r%1.style.pixelTop = y - 100;
  var t = document.all.item("t_%1"), c = document.all.item("c_%1");
  if (w > 35) {
    s%1.style.pixelWidth = w;
    t.style.pixelLeft = w - 19;
    c.style.pixelWidth = w - 22;
  }
  if (h > 25) {
    s%1.style.pixelHeight = h;
    t.style.pixelHeight = h - 4;
    document.all.item("ri_%1").style.pixelTop = h - 16;
    c.style.pixelHeight = h - 4;
  }
  var sw = s%1.style.pixelWidth, sh = s%1.style.pixelHeight;
  s%1.style.clip = "rect(0," + sw + "," + sh + ",0)";
  c.style.clip = "rect(0," + c.style.pixelWidth + "," + c.style.pixelHeight + ",0)";
}
function ResizeSpan%1_OnMouseUp() {
  if (!resizing%1) return;
  resizing%1 = 0;
  r%1.style.visibility = "hidden";
  s%1.style.zIndex = 20;
  s%1.style.filter = "alpha(opacity=85)";
  if (s%1.callback) {
    s%1.callback.width = s%1.style.pixelWidth;
    s%1.callback.height = s%1.style.pixelHeight;
  }
}
s%1.onmousedown = Sticker%1_OnMouseDown;
s%1.onmouseout = Sticker%1_OnMouseOut;
s%1.ondblclick = Sticker%1_OnDblClick;
s%1.ondragstart = Sticker%1_OnDragStart;
m%1.onmousemove = MoveSpan%1_OnMouseMove;
m%1.onmouseup = MoveSpan%1_OnMouseUp;
m%1.ondragstart = Sticker%1_OnDragStart;
document.all.item("ci_%1").onmousedown = Close%1_OnMouseDown;
document.all.item("ri_%1").onmouseover = Resize%1_OnMouseOver;
document.all.item("ri_%1").onmousedown = Resize%1_OnMouseDown;
r%1.onmousemove = ResizeSpan%1_OnMouseMove;
r%1.onmouseup = ResizeSpan%1_OnMouseUp;
// Moves and releases reach the document from whatever lies under the pointer, where the capture areas
// are not hit themselves; each handler does nothing unless its drag is under way.
document.attachEvent("onmousemove", MoveSpan%1_OnMouseMove);
document.attachEvent("onmouseup", MoveSpan%1_OnMouseUp);
document.attachEvent("onmousemove", ResizeSpan%1_OnMouseMove);
document.attachEvent("onmouseup", ResizeSpan%1_OnMouseUp);
ed%1.onblur = Editor%1_OnBlur;
ed%1.onmouseover = Editor%1_DisableBlur;
ed%1.onmousedown = Editor%1_DisableBlur;
ed%1.onmouseup = Editor%1_EnableBlur;
ed%1.onmouseout = Editor%1_EnableBlur;
document.all.item("t_%1").style.visibility = "visible";
s%1.style.visibility = %17;
