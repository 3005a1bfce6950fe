// The container models of the library's tree: TGenericContainerModel, TMediaCaseModel, TMediaContainerModel and TMediaShelfModel.
#pragma once
#include <cstdint>

#include "Data/Models/TDispatchNodeRefModel.h"

class TGenericContainer;
class TMediaCase;
class TMediaContainer;
class TMediaShelf;
class TMedium;
class TMediumModel;
class TModelIterator;

// Child containers stand at integer locations of their parent. Events are fired after the
// commit, without force, with the model as source; models returned carry a reference for the
// caller and iterators (snapshots) are the caller's.
class TGenericContainerModel : public TDispatchNodeRefModel {
  TLDATA_DECLARE_MODEL_CLASS(TGenericContainerModel)

 public:
  static constexpr char T_ADD_CONTAINER_PROPERTY[] = "Add Container";
  static constexpr char T_REMOVE_CONTAINER_PROPERTY[] = "Remove Container";
  static constexpr char T_SET_PARENT_PROPERTY[] = "Set Parent";
  static constexpr char T_SET_NAME_PROPERTY[] = "Set Name";
  static constexpr char T_SET_LOCATION_PROPERTY[] = "Set Location";

  explicit TGenericContainerModel(TGenericContainer* container);

  // Destroys the child containers first.
  int destroy() override;

  // Adds child at location and makes this its parent; the child that held the location
  // before (it stays, and stays the one found there), or null.
  virtual TGenericContainerModel* addContainer(TGenericContainerModel* child, int location);
  virtual TGenericContainerModel* getContainerAt(int location);
  virtual TGenericContainerModel* getParent();
  // Null when there is no child array.
  virtual TModelIterator* getContainers();
  // The first child at location goes; its parent is left as it was.
  virtual void removeContainerAt(int location);
  virtual int getContainerCount();
  virtual void setParent(TGenericContainerModel* parent);
  virtual CString getName();
  virtual void setName(CString name);
  virtual int getLocation();
  // Nothing when the location is unchanged.
  virtual void setLocation(int location);

  TGenericContainer* getDBGenericContainer();
};

class TMediaCaseModel : public TGenericContainerModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediaCaseModel)

 public:
  explicit TMediaCaseModel(TMediaCase* mediaCase);

  TMediaCase* getDBMediaCase();
};

// Holds media at floating-point locations; a medium is on one container at a time. The
// medium itself hears "New Parent (Medium)" when it is taken in, and when it is given up with
// its parent cleared.
class TMediaContainerModel : public TGenericContainerModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediaContainerModel)

 public:
  static constexpr char T_ADD_MEDIUM_PROPERTY[] = "Add Medium";
  static constexpr char T_REMOVE_MEDIUM_PROPERTY[] = "Remove Medium";
  static constexpr char T_REMOVE_MEDIUM_AT_PROPERTY[] = "Remove Medium At";
  static constexpr char T_REMOVE_MEDIUM_CLOSEST_TO_PROPERTY[] = "Remove Medium Closest To";

  explicit TMediaContainerModel(TMediaContainer* container);

  // Destroys the media first, then the child containers.
  int destroy() override;

  virtual int getMediumCount();
  // Null when there is no media array.
  virtual TModelIterator* getMediums();
  // Takes the medium from the container that holds it; nothing when that is this one. A
  // medium taken off by location (which keeps its parent) is taken in again.
  virtual void addMedium(TMediumModel* medium);
  // True when the medium was here.
  virtual bool removeMedium(TMediumModel* medium, bool clearParent);
  // 0-based; null out of range.
  virtual TMediumModel* getMediumAt(int index);
  virtual TMediumModel* getMediumAtLocation(float location, float tolerance);
  virtual TMediumModel* getMediumClosestTo(float location);
  // These two leave the medium's parent as it was and announce also when nothing was found.
  virtual TMediumModel* removeMediumAt(float location, float tolerance);
  virtual TMediumModel* removeMediumClosestTo(float location);

  TMediaContainer* getDBMediaContainer();

 private:
  bool holds(TMediumModel* medium);
  // Fires name with the removed medium (or none) as old value and hands it to the caller.
  TMediumModel* announceRemoved(const char* name, TMedium* removed);
};

class TMediaShelfModel : public TMediaContainerModel {
  TLDATA_DECLARE_MODEL_CLASS(TMediaShelfModel)

 public:
  static constexpr char T_SET_COLOR_PROPERTY[] = "Set Color";

  explicit TMediaShelfModel(TMediaShelf* shelf);

  virtual uint32_t getColor();
  // Stores and fires, also when the colour is unchanged.
  virtual void setColor(uint32_t color);

  TMediaShelf* getDBMediaShelf();
};
