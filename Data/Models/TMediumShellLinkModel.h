// TMediumShellLinkModel and TMediumShellLinksStoreModel: the models of a link to one medium and of the library's store of such links.
#pragma once
#include "Data/Models/TObjectModel.h"

class TMediumModel;
class TMediumShellLink;
class TMediumShellLinksStore;
class TModelIterator;
class TPropertyChangeListener;

// A link keeps its medium's model alive while the link model lives: a listener of the link,
// made by the first setMedium, stays registered on the linked medium (each registration holds
// a reference). No event of its own.
class TMediumShellLinkModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediumShellLinkModel)

 public:
  explicit TMediumShellLinkModel(TMediumShellLink* link);
  ~TMediumShellLinkModel() override;

  // With a reference for the caller; null when none.
  virtual TMediumModel* getMedium();
  virtual void setMedium(TMediumModel* medium);

  TMediumShellLink* getDBMediumShellLink();

 private:
  TPropertyChangeListener* m_mediumListener = nullptr;
};

// The one store of a library, held by the root "MediumShellLinksStore Root". No event.
class TMediumShellLinksStoreModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediumShellLinksStoreModel)

 public:
  explicit TMediumShellLinksStoreModel(TMediumShellLinksStore* store);

  // Destroys every link, then the root, then the store itself; the media stay.
  int destroy() override;

  // The links, taken when the iterator is made; null when the store has no link array.
  virtual TModelIterator* getLinks();
  virtual void addLink(TMediumShellLinkModel* link);
  // The link itself stays.
  virtual void removeLink(TMediumShellLinkModel* link);

  TMediumShellLinksStore* getDBMediumShellLinksStore();
};
