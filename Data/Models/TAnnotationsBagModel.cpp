// TAnnotationsBagModel: the library's list of annotations, its snapshots and its destruction with every annotation.
#include "Data/Models/TAnnotationsBagModel.h"

#include <memory>

#include "Data/FaultScope.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/ModelOfKind.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/TAnnotation.h"
#include "Data/TDBManager.h"
#include "Data/TDBPtrArray.h"
#include "Data/TPage.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TException.h"

// Serves the library's annotation list through read and update transactions, so that callers deal
// in models and not in stored objects. A reader either takes a snapshot iterator, which stays
// usable while the list changes, or walks the stored texts in place within one read level.
// Destruction builds on the snapshot: the annotations leave their pages and are destroyed first,
// then the named root goes if it holds this bag, and the bag's own object goes last.
TLDATA_IMPLEMENT_MODEL_CLASS(TAnnotationsBagModel, TObjectModel, T_ANNOTATIONS_BAG_MODEL_NAME)
TLDATA_REGISTER_MODEL_CLASS(TAnnotationsBagModel, TAnnotationsBag, T_ANNOTATIONS_BAG_MODEL_NAME);

TAnnotationsBagModel::TAnnotationsBagModel(TAnnotationsBag* object) : TObjectModel(object) {}

TAnnotationsBag* TAnnotationsBagModel::getDBAnnotationsBag() { return static_cast<TAnnotationsBag*>(dbObject()); }

TModelIterator* TAnnotationsBagModel::getAnnotations() {
  tldata::ReadTransaction level;
  return new TModelIterator(getDBAnnotationsBag()->getAnnotations(), true);
}

int TAnnotationsBagModel::getAnnotationCount() {
  tldata::ReadTransaction level;
  return getDBAnnotationsBag()->getAnnotationCount();
}

TPageModel* TAnnotationText::getPage() const {
  tldata::ReadTransaction level;
  return tldata::modelOfKind<TPageModel>(m_annotation->getPage(), T_PAGE_MODEL_NAME);
}

void TAnnotationsBagModel::walkTexts(TextVisitor visit, void* data) {
  tldata::ReadTransaction level;
  // The visits run in this scope: each text is read in place.
  tldata::guarded([&] {
    for (void* listed : getDBAnnotationsBag()->listAnnotations()) {
      // A visit may destroy annotations that stand later in the walk, so an entry is tested for
      // life before the dynamic_cast, which would read the object.
      if (!isLiveDBObject(listed)) continue;
      auto* annotation = dynamic_cast<TAnnotation*>(static_cast<TDBObject*>(listed));
      if (!annotation) continue;
      TAnnotationText entry;
      entry.text = annotation->getTextInPlace();
      entry.m_annotation = annotation;
      if (!visit(entry, data)) return;
    }
  });
}

void TAnnotationsBagModel::addAnnotation(TAnnotationModel* annotation) {
  if (!annotation) return;
  tldata::UpdateTransaction level;
  getDBAnnotationsBag()->addAnnotation(annotation->getDBAnnotation());
}

void TAnnotationsBagModel::removeAnnotation(TAnnotationModel* annotation) {
  if (!annotation) return;
  tldata::UpdateTransaction level;
  getDBAnnotationsBag()->removeAnnotation(annotation->getDBAnnotation());
}

int TAnnotationsBagModel::destroy() {
  {
    // The walk needs the snapshot because destroying a mark takes it out of this same bag while
    // the loop is still running.
    std::unique_ptr<TModelIterator> annotations(getAnnotations());
    while (annotations->hasMoreElements()) {
      TModelPtr<TObjectModel> annotation;
      annotation.Attach(annotations->nextElement());
      if (!annotation) continue;
      auto* mark = static_cast<TAnnotationModel*>(static_cast<TObjectModel*>(annotation));
      // A page must not keep listing an annotation that is gone.
      TModelPtr<TPageModel> page;
      // Attach takes over the reference that getPage() hands out without adding one; an annotation
      // on no page gives null and goes straight to its destruction.
      page.Attach(mark->getPage());
      if (page) page->removeAnnotation(mark);
      mark->destroy();
    }
  }
  if (TDBManager* library = TGlobalsDB::getLibraryDBManager()) {
    // A TException from the lookup or the removal of the root is logged and deleted here, so the
    // bag's own object below is destroyed all the same.
    try {
      tldata::UpdateTransaction level;
      // A bag made apart from the root must not take the library's own bag with it.
      if (library->findRoot(kRootName) == static_cast<void*>(getDBAnnotationsBag())) library->destroyRoot(kRootName);
    } catch (TException* e) {
      TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "TAnnotationsBagModel::destroy: %s", (LPCSTR)e->getText());
      delete e;
    }
  }
  return TObjectModel::destroy();
}
