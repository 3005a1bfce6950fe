// The gallery's web-browser pagelet piece.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Platform/Win32/WinTypes.h"

class TBookModel;
class TPageModel;
class TPageletContainerView;

// web-pagelet [--offline] URL: the library of the home with the program's servers, a book "Showcase" whose page
// shows URL (found or added) and its web-browser pagelet; --offline switches the system offline first. With dump
// it waits at most 30 s for the pagelet's result and prints the window tree, "result <n>" and the page's text;
// the exit code is 0 only for result 0.
int webPageletPiece(const std::vector<std::string>& args, bool dump);

// The book of that name ("Showcase") of the library's first shelf, put there when missing.
TModelPtr<TBookModel> showcaseBook(const char* name = "Showcase");
// The next model of the walk as a Model, null when it is another kind.
template <class Model>
TModelPtr<Model> nextOf(TModelIterator* models) {
  TModelPtr<TObjectModel> entry;
  entry.Attach(models->nextElement());
  return TModelPtr<Model>(dynamic_cast<Model*>(static_cast<TObjectModel*>(entry)));
}
// The page's pagelet in a container filling a frame window (hidden with dump), once the pagelet reported its result
// (at most 30 s with dump): `ready` may act on the container, then with dump the window tree is printed and
// `report` adds its lines; otherwise the window runs until closed. 0 when the result was 0, or after the window.
int showInContainer(TPageModel* page, bool dump, const char* title,
                    const std::function<void(TPageletContainerView&)>& ready,
                    const std::function<void(HWND frame, HRESULT result)>& report);
// The folder of the running program, where its servers lie.
std::string programFolder();
