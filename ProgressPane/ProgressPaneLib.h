// The progress pane's COM identity: its type library, control and property page classes, interfaces and members.
#pragma once
#include "Platform/Com/Unknown.h"

TOMELO_GUID(LIBID_PROGRESSPANELib, "FA5D1513-FE3F-11D2-8B42-00A0244E2DEF");
TOMELO_GUID(DIID__DProgressPane, "FA5D1514-FE3F-11D2-8B42-00A0244E2DEF");
TOMELO_GUID(DIID__DProgressPaneEvents, "FA5D1515-FE3F-11D2-8B42-00A0244E2DEF");
TOMELO_GUID(CLSID_ProgressPaneCtrl, "FA5D1516-FE3F-11D2-8B42-00A0244E2DEF");
TOMELO_GUID(CLSID_ProgressPanePropPage, "FA5D1517-FE3F-11D2-8B42-00A0244E2DEF");

#define PROGRESSPANE_PROGID "PROGRESSPANE.ProgressPaneCtrl.1"
#define PROGRESSPANE_PPG_PROGID "PROGRESSPANE.ProgressPanePropPage.1"

// Members of _DProgressPane.
enum ProgressPaneDispid : int {
  dispidLower = 1,
  dispidUpper = 2,
  dispidPosition = 3,
  dispidComment = 4,
  dispidTitle = 5,
  dispidStep = 6,
  dispidCancel = 7,
  dispidIsProcessCanceled = 8,
  dispidChangeAnimation = 9,
};
// The one event of _DProgressPaneEvents.
enum ProgressPaneEventDispid : int { eventidCancel = 1 };

// The notification the dialog sends its control when the user cancels: WM_NOTIFY with this identifier.
#define PROGRESS_NOTIFY_ID 201
#define PROGRESS_NOTIFY_CANCEL 2
