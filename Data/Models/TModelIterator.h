// TModelIterator: models of the persistent objects of a collection, read live or from a snapshot taken at construction.
#pragma once

class TDBPtrArray;
class TObjectModel;
class TPtrArray;
class TPtrIterator;

// Accepts a model when it answers exactly 1.
using TModelFilter = unsigned char (*)(TObjectModel* model, void* data);

// Every model handed out carries one reference for the caller. A snapshot keeps its models
// alive (one reference each) until the iterator is deleted and does not see later changes;
// a live iterator reads the collection at each step.
class TModelIterator {
 public:
  // Takes the raw iterator over persistent objects; a snapshot starts from its current place.
  TModelIterator(TPtrIterator* source, bool snapshot);
  // A snapshot of the array's models; entries that have no model any more are removed from
  // the array on the way.
  explicit TModelIterator(TDBPtrArray* array);
  virtual ~TModelIterator();
  TModelIterator(const TModelIterator&) = delete;
  TModelIterator& operator=(const TModelIterator&) = delete;

  virtual bool hasMoreElements();
  virtual bool skip(int count);
  virtual void reset();
  // The next model that filter accepts (any, without a filter); the rejected ones keep the
  // counts they had. Null when none is left.
  virtual TObjectModel* findNext(TModelFilter filter, void* data);
  virtual TObjectModel* nextElement();
  // A snapshot from the start of a clone of the source; an empty snapshot without a source.
  virtual TModelIterator* clone();

 private:
  void takeSnapshot();
  void takeSnapshot(TDBPtrArray* array);

  bool m_snapshot;
  TPtrIterator* m_source;
  TPtrArray* m_models = nullptr;
  TPtrIterator* m_modelIterator = nullptr;
};
