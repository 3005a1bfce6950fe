// The showcase book of tomelo-export and the cache entries it is made from.
#pragma once
#include <string>

class TMediaContainerModel;

namespace tlshare::tool {

// A committed version of url in the named cache, holding body with that Content-Type; false when the cache
// refuses it.
bool storeCached(const std::string& url, const char* cacheName, const char* type, const std::string& body);

// The book "Showcase" on the shelf, its pages stored in the "Network" cache first: page "One" (a picture, a
// style sheet, a highlight and a sticker), page "Two" (two frames), chapter "Chapter A" and a page in no cache.
bool makeShowcase(TMediaContainerModel* shelf);

}  // namespace tlshare::tool
