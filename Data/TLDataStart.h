// Start and stop of TLData: its user calls them where a Windows library would be attached to and detached from the process.
#pragma once

// Registers the persistent classes of the library with the engine, after the engine's and the
// persistent collections' own start. A second call changes nothing.
void TLDataStart();

// Closes the library database if it is still open and removes the registrations in the reverse
// order. A second call, or a call without TLDataStart, does nothing.
void TLDataStop();
