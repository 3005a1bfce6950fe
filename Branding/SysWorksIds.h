// Resource numbers of the branding module, shared by its code and its resource script.
#pragma once

// The branding viewer's page and the registry scripts of the viewer and of the information object.
#define IDR_BRANDING_PAGE 102
#define IDR_BRANDING_VIEWER 103
#define IDR_BRANDING_INFO 104
