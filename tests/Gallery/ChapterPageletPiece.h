// The gallery's chapter pagelet piece.
#pragma once

// chapter-pagelet: the library of the home with the program's servers, the book "Showcase" whose summary holds the
// chapter "One" (pages "a" and "b", open) and the chapter "Two" (page "c"), made when missing, and the chapter
// pagelet of that summary with its tool bar. With dump it prints the window tree, then "rows" and one line per visible
// row: two spaces a level, the label, a tab, the page number.
int chapterPageletPiece(bool dump);
