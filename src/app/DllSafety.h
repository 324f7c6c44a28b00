#pragma once
// Restricts the DLL search of this process to the system folder, so that a DLL planted beside
// the setup program (a downloads folder) is never loaded. Libraries of the payload are loaded
// by their full paths. True when the restriction is in force.
bool RestrictDllSearchToSystem();
