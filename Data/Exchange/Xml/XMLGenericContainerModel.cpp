// XMLGenericContainerModel: a container's parent, name, location and child containers.
#include "Data/Exchange/Xml/XMLGenericContainerModel.h"

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/Export/TExportBuffer.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Platform/Win32/CRuntime.h"

namespace {

// Whether ancestor is node or stands above it. An archive is outside input: a container given
// itself or one above it as a child would close a loop in the library's tree.
bool isOrHolds(TGenericContainerModel* ancestor, TGenericContainerModel* node) {
  TModelPtr<TGenericContainerModel> current(node);
  // The walk starts at node itself, so a container counts as holding itself. The step limit ends
  // it even if the tree already contains a loop.
  for (int steps = 0; current && steps < 100000; ++steps) {
    if (static_cast<TGenericContainerModel*>(current) == ancestor) return true;
    TModelPtr<TGenericContainerModel> parent;
    // getParent hands over a reference; Attach takes it without adding another, so it is released
    // when the pointer goes.
    parent.Attach(current->getParent());
    current = parent;
  }
  // Null means the walk went past the topmost container. If the steps ran out instead, the answer
  // is true, and the callers then refuse the link.
  return current != nullptr;
}

}  // namespace

const CString& XMLGenericContainerModel::holderName() {
  static const CString name(T_GENERIC_CONTAINER_MODEL_NAME);
  return name;
}

bool XMLGenericContainerModel::writeFields(TXMLExportManager* context, TExportBuffer* buffer) {
  auto* container = static_cast<TGenericContainerModel*>(model);
  // The parent may list this container in its own ContainerArray. writeObject recorded this
  // container's id before calling here, so the nested call returns that id instead of recursing
  // without end.
  writeReference(context, buffer, "Parent", holderName(), container->getParent());
  writeText(buffer, "Name", holderName(), container->getName());
  writeInt(buffer, "Location", holderName(), container->getLocation());
  writeReferences(context, buffer, "ContainerArray", holderName(), container->getContainers());
  return XMLDispatchNodeRefModel::writeFields(context, buffer);
}

void XMLGenericContainerModel::readFields10(TVersion10XMLImport* context, IXMLElement* attribute, CString name,
                                            CString holder) {
  if (holder != holderName()) return XMLDispatchNodeRefModel::readFields10(context, attribute, name, holder);
  auto* container = static_cast<TGenericContainerModel*>(model);
  CString text;
  int location = 0;
  if (name == "Parent") {
    auto* parent = static_cast<TGenericContainerModel*>(readReference(context, attribute, T_GENERIC_CONTAINER_MODEL_NAME));
    // If A holds B and the archive names B as the parent of A, the walk from B reaches A and the
    // parent is not set.
    if (parent && !isOrHolds(container, parent)) container->setParent(parent);
  } else if (name == "Name") {
    if (readText(context, attribute, text)) container->setName(text);
  } else if (name == "Location") {
    if (readScannedInt(context, attribute, location)) container->setLocation(location);
  } else if (name == "ContainerArray") {
    readReferences(context, attribute, T_GENERIC_CONTAINER_MODEL_NAME, [&](TObjectModel* each) {
      auto* child = static_cast<TGenericContainerModel*>(each);
      // The same test the other way round: a child that is this container, or stands above it, is
      // skipped and the remaining references are still read.
      if (isOrHolds(child, container)) return;
      // The child's place was read with the child.
      TModelPtr<TGenericContainerModel> previous;
      // addContainer returns a reference that is not needed here; attaching it makes sure it is
      // released.
      previous.Attach(container->addContainer(child, child->getLocation()));
    });
  }
}
