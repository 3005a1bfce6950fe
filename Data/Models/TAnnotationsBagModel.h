// TAnnotationsBagModel: the one list of every annotation of the library, held by a named root.
#pragma once
#include "Data/Models/TObjectModel.h"

class TAnnotationModel;
class TAnnotationsBag;
class TModelIterator;

// Found with TMetaManager::createModelInstance(T_ANNOTATIONS_BAG_MODEL_NAME, false). The bag
// fires no events of its own.
class TAnnotationsBagModel : public TObjectModel {
  TLDATA_DECLARE_MODEL_CLASS(TAnnotationsBagModel)

 public:
  static constexpr char kRootName[] = "AnnotationsBag Root";

  explicit TAnnotationsBagModel(TAnnotationsBag* object);

  // A snapshot, so that the bag may change while it is walked; the caller deletes it.
  virtual TModelIterator* getAnnotations();
  virtual int getAnnotationCount();
  // Each annotation is listed once; the annotation must be live.
  virtual void addAnnotation(TAnnotationModel* annotation);
  virtual void removeAnnotation(TAnnotationModel* annotation);

  // Destroys every annotation listed, each taken off its page first, then the root when it
  // holds this bag.
  int destroy() override;

  TAnnotationsBag* getDBAnnotationsBag();
};
