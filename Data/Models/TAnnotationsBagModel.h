// TAnnotationsBagModel: the one list of every annotation of the library, held by a named root.
#pragma once
#include <string_view>
#include <type_traits>

#include "Data/Models/TObjectModel.h"

class TAnnotation;
class TAnnotationModel;
class TAnnotationsBag;
class TModelIterator;
class TPageModel;

// One annotation as a walk of the bag's texts shows it, for the length of one visit.
class TAnnotationText {
 public:
  // Read where it is stored.
  std::string_view text;
  // The model of the annotation's page, with one reference for the caller; null when it stands on none.
  TPageModel* getPage() const;

 private:
  friend class TAnnotationsBagModel;
  TAnnotation* m_annotation = nullptr;
};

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
  // Visits each annotation listed when the walk starts, in order, until visit answers false; one destroyed
  // since is passed over. The texts are read in one read level and no annotation gets a model: a reader of
  // thousands of texts makes only the models it asks for.
  template <class Visit>
  void forEachText(Visit&& visit) {
    walkTexts([](const TAnnotationText& annotation, void* data) {
      return bool((*static_cast<std::remove_reference_t<Visit>*>(data))(annotation));
    }, &visit);
  }
  // Each annotation is listed once; the annotation must be live.
  virtual void addAnnotation(TAnnotationModel* annotation);
  virtual void removeAnnotation(TAnnotationModel* annotation);

  // Destroys every annotation listed, each taken off its page first, then the root when it
  // holds this bag.
  int destroy() override;

  TAnnotationsBag* getDBAnnotationsBag();

 private:
  using TextVisitor = bool (*)(const TAnnotationText& annotation, void* data);
  void walkTexts(TextVisitor visit, void* data);
};
