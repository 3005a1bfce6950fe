// TLInclude(BOOKLIB)
// Shown by the gallery: a book built with the book library, read back through the library's objects.
var b = TLCreateBook(0, 0, 'made', 'Made by script', 0, 0.5);
TLSetAuthor(b, 'Ann', 'ann@example.com', '', '');
TLPushChapter(b, 'Part one');
var p = TLInsertPage(b, 'Welcome', 'http://example.com/welcome');
var note = TLAddSticker(p, 'note', 10, 20, 30, 40);
TLPopChapter(b);
TLPushChapter(b, 'Part two');
TLInsertPage(b, 'End', 'http://example.com/end');
TLOpenBook(b);
// The newest book of the shelf; the summary comes first in a book's pages, the index last.
var mediums = context.Library.cases[0].shelves[0].mediums;
var book = mediums[mediums.length - 1];
var pages = book.pages, titles = [];
for (var i = 2; i < pages.length - 1; i++) titles.push(pages[i].title);
var sticker = pages[3].annotation(note.id);
alert(book.name + ' by ' + book.author.name + ': ' + titles.join(', ') + '; current ' + context.book.name +
      '; sticker ' + sticker.text + ' ' + sticker.width + 'x' + sticker.height, 'Gallery', 'info');
