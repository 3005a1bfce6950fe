// Start and stop of TLCommon: its user calls them where a Windows library would be attached to and detached from the process.
#pragma once

// Makes the program-wide tables of the library, each in its state after load; touches no file,
// registry key or other library. A second call changes nothing.
void TLCommonStart();

// Gives back first the extensions the shell "New" helper took over and did not give back, the
// one taken last first, then releases the program-wide objects of the library. No operation of
// the library may be called afterwards, until TLCommonStart.
void TLCommonStop();
