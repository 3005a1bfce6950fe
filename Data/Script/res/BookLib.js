// Book-building functions for scripts: TLInclude(BOOKLIB) in a comment line runs them first.
function TLCreateBook(caseIndex, shelfIndex, id, title, style, position) {
  var shelf = context.Library.cases[caseIndex].shelves[shelfIndex];
  var book = shelf.create("book");
  book.name = title;
  book.style = style;
  book.location = position;
  return { book: book, chapters: [] };
}

function TLSetAuthor(builder, name, email, photo, url) {
  var author = builder.book.author;
  author.name = name;
  author.email = email;
  author.photo = photo;
  return author;
}

function TLSetBranding(book, logoPath, logoUrl, indexPath, indexUrl, contentsPath, contentsUrl) {
  return null;
}

function TLTopChapter(builder) {
  var depth = builder.chapters.length;
  return depth ? builder.chapters[depth - 1] : null;
}

function TLPushChapter(builder, title) {
  var top = TLTopChapter(builder);
  var parent = top ? top.chapter : builder.book;
  var chapter = parent.create("chapter");
  var entry = { chapter: chapter };
  builder.chapters.push(entry);
  chapter.title = title;
  parent.add(chapter, -2);
  return entry;
}

function TLPopChapter(builder) {
  if (builder.chapters.length) builder.chapters.pop();
  return TLTopChapter(builder);
}

function TLInsertPage(builder, title, url) {
  var top = TLTopChapter(builder);
  var page = (top ? top.chapter : builder.book).add(url, -2);
  page.title = title;
  return page;
}

function TLAddSticker(page, text, x, y, width, height) {
  var sticker = page.create("sticker");
  sticker.text = text;
  sticker.x = x;
  sticker.y = y;
  sticker.width = width;
  sticker.height = height;
  return sticker;
}

function TLOpenBook(builder) {
  context.book = builder.book;
}
