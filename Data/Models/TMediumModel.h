// TMediumModel: the model of a medium, something with a name that stands at a location on a shelf; the base of books and book aliases.
#pragma once
#include "Data/Models/TDispatchNodeRefModel.h"

class TMediaContainerModel;
class TMedium;

// Setters fire after their commit with this model as source: texts are dropped when equal,
// value objects never (old and new are two objects).
class TMediumModel : public TDispatchNodeRefModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediumModel)

 public:
  static constexpr char T_SET_NAME_PROPERTY[] = "Set Name (Medium)";
  static constexpr char T_SET_LOCATION_PROPERTY[] = "Set Location (Medium)";
  static constexpr char T_SET_IS_ALIASED_PROPERTY[] = "Set IsAliased (Medium)";
  static constexpr char T_SET_IDENTIFIER_PROPERTY[] = "Set Identifier (Medium)";
  // Fired by the media containers on the medium they take in or give up.
  static constexpr char T_NEW_PARENT_PROPERTY[] = "New Parent (Medium)";
  // Fired by the trash on the medium put into it.
  static constexpr char T_PUT_IN_TRASH_PROPERTY[] = "Put In Trash (Medium)";

  // The field of the default property object that holds the identifier.
  static constexpr char kIdentifierField[] = "Identifier";

  explicit TMediumModel(TMedium* medium);

  // The base's copy, then the name; a copy is never an alias and gets no location.
  int copyInto(TObjectModel* target) override;

  virtual CString getName();
  virtual void setName(CString name);
  virtual float getLocation();
  // Fires also when the location is unchanged.
  virtual void setLocation(float location);
  virtual bool isAliased();
  // Nothing when the flag already has that value.
  virtual void setAliased(bool aliased);
  // Empty without a default property object (none is made) or without the field.
  virtual CString getIdentifier();
  virtual void setIdentifier(CString identifier);
  // The shelf that holds the medium, with a reference for the caller; null when none.
  virtual TMediaContainerModel* getParent();

  TMedium* getDBMedium();
};
