// Chooses the SCSI transport of the CD-writing units at run time: the ASPI
// library WNASPI32.DLL when one can be loaded, or the program's own
// pass-through layer (unit Mbspti, "KXASPI32"). Both answer the same two
// ASPI entry points, which the optical drive device calls through the
// pointers below.
#pragma once

#include <string>

#include "platform/aspi/Aspi.h"
#include "platform/win32/Library.h"

// The unit's names live in their own namespace: the two pointers must not
// be found in place of a library's entry points of the same name.
namespace mbASPI {

inline constexpr const char* kLibraryLayerName = "WNASPI32.DLL";
inline constexpr const char* kInternalLayerName = "KXASPI32";

// A transport is up (the built-in layer too).
extern bool ASPIDLLLoaded;
// The loaded library; null for the built-in layer.
extern HMODULE ASPIDLLHandle;
// "WNASPI32.DLL", "KXASPI32", or empty while no transport was chosen.
extern std::string ASPILayerName;
// The flag of the last initialisation, reused when the transport is rebuilt.
extern bool TryInternalASPIFirst;
extern SendASPI32CommandFn SendASPI32Command;
extern GetASPI32SupportInfoFn GetASPI32SupportInfo;

// Brings a transport up: the built-in layer first when asked and it finds
// drives, else the library (the given path, then WNASPI32.DLL in the
// program folder, then wherever the system finds it), else the built-in
// layer. True when a transport is up.
bool _InitializeASPI(bool tryInternalFirst, const std::string& libraryPath);
// Stops and restarts the current transport, which re-probes the drives of
// the built-in layer. Always true.
bool _ReInitializeASPI();
// Frees a loaded library (false when that fails); leaves the built-in
// layer and an idle transport as they are (true).
bool _DeInitializeASPI();
// What the unit does at program end: frees a loaded library, forgets the
// layer and tears the built-in drive table down (closing its handles).
void FinalizeTransport();

}  // namespace mbASPI
