// The annotation objects the pagelet hands to the annotation managers: property bags by name over one highlight or sticker model.
#pragma once
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Dom/TLDom.h"

class TWBAnnotation : public IAnnotationProperties {
 public:
  virtual ~TWBAnnotation() = default;
  STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetManagerId)(GUID* id) override;
  STDMETHOD(GetString)(BSTR name, BSTR* value) override;
  STDMETHOD(SetString)(BSTR name, BSTR value) override;
  STDMETHOD(GetLong)(BSTR name, long* value) override;
  STDMETHOD(SetLong)(BSTR name, long value) override;
  STDMETHOD(Remove)() override;

  virtual void SetModel(TAnnotationModel* model);
  TAnnotationModel* getModel() const { return m_model; }

 protected:
  virtual const IID& managerIid() const = 0;
  // The names a class adds; S_FALSE for one it does not know.
  virtual HRESULT getLong(const CString& name, long* value);
  virtual HRESULT putLong(const CString& name, long value);

  TModelPtr<TAnnotationModel> m_model;
  CString m_defaultText;
  long m_id = 0;

 private:
  LONG m_refs = 1;
};

class TWBHighlighterAnnotation : public TWBAnnotation {
 public:
  void SetModel(TAnnotationModel* model) override;

 protected:
  const IID& managerIid() const override { return IID_IHighlighterManager; }
  HRESULT getLong(const CString& name, long* value) override;
  HRESULT putLong(const CString& name, long value) override;

 private:
  TPropertyObjectModel* properties();
  THighlighterModel* m_highlighter = nullptr;
  TModelPtr<TPropertyObjectModel> m_properties;
  int m_positionMode = 2;  // 1 once a position field could not be read: the old begin index answers
};

class TWBStickerAnnotation : public TWBAnnotation {
 public:
  void SetModel(TAnnotationModel* model) override;

 protected:
  const IID& managerIid() const override { return IID_IStickerManager; }
  HRESULT getLong(const CString& name, long* value) override;
  HRESULT putLong(const CString& name, long value) override;

 private:
  TStickerModel* m_sticker = nullptr;
};
