#pragma once
// "Kopiuj" of the device grid: a copy of a device under a fresh key.
class TDedicatedSession;

// Copies device infIndex with " (Kopia)" after its name and without its IP
// and MAC texts (a copied router must not answer for the original); the new
// row takes the next key the server gives, so two workstations copying at
// once get two rows. Returns the new INF_INDEX (0 when the device is gone).
int CopyInfraDevice(TDedicatedSession* session, int infIndex);
