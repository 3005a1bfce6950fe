// The menus of a chapter's contents page, and their drawing as a tree while the page is read.
function ContentsMenu() {
  this.items = new Array();
}
ContentsMenu.prototype.chapter = function (title) {
  this.items[this.items.length] = { kind: "chapter", title: title, menu: null };
};
ContentsMenu.prototype.page = function (title, number, notes) {
  this.items[this.items.length] = { kind: "page", title: title, number: number, notes: notes };
};
function contentsText(text) {
  return String(text).split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;");
}
function contentsImage(name, title) {
  return "<IMG SRC=\"toc_" + name + ".gif\"" + (title ? " TITLE=\"" + title + "\"" : "") + ">";
}
function drawContents(menu, prefix) {
  if (menu.items.length == 0) {
    document.write("<DIV>" + prefix + contentsImage("blank") + " <I>%2</I></DIV>");
    return;
  }
  for (var i = 0; i < menu.items.length; i++) {
    var item = menu.items[i];
    var last = i == menu.items.length - 1;
    var join = contentsImage(last ? "join_end" : "join");
    if (item.kind == "chapter") {
      document.write("<DIV>" + prefix + join + contentsImage("folder_open") + " " + contentsText(item.title) + "</DIV>");
      if (item.menu) drawContents(item.menu, prefix + contentsImage(last ? "blank" : "line"));
    } else {
      var icon = item.notes ? contentsImage("page_note", "%1") : contentsImage("page");
      document.write("<DIV>" + prefix + join + icon + " " + contentsText(item.title) + "</DIV>");
    }
  }
}
