// TModelPtr: the smart pointer through which callers hold models, one reference per holder.
#pragma once

// Model is TObjectModel or a class below it (anything with addRef and release).
template <class Model>
class TModelPtr {
 public:
  TModelPtr() = default;
  // Adds a reference of its own: a model that an operation returned still carries the
  // caller's, which Attach takes over instead.
  TModelPtr(Model* model) : m_model(model) {  // NOLINT: converts as a raw pointer does
    if (m_model) m_model->addRef();
  }
  TModelPtr(const TModelPtr& other) : TModelPtr(other.m_model) {}
  ~TModelPtr() {
    if (m_model) m_model->release();
  }

  TModelPtr& operator=(Model* model) {
    if (model) model->addRef();
    Model* old = m_model;
    m_model = model;
    if (old) old->release();
    return *this;
  }
  TModelPtr& operator=(const TModelPtr& other) { return *this = other.m_model; }

  // Takes over the reference that model carries (an operation's result).
  void Attach(Model* model) {
    Model* old = m_model;
    m_model = model;
    if (old) old->release();
  }
  void Release() {
    Model* old = m_model;
    m_model = nullptr;
    if (old) old->release();
  }

  Model* operator->() const { return m_model; }
  operator Model*() const { return m_model; }
  bool operator!() const { return m_model == nullptr; }
  // For an out parameter that fills in a model with its reference; a model held before is
  // released first, so that filling never loses a reference.
  Model** operator&() {
    Release();
    return &m_model;
  }

 private:
  Model* m_model = nullptr;
};
