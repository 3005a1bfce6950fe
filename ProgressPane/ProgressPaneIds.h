// Resource identifiers of the progress pane library.
#pragma once

#define IDS_PROGRESSPANE 1
#define IDS_PROGRESSPANE_PPG 2
#define IDS_PROGRESSPANE_PPG_CAPTION 200
#define IDB_PROGRESSPANE 1

#define IDD_PROPPAGE_PROGRESSPANE 200
#define IDD_PROGRESS_TEMPLATE 201

// Controls of the progress dialog.
#define IDC_PROGRESS_BAR 201
#define IDC_COMMENT 203
#define IDC_ANIMATION 204
#define IDC_STEP 205

// The animation clips: animation number n is resource IDR_FIRST_CLIP + n - 1.
#define IDR_FIRST_CLIP 206
#define IDR_CLIP_COUNT 6
